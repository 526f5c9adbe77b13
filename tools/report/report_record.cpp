/*
 * Turns a match record, one JSON object per line, into a MatchData and checks that a record and a
 * set of truth data describe the same match. Reading goes from the path to the whole text and then
 * line by line: the first line must be the header, and each later one is an event whose kind
 * decides which list of MatchData it is added to. Events rely on file order, since an answer is
 * paired with a substitution read earlier and the last type or score read counts as the final one.
 * The first bad line ends the parse with its number in the error. The comparisons run on a parsed
 * record and stop at the first difference.
 */
#include "tools/report/report_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "tools/measure/json_value.h"

namespace vesk {

namespace {

// Fits a 32-bit int, so a value checked against it can be narrowed without loss.
const long MAX_CYCLE = 1L << 30;
// Wider than any pitch: a place outside is no place a view can show.
const double MAX_COORDINATE = 200.0;
// Finite, so an infinite number fails the range checks as well.
const double MAX_STAMINA = 1e9;

// Reads the members of one record line; each getter fails on a missing or malformed member.
class Line {
  public:
    // Keeps a reference only, so the JSON value must outlive the Line.
    explicit Line(const JsonValue& value) : M_value(value) {}

    bool whole(const char* name, long low, long high, long& out) const {
        const JsonValue* v = M_value.member(name);
        return v && wholeNumber(*v, low, high, out);
    }
    // Chosen when the target is an int. The cast is sound only while callers pass limits that fit
    // an int; on failure the target keeps its old value.
    bool whole(const char* name, long low, long high, int& out) const {
        long value = 0;
        if (!whole(name, low, high, value)) return false;
        out = static_cast<int>(value);
        return true;
    }
    // The range test is written as a negated "inside", so a NaN, which compares false with
    // everything, is refused too.
    bool real(const char* name, double low, double high, double& out) const {
        const JsonValue* v = M_value.member(name);
        if (!v || v->kind != JsonValue::NUMBER || !(v->number >= low && v->number <= high)) {
            return false;
        }
        out = v->number;
        return true;
    }
    bool text(const char* name, std::string& out) const {
        const JsonValue* v = M_value.member(name);
        if (!v || v->kind != JsonValue::STRING) return false;
        out = v->text;
        return true;
    }
    bool side(const char* name, char& out) const {
        std::string s;
        if (!text(name, s) || (s != "l" && s != "r")) return false;
        out = s[0];
        return true;
    }
    // Gives null both for a missing member and for one of another kind; readSamples takes that
    // null as a failure.
    const JsonValue* array(const char* name) const {
        const JsonValue* v = M_value.member(name);
        return v && v->kind == JsonValue::ARRAY ? v : nullptr;
    }

  private:
    const JsonValue& M_value;
};

// The same check for an array element, with one bound for both signs; NaN fails here too.
bool number(const JsonValue& v, double bound, double& out) {
    if (v.kind != JsonValue::NUMBER || !(std::fabs(v.number) <= bound)) return false;
    out = v.number;
    return true;
}

// "[[unum,a,b],...]" of one side, as the samples of a cycle.
bool readSamples(const JsonValue* list, long cycle, char side, double bound,
                 std::vector<MatchData::Sample>& out) {
    if (!list) return false;
    for (const JsonValue& item : list->items) {
        long unum = 0;
        MatchData::Sample s{cycle, side, 0, 0.0, 0.0};
        // The size is tested before the elements are indexed, so a short array fails instead of
        // being read past its end.
        if (item.kind != JsonValue::ARRAY || item.items.size() != 3 ||
            !wholeNumber(item.items[0], 1, 11, unum) || !number(item.items[1], bound, s.a) ||
            !number(item.items[2], bound, s.b)) {
            return false;
        }
        s.unum = static_cast<int>(unum);
        out.push_back(s);
    }
    return true;
}

// The text in the last argument means something only when the result is false; a good header may
// leave one behind.
bool readHeader(const JsonValue& value, MatchData& out, std::string& what) {
    const Line line(value);
    std::string name;
    long version = 0;
    if (!line.text("record", name) || name != "kestro_match") {
        what = "not a match record";
        return false;
    }
    // Version 1 is version 2 without the fitness messages told to the players.
    if (!line.whole("version", 0, MAX_CYCLE, version) || version < 1 || version > 2) {
        what = "record version other than 1 or 2";
        return false;
    }
    // The capacity may be negative, unlike the maximum.
    if (!line.side("side", out.our_side) ||
        !line.whole("half_cycles", 0, MAX_CYCLE, out.half_cycles) ||
        !line.whole("halves", 0, 100, out.halves) ||
        !line.real("stamina_max", 0.0, MAX_STAMINA, out.stamina_max) ||
        !line.real("stamina_capacity", -MAX_STAMINA, MAX_STAMINA, out.stamina_capacity)) {
        what = "bad header";
        return false;
    }
    // The list of types is optional: a header without it is accepted and leaves player_types
    // empty.
    const JsonValue* types = value.member("player_types");
    if (!types) return true;
    // Set ahead of the checks, so that each failure below reports it.
    what = "bad player_types";
    if (types->kind != JsonValue::ARRAY) return false;
    for (const JsonValue& item : types->items) {
        long id = 0;
        MatchData::PlayerType t{0, 0.0, 0.0, 0.0, 0.0, 0.0};
        if (item.kind != JsonValue::ARRAY || item.items.size() != 6 ||
            !wholeNumber(item.items[0], 0, 1000, id) || !number(item.items[1], 100.0, t.speed) ||
            !number(item.items[2], MAX_STAMINA, t.stamina_inc) ||
            !number(item.items[3], 100.0, t.kickable) ||
            !number(item.items[4], 100.0, t.effort_min) ||
            !number(item.items[5], 100.0, t.effort_max)) {
            return false;
        }
        t.id = static_cast<int>(id);
        out.player_types.push_back(t);
    }
    return true;
}

// Pairs the server's answer with the first substitution still waiting for one that it
// answers: an acceptance names the player and the type, a warning refuses the oldest.
void pairAnswer(MatchData& out, const std::string& text) {
    int unum = 0, type = 0;
    // Nine digits at most keep each number inside an int. "(ok change_player_type 7 3)" gives
    // player 7 and type 3; a text that doesn't yield both numbers is handled as a refusal.
    const bool ok = std::sscanf(text.c_str(), "(ok change_player_type %9d %9d", &unum, &type) == 2;
    for (MatchData::Substitution& s : out.substitutions) {
        // An empty answer marks a substitution as still waiting, so each gets at most one. A text
        // that finds none waiting is dropped without an error.
        if (!s.answer.empty()) continue;
        if (ok && (s.unum != unum || s.type != type)) continue;
        s.answer = text;
        return;
    }
}

bool readEvent(const JsonValue& value, MatchData& out, std::string& what) {
    const Line line(value);
    long cycle = 0, stopped = 0;
    std::string kind;
    if (!line.whole("c", 0, MAX_CYCLE, cycle) || !line.whole("s", 0, MAX_CYCLE, stopped) ||
        !line.text("k", kind)) {
        what = "no time or kind";
        return false;
    }
    // Takes the maximum, so a line with an earlier cycle can't move the end of the match back.
    out.last_cycle = std::max(out.last_cycle, cycle);
    what = "bad " + kind + " line";
    if (kind == "teams") {
        return line.text("l", out.team_left) && line.text("r", out.team_right);
    }
    if (kind == "mode") {
        MatchData::Mode m{cycle, "", 0, 0};
        if (!line.text("mode", m.word) || !line.whole("sl", 0, 10000, m.score_left) ||
            !line.whole("sr", 0, 10000, m.score_right)) {
            return false;
        }
        out.modes.push_back(m);
        return true;
    }
    // A type of -1 is accepted here, though not in a substitution; ourLastTypes passes over it.
    if (kind == "type") {
        MatchData::TypeChange t{cycle, 'l', 0, 0};
        if (!line.side("side", t.side) || !line.whole("unum", 1, 11, t.unum) ||
            !line.whole("type", -1, 1000, t.type)) {
            return false;
        }
        out.types.push_back(t);
        return true;
    }
    if (kind == "sub") {
        MatchData::Substitution s{cycle, 0, 0, "", ""};
        if (!line.whole("unum", 1, 11, s.unum) || !line.whole("type", 0, 1000, s.type) ||
            !line.text("why", s.why)) {
            return false;
        }
        out.substitutions.push_back(s);
        return true;
    }
    if (kind == "answer" || kind == "say") {
        std::string text;
        if (!line.text("text", text)) return false;
        if (kind == "say") {
            out.messages.push_back({cycle, text});
        } else {
            pairAnswer(out, text);
        }
        return true;
    }
    // The answer member must be there but may be null. The answered flag keeps a null apart from
    // an answer that is an empty string.
    if (kind == "tell") {
        MatchData::Told t{cycle, 0, "", "", false};
        const JsonValue* answer = value.member("answer");
        if (!line.whole("for", 0, MAX_CYCLE, t.for_cycle) || !line.text("text", t.text) ||
            !answer || (answer->kind != JsonValue::NUL && !line.text("answer", t.answer))) {
            return false;
        }
        t.answered = answer->kind != JsonValue::NUL;
        out.told.push_back(t);
        return true;
    }
    if (kind == "fit") {
        return readSamples(line.array("l"), cycle, 'l', MAX_STAMINA, out.fitness) &&
               readSamples(line.array("r"), cycle, 'r', MAX_STAMINA, out.fitness);
    }
    if (kind == "pos") {
        // The "b" member has to be an array, but its elements are not looked at.
        return line.array("b") &&
               readSamples(line.array("l"), cycle, 'l', MAX_COORDINATE, out.positions) &&
               readSamples(line.array("r"), cycle, 'r', MAX_COORDINATE, out.positions);
    }
    // Makes sameMatch demand the exact final score.
    if (kind == "end") {
        out.ended = true;
        return true;
    }
    // A kind not handled above fails the whole record; it is not skipped.
    what = "unknown kind " + kind;
    return false;
}

// The type each of our players had last in the record, by number.
std::map<int, int> ourLastTypes(const MatchData& record) {
    // Later lines overwrite earlier ones, so types 0, 4, 2 for one player leave 2. A player with
    // no type of 0 or more gets no entry.
    std::map<int, int> last;
    for (const MatchData::TypeChange& t : record.types) {
        if (t.side == record.our_side && t.type >= 0) last[t.unum] = t.type;
    }
    return last;
}

std::string playerName(char side, int unum) { return std::string(1, side) + std::to_string(unum); }

}  // namespace

// Starts from a fresh MatchData, so the target can be reused. After a failure it may hold the
// lines read before the bad one.
bool parseMatchRecord(const std::string& text, MatchData& out, std::string& error) {
    out = MatchData();
    size_t at = 0;
    long number = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        ++number;
        // A last line without its newline is taken as cut short and left out, even if its JSON is
        // whole. The lines before it still count.
        if (end == std::string::npos) {
            out.cut_off = true;
            break;
        }
        JsonValue value;
        std::string what;
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!parseJson(line, value, what) || value.kind != JsonValue::OBJECT) {
            error = "line " + std::to_string(number) + ": not a JSON object";
            return false;
        }
        const bool ok = number == 1 ? readHeader(value, out, what) : readEvent(value, out, what);
        if (!ok) {
            error = "line " + std::to_string(number) + ": " + what;
            return false;
        }
    }
    // The cut line is counted too, so 1 with cut_off means that the header itself was incomplete.
    // A whole header followed by a cut event gives 2 and passes.
    if (number == 0 || (number == 1 && out.cut_off)) {
        error = "empty record";
        return false;
    }
    return true;
}

bool readMatchRecord(const std::string& path, MatchData& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    // An empty file leaves the text empty, which parseMatchRecord then reports as an empty record.
    text << in.rdbuf();
    if (!parseMatchRecord(text.str(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool sameMatch(const MatchData& record, const TruthMatch& truth, std::string& error) {
    if (record.team_left != truth.team_left || record.team_right != truth.team_right) {
        error = "teams " + truth.team_left + " - " + truth.team_right + ", the record's " +
                record.team_left + " - " + record.team_right;
        return false;
    }
    // A truth half length of 0 or less skips this comparison.
    if (truth.half_cycles > 0 && truth.half_cycles != record.half_cycles) {
        error = "halves of " + std::to_string(truth.half_cycles) + " cycles, the record's " +
                std::to_string(record.half_cycles);
        return false;
    }
    // The score is that of the last mode line read, or 0 - 0 when there is none.
    const int left = record.modes.empty() ? 0 : record.modes.back().score_left;
    const int right = record.modes.empty() ? 0 : record.modes.back().score_right;
    // A record that stopped early may lag behind the truth but never exceed it. With a true score
    // of 2 - 0, a record at 1 - 0 passes if it has no end line and fails if it has one.
    if (left > truth.score_left || right > truth.score_right ||
        (record.ended && (left != truth.score_left || right != truth.score_right))) {
        error = "score " + std::to_string(truth.score_left) + " - " +
                std::to_string(truth.score_right) + ", the record's " + std::to_string(left) +
                " - " + std::to_string(right);
        return false;
    }
    const auto side = truth.timeline.find(record.our_side);
    // Asks only whether the player had this type in some true period, not when. Players go in
    // ascending number, so the error names the lowest one that differs.
    for (const auto& [unum, type] : ourLastTypes(record)) {
        bool found = false;
        // The count guards the at() below, which would throw for a player without periods; such a
        // player, or a missing side, ends as not found.
        if (side != truth.timeline.end() && side->second.count(unum) > 0) {
            for (const auto& period : side->second.at(unum)) found = found || period.second == type;
        }
        if (!found) {
            error = "player " + playerName(record.our_side, unum) + " never had type " +
                    std::to_string(type);
            return false;
        }
    }
    return true;
}

// Compares nothing but our players' last types, as rows of side, number and type. The set folds a
// player's many rows into one entry per type, and a record without types of ours passes even
// against no rows.
bool sameMatch(const MatchData& record, const std::vector<FitnessRow>& truth, std::string& error) {
    std::set<std::tuple<char, int, int>> had;
    for (const FitnessRow& row : truth) had.insert({row.side, row.unum, row.type});
    for (const auto& [unum, type] : ourLastTypes(record)) {
        if (had.count({record.our_side, unum, type}) == 0) {
            error = "player " + playerName(record.our_side, unum) + " never had type " +
                    std::to_string(type);
            return false;
        }
    }
    return true;
}

}  // namespace vesk
