// The halves of a logged match from its game log's parameters.

#include "tools/live/log_halves.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(MatchHalves, TimesHalvesAsTheServerDoes) {
    GameLog log;
    log.server_param = {{"half_time", 10},
                        {"extra_half_time", 5},
                        {"nr_normal_halfs", 2},
                        {"nr_extra_halfs", 2},
                        {"simulator_step", 100}};
    const MatchHalves h = matchHalves(log);
    EXPECT_EQ(h.halfCycles(), 100);
    EXPECT_EQ(h.extraHalfCycles(), 50);
    EXPECT_EQ(h.halves(), 4);
    EXPECT_EQ(h.normalEnd(), 200);
    struct Case {
        long cycle;
        int half;
    };
    // The cycle that ends a half is its own: the server logs the match's end at it.
    const Case cases[] = {{0, 0},   {1, 0},   {100, 0}, {101, 1}, {200, 1},
                          {201, 2}, {250, 2}, {251, 3}, {300, 3}, {999, 3}};
    for (const Case& c : cases) EXPECT_EQ(h.halfOfStep(c.cycle), c.half) << c.cycle;
    EXPECT_EQ(h.startOfHalf(0), 0);
    EXPECT_EQ(h.startOfHalf(1), 100);
    EXPECT_EQ(h.startOfHalf(3), 250);
    EXPECT_EQ(h.endOfHalf(1), 200);
    EXPECT_EQ(h.endOfHalf(3), 300);
    EXPECT_EQ(halfName(h, 1), "half 2");
    EXPECT_EQ(halfName(h, 2), "extra half 1");

    // The server's defaults; a slower simulator step makes fewer cycles.
    EXPECT_EQ(matchHalves(GameLog()).halfCycles(), 3000);
    log.server_param = {{"simulator_step", 200}, {"nr_extra_halfs", 0}};
    EXPECT_EQ(matchHalves(log).halfCycles(), 1500);
    EXPECT_EQ(matchHalves(log).halfOfStep(99999), 1);
}

TEST(MatchHalves, StaysWithinBoundsOnAbsurdParameters) {
    GameLog log;
    log.server_param = {{"half_time", -1},
                        {"nr_normal_halfs", 1e30},
                        {"simulator_step", 0},
                        {"nr_extra_halfs", -5},
                        {"extra_half_time", 1e300}};
    const MatchHalves h = matchHalves(log);
    EXPECT_GT(h.halfCycles(), 0);
    EXPECT_LE(h.halves(), 100);
    EXPECT_EQ(h.extraHalves(), 0);
    EXPECT_EQ(h.halfOfStep(123456), 0);
    EXPECT_GE(h.endOfHalf(h.halves() - 1), h.startOfHalf(h.halves() - 1));
}

}  // namespace
}  // namespace vesk
