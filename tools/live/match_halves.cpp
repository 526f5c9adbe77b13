/*
 * Converts a log's timing parameters into half lengths and counts, then maps between half indexes
 * and cycles. matchHalves keeps both lengths at 1 or more, which halfOf needs because it divides
 * by them. The extra halves follow directly on regularEnd, a boundary that start and halfOf must
 * agree on.
 */
#include "tools/live/match_halves.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Far beyond any match, and small enough that no sum of halves overflows.
const long MAX_HALF_CYCLES = 100000000;
const int MAX_HALVES = 100;

long halfCycles(double seconds, double step_ms, double slow_down) {
    // Negated comparisons, so that NaN leaves here too, before the division.
    if (!(step_ms > 0.0) || !(slow_down > 0.0)) return MAX_HALF_CYCLES;
    const double cycles = std::floor(seconds * 1000.0 / (step_ms / slow_down) + 0.5);
    // A negative half_time makes a match without halves.
    if (!(cycles >= 1.0) || cycles > MAX_HALF_CYCLES) return MAX_HALF_CYCLES;
    return static_cast<long>(cycles);
}

int halves(double count) {
    if (!(count >= 0.0)) return 0;
    return static_cast<int>(std::min<double>(count, MAX_HALVES));
}

}  // namespace

long MatchHalves::start(int half) const {
    // An index equal to regular also lands here and gives the first extra kick-off: with the
    // defaults start(2) is 6000, and start(3) below is 7000.
    if (half <= regular) return std::max(half, 0) * regular_cycles;
    return regularEnd() + (half - regular) * extra_cycles;
}

long MatchHalves::end(int half) const { return start(half + 1); }

int MatchHalves::halfOf(long cycle) const {
    const int last = std::max(count() - 1, 0);
    if (cycle <= regularEnd() || extra == 0) {
        // A half owns its last cycle, hence the minus 1: at 3000 per half, cycle 3000 gives 0 and
        // 3001 gives 1.
        const long h = cycle <= 0 ? 0 : (cycle - 1) / regular_cycles;
        return static_cast<int>(std::min<long>(h, std::max(regular - 1, 0)));
    }
    const long h = regular + (cycle - regularEnd() - 1) / extra_cycles;
    // Cycles past the final end stay in the last half.
    return static_cast<int>(std::min<long>(h, last));
}

std::string MatchHalves::name(int half) const {
    return isExtra(half) ? "extra half " + std::to_string(half - regular + 1)
                         : "half " + std::to_string(half + 1);
}

MatchHalves matchHalves(const GameLog& log) {
    const double step = log.serverParam("simulator_step", 100.0);
    const double slow = log.serverParam("slow_down_factor", 1.0);
    MatchHalves h;
    h.regular_cycles = halfCycles(log.serverParam("half_time", 300.0), step, slow);
    h.regular = std::max(halves(log.serverParam("nr_normal_halfs", 2.0)), 1);
    h.extra_cycles = halfCycles(log.serverParam("extra_half_time", 100.0), step, slow);
    h.extra = halves(log.serverParam("nr_extra_halfs", 2.0));
    return h;
}

}  // namespace vesk
