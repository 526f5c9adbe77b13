/*
 * Finds the steps in which field players are exhausted in a game log, and what each change of
 * player type saved in them. ExhaustionRule takes its limits from the log's own server parameters
 * and judges one player in one step; both countExhausted functions apply it, over a whole side or
 * over one player's range of cycles. sparedSteps joins the parts: it takes the changes from
 * loggedChanges and counts the same player to the end of the half in two logs.
 */
#include "tools/live/exhaustion.h"

#include <cmath>

namespace vesk {

namespace {

// Index into a step's players: left 1 to 11 are 0 to 10, right 1 to 11 are 11 to 21. unum must be
// within 1 to 11, or the index falls on another player or outside.
int slot(char side, int unum) { return (side == 'r' ? 11 : 0) + unum - 1; }

// The player's capacity at the last step shown at or before cycle last; NaN when none.
double capacityAt(const GameLog& log, char side, int unum, long last) {
    double capacity = NAN;
    for (const GameLogStep& step : log.steps) {
        // Stopping here relies on the steps being in ascending order of cycle.
        if (step.cycle > last) break;
        const GameLogPlayer& p = step.players[slot(side, unum)];
        if (p.present) capacity = p.capacity;
    }
    return capacity;
}

}  // namespace

// With 0.3 and 8000 the threshold is 2400. A negative stamina_capacity means capacity has no
// limit, and then nobody counts as exhausted.
ExhaustionRule::ExhaustionRule(const GameLog& log)
    : M_threshold(log.serverParam("effort_dec_thr", 0.3) * log.serverParam("stamina_max", 8000.0)),
      M_limited(log.serverParam("stamina_capacity", 130600.0) >= 0.0) {}

// Stamina must be strictly below the threshold: at exactly 2400 of 2400 a player is not yet
// exhausted.
bool ExhaustionRule::exhausted(const GameLogPlayer& p) const {
    return M_limited && p.present && p.state != 0 && !p.goalie && p.capacity <= 0.0 &&
           p.stamina < M_threshold;
}

// Counts player-steps: two players exhausted in one step add 2.
ExhaustedSteps countExhausted(const GameLog& log, char side) {
    const ExhaustionRule rule(log);
    const MatchHalves halves = matchHalves(log);
    ExhaustedSteps out;
    for (const GameLogStep& step : log.steps) {
        const size_t half = static_cast<size_t>(halves.halfOfStep(step.cycle));
        // Grows before the players are looked at, so a half without exhaustion still has its entry
        // of 0.
        if (out.halves.size() <= half) out.halves.resize(half + 1, 0);
        for (int unum = 1; unum <= 11; ++unum) {
            if (!rule.exhausted(step.player(side, unum))) continue;
            ++out.total;
            ++out.halves[half];
        }
    }
    return out;
}

// Both ends of the range are included; first after last gives 0.
long countExhausted(const GameLog& log, char side, int unum, long first, long last) {
    const ExhaustionRule rule(log);
    long n = 0;
    for (const GameLogStep& step : log.steps) {
        if (step.cycle < first || step.cycle > last) continue;
        n += rule.exhausted(step.player(side, unum));
    }
    return n;
}

// Compares neighbouring steps, so the types of the first step are the starting point and no
// change. Changes come out in order of step, then of number.
std::vector<LoggedChange> loggedChanges(const GameLog& log, char side) {
    std::vector<LoggedChange> out;
    for (size_t i = 1; i < log.steps.size(); ++i) {
        const GameLogStep& before = log.steps[i - 1];
        const GameLogStep& now = log.steps[i];
        for (int unum = 1; unum <= 11; ++unum) {
            const GameLogPlayer& a = before.players[slot(side, unum)];
            const GameLogPlayer& b = now.players[slot(side, unum)];
            if (!a.present || !b.present || a.type == b.type) continue;
            out.push_back({now.cycle, now.stopped, side, unum, a.type, b.type, before.cycle});
        }
    }
    return out;
}

// Both counts start at the change's cycle and stop at the end of the half as the run with changes
// has it. A player changed twice in a half is counted to its end for each change, so those ranges
// overlap.
std::vector<SparedSteps> sparedSteps(const GameLog& off, char side_off, const GameLog& run,
                                     char side_run) {
    const MatchHalves halves = matchHalves(run);
    std::vector<SparedSteps> out;
    for (const LoggedChange& change : loggedChanges(run, side_run)) {
        SparedSteps s;
        s.change = change;
        s.half = halves.halfOfStep(change.cycle);
        const long last = halves.endOfHalf(s.half);
        s.without = countExhausted(off, side_off, change.unum, change.cycle, last);
        s.with = countExhausted(run, side_run, change.unum, change.cycle, last);
        // NaN when the player is not present in any step of that log up to the end of the half.
        s.capacity_without = capacityAt(off, side_off, change.unum, last);
        out.push_back(s);
    }
    return out;
}

}  // namespace vesk
