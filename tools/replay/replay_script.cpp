/*
 * Picks one coach session out of a list of captured datagrams and condenses it into a
 * ReplayScript. buildReplayScript finds the init command, takes the next server datagram as its
 * reply, then walks the rest once: replies to commands are dropped and counted, everything else
 * from the server becomes an entry. During that walk the cycle and a pending eye switch are
 * carried from one datagram to the next, and the match settings fill up from the parameter
 * messages and the views. A second pass over the finished entries marks where the type assignment
 * belongs. The remaining functions are small text parsers that need no state.
 */
#include "tools/replay/replay_script.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vesk {

namespace {

// A text shorter than the prefix simply compares unequal, so callers need no length check.
bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool isInit(const CapturedDatagram& d) { return !d.from_server && startsWith(d.text, "(init"); }

// "(change_player_type U T)": a notice of our own team's change (two numbers).
bool isOwnTypeNotice(const std::string& text) {
    // Reading the character after the second number tells the two notices apart:
    // "(change_player_type 5 3)" gives three conversions, while "(change_player_type 5)" stops
    // after the first because ')' is no number.
    int unum = 0, type = 0;
    char close = 0;
    return std::sscanf(text.c_str(), "(change_player_type %6d %6d%c", &unum, &type, &close) == 3 &&
           close == ')';
}

bool isOpponentTypeNotice(const std::string& text) {
    int unum = 0;
    char close = 0;
    // For "(change_player_type 5 3)" the character read after 5 is a blank, so the two-number form
    // fails here.
    return std::sscanf(text.c_str(), "(change_player_type %6d%c", &unum, &close) == 2 &&
           close == ')';
}

EntryKind kindOf(const std::string& text) {
    if (startsWith(text, "(see_global ") || startsWith(text, "(see ")) return EntryKind::VIEW;
    if (text == "(think)") return EntryKind::THINK;
    if (startsWith(text, "(hear ")) {
        // The word must stand near the front, as in "(hear 120 referee play_on)" where it is found
        // at offset 9. The bound keeps a later " referee " inside a player's words from turning
        // the message into a referee call.
        const size_t referee = text.find(" referee ");
        return referee != std::string::npos && referee < 32 ? EntryKind::REFEREE
                                                            : EntryKind::PLAYER_HEAR;
    }
    return EntryKind::OTHER;
}

// The value of "(name V)" in a named parameter message; false when absent.
bool namedInt(const std::string& text, const char* name, int& value) {
    // The parenthesis and the blank are part of the key, so a parameter whose name merely contains
    // this one does not match. When it is absent, value keeps what it held, which lets
    // readSettings leave its defaults alone.
    const std::string key = std::string("(") + name + " ";
    const size_t at = text.find(key);
    if (at == std::string::npos) return false;
    value = std::atoi(text.c_str() + at + key.size());
    return true;
}

void readSettings(const std::string& text, MatchSettings& settings) {
    if (startsWith(text, "(server_param (")) {
        namedInt(text, "say_coach_msg_size", settings.say_coach_msg_size);
        namedInt(text, "say_coach_cnt_max", settings.say_coach_cnt_max);
        namedInt(text, "freeform_wait_period", settings.freeform_wait_period);
        // The named form must be tested before the positional one below, because "(player_param ("
        // also begins with "(player_param ".
        namedInt(text, "freeform_send_period", settings.freeform_send_period);
    } else if (startsWith(text, "(player_param (")) {
        namedInt(text, "player_types", settings.player_types);
        namedInt(text, "subs_max", settings.subs_max);
        namedInt(text, "pt_max", settings.pt_max);
        int allow = 0;
        if (namedInt(text, "allow_mult_default_type", allow)) {
            settings.allow_mult_default_type = allow != 0;
        }
    } else if (startsWith(text, "(player_param ")) {
        // The positional form begins with player_types, subs_max and pt_max.
        int types = 0, subs = 0, pt = 0;
        if (std::sscanf(text.c_str(), "(player_param %6d %6d %6d", &types, &subs, &pt) == 3) {
            settings.player_types = types;
            settings.subs_max = subs;
            settings.pt_max = pt;
        }
    }
}

// The first team name in a view other than ours: (p "NAME" ...) or, version 6, (player NAME.
void readOpponentName(const std::string& text, MatchSettings& settings) {
    struct Marker {
        const char* text;
        char end;
    };
    // The quoted form is searched through the whole view before the unquoted one is tried.
    for (const Marker& m : {Marker{"(p \"", '"'}, Marker{"(player ", ' '}}) {
        const char* marker = m.text;
        const size_t length = std::strlen(marker);
        const char end_char = m.end;
        for (size_t at = text.find(marker); at != std::string::npos;
             at = text.find(marker, at + 1)) {
            const size_t start = at + length;
            const size_t end = text.find(end_char, start);
            // An unterminated name or one of more than 31 characters ends the search for this
            // marker; the other marker still gets its turn.
            if (end == std::string::npos || end - start > 31) break;
            const std::string name = text.substr(start, end - start);
            // Our own players carry the same marker, so the search moves on past them to the next
            // one. A view that shows no other team leaves the name empty, and buildReplayScript
            // tries again with the next view.
            if (!name.empty() && name != settings.team_name) {
                settings.opponent_name = name;
                return;
            }
        }
    }
}

}  // namespace

// Leaves cycle untouched on failure. buildReplayScript depends on that: a message without a
// readable number keeps the last known cycle. The number must be followed by a blank or ')', so
// "(see_global 12x" is refused.
bool messageCycle(const std::string& text, long& cycle) {
    const size_t blank = text.find(' ');
    if (blank == std::string::npos || blank > 16) return false;
    const char* start = text.c_str() + blank + 1;
    char* end = nullptr;
    const long value = std::strtol(start, &end, 10);
    if (end == start || (*end != ' ' && *end != ')')) return false;
    cycle = value;
    return true;
}

bool initVersion(const std::string& init, double& version) {
    const size_t at = init.find("(version ");
    if (at == std::string::npos) return false;
    const char* start = init.c_str() + at + 9;
    char* end = nullptr;
    version = std::strtod(start, &end);
    return end != start;
}

// For example 14 and 18 share a form, while 7 and 8 do not. The small tolerance covers versions
// parsed from text as floating point.
bool sameServerForm(double a, double b) {
    const double newest_form_from = 14.0;
    return std::fabs(a - b) <= 1e-9 || (a >= newest_form_from && b >= newest_form_from);
}

bool buildReplayScript(const std::vector<CapturedDatagram>& records, int handshake,
                       ReplayScript& script, std::string& error) {
    script = ReplayScript();
    size_t begin = records.size();
    int seen = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        // The counter advances on init commands alone, since the test short-circuits. Handshake 0
        // stops at the first one, just as 1 does; the two differ in where the range ends.
        if (isInit(records[i]) && ++seen == (handshake > 0 ? handshake : 1)) {
            begin = i;
            break;
        }
    }
    if (begin == records.size()) {
        error = "the recording has no init command" +
                (handshake > 1 ? " number " + std::to_string(handshake) : std::string());
        return false;
    }
    // With handshake 0 the range runs to the last record, even across further init commands.
    // Otherwise it is half-open and stops before the next init.
    size_t end = records.size();
    if (handshake > 0) {
        for (size_t i = begin + 1; i < records.size(); ++i) {
            if (isInit(records[i])) {
                end = i;
                break;
            }
        }
    }
    size_t reply = begin + 1;
    while (reply < end && !records[reply].from_server) ++reply;
    if (reply >= end) {
        error = "the recording has no reply to its init command";
        return false;
    }

    script.init_command = records[begin].text;
    script.init_reply = records[reply].text;
    script.init_reply_time = records[reply].time;
    script.refused = startsWith(script.init_reply, "(error ");
    // The result is ignored on purpose of the default: an init without a version leaves
    // script.version at 0.0.
    initVersion(script.init_command, script.version);
    char team[64] = "";
    // The name ends at a blank or a parenthesis and is cut at 63 characters, which with the
    // terminator fills the buffer. If nothing matches, the team name stays empty.
    std::sscanf(script.init_command.c_str(), "(init %63[^ ()]", team);
    script.settings.team_name = team;
    // Any reply other than "(init r ok)", an error included, counts as the left side.
    script.settings.side = script.init_reply == "(init r ok)" ? 'r' : 'l';

    long cycle = 0;
    bool eye_switched_on = false;
    for (size_t i = reply + 1; i < end; ++i) {
        const CapturedDatagram& d = records[i];
        if (!d.from_server) continue;
        const std::string& text = d.text;
        if (startsWith(text, "(ok ") || startsWith(text, "(error ") ||
            startsWith(text, "(warning ") || isOwnTypeNotice(text)) {
            // The reply itself is dropped, but it is remembered until the next view, which then
            // carries eye_sync_before. Clearing the flag there marks one view per switch.
            if (text == "(ok eye on)") eye_switched_on = true;
            ++script.dropped_replies;
            continue;
        }
        ScriptEntry entry;
        entry.time = d.time;
        entry.text = text;
        entry.kind = kindOf(text);
        // Other kinds, such as "(think)", inherit the cycle of the last message that had one.
        if (entry.kind == EntryKind::VIEW || entry.kind == EntryKind::REFEREE ||
            entry.kind == EntryKind::PLAYER_HEAR) {
            messageCycle(text, cycle);
        }
        entry.cycle = cycle;
        if (entry.kind == EntryKind::VIEW) {
            entry.eye_sync_before = eye_switched_on;
            eye_switched_on = false;
            if (script.settings.opponent_name.empty()) readOpponentName(text, script.settings);
        }
        if (entry.kind == EntryKind::THINK) script.synchronous = true;
        readSettings(text, script.settings);
        script.entries.push_back(std::move(entry));
    }

    // The server announces the left team's kick-off assignment first, then the right's.
    for (size_t k = 0; k < script.entries.size(); ++k) {
        const ScriptEntry& e = script.entries[k];
        if (e.kind != EntryKind::REFEREE ||
            e.text.find(" referee kick_off_") == std::string::npos) {
            continue;
        }
        // A left team's own notices must precede the opponent's, so the mark moves back over the
        // run of one-number notices directly before the kick-off. With entries [view, notice,
        // notice, kick_off_l] it lands on index 1 for the left side and on 3 for the right.
        size_t at = k;
        if (script.settings.side == 'l') {
            while (at > 0 && isOpponentTypeNotice(script.entries[at - 1].text)) --at;
        }
        script.entries[at].assign_types_before = true;
        // Stopping here keeps later kick-offs, after goals or at half time, from being marked.
        break;
    }
    return true;
}

// Cuts the text at commas and tries each part as a pair, then as a single number. On failure,
// ranges may still hold the parts read so far.
bool parseCycleRanges(const std::string& text, std::vector<CycleRange>& ranges) {
    ranges.clear();
    size_t pos = 0;
    // The position may equal the size, so that an empty text or a trailing comma yields an empty
    // part, which is refused. After the last real part, pos is size + 1 and the loop ends.
    while (pos <= text.size()) {
        const size_t comma = std::min(text.find(',', pos), text.size());
        const std::string part = text.substr(pos, comma - pos);
        long first = 0, last = 0;
        int used = 0;
        const bool pair = std::sscanf(part.c_str(), "%9ld-%9ld%n", &first, &last, &used) == 2 &&
                          static_cast<size_t>(used) == part.size();
        if (!pair) {
            // The failed pair attempt may have set this already, so it starts afresh.
            used = 0;
            if (std::sscanf(part.c_str(), "%9ld%n", &first, &used) != 1 ||
                static_cast<size_t>(used) != part.size()) {
                return false;
            }
            last = first;
        }
        // sscanf skips blanks and accepts signs, so "5- 7" and "+5" would pass without these
        // tests.
        if (part.empty() || !std::isdigit(static_cast<unsigned char>(part[0])) || first < 0 ||
            last < first || part.find_first_of(" \t+") != std::string::npos) {
            return false;
        }
        ranges.push_back({first, last});
        pos = comma + 1;
    }
    return !ranges.empty();
}

bool cycleInRanges(long cycle, const std::vector<CycleRange>& ranges) {
    for (const CycleRange& r : ranges) {
        if (cycle >= r.first && cycle <= r.last) return true;
    }
    return false;
}

}  // namespace vesk
