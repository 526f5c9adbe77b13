/*
 * Converts an already read GameLog by plain passes over its steps, keeping nothing between calls.
 * One pass folds each player's types into periods, another flattens the players shown into fitness
 * rows. Periods, rows and the last cycle all take their order from log.steps.
 */
#include "tools/measure/game_log_truth.h"

#include <cmath>

namespace vesk {

TruthMatch truthFromGameLog(const GameLog& log) {
    TruthMatch truth;
    truth.team_left = log.team_left;
    truth.team_right = log.team_right;
    truth.score_left = log.score_left;
    truth.score_right = log.score_right;
    // half_time is in seconds of simulator steps; a log that has none leaves the length untold.
    const double step = log.serverParam("simulator_step", 100.0);
    const double half = log.serverParam("half_time", -1.0);
    // With half_time 300 and a step of 100 ms this gives 3000 cycles; otherwise half_cycles stays
    // 0, meaning unknown.
    if (half > 0.0 && step > 0.0) truth.half_cycles = std::lround(half * 1000.0 / step);
    for (const GameLogStep& step_row : log.steps) {
        for (const char side : {'l', 'r'}) {
            for (int unum = 1; unum <= 11; ++unum) {
                const GameLogPlayer& p = step_row.player(side, unum);
                if (!p.present) continue;
                // Indexing creates the entry, so a player never shown has none.
                TypePeriods& periods = truth.timeline[side][unum];
                // Types 0, 0, 3, 0 at cycles 1 to 4 give {1,0}, {3,3}, {4,0}; an absence alone
                // does not split a period.
                if (periods.empty() || periods.back().second != p.type) {
                    periods.push_back({step_row.cycle, p.type});
                }
            }
        }
    }
    return truth;
}

std::vector<FitnessRow> fitnessFromGameLog(const GameLog& log) {
    std::vector<FitnessRow> rows;
    rows.reserve(log.steps.size() * 22);
    for (const GameLogStep& step : log.steps) {
        for (const char side : {'l', 'r'}) {
            for (int unum = 1; unum <= 11; ++unum) {
                const GameLogPlayer& p = step.player(side, unum);
                if (!p.present) continue;
                // Steps of a stopped clock share a cycle, so stopped tells their rows apart.
                rows.push_back({step.cycle, step.stopped, side, unum, p.type, p.stamina, p.effort,
                                p.recovery, p.capacity});
            }
        }
    }
    return rows;
}

long lastLoggedCycle(const GameLog& log) { return log.steps.empty() ? 0 : log.steps.back().cycle; }

}  // namespace vesk
