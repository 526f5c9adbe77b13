/*
 * Bounds the times and counts read from a game log before building a MatchHalves from them, and
 * turns zero-based half indexes into one-based names.
 */
#include "tools/live/log_halves.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Far beyond any match, and small enough that no sum of halves overflows.
const long MAX_HALF_CYCLES = 100000000;
const int MAX_HALVES = 100;

long halfCycles(double seconds, double step_ms, double slow_down) {
    if (!(step_ms > 0.0) || !(slow_down > 0.0)) return MAX_HALF_CYCLES;
    // Rounds to the nearest cycle: 300 s with a step of 200 ms and a factor of 2 gives 300000 /
    // 100 = 3000.
    const double cycles = std::floor(seconds * 1000.0 / (step_ms / slow_down) + 0.5);
    // A negative half_time makes a match without halves.
    if (!(cycles >= 1.0) || cycles > MAX_HALF_CYCLES) return MAX_HALF_CYCLES;
    return static_cast<long>(cycles);
}

int halves(double count) {
    // The negated test also sends NaN to 0, which a plain count < 0 would let through.
    if (!(count >= 0.0)) return 0;
    return static_cast<int>(std::min<double>(count, MAX_HALVES));
}

}  // namespace

std::string halfName(const MatchHalves& halves, long half) {
    return halves.isExtraHalf(half)
               ? "extra half " + std::to_string(half - halves.normalHalves() + 1)
               : "half " + std::to_string(half + 1);
}

MatchHalves matchHalves(const GameLog& log) {
    const double step = log.serverParam("simulator_step", 100.0);
    const double slow = log.serverParam("slow_down_factor", 1.0);
    // At least one regular half is kept whatever the log holds; the extra halves may be 0.
    return MatchHalves(halfCycles(log.serverParam("half_time", 300.0), step, slow),
                       std::max(halves(log.serverParam("nr_normal_halfs", 2.0)), 1),
                       halfCycles(log.serverParam("extra_half_time", 100.0), step, slow),
                       halves(log.serverParam("nr_extra_halfs", 2.0)));
}

}  // namespace vesk
