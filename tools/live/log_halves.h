#pragma once

// The halves of a logged match, from the parameters of its game log: the regular halves
// (nr_normal_halfs of half_time), then the extra halves (nr_extra_halfs of extra_half_time) that
// a drawn match goes on with. The figures of a live match count per half.

#include <string>

#include "tools/measure/game_log.h"
#include "vesk/world/match_halves.h"

namespace vesk {

// The halves as the log's server_param sets them, with the server's defaults for what it does
// not hold. A half's length in cycles is its time in seconds over the simulator's step; a match
// without halves (half_time not above 0) is one very long half.
MatchHalves matchHalves(const GameLog& log);

// "half 2", "extra half 1".
std::string halfName(const MatchHalves& halves, long half);

}  // namespace vesk
