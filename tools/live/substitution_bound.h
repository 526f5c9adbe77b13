#pragma once

// The hindsight bound of a run without changes: what the best changes could have spared, had
// the coach known the whole match. At most subs_max changes, at the run's stoppages (steps in a
// play mode other than play_on, and the pauses before the kick-offs of later halves) with at
// least BOUND_MIN_LEFT cycles of the half left, each player at most once a half. A change is
// worth the player's exhausted steps from its cycle to the end of the half, less the steps a
// fresh player would spend empty before the end, a fresh player lasting as long as this one did
// from the half's kick-off to his first exhausted step. Changes of different players do not
// touch each other, so the best of each player and half, the largest first, make the bound.

#include <string>
#include <vector>

#include "tools/live/log_halves.h"
#include "tools/measure/game_log.h"

namespace vesk {

constexpr long BOUND_MIN_LEFT = 200;

struct BoundChange {
    long cycle = 0;
    std::string mode;  // the play mode of the stoppage
    int half = 0;
    int unum = 0;
    long exhausted = 0;  // the player's exhausted steps from the change to the end of the half
    long fresh = 0;      // the steps a fresh player would spend empty in that time
    long worth() const { return exhausted - fresh; }
};

struct SubstitutionBound {
    MatchHalves halves;
    int subs_max = 0;
    long total = 0;
    std::vector<BoundChange> changes;  // the best first
};

SubstitutionBound substitutionBound(const GameLog& log, char side);

}  // namespace vesk
