#pragma once

// Reads what the recordings' truth files (*.truth.json, written from the server's own game log)
// say about the player types: for each side and uniform number, the cycles from which each type
// was shown. The type measurement compares the coach's conclusions with it.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

// One player's types: [first cycle shown, type id], in the order of the cycles.
using TypePeriods = std::vector<std::pair<long, int>>;

// By side letter ('l', 'r') and uniform number.
using TypeTimeline = std::map<char, std::map<int, TypePeriods>>;

// Reads "type_timeline_from_game_log" of a truth file. Returns false and sets error when the
// file cannot be read, is not JSON or lacks a well-formed timeline.
bool readTypeTimeline(const std::string& path, TypeTimeline& out, std::string& error);

// The same from the text of a truth file.
bool parseTypeTimeline(const std::string& json, TypeTimeline& out, std::string& error);

// What a truth file says of the match as a whole: enough to tell whether a match record is of
// the same match, and the true type periods.
struct TruthMatch {
    std::string team_left;
    std::string team_right;
    int score_left = 0;
    int score_right = 0;
    long half_cycles = 0;  // 0 when the file does not tell
    TypeTimeline timeline;
};

// Reads the teams, the final score, the half's length and the type timeline. False with error
// when any but the half's length is missing or malformed.
bool readTruthMatch(const std::string& path, TruthMatch& out, std::string& error);
bool parseTruthMatch(const std::string& json, TruthMatch& out, std::string& error);

}  // namespace vesk
