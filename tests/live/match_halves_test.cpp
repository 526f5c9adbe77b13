// The halves of a match from a game log's parameters.

#include "tools/live/match_halves.h"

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
    EXPECT_EQ(h.regular_cycles, 100);
    EXPECT_EQ(h.extra_cycles, 50);
    EXPECT_EQ(h.count(), 4);
    EXPECT_EQ(h.regularEnd(), 200);
    struct Case {
        long cycle;
        int half;
    };
    // The cycle that ends a half is its own: the server logs the match's end at it.
    const Case cases[] = {{0, 0},   {1, 0},   {100, 0}, {101, 1}, {200, 1},
                          {201, 2}, {250, 2}, {251, 3}, {300, 3}, {999, 3}};
    for (const Case& c : cases) EXPECT_EQ(h.halfOf(c.cycle), c.half) << c.cycle;
    EXPECT_EQ(h.start(0), 0);
    EXPECT_EQ(h.start(1), 100);
    EXPECT_EQ(h.start(3), 250);
    EXPECT_EQ(h.end(1), 200);
    EXPECT_EQ(h.end(3), 300);
    EXPECT_EQ(h.name(1), "half 2");
    EXPECT_EQ(h.name(2), "extra half 1");

    // The server's defaults; a slower simulator step makes fewer cycles.
    EXPECT_EQ(matchHalves(GameLog()).regular_cycles, 3000);
    log.server_param = {{"simulator_step", 200}, {"nr_extra_halfs", 0}};
    EXPECT_EQ(matchHalves(log).regular_cycles, 1500);
    EXPECT_EQ(matchHalves(log).halfOf(99999), 1);
}

TEST(MatchHalves, StaysWithinBoundsOnAbsurdParameters) {
    GameLog log;
    log.server_param = {{"half_time", -1},
                        {"nr_normal_halfs", 1e30},
                        {"simulator_step", 0},
                        {"nr_extra_halfs", -5},
                        {"extra_half_time", 1e300}};
    const MatchHalves h = matchHalves(log);
    EXPECT_GT(h.regular_cycles, 0);
    EXPECT_LE(h.count(), 100);
    EXPECT_EQ(h.extra, 0);
    EXPECT_EQ(h.halfOf(123456), 0);
    EXPECT_GE(h.end(h.count() - 1), h.start(h.count() - 1));
}

}  // namespace
}  // namespace vesk
