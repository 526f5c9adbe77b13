/*
 * Plays the server's side of the coach protocol by rule: given a coach command, it works out the
 * replies a server would send in the current state of the match. ServerRules::answer sorts a
 * command by its leading word and hands the longer ones to a method of their own, which checks
 * form first and match state after and returns at the first refusal. That state comes from two
 * sides: noteSent follows the views and referee calls that go to the coach, while accepted
 * commands change player types and counters. assignTypesAtKickOff has to run before noteSent sees
 * the first kick-off call, or it does nothing.
 */
#include "tools/replay/server_rules.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vesk {

namespace {

// Player numbers run from 1 to this one and index M_types and M_type_set directly, so a number
// from a command must be range-checked before it is used there.
const int MAX_UNUM = 11;
const size_t MAX_KIND_LENGTH = 32;
const int MAX_TILE_COLUMNS = 32;  // a logo is at most 256 x 64 pixels of 8 x 8 tiles
const int MAX_TILE_ROWS = 8;

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// A whole decimal integer of at most nine digits, with an optional minus sign.
bool parseStrictInt(const std::string& token, int& value) {
    size_t i = token.size() > 0 && token[0] == '-' ? 1 : 0;
    // Nine digits at most keep the value within a 32-bit int, so atoi cannot overflow. An empty
    // token and a lone "-" also fail here.
    if (i >= token.size() || token.size() - i > 9) return false;
    for (size_t k = i; k < token.size(); ++k) {
        if (!std::isdigit(static_cast<unsigned char>(token[k]))) return false;
    }
    value = std::atoi(token.c_str());
    return true;
}

// The blank-separated words between a command's leading word and its closing parenthesis,
// e.g. {"5", "goalie"} for "(change_player_type 5 goalie)". False if it does not close.
bool commandArguments(const std::string& text, size_t prefix_length,
                      std::vector<std::string>& words) {
    words.clear();
    if (text.size() <= prefix_length || text.back() != ')') return false;
    std::string word;
    // The loop stops one short of the end to leave out the closing parenthesis; a parenthesis
    // found earlier makes the form invalid.
    for (size_t i = prefix_length; i + 1 < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else if (c == '(' || c == ')') {
            return false;
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) words.push_back(word);
    return true;
}

// The double-quoted strings of a team_graphic command after "(team_graphic (X Y", which must
// end with "))". False if the form is broken.
bool quotedStrings(const std::string& text, size_t pos, std::vector<std::string>& strings) {
    strings.clear();
    for (;;) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        if (pos >= text.size()) return false;
        if (text[pos] == '"') {
            const size_t close = text.find('"', pos + 1);
            if (close == std::string::npos) return false;
            strings.push_back(text.substr(pos + 1, close - pos - 1));
            pos = close + 1;
            continue;
        }
        // The first character that is neither a blank nor a quote must start the exact ending
        // "))", with nothing behind it.
        return text.compare(pos, std::string::npos, "))") == 0;
    }
}

// Reads digits from pos and leaves pos on the first character it did not take. No sign is
// accepted. A tenth digit is left in place, where the caller's next check trips over it.
bool parseUnsigned(const std::string& text, size_t& pos, int& value) {
    const size_t start = pos;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) &&
           pos - start < 9) {
        ++pos;
    }
    if (pos == start) return false;
    value = std::atoi(text.substr(start, pos - start).c_str());
    return true;
}

// An empty string when the tile is fine, else the server's reply word for it.
std::string checkXpm(const std::vector<std::string>& lines) {
    if (lines.empty()) return "(error invalid_xpm_data)";
    int width = 0, height = 0, colours = 0, chars = 0, used = 0;
    // Storing the consumed length with %n and comparing it to the line size refuses anything after
    // the fourth number. The limits also keep the sums and products below within an int.
    if (std::sscanf(lines[0].c_str(), "%6d %6d %6d %6d%n", &width, &height, &colours, &chars,
                    &used) != 4 ||
        static_cast<size_t>(used) != lines[0].size() || width <= 0 || height <= 0 || colours <= 0 ||
        chars <= 0 || width > 256 || height > 256 || colours > 256) {
        return "(error invalid_xpm_data)";
    }
    // The loops below index by colour and row, so the count must match before they run.
    if (lines.size() != static_cast<size_t>(1 + colours + height)) {
        return "(error invalid_xpm_data)";
    }
    for (int c = 0; c < colours; ++c) {
        // A colour line holds its key of chars characters and must have something after it.
        if (lines[1 + c].size() <= static_cast<size_t>(chars)) return "(error invalid_xpm_data)";
    }
    for (int r = 0; r < height; ++r) {
        if (lines[1 + colours + r].size() != static_cast<size_t>(width * chars)) {
            return "(error invalid_xpm_data)";
        }
    }
    if (width != 8 || height != 8) return "(warning invalid_tile_size)";
    return std::string();
}

}  // namespace

// Returns "say" for "(say (freeform ...". Text without an opening parenthesis, or with nothing
// after it, gives "other". Words are cut at MAX_KIND_LENGTH, which is longer than the commands
// that answer knows.
std::string commandKind(const std::string& text) {
    if (text.empty() || text[0] != '(') return "other";
    size_t end = 1;
    while (end < text.size() && text[end] != ' ' && text[end] != ')' && text[end] != '(' &&
           end - 1 < MAX_KIND_LENGTH) {
        ++end;
    }
    return end > 1 ? text.substr(1, end - 1) : "other";
}

bool isSayAlphabetText(const std::string& text) {
    static const char* const PUNCTUATION = " ().+-*/?<>_";
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) continue;
        // strchr also finds the terminating NUL of the list, so a NUL inside the text has to be
        // excluded first.
        if (c != '\0' && std::strchr(PUNCTUATION, c) != nullptr) continue;
        return false;
    }
    return true;
}

ServerRules::ServerRules(const MatchSettings& settings, double version)
    : M_settings(settings), M_version(version) {}

// Builds the replies in sending order. A missing NUL adds a warning up front, but the command is
// still carried out. "done" and "bye" set their flag and add no reply of their own.
CommandAnswer ServerRules::answer(const std::string& raw, bool null_terminated) {
    CommandAnswer answer;
    if (!null_terminated) answer.replies.push_back("(warning message_not_null_terminated)");

    std::string text = raw;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    answer.kind = commandKind(text);
    const std::string& kind = answer.kind;

    // This comes before the kinds because commandKind gives "other" both for "foo", which is a
    // form error, and for "()", which is an unknown command.
    if (text.empty() || text[0] != '(') {
        answer.replies.push_back("(error illegal_command_form)");
    } else if (kind == "done") {
        answer.done = true;
    } else if (kind == "bye") {
        answer.bye = true;
    } else if (kind == "eye") {
        if (text == "(eye on)" || text == "(eye off)") {
            M_eye_on = text == "(eye on)";
            answer.replies.push_back(M_eye_on ? "(ok eye on)" : "(ok eye off)");
        } else {
            answer.replies.push_back("(error illegal_command_form)");
        }
    } else if (kind == "change_player_type") {
        answerChangePlayerType(text, answer);
    } else if (kind == "team_graphic") {
        answerTeamGraphic(text, answer);
    } else if (kind == "say") {
        answerSay(text, answer);
    } else if (kind == "compression") {
        answerCompression(text, answer);
    } else if (kind == "check_ball") {
        answer.replies.push_back("(ok check_ball " + std::to_string(M_cycle) + " " +
                                 ballPosition() + ")");
    } else if (kind == "look") {
        // The look reply is the current global view under another header.
        const size_t body = M_last_view.find(" ((");
        // For a stored view "(see_global 12 ((g l) ...)" the part from " ((" on is reused, closing
        // parenthesis included. Before the first view the reply is just the header and the cycle.
        answer.replies.push_back(
            "(ok look " + std::to_string(M_cycle) +
            (body == std::string::npos ? std::string(")") : M_last_view.substr(body)));
    } else if (kind == "team_names") {
        answer.replies.push_back(teamNames());
    } else {
        // Also "(init ...)" on the coach's own port and "(change_player_types ...)".
        answer.replies.push_back("(error unknown_command)");
    }
    return answer;
}

// Must be given the messages sent to the coach, in order, because the play mode, the last view and
// the kick-off state are learned from them. M_cycle should already stand at the message's cycle,
// since it is stored as the start of play.
void ServerRules::noteSent(const std::string& message) {
    if (startsWith(message, "(see_global ") || startsWith(message, "(see ")) {
        M_last_view = message;
        return;
    }
    if (!startsWith(message, "(hear ")) return;
    const size_t referee = message.find(" referee ");
    if (referee == std::string::npos || referee > 32) return;
    // Skips the nine characters of " referee ", so "(hear 12 referee kick_off_l)" yields the mode
    // "kick_off_l".
    const size_t start = referee + 9;
    const size_t end = message.find(')', start);
    if (end == std::string::npos) return;
    const std::string mode = message.substr(start, end - start);
    // Only a change into play_on restarts the clock that freeformWindowOpen measures from; a
    // repeated call leaves it running.
    if (mode == "play_on" && M_play_mode != "play_on") M_play_on_start = M_cycle;
    // Stays set for good, which switches answerChangePlayerType from free assignment to counted
    // substitutions.
    if (startsWith(mode, "kick_off_")) M_kicked_off = true;
    M_play_mode = mode;
}

// Gives each player the coach left alone the lowest type not yet taken, and returns the notices to
// send. If the coach set only player 2, to type 3, and there are enough types, players 1, 3, 4 and
// 5 get 0, 1, 2 and 4. A second call returns nothing.
std::vector<std::string> ServerRules::assignTypesAtKickOff() {
    std::vector<std::string> notices;
    if (M_kicked_off) return notices;
    M_kicked_off = true;
    // The coach's choices are collected first, so that a low-numbered player does not take a type
    // chosen for a higher one.
    std::set<int> taken;
    for (int unum = 1; unum <= MAX_UNUM; ++unum) {
        if (M_type_set[unum]) taken.insert(M_types[unum]);
    }
    for (int unum = 1; unum <= MAX_UNUM; ++unum) {
        if (M_type_set[unum]) continue;
        int type = 0;
        while (type < M_settings.player_types && taken.count(type) > 0) ++type;
        if (type >= M_settings.player_types) type = M_types[unum];  // nothing left: stays
        taken.insert(type);
        M_type_set[unum] = true;
        // A player whose type does not change gets no notice, though he now counts as set.
        if (type == M_types[unum]) continue;
        M_types[unum] = type;
        if (M_version >= 7.0) {
            notices.push_back("(change_player_type " + std::to_string(unum) + " " +
                              std::to_string(type) + ")");
        }
    }
    // From here on a substitution may bring in only types outside this set, so it starts with
    // those on the field at kick-off.
    M_used_types.clear();
    for (int unum = 1; unum <= MAX_UNUM; ++unum) M_used_types.insert(M_types[unum]);
    return notices;
}

// The player being changed is left out, so giving him the type he already has does not count
// against the limit.
int ServerRules::countOthersOfType(int unum, int type, bool only_set) const {
    int count = 0;
    for (int u = 1; u <= MAX_UNUM; ++u) {
        if (u != unum && M_types[u] == type && (!only_set || M_type_set[u])) ++count;
    }
    return count;
}

// The order of the checks decides which reply goes out when several things are wrong:
// "(change_player_type 12 -1)" is answered with the type range error, not with no_such_player.
// State changes only after the last check has passed.
void ServerRules::answerChangePlayerType(const std::string& text, CommandAnswer& answer) {
    std::vector<std::string> words;
    int unum = 0;
    if (!commandArguments(text, std::strlen("(change_player_type"), words) || words.size() != 2 ||
        !parseStrictInt(words[0], unum)) {
        answer.replies.push_back("(error illegal_command_form)");
        return;
    }
    if (words[1] == "goalie") {
        if (unum < 1 || unum > MAX_UNUM) {
            answer.replies.push_back("(warning no_such_player)");
        } else if (M_play_mode == "play_on") {
            answer.replies.push_back("(warning cannot_change_goalie_while_playon)");
        } else {
            // The replayed team always has its goalie.
            answer.replies.push_back("(error goalie_already_exists)");
        }
        return;
    }
    int type = 0;
    if (!parseStrictInt(words[1], type)) {
        answer.replies.push_back("(error illegal_command_form)");
        return;
    }
    if (type < 0 || type >= M_settings.player_types) {
        answer.replies.push_back("(error out_of_range_player_type)");
        return;
    }
    if (unum < 1 || unum > MAX_UNUM) {
        answer.replies.push_back("(warning no_such_player)");
        return;
    }
    // Type 0 is exempt from pt_max when allow_mult_default_type is set. After kick-off it must
    // still pass the M_used_types check below.
    const bool limited = type != 0 || !M_settings.allow_mult_default_type;
    if (M_kicked_off) {
        if (M_play_mode == "play_on") {
            answer.replies.push_back("(warning cannot_sub_while_playon)");
            return;
        }
        if (M_subs >= M_settings.subs_max) {
            answer.replies.push_back("(warning no_subs_left)");
            return;
        }
        if (M_used_types.count(type) > 0) {
            answer.replies.push_back("(warning no_left_of_that_type)");
            return;
        }
    }
    // Before the first kick-off only the players the coach already changed count: the
    // others have no type yet.
    if (limited && countOthersOfType(unum, type, !M_kicked_off) >= M_settings.pt_max) {
        answer.replies.push_back("(warning max_of_that_type_on_field)");
        return;
    }
    // Changes before the first kick-off cost no substitution. Afterwards a type is added and none
    // is removed, so a type that has been on the field cannot be brought in again, even once its
    // player has been replaced.
    if (M_kicked_off) {
        ++M_subs;
        M_used_types.insert(type);
    }
    M_types[unum] = type;
    // Tells assignTypesAtKickOff to leave this player alone.
    M_type_set[unum] = true;
    const std::string pair = std::to_string(unum) + " " + std::to_string(type);
    // From version 7 on, the coach gets the notice as well as the acknowledgement, in this order.
    if (M_version >= 7.0) answer.replies.push_back("(change_player_type " + pair + ")");
    answer.replies.push_back("(ok change_player_type " + pair + ")");
}

void ServerRules::answerTeamGraphic(const std::string& text, CommandAnswer& answer) {
    static const char PREFIX[] = "(team_graphic (";
    size_t pos = sizeof(PREFIX) - 1;
    int x = 0, y = 0;
    std::vector<std::string> lines;
    // The chain depends on left-to-right evaluation, since each step moves pos for the next. In
    // "(team_graphic (3 2 ..." it reads 3, requires the blank, steps over it, reads 2, and leaves
    // the strings to quotedStrings. A negative coordinate is a form error.
    if (!startsWith(text, PREFIX) || !parseUnsigned(text, pos, x) || pos >= text.size() ||
        text[pos] != ' ' || !parseUnsigned(text, ++pos, y) || !quotedStrings(text, pos, lines)) {
        answer.replies.push_back("(error illegal_command_form)");
        return;
    }
    // Accepted in any before_kick_off, also at half time.
    if (M_play_mode != "before_kick_off") {
        answer.replies.push_back("(warning only_before_kick_off)");
        return;
    }
    const std::string fault = checkXpm(lines);
    if (!fault.empty()) {
        answer.replies.push_back(fault);
        return;
    }
    // A tile outside the logo is warned about and still stored and acknowledged.
    if (x >= MAX_TILE_COLUMNS || y >= MAX_TILE_ROWS) {
        answer.replies.push_back("(warning invalid_tile_location)");
    }
    answer.replies.push_back("(ok team_graphic " + std::to_string(x) + " " + std::to_string(y) +
                             ")");
}

// Tells whether a freeform message may be sent during play_on. With a wait of 600 and a send
// period of 20, it is closed for the first 600 cycles, open from 600 to 619 after play began,
// closed again until 1199 and open from 1200 to 1219.
bool ServerRules::freeformWindowOpen() const {
    const long elapsed = M_cycle - M_play_on_start;
    // At least 1, so the remainder below never divides by zero.
    const long wait = M_settings.freeform_wait_period > 0 ? M_settings.freeform_wait_period : 1;
    return elapsed >= wait && elapsed % wait < M_settings.freeform_send_period;
}

void ServerRules::answerSay(const std::string& text, CommandAnswer& answer) {
    std::string message;
    bool parsed = false;
    if (M_version >= 7.0) {
        static const char OPEN[] = "(say (freeform \"";
        static const char CLOSE[] = "\"))";
        const size_t open = sizeof(OPEN) - 1, close = sizeof(CLOSE) - 1;
        // The length test keeps the opening and closing forms from sharing one quote: "(say
        // (freeform "))" matches both ends but has 18 characters, fewer than the 16 + 3 needed.
        if (startsWith(text, OPEN) && text.size() >= open + close &&
            text.compare(text.size() - close, close, CLOSE) == 0) {
            message = text.substr(open, text.size() - open - close);
            // A quote inside the message would end the string early, so it makes the form invalid.
            parsed = message.find('"') == std::string::npos;
        }
    } else if (startsWith(text, "(say ") && text.back() == ')') {
        // Drops the five characters of "(say " and the final parenthesis: "(say hello)" has 11
        // characters, and the 5 from offset 5 are "hello".
        message = text.substr(5, text.size() - 6);
        parsed = true;
    }
    // The form, length and alphabet are checked before the play mode and the count.
    if (!parsed || message.empty() ||
        message.size() > static_cast<size_t>(M_settings.say_coach_msg_size) ||
        !isSayAlphabetText(message)) {
        answer.replies.push_back("(error could_not_parse_say)");
        return;
    }
    if (M_play_mode == "play_on") {
        if (M_version < 7.0) {
            answer.replies.push_back("(warning cannot_say_while_playon)");
            return;
        }
        if (!freeformWindowOpen()) {
            answer.replies.push_back("(error cannot_say_freeform_while_playon)");
            return;
        }
    }
    if (M_freeform_count >= M_settings.say_coach_cnt_max) {
        answer.replies.push_back("(error said_too_many_freeform_messages)");
        return;
    }
    // Refused messages return earlier and use up nothing of the allowance.
    ++M_freeform_count;
    answer.replies.push_back("(ok say)");
}

void ServerRules::answerCompression(const std::string& text, CommandAnswer& answer) {
    std::vector<std::string> words;
    int level = 0;
    if (!commandArguments(text, std::strlen("(compression"), words) || words.size() != 1 ||
        !parseStrictInt(words[0], level) || level >= 10) {
        answer.replies.push_back("(error illegal_command_form)");
        return;
    }
    // The reply still travels with the old settings; both directions switch right after.
    answer.replies.push_back("(ok compression " + std::to_string(level) + ")");
    answer.compression_changed = true;
    // Any negative level is handed on as -1, while the reply repeats the number as sent:
    // "(compression -5)" is answered with -5. Levels 0 to 9 pass through unchanged.
    answer.compression_level = level < 0 ? -1 : level;
}

// Reads the ball's coordinates from the last view, trying the short object name before the long
// one. Without a view, a ball or two numbers, it falls back to "in_field".
std::string ServerRules::ballPosition() const {
    size_t at = M_last_view.find("((b) ");
    size_t skip = 5;
    if (at == std::string::npos) {
        at = M_last_view.find("((ball) ");
        skip = 8;
    }
    double x = 0.0, y = 0.0;
    if (at == std::string::npos ||
        std::sscanf(M_last_view.c_str() + at + skip, "%lf %lf", &x, &y) != 2) {
        return "in_field";
    }
    const double half_length = 52.5, half_width = 34.0, half_goal_width = 7.01;
    if (std::fabs(x) <= half_length && std::fabs(y) <= half_width) return "in_field";
    // Having failed the test above with y this small, the ball must be beyond a goal line, so the
    // sign of x picks the goal. A ball at (53, 3) is in "goal_r", one at (53, 20) is
    // "out_of_field".
    if (std::fabs(y) <= half_goal_width) return x < 0.0 ? "goal_l" : "goal_r";
    return "out_of_field";
}

// The recorded side decides which name goes left. A team whose name is still empty, such as an
// opponent not yet read from a view, is left out of the reply.
std::string ServerRules::teamNames() const {
    const bool left = M_settings.side != 'r';
    const std::string& left_name = left ? M_settings.team_name : M_settings.opponent_name;
    const std::string& right_name = left ? M_settings.opponent_name : M_settings.team_name;
    std::string reply = "(ok team_names";
    if (!left_name.empty()) reply += " (team l " + left_name + ")";
    if (!right_name.empty()) reply += " (team r " + right_name + ")";
    // The server ends this reply, and only this one, with a newline.
    return reply + ")\n";
}

}  // namespace vesk
