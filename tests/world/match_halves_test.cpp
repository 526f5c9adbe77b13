/*
 * Pins down how a cycle number maps to the half holding it, at the boundaries between halves and
 * outside the match.
 */
#include "vesk/world/match_halves.h"

#include <gtest/gtest.h>

#include <limits>

namespace vesk {
namespace {

// Two halves of 3000 cycles and two extra halves of 1000, the server's defaults.
TEST(MatchHalves, PlacesEveryCycleInItsHalf) {
    MatchHalves const halves(3000, 2, 1000, 2);
    EXPECT_EQ(halves.normalEnd(), 6000);
    EXPECT_EQ(halves.extraEnd(), 8000);
    EXPECT_TRUE(halves.extraTimePossible());
    // Each half includes its start but not its end, so 2999 is in the first half and 3000 opens
    // the second; outside the match both bounds are -1.
    const struct {
        long cycle;
        long start;
        long end;
    } cases[] = {{-1, -1, -1},       {0, 0, 3000},
                 {2999, 0, 3000},    {3000, 3000, 6000},
                 {5999, 3000, 6000}, {6000, 6000, 7000},
                 {7000, 7000, 8000}, {7999, 7000, 8000},
                 {8000, -1, -1},     {std::numeric_limits<long>::max(), -1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(halves.halfStart(c.cycle), c.start) << c.cycle;
        EXPECT_EQ(halves.halfEnd(c.cycle), c.end) << c.cycle;
        // At 2999 this expects 3000 - 2999 = 1.
        EXPECT_EQ(halves.cyclesLeftInHalf(c.cycle), c.end < 0 ? 0 : c.end - c.cycle) << c.cycle;
    }
}

TEST(MatchHalves, WithoutExtraTimeTheMatchEndsWithRegularTime) {
    // Either a zero length or a zero count of extra halves rules out extra time.
    for (MatchHalves const& halves : {MatchHalves(300, 2, 0, 2), MatchHalves(300, 2, 100, 0)}) {
        EXPECT_FALSE(halves.extraTimePossible());
        EXPECT_EQ(halves.halfEnd(599), 600);
        EXPECT_EQ(halves.halfEnd(600), -1);
    }
    // Zero-length regular halves leave even cycle 0 in no half, although extra halves are
    // configured.
    EXPECT_EQ(MatchHalves(0, 2, 100, 2).halfEnd(0), -1) << "no halves known";
}

}  // namespace
}  // namespace vesk
