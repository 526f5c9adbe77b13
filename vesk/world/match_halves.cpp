/*
 * Turns half lengths and counts into boundary cycles, clamped once at construction so that the
 * queries are plain arithmetic on fixed values. halfEnd() does the lookup by cycle, and
 * halfStart() and cyclesLeftInHalf() derive from it. For these a cycle on the boundary between two
 * halves opens the later one, whereas halfOfStep() counts it to the earlier.
 */
#include "vesk/world/match_halves.h"

#include <algorithm>

#include "vesk/param/server_param.h"

namespace vesk {

MatchHalves MatchHalves::fromServerParam() {
    ServerParam const& sp = ServerParam::i();
    long const steps_per_second = 1000 / ServerParam::DEFAULT_SIMULATOR_STEP;
    return MatchHalves(long(std::clamp(sp.halfTime(), 0, 1000000)) * steps_per_second,
                       std::clamp(sp.nrNormalHalfs(), 0, 1000),
                       long(std::clamp(sp.extraHalfTime(), 0, 1000000)) * steps_per_second,
                       std::clamp(sp.nrExtraHalfs(), 0, 1000));
}

// Members initialise in declaration order, so both ends build on the clamped values. A zero extra
// length also zeroes the extra count, which keeps the divisions by M_extra_half from being
// reached.
MatchHalves::MatchHalves(long half_cycles, long normal_halves, long extra_half_cycles,
                         long extra_halves)
    : M_half(std::max(0L, half_cycles)),
      M_normal_halves(std::max(0L, normal_halves)),
      M_extra_half(std::max(0L, extra_half_cycles)),
      M_extra_halves(M_extra_half > 0 ? std::max(0L, extra_halves) : 0),
      M_normal_end(M_half * M_normal_halves),
      M_extra_end(M_normal_end + M_extra_half * M_extra_halves) {}

long MatchHalves::halfEnd(long cycle) const {
    if (cycle < 0 || M_half <= 0) return -1;
    // With two halves of 3000, cycle 3000 gives (1 + 1) * 3000 = 6000.
    if (cycle < M_normal_end) return (cycle / M_half + 1) * M_half;
    if (cycle >= M_extra_end) return -1;
    return M_normal_end + ((cycle - M_normal_end) / M_extra_half + 1) * M_extra_half;
}

long MatchHalves::halfStart(long cycle) const {
    long const end = halfEnd(cycle);
    if (end < 0) return -1;
    return end - (end <= M_normal_end ? M_half : M_extra_half);
}

long MatchHalves::cyclesLeftInHalf(long cycle) const {
    long const end = halfEnd(cycle);
    return end < 0 ? 0 : end - cycle;
}

long MatchHalves::startOfHalf(long half) const {
    if (half <= M_normal_halves) return std::max(half, 0L) * M_half;
    return M_normal_end + (half - M_normal_halves) * M_extra_half;
}

long MatchHalves::halfOfStep(long cycle) const {
    if (cycle <= M_normal_end || M_extra_halves == 0) {
        if (M_half <= 0) return 0;
        // With halves of 3000, cycle 3000 gives 2999 / 3000 = 0 and cycle 3001 gives 1.
        long const half = cycle <= 0 ? 0 : (cycle - 1) / M_half;
        return std::min(half, std::max(M_normal_halves - 1, 0L));
    }
    long const half = M_normal_halves + (cycle - M_normal_end - 1) / M_extra_half;
    return std::min(half, std::max(halves() - 1, 0L));
}

}  // namespace vesk
