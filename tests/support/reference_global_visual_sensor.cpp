#include "tests/support/reference_global_visual_sensor.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <system_error>

namespace vesk {

namespace {

// The longest team name kept from a view, and its buffer.
constexpr int NAME_SIZE = 32;

// One line naming this unit and the reporting line, then the view from the fault onward.
void reportError(int line, char const* message, char const* rest, char const* end) {
    std::cerr << "global_visual_sensor " << line << message;
    std::cerr.write(rest, end - rest) << ']' << std::endl;
}

// The white space of the C locale, as scanf skips it; inline since views are full of blanks.
bool isSpace(char c) { return c == ' ' || ('\t' <= c && c <= '\r'); }

// Reads a view within [p, end). Each operation either succeeds and moves past what it read or
// fails; the grammar words mirror scanf directives: blanks before numbers and names are
// skipped, literal text must match exactly. Numbers are read with from_chars, which is several
// times faster than scanf and never reads past end.
class Cursor {
  public:
    Cursor(char const* text, char const* end) : M_p(text), M_end(end) {}

    char const* pos() const { return M_p; }
    bool atEnd() const { return M_p == M_end; }
    char peek() const { return M_p != M_end ? *M_p : '\0'; }

    void skipSpace() {
        while (M_p != M_end && isSpace(*M_p)) ++M_p;
    }

    void skip(char c) {
        while (M_p != M_end && *M_p == c) ++M_p;
    }

    // Moves to the next blank or closing parenthesis.
    void skipToken() {
        while (M_p != M_end && *M_p != ' ' && *M_p != ')') ++M_p;
    }

    // Moves to the next c (or the end); past it when past is set.
    void moveTo(char c, bool past) {
        void const* found = std::memchr(M_p, c, M_end - M_p);
        M_p = found != nullptr ? static_cast<char const*>(found) + (past ? 1 : 0) : M_end;
    }

    bool literal(char const* text) {
        char const* p = M_p;
        for (; *text != '\0'; ++text, ++p) {
            if (p == M_end || *p != *text) return false;
        }
        M_p = p;
        return true;
    }

    // A double or an int, after optional blanks.
    template <typename Number>
    bool number(Number* value) {
        skipSpace();
        char const* first = skipPlus();
        std::from_chars_result const r = std::from_chars(first, M_end, *value);
        if (r.ec != std::errc()) return false;
        M_p = r.ptr;
        return true;
    }

    // Up to NAME_SIZE - 1 characters before the next blank; at least one.
    bool name(char (&out)[NAME_SIZE]) {
        int length = 0;
        while (M_p != M_end && *M_p != ' ' && length < NAME_SIZE - 1) {
            out[length++] = *M_p++;
        }
        out[length] = '\0';
        return length > 0;
    }

  private:
    // A plus sign may stand before a number, as scanf allows; from_chars takes only a minus.
    char const* skipPlus() const {
        bool const plus = M_p != M_end && *M_p == '+' && M_p + 1 != M_end && M_p[1] != '-';
        return plus ? M_p + 1 : M_p;
    }

    char const* M_p;
    char const* M_end;
};

// The first team named in a view is taken for the left one, the second for the right one.
// Returns false for a third name.
bool sideOf(char const* name, char (&left)[NAME_SIZE], char (&right)[NAME_SIZE], SideID* side) {
    if (std::strcmp(name, left) == 0) {
        *side = LEFT;
    } else if (std::strcmp(name, right) == 0) {
        *side = RIGHT;
    } else if (left[0] == '\0') {
        std::snprintf(left, sizeof(left), "%s", name);
        *side = LEFT;
    } else if (right[0] == '\0') {
        std::snprintf(right, sizeof(right), "%s", name);
        *side = RIGHT;
    } else {
        return false;
    }
    return true;
}

bool setFlag(char flag, GlobalPlayerObject& player) {
    switch (flag) {
        case 'k':
            player.setKicked();
            return true;
        case 't':
            player.setTackle();
            return true;
        case 'f':
            player.setFoulCharged();
            return true;
        case 'y':
            player.setYellowCard();
            return true;
        case 'r':
            player.setRedCard();
            return true;
        default:
            return false;
    }
}

// After a player's numbers a version-7 view may show a pointing direction and, from protocol
// 13 on, the one-letter flags k (kicked), t (tackling), f (charged with a foul), y or r (yellow
// or red card), up to the entry's closing parenthesis. Returns the first token that is neither
// a number nor a flag, or null.
char const* readOptionalFields(Cursor& in, GlobalPlayerObject& player) {
    while (true) {
        in.skip(' ');
        if (in.atEnd() || in.peek() == ')') return nullptr;
        char const* const start = in.pos();
        Cursor token = in;
        in.skipToken();
        double dir = 0.0;
        if (in.pos() - start == 1 && setFlag(*start, player)) continue;
        if (!token.number(&dir) || token.pos() != in.pos()) return start;
        player.setArm(dir);
    }
}

// A version-7 team name is stored once, without the quotation marks around it.
void storeQuotedName(std::string& stored, char const* name) {
    std::size_t const length = std::strlen(name);
    if (stored.empty() && length > 2) {
        stored.assign(name + 1, length - 2);
    }
}

}  // namespace

ReferenceGlobalVisualSensor::ReferenceGlobalVisualSensor() : M_time(-1, 0), M_marks_kickers(false) {
    M_players.reserve(22);
}

void ReferenceGlobalVisualSensor::parse(char const* msg, double const& version,
                                        GameTime const& current) {
    M_time = current;
    M_players.clear();
    M_marks_kickers = version >= 13.0;
    if (msg == nullptr) {
        return;
    }
    parseView(msg, msg + std::strlen(msg), version >= 7.0);
}

void ReferenceGlobalVisualSensor::parseView(char const* msg, char const* end, bool version7) {
    Cursor in(msg, end);
    // The opening word and the time stamp, then the two goals: "((g r) 52.5 0) ((g l) -52.5 0)"
    // end with the fourth closing parenthesis.
    in.moveTo(' ', true);
    for (int closed = 0; closed < 4; ++closed) {
        in.moveTo(')', true);
    }

    // Four numbers make the ball, whatever follows them up to the entry's closing parenthesis;
    // the players are looked for after them.
    char const* const ball_start = in.pos();
    double ball[4] = {0.0, 0.0, 0.0, 0.0};
    in.skipSpace();
    if (!in.literal(version7 ? "((b)" : "((ball)") || !in.number(&ball[0]) ||
        !in.number(&ball[1]) || !in.number(&ball[2]) || !in.number(&ball[3])) {
        reportError(__LINE__, "***ERROR*** invalide message(2) ", ball_start, end);
        return;
    }
    M_ball.setPos(ball[0], ball[1]);
    M_ball.setVel(ball[2], ball[3]);

    char left[NAME_SIZE] = "";
    char right[NAME_SIZE] = "";
    while (true) {
        in.moveTo('(', false);
        if (in.atEnd()) {
            break;
        }
        char const* const entry_start = in.pos();
        char name[NAME_SIZE];
        int unum = 0;
        if (!in.literal(version7 ? "((p" : "((player")) {
            reportError(__LINE__, "***ERROR*** invalide message(3) [", entry_start, end);
            break;
        }
        in.skipSpace();
        if (!in.name(name) || !in.number(&unum)) {
            reportError(__LINE__, "***ERROR*** invalide message(3) [", entry_start, end);
            break;
        }
        SideID side = NEUTRAL;
        if (!sideOf(name, left, right, &side)) {
            reportError(__LINE__, "***ERROR*** invalide message(4) [", entry_start, end);
            break;
        }
        in.skipSpace();
        GlobalPlayerObject player;
        player.setTeam(side, unum, in.peek() == 'g');
        in.moveTo(')', true);

        char const* const numbers_start = in.pos();
        double v[6];
        bool read = true;
        for (double& x : v) {
            read = read && in.number(&x);
        }
        if (!read) {
            reportError(__LINE__, "***ERROR*** invalide message(5) [", numbers_start, end);
            break;
        }
        player.setPos(v[0], v[1]);
        if (version7) {
            player.setVel(v[2], v[3]);
            player.setAngle(v[4], v[5]);
            char const* const bad = readOptionalFields(in, player);
            if (bad != nullptr) {
                reportError(__LINE__, "***ERROR*** invalide message(5) [", bad, end);
                break;
            }
        } else {
            // Version-6 views give the body and neck angles before the velocity.
            player.setAngle(v[2], v[3]);
            player.setVel(v[4], v[5]);
        }
        M_players.push_back(player);

        in.moveTo(')', true);
        in.skip(')');
    }

    if (version7) {
        storeQuotedName(M_team_name_left, left);
        storeQuotedName(M_team_name_right, right);
    } else {
        if (left[0] != '\0') M_team_name_left = left;
        if (right[0] != '\0') M_team_name_right = right;
    }
}

}  // namespace vesk
