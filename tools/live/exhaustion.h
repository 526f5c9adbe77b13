#pragma once

// Exhausted player-steps, the figure the substitutions are judged by: the game log's steps
// (stopped clock included) in which a field player's stamina is below effort_dec_thr *
// stamina_max while his capacity is used up. A dip with capacity left recovers by itself, and a
// fresh player would dip the same; only a player whose capacity is gone stays down until the
// next half's kick-off or a substitution. Counted per half, and for one player over cycles, for
// the live-match figures, the steps a change spared and the hindsight bound.

#include <vector>

#include "tools/live/log_halves.h"
#include "tools/measure/game_log.h"

namespace vesk {

class ExhaustionRule {
  public:
    // The threshold and whether capacity is limited at all, from the log's server_param (the
    // server's defaults where it holds none).
    explicit ExhaustionRule(const GameLog& log);

    bool exhausted(const GameLogPlayer& p) const;

  private:
    double M_threshold;
    bool M_limited;  // a negative stamina_capacity means no limit: nobody is ever exhausted
};

struct ExhaustedSteps {
    long total = 0;
    std::vector<long> halves;  // per half that has steps in the log, from the first
};

// A team's exhausted player-steps over the whole log.
ExhaustedSteps countExhausted(const GameLog& log, char side);

// One player's exhausted steps at cycles first to last, both included.
long countExhausted(const GameLog& log, char side, int unum, long first, long last);

// A type change of a player between two consecutive steps of the log: a substitution the server
// accepted. Types given before the first logged step (before the first kick-off) are none.
struct LoggedChange {
    long cycle = 0;  // of the first step showing the new type
    long stopped = 0;
    char side = 'l';
    int unum = 0;
    int from_type = 0;
    int type = 0;
    long previous_cycle = 0;  // of the last step showing the old type
};

std::vector<LoggedChange> loggedChanges(const GameLog& log, char side);

// The steps one change spared: the player's exhausted steps from the change's cycle to the end
// of its half in a run without it, less those in the run with it. Negative when the run with
// the change had more.
struct SparedSteps {
    LoggedChange change;
    int half = 0;
    long without = 0;
    long with = 0;
    // The player's capacity at the last step of that half in the run without the change: a
    // change of a player whose capacity lasted to the end of the half was not needed. NaN where
    // that run does not show him.
    double capacity_without = 0.0;
    long spared() const { return without - with; }
};

// For every change of the team (side_run in run) the steps it spared against off (side_off).
std::vector<SparedSteps> sparedSteps(const GameLog& off, char side_off, const GameLog& run,
                                     char side_run);

}  // namespace vesk
