#include "tools/live/substitution_bound.h"

#include <algorithm>
#include <map>

#include "tools/live/exhaustion.h"

namespace vesk {

namespace {

// The number of sorted cycles at or after from.
long countFrom(const std::vector<long>& cycles, long from) {
    return static_cast<long>(cycles.end() - std::lower_bound(cycles.begin(), cycles.end(), from));
}

// One half of the log: the cycles of its steps, its stoppages with their modes, and per player
// the cycles of his exhausted steps.
struct Half {
    std::vector<long> steps;
    std::map<long, std::string> stoppages;
    std::map<int, std::vector<long>> exhausted;
};

}  // namespace

SubstitutionBound substitutionBound(const GameLog& log, char side) {
    const MatchHalves halves = matchHalves(log);
    const ExhaustionRule rule(log);
    std::map<int, Half> by_half;
    for (const GameLogStep& step : log.steps) {
        const int h = halves.halfOfStep(step.cycle);
        Half& half = by_half[h];
        half.steps.push_back(step.cycle);
        // The server accepts a change in any play mode but play_on (and none once time is over).
        if (step.mode != "play_on" && step.mode != "time_over" && step.cycle > 0) {
            half.stoppages.emplace(step.cycle, step.mode);
        }
        for (int unum = 1; unum <= 11; ++unum) {
            if (rule.exhausted(step.player(side, unum))) half.exhausted[unum].push_back(step.cycle);
        }
    }

    std::vector<BoundChange> best;
    for (auto& [h, half] : by_half) {
        // The pause before a later half's kick-off is a stoppage the log does not show.
        if (h > 0) half.stoppages.emplace(halves.startOfHalf(h), "before_kick_off");
        const long end = halves.endOfHalf(h);
        for (const auto& [unum, cycles] : half.exhausted) {
            const long lasts = cycles.front() - halves.startOfHalf(h);
            BoundChange top;
            for (const auto& [cycle, mode] : half.stoppages) {
                if (end - cycle < BOUND_MIN_LEFT) break;
                BoundChange c{cycle,
                              mode,
                              h,
                              unum,
                              countFrom(cycles, cycle),
                              countFrom(half.steps, cycle + lasts)};
                if (c.worth() > top.worth()) top = c;
            }
            if (top.worth() > 0) best.push_back(top);
        }
    }
    std::sort(best.begin(), best.end(), [](const BoundChange& a, const BoundChange& b) {
        if (a.worth() != b.worth()) return a.worth() > b.worth();
        if (a.cycle != b.cycle) return a.cycle < b.cycle;
        return a.unum < b.unum;
    });

    SubstitutionBound bound;
    bound.halves = halves;
    const double subs = log.playerParam("subs_max", 3.0);
    bound.subs_max = subs >= 0.0 ? static_cast<int>(std::min(subs, 100.0)) : 0;
    if (best.size() > static_cast<size_t>(bound.subs_max)) best.resize(bound.subs_max);
    for (const BoundChange& c : best) bound.total += c.worth();
    bound.changes = best;
    return bound;
}

}  // namespace vesk
