/*
 * Turns one datagram into a PlayerMessage: readPlayerMessage picks a reader by how the text
 * starts, and the reader walks the text with a Cursor or looks parameters up by name with
 * findParam. The readers for init, full state and player type write straight into the message as
 * they go, so a failure can leave it half filled; readPlayerMessage then throws it away and
 * returns a bare Garbled one. Server parameters cannot fail this way: a name that is absent or
 * unreadable keeps its earlier value.
 */
#include "tools/live/player_message.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vesk {

namespace {

// A reading position inside one message; every step checks the end first.
struct Cursor {
    // Both pointers look into the caller's string, which must outlive the cursor and stay
    // unchanged; end is one past the last character.
    const char* p;
    const char* end;

    bool atEnd() const { return p >= end; }
    void skipBlanks() {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    }
    // On a mismatch only blanks have been passed, so the caller can go on to try another reading
    // at the same place.
    bool take(char c) {
        skipBlanks();
        if (p >= end || *p != c) return false;
        ++p;
        return true;
    }
    bool peek(char c) {
        skipBlanks();
        return p < end && *p == c;
    }
    // A word: letters, digits, '_' and '.'.
    bool word(std::string& out) {
        skipBlanks();
        const char* start = p;
        // The cast matters: isalnum is undefined for negative values, which a plain char above 127
        // may have.
        while (p < end && (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '.'))
            ++p;
        out.assign(start, static_cast<size_t>(p - start));
        return !out.empty();
    }
    // A number as the server writes it; the text is copied so that no read passes end.
    bool number(double& out) {
        skipBlanks();
        char buffer[40];
        size_t n = 0;
        // Stops one short of the buffer's size to leave room for the NUL that strtod needs.
        while (p + n < end && n + 1 < sizeof(buffer) &&
               (std::isdigit(static_cast<unsigned char>(p[n])) || p[n] == '-' || p[n] == '+' ||
                p[n] == '.' || p[n] == 'e' || p[n] == 'E'))
            ++n;
        if (n == 0) return false;
        std::memcpy(buffer, p, n);
        buffer[n] = '\0';
        char* stop = nullptr;
        const double value = std::strtod(buffer, &stop);
        // The whole run must be one number: for "1-2" strtod stops after the 1 and the text is
        // refused. isfinite turns away values that overflow, such as 1e999. Since p moves only
        // after this test, a failed read leaves the text for word() to try.
        if (stop != buffer + n || !std::isfinite(value)) return false;
        p += n;
        out = value;
        return true;
    }
    bool integer(int& out) {
        double value = 0;
        // The bound of 1e9 keeps the cast to int defined; a whole value written as "3.0" is
        // accepted.
        if (!number(value) || value != std::floor(value) || std::fabs(value) > 1e9) return false;
        out = static_cast<int>(value);
        return true;
    }
    // Skips one parenthesised group whose '(' was already taken.
    bool skipGroup() {
        // Starts at 1 for the '(' the caller took, so nested groups are passed over and p ends
        // just after the matching ')'. Running out of text first gives false.
        int depth = 1;
        while (p < end && depth > 0) {
            if (*p == '(') ++depth;
            if (*p == ')') --depth;
            ++p;
        }
        return depth == 0;
    }
};

// rfind with position 0 can match only at the start, so a long message is not searched through.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The value of "(name value)" anywhere in a parameter message; false when absent or not a
// number.
bool findParam(const std::string& text, const char* name, double& out) {
    // The '(' and the blank make the name match whole: "(half_time " is not found inside
    // "(extra_half_time 100)".
    const std::string key = std::string("(") + name + " ";
    const std::string::size_type at = text.find(key);
    if (at == std::string::npos) return false;
    Cursor cursor{text.data() + at + key.size(), text.data() + text.size()};
    double value = 0;
    if (!cursor.number(value) || !cursor.take(')')) return false;
    // Written only once the closing ')' is seen, so on failure the caller's default stands.
    out = value;
    return true;
}

void readServerParam(const std::string& text, LiveServerParam& param) {
    findParam(text, "half_time", param.half_time);
    findParam(text, "extra_half_time", param.extra_half_time);
    findParam(text, "simulator_step", param.simulator_step);
    findParam(text, "stamina_max", param.stamina_max);
    findParam(text, "stamina_capacity", param.stamina_capacity);
    findParam(text, "recover_dec_thr", param.recover_dec_thr);
    findParam(text, "effort_dec_thr", param.effort_dec_thr);
    findParam(text, "player_size", param.player_size);
    findParam(text, "ball_size", param.ball_size);
    findParam(text, "ball_decay", param.ball_decay);
    findParam(text, "kickable_margin", param.kickable_margin);
    findParam(text, "catchable_area_l", param.catchable_area_l);
    findParam(text, "catchable_area_w", param.catchable_area_w);
    findParam(text, "catch_ban_cycle", param.catch_ban_cycle);
    findParam(text, "goal_width", param.goal_width);
    // findParam reads doubles, so the flag goes through one, starting from its present value to
    // survive a message without it.
    double synch = param.synch_mode ? 1 : 0;
    findParam(text, "synch_mode", synch);
    param.synch_mode = synch != 0;
    // halfCycles() and extraHalfCycles() divide by the step, so it must stay positive.
    if (param.simulator_step <= 0) param.simulator_step = 100;
}

bool readPlayerType(const std::string& text, LivePlayerType& type) {
    double id = -1;
    // Only the id is required; the other values keep the defaults of LivePlayerType when absent.
    if (!findParam(text, "id", id) || id < 0 || id > 1000 || id != std::floor(id)) return false;
    type.id = static_cast<int>(id);
    findParam(text, "stamina_inc_max", type.stamina_inc_max);
    findParam(text, "inertia_moment", type.inertia_moment);
    findParam(text, "player_decay", type.player_decay);
    findParam(text, "player_size", type.player_size);
    findParam(text, "kickable_margin", type.kickable_margin);
    findParam(text, "catchable_area_l_stretch", type.catchable_area_l_stretch);
    return true;
}

// "((p l 7 3) x y vx vy body neck [arm_dist arm_dir] (focus_point ..) (stamina s e r c) [k|t])"
// with "((p" already taken.
bool readPlayer(Cursor& in, LivePlayerState& player) {
    std::string side;
    if (!in.word(side) || (side != "l" && side != "r")) return false;
    player.side = side[0];
    if (!in.integer(player.unum) || player.unum < 1 || player.unum > 11) return false;
    if (in.peek('g')) {
        // peek() has already skipped the blanks, so p stands on the 'g' itself.
        ++in.p;
        player.goalie = true;
    }
    // The type may be missing; the player then keeps type 0.
    if (!in.peek(')') && !in.integer(player.type)) return false;
    if (!in.take(')')) return false;
    double neck = 0;
    if (!in.number(player.x) || !in.number(player.y) || !in.number(player.vx) ||
        !in.number(player.vy) || !in.number(player.body) || !in.number(neck))
        return false;
    bool stamina_seen = false;
    // What follows the neck angle varies, so each turn takes one item in whatever order they come:
    // a group, a number or a flag word. The two numbers of a pointing arm take two turns.
    while (!in.take(')')) {
        in.skipBlanks();
        if (in.atEnd()) return false;
        if (in.take('(')) {
            std::string name;
            if (!in.word(name)) return false;
            if (name == "stamina") {
                if (!in.number(player.stamina) || !in.number(player.effort) ||
                    !in.number(player.recovery) || !in.number(player.capacity) || !in.take(')'))
                    return false;
                stamina_seen = true;
            } else if (!in.skipGroup()) {
                return false;
            }
            continue;
        }
        double ignored = 0;
        if (in.number(ignored)) continue;  // the pointing arm
        std::string flag;
        if (!in.word(flag)) return false;
        if (flag == "k" || flag == "t") player.kicked = true;
    }
    // A player without a stamina group makes the whole full state unreadable.
    return stamina_seen;
}

bool readFullState(const std::string& text, LiveFullState& state) {
    Cursor in{text.data(), text.data() + text.size()};
    std::string head;
    if (!in.take('(') || !in.word(head) || head != "fullstate" || !in.integer(state.time))
        return false;
    bool ball_seen = false;
    while (!in.take(')')) {
        if (!in.take('(')) return false;
        // A second '(' marks an object on the pitch, as in "((b) x y vx vy)"; a single one opens a
        // named group such as "(pmode play_on)".
        if (in.take('(')) {
            std::string object;
            if (!in.word(object)) return false;
            if (object == "b") {
                if (!in.take(')') || !in.number(state.ball_x) || !in.number(state.ball_y) ||
                    !in.number(state.ball_vx) || !in.number(state.ball_vy) || !in.take(')'))
                    return false;
                ball_seen = true;
            } else if (object == "p") {
                LivePlayerState player;
                if (!readPlayer(in, player)) return false;
                // Added in the order of the message, so a player's index says nothing about his
                // number.
                state.players.push_back(player);
            } else if (!in.skipGroup() || !in.skipGroup()) {
                return false;
            }
            continue;
        }
        std::string name;
        if (!in.word(name)) return false;
        if (name == "pmode") {
            if (!in.word(state.playmode) || !in.take(')')) return false;
        } else if (name == "score") {
            if (!in.integer(state.our_score) || !in.integer(state.their_score) || !in.take(')'))
                return false;
        } else if (!in.skipGroup()) {
            return false;
        }
    }
    in.skipBlanks();
    // Text after the closing ')' is refused, as is a state without a ball or play mode; one
    // without players is accepted.
    return in.atEnd() && ball_seen && !state.playmode.empty();
}

// "(init l 3 before_kick_off)"
bool readInit(const std::string& text, PlayerMessage& message) {
    Cursor in{text.data(), text.data() + text.size()};
    std::string head, side;
    if (!in.take('(') || !in.word(head) || head != "init" || !in.word(side) ||
        (side != "l" && side != "r") || !in.integer(message.unum) || message.unum < 1 ||
        message.unum > 11 || !in.word(message.text) || !in.take(')'))
        return false;
    message.side = side[0];
    in.skipBlanks();
    return in.atEnd();
}

// The reason of "(error reason)" or "(warning reason)".
bool readReason(const std::string& text, size_t head_size, std::string& reason) {
    // The reason ends at the first ')' and whatever follows is ignored; head_size is the length of
    // the opening, 7 for "(error ".
    const std::string::size_type close = text.find(')', head_size);
    if (close == std::string::npos) return false;
    reason = text.substr(head_size, close - head_size);
    return !reason.empty();
}

}  // namespace

int LiveServerParam::halfCycles() const {
    // With the defaults, 300 * 1000 / 100 gives 3000 cycles. Adding 0.5 before the cast rounds to
    // the nearest cycle instead of cutting off.
    return static_cast<int>(half_time * 1000.0 / simulator_step + 0.5);
}

int LiveServerParam::extraHalfCycles() const {
    return static_cast<int>(extra_half_time * 1000.0 / simulator_step + 0.5);
}

PlayerMessage readPlayerMessage(const std::string& raw, const LiveServerParam& base) {
    // Trailing NULs must go first, or the comparison with "(think)" and the atEnd() tests would
    // fail. A datagram of nothing else becomes empty text and is returned as Other.
    std::string::size_type length = raw.size();
    while (length > 0 && raw[length - 1] == '\0') --length;
    const std::string text = raw.substr(0, length);

    PlayerMessage message;
    using Kind = PlayerMessage::Kind;
    // Stays true for kinds without a reader that can fail, and for unrecognised text, which keeps
    // the default kind Other.
    bool read = true;
    if (startsWith(text, "(fullstate ")) {
        message.kind = Kind::FullState;
        read = readFullState(text, message.full_state);
    } else if (text == "(think)") {
        message.kind = Kind::Think;
    } else if (startsWith(text, "(hear ")) {
        message.kind = Kind::Hear;
        message.text = text;
    } else if (startsWith(text, "(init ")) {
        message.kind = Kind::Init;
        read = readInit(text, message);
    } else if (startsWith(text, "(error ")) {
        message.kind = Kind::Error;
        read = readReason(text, 7, message.text);
    } else if (startsWith(text, "(warning ")) {
        message.kind = Kind::Warning;
        read = readReason(text, 9, message.text);
    } else if (startsWith(text, "(server_param ")) {
        message.kind = Kind::ServerParam;
        // Copying base first lets values from earlier messages carry over.
        message.server_param = base;
        readServerParam(text, message.server_param);
    } else if (startsWith(text, "(player_type ")) {
        message.kind = Kind::PlayerType;
        read = readPlayerType(text, message.player_type);
    }
    if (!read) {
        // Starting afresh drops the fields a failed reader had already set, such as players read
        // before the bad one.
        message = PlayerMessage();
        message.kind = Kind::Garbled;
    }
    return message;
}

}  // namespace vesk
