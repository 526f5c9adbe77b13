// The hindsight bound on made-up logs whose best changes are known by hand, and on the real
// match.

#include "tools/live/substitution_bound.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/live/synthetic_log.h"

namespace vesk {
namespace {

const std::string DATA = VESK_TEST_DATA_DIR;

// Two halves of 1000 cycles. First half: l7 empty from 600, l8 from 900, l9 from 500; the
// clock stands 10 steps at the goal of 750; stoppages at 300, 750 and 820 (too late: 180 left).
// Second half: l9 empty from 1400; a free kick at 1500.
GameLog handMadeMatch() {
    GameLog log = syntheticLog();
    const ExhaustedRule rule = [](char side, int unum, long c) {
        if (side == 'r' || unum == 1) return true;  // never ours to count
        if (c < 1000)
            return (unum == 7 && c >= 600) || (unum == 8 && c >= 900) || (unum == 9 && c >= 500);
        return unum == 9 && c >= 1400;
    };
    for (long c = 1; c <= 2000; ++c) {
        if (c == 1000) continue;  // the server logs no step at half time
        const std::string mode = c == 300    ? "kick_in_l"
                                 : c == 750  ? "goal_l"
                                 : c == 820  ? "kick_in_r"
                                 : c == 1500 ? "free_kick_l"
                                 : c == 2000 ? "time_over"
                                             : "play_on";
        addStep(log, c, mode, rule);
        if (c == 750) {
            for (int i = 0; i < 10; ++i) addStep(log, c, mode, rule);
        }
    }
    return log;
}

TEST(SubstitutionBound, TakesTheBestChangeOfEachPlayerAndHalfTheLargestFirst) {
    // By hand, a change worth the exhausted steps from it less those of a fresh player who
    // lasts as long as the tired one did from the kick-off:
    //   l9, second half, at 1500: 501 (1500 to 2000) less 101 (1900 to 2000) = 400; at the
    //     pause before the kick-off it is worth 601 - 601 = 0.
    //   l7 at 300: 410 (600 to 999 and 10 stopped) less 100 (900 to 999) = 310; at 750: 260.
    //   l9, first half, at 300: 510 less 200 (800 to 999) = 310; at 750: 260.
    //   l8 at 300 or 750: 100.
    // On a tie the earlier stoppage, then the lower number: l7 before l9; l9 changes once in
    // each half.
    const SubstitutionBound bound = substitutionBound(handMadeMatch(), 'l');
    EXPECT_EQ(bound.subs_max, 3);
    ASSERT_EQ(bound.changes.size(), 3u);
    struct Expected {
        int unum;
        long cycle;
        const char* mode;
        int half;
        long exhausted, fresh;
    };
    const Expected expected[] = {{9, 1500, "free_kick_l", 1, 501, 101},
                                 {7, 300, "kick_in_l", 0, 410, 100},
                                 {9, 300, "kick_in_l", 0, 510, 200}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bound.changes[i].unum, expected[i].unum);
        EXPECT_EQ(bound.changes[i].cycle, expected[i].cycle);
        EXPECT_EQ(bound.changes[i].mode, expected[i].mode);
        EXPECT_EQ(bound.changes[i].half, expected[i].half);
        EXPECT_EQ(bound.changes[i].exhausted, expected[i].exhausted);
        EXPECT_EQ(bound.changes[i].fresh, expected[i].fresh);
    }
    EXPECT_EQ(bound.total, 400 + 310 + 310);
}

TEST(SubstitutionBound, KeepsToSubsMaxAndTheCyclesLeft) {
    GameLog log = handMadeMatch();
    log.player_param["subs_max"] = 1;
    SubstitutionBound bound = substitutionBound(log, 'l');
    ASSERT_EQ(bound.changes.size(), 1u);
    EXPECT_EQ(bound.total, 400);

    // One stoppage, exactly BOUND_MIN_LEFT cycles before the half's end, or one cycle later.
    for (const long stop : {800L, 801L}) {
        GameLog late = syntheticLog();
        for (long c = 1; c <= 999; ++c) {
            addStep(late, c, c == stop ? "kick_in_l" : "play_on",
                    [](char side, int unum, long cycle) {
                        return side == 'l' && unum == 7 && cycle >= 500;
                    });
        }
        bound = substitutionBound(late, 'l');
        EXPECT_EQ(bound.total, stop == 800 ? 200 : 0) << stop;
    }

    // Without exhausted players, or without stoppages, there is nothing to spare.
    GameLog quiet = syntheticLog();
    addSteps(quiet, 1, 999, "play_on", [](char, int, long) { return true; });
    EXPECT_EQ(substitutionBound(quiet, 'l').total, 0);
    EXPECT_TRUE(substitutionBound(GameLog(), 'l').changes.empty());
}

TEST(SubstitutionBound, OfTheRealMatch) {
    GameLog log;
    std::string error;
    ASSERT_TRUE(readGameLog(DATA + "/live-press/match.rcg.gz", log, error)) << error;
    // Three defenders empty by 51, the kick-in of 51 the first stoppage; a fresh player would
    // not run empty again before the half's end. Worked out apart from the show lines' text.
    const SubstitutionBound bound = substitutionBound(log, 'l');
    EXPECT_EQ(bound.total, 285);
    ASSERT_EQ(bound.changes.size(), 3u);
    EXPECT_EQ(bound.changes[0].unum, 2);
    EXPECT_EQ(bound.changes[0].cycle, 51);
    EXPECT_EQ(bound.changes[0].worth(), 97);
}

}  // namespace
}  // namespace vesk
