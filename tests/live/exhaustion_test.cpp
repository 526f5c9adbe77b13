// Exhausted player-steps, the changes a game log shows and the steps a change spared: on made-up
// logs whose answers are known by hand, and on a real one.

#include "tools/live/exhaustion.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/live/synthetic_log.h"

namespace vesk {
namespace {

const std::string DATA = VESK_TEST_DATA_DIR;

TEST(Exhaustion, NeedsStaminaBelowTheThresholdAndTheCapacityUsedUpInAFieldPlayer) {
    const GameLog log = syntheticLog();  // threshold 0.3 * 8000
    const ExhaustionRule rule(log);
    GameLogPlayer tired;
    tired.present = true;
    tired.state = 0x1;
    tired.stamina = 2399.9;
    tired.capacity = 0;
    struct Case {
        const char* what;
        void (*change)(GameLogPlayer&);
        bool exhausted;
    };
    const Case cases[] = {
        {"tired", [](GameLogPlayer&) {}, true},
        {"at the threshold", [](GameLogPlayer& p) { p.stamina = 2400; }, false},
        {"capacity left", [](GameLogPlayer& p) { p.capacity = 0.5; }, false},
        {"a goalie", [](GameLogPlayer& p) { p.goalie = true; }, false},
        {"disabled", [](GameLogPlayer& p) { p.state = 0; }, false},
        {"not shown", [](GameLogPlayer& p) { p.present = false; }, false},
    };
    for (const Case& c : cases) {
        GameLogPlayer p = tired;
        c.change(p);
        EXPECT_EQ(rule.exhausted(p), c.exhausted) << c.what;
    }
    // A server without a capacity limit shows -1 left: nobody ever runs empty.
    GameLog unlimited = syntheticLog();
    unlimited.server_param["stamina_capacity"] = -1;
    GameLogPlayer p = tired;
    p.capacity = -1;
    EXPECT_FALSE(ExhaustionRule(unlimited).exhausted(p));
}

TEST(Exhaustion, CountsEveryStepOfTheTeamPerHalfStoppedClockIncluded) {
    GameLog log = syntheticLog();
    // l7 from 600 to the end of the first half, l8 in the second from 1900; l1 (a goalie) and
    // the other team always: never counted for us.
    const ExhaustedRule rule = [](char side, int unum, long cycle) {
        if (side == 'r' || unum == 1) return true;
        return (unum == 7 && cycle >= 600 && cycle <= 1000) || (unum == 8 && cycle >= 1900);
    };
    addSteps(log, 1, 699, "play_on", rule);
    addStep(log, 700, "goal_l", rule);
    for (int i = 0; i < 50; ++i) addStep(log, 700, "goal_l", rule);  // the clock stands
    addSteps(log, 701, 999, "play_on", rule);
    addSteps(log, 1001, 2000, "play_on", rule);
    const ExhaustedSteps steps = countExhausted(log, 'l');
    ASSERT_EQ(steps.halves.size(), 2u);
    EXPECT_EQ(steps.halves[0], 400 + 50);  // cycles 600 to 999, and 50 stopped steps
    EXPECT_EQ(steps.halves[1], 101);       // 1900 to 2000
    EXPECT_EQ(steps.total, 551);
    EXPECT_EQ(countExhausted(log, 'l', 7, 690, 710), 21 + 50);
    EXPECT_EQ(countExhausted(log, 'l', 8, 0, 1900), 1);
    EXPECT_EQ(countExhausted(log, 'r', 7, 1, 10), 10);
}

TEST(Exhaustion, CountsARealMatch) {
    GameLog log;
    std::string error;
    ASSERT_TRUE(readGameLog(DATA + "/live-press/match.rcg.gz", log, error)) << error;
    // Counted apart from the show lines' text: pressers and defenders of both halves.
    const ExhaustedSteps ours = countExhausted(log, 'l');
    ASSERT_EQ(ours.halves.size(), 2u);
    EXPECT_EQ(ours.halves[0], 1756);
    EXPECT_EQ(ours.halves[1], 1635);
    EXPECT_EQ(ours.total, 3391);
}

TEST(Exhaustion, FindsTheChangesTheGameLogShows) {
    GameLog log;
    std::string error;
    ASSERT_TRUE(readGameLog(DATA + "/live-press/match.rcg.gz", log, error)) << error;
    struct Expected {
        char side;
        int unum, from_type, type;
        long cycle, stopped, previous_cycle;
    };
    // The server's own types at the first kick-off are none: the log starts after it.
    const Expected expected[] = {
        {'l', 11, 11, 5, 52, 0, 51},
        {'l', 10, 6, 14, 53, 0, 52},
        {'l', 9, 16, 15, 54, 0, 53},
        {'r', 7, 6, 17, 52, 0, 51},
        // Asked for in the goal's step: shown from the first stopped step on.
        {'r', 9, 8, 16, 281, 1, 281},
    };
    std::vector<LoggedChange> changes = loggedChanges(log, 'l');
    const std::vector<LoggedChange> theirs = loggedChanges(log, 'r');
    changes.insert(changes.end(), theirs.begin(), theirs.end());
    ASSERT_EQ(changes.size(), sizeof(expected) / sizeof(expected[0]));
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(changes[i].side, expected[i].side);
        EXPECT_EQ(changes[i].unum, expected[i].unum);
        EXPECT_EQ(changes[i].from_type, expected[i].from_type);
        EXPECT_EQ(changes[i].type, expected[i].type);
        EXPECT_EQ(changes[i].cycle, expected[i].cycle);
        EXPECT_EQ(changes[i].stopped, expected[i].stopped);
        EXPECT_EQ(changes[i].previous_cycle, expected[i].previous_cycle);
    }
}

TEST(Exhaustion, SparedIsThePlayersExhaustedStepsToTheHalfsEndWithoutLessWith) {
    // Without changes: l7 empty from 600 in the first half, l8 from 1800 in the second.
    GameLog off = syntheticLog();
    addSteps(off, 1, 999, "play_on",
             [](char side, int unum, long c) { return side == 'l' && unum == 7 && c >= 600; });
    addSteps(off, 1001, 2000, "play_on",
             [](char side, int unum, long c) { return side == 'l' && unum == 8 && c >= 1800; });
    // With them: l7 changed at 500 runs empty from 900; l8 changed at 1200 from 1700 (the runs
    // part after the first change: this one spared less than nothing). The opponents' change
    // spares us nothing and is not ours.
    GameLog run = syntheticLog();
    const TypeRule types = [](char side, int unum, long c) {
        if (side == 'l' && unum == 7 && c >= 500) return 5;
        if (side == 'l' && unum == 8 && c >= 1200) return 6;
        if (side == 'r' && unum == 4 && c >= 300) return 9;
        return 0;
    };
    addSteps(
        run, 1, 999, "play_on",
        [](char side, int unum, long c) { return side == 'l' && unum == 7 && c >= 900; }, types);
    addSteps(
        run, 1001, 2000, "play_on",
        [](char side, int unum, long c) { return side == 'l' && unum == 8 && c >= 1700; }, types);

    const std::vector<SparedSteps> spared = sparedSteps(off, 'l', run, 'l');
    ASSERT_EQ(spared.size(), 2u);
    EXPECT_EQ(spared[0].change.unum, 7);
    EXPECT_EQ(spared[0].change.cycle, 500);
    EXPECT_EQ(spared[0].half, 0);
    EXPECT_EQ(spared[0].without, 400);  // 600 to 999
    EXPECT_EQ(spared[0].with, 100);     // 900 to 999
    EXPECT_EQ(spared[0].spared(), 300);
    EXPECT_EQ(spared[1].change.unum, 8);
    EXPECT_EQ(spared[1].half, 1);
    EXPECT_EQ(spared[1].without, 201);  // 1800 to 2000
    EXPECT_EQ(spared[1].with, 301);
    EXPECT_EQ(spared[1].spared(), -100);
    // Both ran empty before the end of their half without the changes.
    EXPECT_EQ(spared[0].capacity_without, 0);
    EXPECT_EQ(spared[1].capacity_without, 0);
}

TEST(Exhaustion, TellsWhetherAChangedPlayersCapacityLastedWithoutTheChange) {
    GameLog off = syntheticLog();
    addSteps(off, 1, 999, "play_on", nullptr);
    GameLog run = syntheticLog();
    addSteps(run, 1, 999, "play_on", nullptr, [](char side, int unum, long c) {
        return side == 'l' && unum == 9 && c >= 300 ? 4 : 0;
    });
    const std::vector<SparedSteps> spared = sparedSteps(off, 'l', run, 'l');
    ASSERT_EQ(spared.size(), 1u);
    EXPECT_EQ(spared[0].spared(), 0);
    EXPECT_EQ(spared[0].capacity_without, 500);  // fresh to the end of the half
}

}  // namespace
}  // namespace vesk
