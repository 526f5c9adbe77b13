#include "vesk/world/global_visual_sensor.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <string_view>
#include <system_error>

#include "vesk/world/number_reader.h"

namespace vesk {

namespace {

// The longest team name taken from a view: the rest of a longer word is read as what follows
// the name.
constexpr std::ptrdiff_t NAME_LENGTH = 31;

// One line naming this unit and the reporting line, then the view from the fault onward.
void reportError(int line, char const* message, char const* rest, char const* end) {
    std::cerr << "global_visual_sensor " << line << message;
    std::cerr.write(rest, end - rest) << ']' << std::endl;
}

// The white space of the C locale, as scanf skips it; inline since views are full of blanks.
// Most characters tested are digits, signs and parentheses, above the blank: one comparison.
bool isSpace(char c) {
    unsigned char const u = static_cast<unsigned char>(c);
    return u <= ' ' && (u == ' ' || ('\t' <= u && u <= '\r'));
}

// Reads a view within [p, end), where *end is the text's terminating NUL. Each operation either
// succeeds and moves past what it read or fails; the grammar words mirror scanf directives:
// blanks before numbers and names are skipped, literal text must match exactly. Numbers are read
// as from_chars reads them (what scanf would give), by readNumber's faster path. No character
// a loop looks for is a NUL, so the loops stop at the end without a bound check of their own.
// They work on a local copy of the position: a store through M_p could change any char, so the
// compiler would otherwise reload the position after every character.
class Cursor {
  public:
    Cursor(char const* text, char const* end) : M_p(text), M_end(end) {}

    char const* pos() const { return M_p; }
    bool atEnd() const { return M_p == M_end; }
    char peek() const { return *M_p; }

    void skipSpace() {
        char const* p = M_p;
        while (isSpace(*p)) ++p;
        M_p = p;
    }

    void skip(char c) {
        char const* p = M_p;
        while (*p == c) ++p;
        M_p = p;
    }

    // Moves to the next blank or closing parenthesis.
    void skipToken() {
        char const* p = M_p;
        while (*p != ' ' && *p != ')' && p != M_end) ++p;
        M_p = p;
    }

    // Moves to the next c (or the end); past it when past is set. The entries of a view are
    // short, so a plain loop beats memchr's setup.
    void moveTo(char c, bool past) {
        char const* p = M_p;
        while (*p != c && p != M_end) ++p;
        M_p = p != M_end && past ? p + 1 : p;
    }

    bool literal(char const* text) {
        char const* p = M_p;
        for (; *text != '\0'; ++text, ++p) {
            if (*p != *text) return false;
        }
        M_p = p;
        return true;
    }

    // A double or an int, after optional blanks. A plus sign may stand before it, as scanf
    // allows; from_chars takes only a minus. Always inline: a view has some 135 numbers, and
    // the call's saving and restoring of registers would cost an eighth of reading one.
    template <typename Number>
    __attribute__((always_inline)) bool number(Number* value) {
        char const* p = M_p;
        while (isSpace(*p)) ++p;
        if (*p == '+' && p[1] != '-') ++p;
        std::from_chars_result const r = readNumber(p, M_end, *value);
        if (r.ec != std::errc()) return false;
        M_p = r.ptr;
        return true;
    }

    // Up to NAME_LENGTH characters before the next blank, left in place in the text; empty
    // when a blank or the end comes first.
    std::string_view name() {
        char const* const start = M_p;
        char const* const stop = M_end - start > NAME_LENGTH ? start + NAME_LENGTH : M_end;
        char const* p = start;
        while (p != stop && *p != ' ') ++p;
        M_p = p;
        return std::string_view(start, p - start);
    }

  private:
    char const* M_p;
    char const* M_end;
};

// The first team named in a view is taken for the left one, the second for the right one.
// Returns false for a third name.
bool sideOf(std::string_view name, std::string_view& left, std::string_view& right, SideID* side) {
    if (name == left) {
        *side = LEFT;
    } else if (name == right) {
        *side = RIGHT;
    } else if (left.empty()) {
        left = name;
        *side = LEFT;
    } else if (right.empty()) {
        right = name;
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
void storeQuotedName(std::string& stored, std::string_view name) {
    if (stored.empty() && name.size() > 2) {
        stored.assign(name.data() + 1, name.size() - 2);
    }
}

}  // namespace

GlobalVisualSensor::GlobalVisualSensor() : M_time(-1, 0), M_marks_kickers(false) {
    M_players.reserve(22);
}

void GlobalVisualSensor::parse(char const* msg, double const& version, GameTime const& current) {
    M_time = current;
    M_players.clear();
    M_marks_kickers = version >= 13.0;
    if (msg == nullptr) {
        return;
    }
    parseView(msg, msg + std::strlen(msg), version >= 7.0);
}

void GlobalVisualSensor::parseView(char const* msg, char const* end, bool version7) {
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

    // A player as a view finds him before reading him; copied, since making one normalizes
    // three angles.
    static GlobalPlayerObject const S_unread;
    // The names point into the view, which outlives the parse.
    std::string_view left;
    std::string_view right;
    while (true) {
        in.moveTo('(', false);
        if (in.atEnd()) {
            break;
        }
        char const* const entry_start = in.pos();
        int unum = 0;
        if (!in.literal(version7 ? "((p" : "((player")) {
            reportError(__LINE__, "***ERROR*** invalide message(3) [", entry_start, end);
            break;
        }
        in.skipSpace();
        std::string_view const name = in.name();
        if (name.empty() || !in.number(&unum)) {
            reportError(__LINE__, "***ERROR*** invalide message(3) [", entry_start, end);
            break;
        }
        SideID side = NEUTRAL;
        if (!sideOf(name, left, right, &side)) {
            reportError(__LINE__, "***ERROR*** invalide message(4) [", entry_start, end);
            break;
        }
        in.skipSpace();
        bool const goalie = in.peek() == 'g';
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
        // The player is filled in place; a fault in his optional fields takes him out again.
        M_players.push_back(S_unread);
        GlobalPlayerObject& player = M_players.back();
        player.setTeam(side, unum, goalie);
        player.setPos(v[0], v[1]);
        if (version7) {
            player.setVel(v[2], v[3]);
            player.setAngle(v[4], v[5]);
            char const* const bad = in.peek() == ')' ? nullptr : readOptionalFields(in, player);
            if (bad != nullptr) {
                M_players.pop_back();
                reportError(__LINE__, "***ERROR*** invalide message(5) [", bad, end);
                break;
            }
        } else {
            // Version-6 views give the body and neck angles before the velocity.
            player.setAngle(v[2], v[3]);
            player.setVel(v[4], v[5]);
        }

        in.moveTo(')', true);
        in.skip(')');
    }

    if (version7) {
        storeQuotedName(M_team_name_left, left);
        storeQuotedName(M_team_name_right, right);
    } else {
        if (!left.empty()) M_team_name_left.assign(left.data(), left.size());
        if (!right.empty()) M_team_name_right.assign(right.data(), right.size());
    }
}

std::ostream& GlobalVisualSensor::print(std::ostream& os) const {
    os << "Coach Visual " << M_time << " ball: " << M_ball.pos() << M_ball.vel() << '\n';
    for (GlobalPlayerObject const& player : M_players) {
        player.print(os) << '\n';
    }
    return os << std::flush;
}

}  // namespace vesk
