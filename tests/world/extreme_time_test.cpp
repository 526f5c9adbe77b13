// Views and referee words whose time lies at the ends of the cycle counter, as only a garbled
// server message carries them: the world model and the opponent analysis take them without
// overflowing their time arithmetic (the sanitizer build fails on any overflow).

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "vesk/param/server_param.h"
#include "vesk/world/game_mode.h"
#include "vesk/world/global_visual_sensor.h"
#include "vesk/world/global_world_model.h"

namespace vesk {
namespace {

long const MAX_CYCLE = std::numeric_limits<long>::max();
long const MIN_CYCLE = std::numeric_limits<long>::min();

char const* const VIEW =
    "(see_global 0 ((g r) 52.5 0) ((g l) -52.5 0) ((b) 1.5 -2 0 0) "
    "((p \"ALPHA\" 1 goalie) -49 0 0 0 0 0) ((p \"BETA\" 1 goalie) 49 0 0 0 0 0))";

class ExtremeTimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ServerParam::instance().setDefaultParam();
        world.init(LEFT);
        world.initFreeformCount();
    }

    void see(GameTime const& t) {
        sensor.parse(VIEW, 9.4, t);
        world.updateAfterSeeGlobal(sensor, t);
    }

    void referee(char const* word, GameTime const& t) {
        ASSERT_TRUE(mode.update(word, t));
        world.updatePlayMode(mode, t);
    }

    GlobalVisualSensor sensor;
    GameMode mode;
    GlobalWorldModel world;
};

TEST_F(ExtremeTimeTest, MergesViewsAtEitherEndOfTheCycleCounter) {
    std::vector<GameTime> const sequences[] = {
        {GameTime(MAX_CYCLE, 0), GameTime(MIN_CYCLE, 0), GameTime(MAX_CYCLE, 0)},
        {GameTime(MIN_CYCLE, 0), GameTime(MIN_CYCLE, 1), GameTime(MAX_CYCLE, MAX_CYCLE)},
        {GameTime(0, MAX_CYCLE), GameTime(0, MIN_CYCLE), GameTime(5, 0)},
    };
    for (std::vector<GameTime> const& times : sequences) {
        GlobalWorldModel fresh;
        fresh.init(LEFT);
        testing::internal::CaptureStderr();
        for (GameTime const& t : times) {
            sensor.parse(VIEW, 9.4, t);
            fresh.updateAfterSeeGlobal(sensor, t);
            EXPECT_EQ(fresh.seeTime(), t);
            EXPECT_DOUBLE_EQ(fresh.ball().pos().x, 1.5);
        }
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(ExtremeTimeTest, OpensNoFreeformWindowAtATimeBeforeOrFarAfterPlayOn) {
    struct Case {
        long play_on;
        long now;
        bool allowed;
    };
    Case const cases[] = {
        {5, MIN_CYCLE, false}, {5, 4, false},       {-5, MAX_CYCLE, false},
        {5, 5 + 601, true},    {5, 5 + 621, false},
    };
    for (Case const& c : cases) {
        GlobalWorldModel fresh;
        fresh.init(LEFT);
        fresh.initFreeformCount();
        GameMode play_on;
        ASSERT_TRUE(play_on.update("play_on", GameTime(c.play_on, 0)));
        testing::internal::CaptureStderr();
        fresh.updatePlayMode(play_on, GameTime(c.play_on, 0));
        sensor.parse(VIEW, 9.4, GameTime(c.now, 0));
        fresh.updateAfterSeeGlobal(sensor, GameTime(c.now, 0));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(fresh.canSendFreeform(), c.allowed) << c.play_on << " " << c.now;
    }
}

// A server may announce any match length: the halves' arithmetic of the world model and of the
// fitness estimate stays within its numbers (the sanitizer build fails on an overflow).
TEST_F(ExtremeTimeTest, TakesAbsurdMatchLengthsWithoutOverflow) {
    ASSERT_TRUE(ServerParam::instance().parse(
        "(server_param (half_time 2147483647)(nr_normal_halfs 2147483647)"
        "(extra_half_time 2147483647)(nr_extra_halfs 2147483647))",
        18.0));
    testing::internal::CaptureStderr();
    see(GameTime(0, 1));
    referee("before_kick_off", GameTime(MAX_CYCLE, 0));
    referee("kick_off_l", GameTime(MAX_CYCLE, 0));
    see(GameTime(MAX_CYCLE, 1));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(world.seeTime(), GameTime(MAX_CYCLE, 1));
    ServerParam::instance().setDefaultParam();
}

// The fuzzer's input: a view at cycle 5, play_on, then a view at the smallest cycle.
TEST_F(ExtremeTimeTest, AnalysesAViewAtTheSmallestCycleAfterPlayOn) {
    testing::internal::CaptureStderr();
    see(GameTime(5, 0));
    referee("play_on", GameTime(5, 0));
    see(GameTime(MIN_CYCLE, 0));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(world.seeTime(), GameTime(MIN_CYCLE, 0));
    EXPECT_FALSE(world.canSendFreeform());
}

}  // namespace
}  // namespace vesk
