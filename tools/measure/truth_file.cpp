/*
 * Loads a truth file whole, parses it into a JsonValue tree and copies the type periods and match
 * facts out of it, checking each piece on the way. The functions that take a path wrap those that
 * take text and put the path before the error. Both kinds of result share the same timeline check.
 * A false return can leave the output partly filled, so it is to be used only after true.
 */
#include "tools/measure/truth_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/measure/json_value.h"

namespace vesk {

namespace {

bool readText(const std::string& path, std::string& text, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    // An empty file gives an empty text and still returns true; the parser then refuses it with
    // "unexpected end at byte 0".
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

bool parseDocument(const std::string& json, JsonValue& doc, std::string& error) {
    if (!parseJson(json, doc, error)) {
        error = "not JSON: " + error;
        return false;
    }
    return true;
}

// Expects the form {"l": {"7": [[0, 0], [3000, 5]]}}: side, number, then pairs of first cycle and
// type. A side or a player may be absent without an error.
bool timelineOf(const JsonValue& doc, TypeTimeline& out, std::string& error) {
    const JsonValue* timeline =
        doc.kind == JsonValue::OBJECT ? doc.member("type_timeline_from_game_log") : nullptr;
    if (timeline == nullptr || timeline->kind != JsonValue::OBJECT) {
        error = "no type_timeline_from_game_log object";
        return false;
    }
    out.clear();
    for (const auto& [side_name, players] : timeline->members) {
        if ((side_name != "l" && side_name != "r") || players.kind != JsonValue::OBJECT) {
            error = "bad side " + side_name;
            return false;
        }
        for (const auto& [unum_name, periods] : players.members) {
            char* end = nullptr;
            const long unum = std::strtol(unum_name.c_str(), &end, 10);
            // The whole name must be a number: "7" passes, while "7a" leaves end on the "a" and is
            // refused. An empty list of periods is refused as well, because the scoring reads a
            // player's first period without asking whether there is one.
            if (unum_name.empty() || *end != '\0' || unum < 1 || unum > 11 ||
                periods.kind != JsonValue::ARRAY || periods.items.empty()) {
                error = "bad player " + std::string(1, side_name[0]) + " " + unum_name;
                return false;
            }
            // A name that occurs twice, or "7" beside "07", goes on filling the same list, so the
            // rule of rising cycles below covers both parts together.
            TypePeriods& list = out[side_name[0]][static_cast<int>(unum)];
            for (const JsonValue& period : periods.items) {
                long cycle = 0;
                long type = 0;
                // Cycles must rise strictly, since each period ends where the next one starts:
                // [3000, 5] after [3000, 2] is refused. The upper bound on the type keeps the cast
                // to int exact.
                if (period.kind != JsonValue::ARRAY || period.items.size() != 2 ||
                    !wholeNumber(period.items[0], 0, 1L << 30, cycle) ||
                    !wholeNumber(period.items[1], 0, 1000, type) ||
                    (!list.empty() && cycle <= list.back().first)) {
                    error =
                        "bad period of player " + std::string(1, side_name[0]) + " " + unum_name;
                    return false;
                }
                list.emplace_back(cycle, static_cast<int>(type));
            }
        }
    }
    return true;
}

// A side's entry of an object such as "teams" or "score".
const JsonValue* sideOf(const JsonValue& doc, const char* name, const char* side) {
    // Null when either level is missing or the outer value is no object, so callers test only
    // once. The second name can be any member, not just a side; the half's length is fetched this
    // way too.
    const JsonValue* object = doc.member(name);
    return object ? object->member(side) : nullptr;
}

}  // namespace

bool parseTypeTimeline(const std::string& json, TypeTimeline& out, std::string& error) {
    JsonValue doc;
    return parseDocument(json, doc, error) && timelineOf(doc, out, error);
}

bool readTypeTimeline(const std::string& path, TypeTimeline& out, std::string& error) {
    std::string text;
    // The error from readText already names the path; only parse errors get it added below.
    if (!readText(path, text, error)) return false;
    if (!parseTypeTimeline(text, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool parseTruthMatch(const std::string& json, TruthMatch& out, std::string& error) {
    JsonValue doc;
    // The timeline comes first, and its check also makes sure that the document is an object.
    if (!parseDocument(json, doc, error) || !timelineOf(doc, out.timeline, error)) return false;
    const JsonValue* left = sideOf(doc, "teams", "l");
    const JsonValue* right = sideOf(doc, "teams", "r");
    if (!left || !right || left->kind != JsonValue::STRING || right->kind != JsonValue::STRING) {
        error = "no teams";
        return false;
    }
    out.team_left = left->text;
    out.team_right = right->text;
    const JsonValue* score_left = sideOf(doc, "score", "l");
    const JsonValue* score_right = sideOf(doc, "score", "r");
    long goals_left = 0, goals_right = 0;
    if (!score_left || !score_right || !wholeNumber(*score_left, 0, 10000, goals_left) ||
        !wholeNumber(*score_right, 0, 10000, goals_right)) {
        error = "no score";
        return false;
    }
    out.score_left = static_cast<int>(goals_left);
    out.score_right = static_cast<int>(goals_right);
    // Reset first, so that a reused out does not keep the length of another match. A missing or
    // malformed half_time is no error and leaves 0; 300 seconds give 3000 cycles.
    out.half_cycles = 0;
    const JsonValue* half = sideOf(doc, "server_param_excerpt", "half_time");
    long seconds = 0;
    // The server counts the half in seconds of 100 ms steps.
    if (half && wholeNumber(*half, 0, 1L << 20, seconds)) out.half_cycles = seconds * 10;
    return true;
}

bool readTruthMatch(const std::string& path, TruthMatch& out, std::string& error) {
    std::string text;
    if (!readText(path, text, error)) return false;
    if (!parseTruthMatch(text, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace vesk
