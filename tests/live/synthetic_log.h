#pragma once

// Game logs made up in memory for the tests of the live-match figures: steps of given cycles and
// play modes, every player of both teams present (the goalies flagged), each fresh unless a
// test's rule makes him exhausted (stamina 100 with no capacity left) or gives him a type.

#include <functional>
#include <string>

#include "tools/measure/game_log.h"

namespace vesk {

// Halves of 1000 cycles and no extra time, stamina_max 8000 and effort_dec_thr 0.3 (an
// exhausted player is below 2400), subs_max 3.
inline GameLog syntheticLog() {
    GameLog log;
    log.version = 6;
    log.team_left = "OURS";
    log.team_right = "THEIRS";
    log.server_param = {{"half_time", 100},        {"nr_normal_halfs", 2}, {"nr_extra_halfs", 0},
                        {"simulator_step", 100},   {"stamina_max", 8000},  {"effort_dec_thr", 0.3},
                        {"stamina_capacity", 1000}};
    log.player_param = {{"subs_max", 3}};
    return log;
}

using ExhaustedRule = std::function<bool(char side, int unum, long cycle)>;
using TypeRule = std::function<int(char side, int unum, long cycle)>;

// Appends one step at cycle (stopped counted on from an earlier step at the same cycle).
inline void addStep(GameLog& log, long cycle, const std::string& mode,
                    const ExhaustedRule& exhausted, const TypeRule& type = nullptr) {
    GameLogStep step;
    step.cycle = cycle;
    if (!log.steps.empty() && log.steps.back().cycle == cycle) {
        step.stopped = log.steps.back().stopped + 1;
    }
    step.mode = mode;
    for (const char side : {'l', 'r'}) {
        for (int unum = 1; unum <= 11; ++unum) {
            GameLogPlayer& p = step.players[(side == 'r' ? 11 : 0) + unum - 1];
            p.present = true;
            p.goalie = unum == 1;
            p.state = p.goalie ? 0x9 : 0x1;
            p.type = type ? type(side, unum, cycle) : 0;
            const bool tired = exhausted && exhausted(side, unum, cycle);
            p.stamina = tired ? 100 : 8000;
            p.effort = tired ? 0.6 : 1;
            p.recovery = tired ? 0.5 : 1;
            p.capacity = tired ? 0 : 500;
        }
    }
    log.steps.push_back(step);
}

// One step per cycle from first to last, all in one mode.
inline void addSteps(GameLog& log, long first, long last, const std::string& mode,
                     const ExhaustedRule& exhausted, const TypeRule& type = nullptr) {
    for (long c = first; c <= last; ++c) addStep(log, c, mode, exhausted, type);
}

}  // namespace vesk
