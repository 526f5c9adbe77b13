#pragma once

// The halves of a match as the server times them, from the parameters of its game log: the
// regular halves (nr_normal_halfs of half_time), then the extra halves (nr_extra_halfs of
// extra_half_time) that a drawn match goes on with. The figures of a live match count per half.

#include <string>

#include "tools/live/game_log.h"

namespace vesk {

struct MatchHalves {
    long regular_cycles = 3000;
    int regular = 2;
    long extra_cycles = 1000;
    int extra = 2;

    int count() const { return regular + extra; }
    bool isExtra(int half) const { return half >= regular; }
    long regularEnd() const { return regular * regular_cycles; }
    // The cycle of the half's kick-off: 0 for the first.
    long start(int half) const;
    // The half's last cycle, the one at which the server calls its end.
    long end(int half) const;
    // The half a step of that cycle belongs to, 0 for the first: cycles start(h) + 1 to end(h).
    int halfOf(long cycle) const;
    // "half 2", "extra half 1".
    std::string name(int half) const;
};

// The halves as the log's server_param sets them, with the server's defaults for what it does
// not hold. A half's length in cycles is its time in seconds over the simulator's step.
MatchHalves matchHalves(const GameLog& log);

}  // namespace vesk
