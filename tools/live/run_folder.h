#pragma once

// The files a live match leaves in its folder (scripts/live_match.sh): the server's game log
// match.rcg and text log match.rcl, and for each coached team TEAM the coach's match record
// coach-TEAM.jsonl and fitness log coach-TEAM.fitness.csv, and with the messages on the players'
// log of the fitness messages they heard, heard-TEAM.jsonl; each may also be gzipped (.gz). Only
// the game log is required: a figure that needs a missing or unreadable file is left out, and
// the reason says which file and why.

#include <string>
#include <vector>

#include "tools/live/heard_fitness.h"
#include "tools/live/text_log.h"
#include "tools/measure/fitness_measure.h"
#include "tools/measure/game_log.h"
#include "tools/report/report_record.h"

namespace vesk {

struct RunFolder {
    std::string dir;
    std::string team;
    char side = 'l';
    GameLog log;
    // Each optional file: read, or the reason it is not (empty when read).
    std::vector<CoachRequest> requests;
    std::vector<long> play_on_starts;  // the referee's, from the text log too
    std::string requests_missing;
    MatchData record;
    std::string record_missing;
    std::vector<FitnessRow> fitness;
    std::string fitness_missing;
    std::vector<HeardFitness> heard;
    std::string heard_missing = "not read";  // runs without the messages have no such log
};

// Reads the game log and the team's other files. False with error when the game log cannot be
// read or names no team so.
bool loadRunFolder(const std::string& dir, const std::string& team, RunFolder& out,
                   std::string& error);

// Reads just the game log of a folder and finds the team's side in it, with the same errors.
bool loadGameLog(const std::string& dir, const std::string& team, GameLog& log, char& side,
                 std::string& error);

}  // namespace vesk
