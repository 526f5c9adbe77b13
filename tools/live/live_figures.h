#pragma once

// The figures of one live match, from the files of its folder: the score; our coach's
// substitutions after the kick-off with the play mode, the server's answer and the coach's
// reason, and whether the game log shows them; our exhausted player-steps per half; the fitness
// estimate's shares against the game log, in regular and in extra time, scored as the replay
// tool's fitness measure scores them; the opponents' changes of type after the kick-off with
// when the coach identified each; and with the messages on, what our players heard of the
// coach's fitness messages, scored (heard_fitness). docs/live-matches.md defines every figure.

#include <string>
#include <vector>

#include "tools/live/exhaustion.h"
#include "tools/live/heard_fitness.h"
#include "tools/live/log_halves.h"
#include "tools/live/run_folder.h"
#include "tools/measure/fitness_measure.h"

namespace vesk {

struct LiveChange {
    CoachRequest request;  // when the server got it
    std::string mode;      // the play mode then; "-" past the end of the log
    bool accepted = false;
    long from_cycle = -1;  // the cycle of the first step showing the new type; -1 when none
    std::string answer;    // the server's answer in the record; empty when none
    std::string why;       // the coach's reason in the record; empty when none
};

struct OpponentChange {
    LoggedChange change;
    long identified = -1;  // the cycle the record first gives the new type; -1 when never
};

struct LiveFigures {
    std::string team;
    char side = 'l';
    std::string team_left;
    std::string team_right;
    int score_left = 0;
    int score_right = 0;
    long steps = 0;
    long last_cycle = 0;
    long bad_lines = 0;
    bool cut = false;
    bool full = false;

    std::string record_missing;  // empty when the coach's record was read
    std::string requests_missing;
    std::vector<LiveChange> changes;
    MatchHalves halves;
    ExhaustedSteps exhausted;
    std::string fitness_missing;
    FitnessScore regular;
    FitnessScore extra;
    bool extra_time = false;  // the log reaches beyond regular time
    // The longest run of cycles of regular time in a row in which the coach's recovery of one
    // of our players was off by more than 0.05 (the last row of each cycle), with the player
    // and its first cycle; 0 cycles when never.
    long recovery_off_cycles = 0;
    int recovery_off_unum = 0;
    long recovery_off_from = -1;
    std::vector<OpponentChange> opponents;
    std::string heard_missing;  // the players' log of what they heard of the coach
    HeardScore heard;
    // From the record: the fitness messages our coach said, those the server refused (with its
    // answers) and those it never answered.
    long told_said = 0;
    std::vector<MatchData::Told> told_refused;
    long told_unanswered = 0;
    // The opponents' types the record shows becoming known after the kick-off in regular time,
    // and of those, the ones whose player_types message came later than the first cycle the
    // server allowed one from then on (or never).
    long types_known = 0;
    long types_late = 0;

    long accepted() const;
    long inPlayOn() const;
    long identified() const;
};

LiveFigures liveFigures(const RunFolder& run);

}  // namespace vesk
