#include "fitness_telling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk/param/server_param.h"
#include "vesk/world/match_halves.h"

namespace {

using vesk::GameMode;
using vesk::GameTime;
using vesk::ServerParam;

class FitnessTellingTest : public ::testing::Test {
  protected:
    void SetUp() override { ServerParam::instance().setDefaultParam(); }
    void TearDown() override { ServerParam::instance().setDefaultParam(); }

    // The moment of an action at cycle in the mode announced at announced, with a full
    // allowance and the plan's prior stoppage rate.
    static FitnessTelling::Moment at(long cycle, std::string const& word, long announced,
                                     long stopped = 0) {
        FitnessTelling::Moment m;
        m.now = GameTime(cycle, stopped);
        m.mode.update(word, GameTime(announced, 0));
        m.mode_lasted = cycle - announced;
        m.allowed = true;
        m.allowance_left = 128;
        m.reserved = 4;
        m.stoppage_rate = 1.0 / 600;
        return m;
    }

    static std::vector<FitnessTelling::Entry> everybody(double stamina, double capacity) {
        FitnessTelling::Entry e;
        e.known = true;
        e.stamina = stamina;
        e.capacity = capacity;
        e.recovery = 1.0;
        e.effort = 1.0;
        return std::vector<FitnessTelling::Entry>(22, e);
    }
};

// A message said in a stoppage is heard at the next step, stamped with the cycle it was said
// in; one said in play is held 50 cycles, or until play stops; set pieces only before anyone
// may take them; never when a kick-off is about to restore everybody.
TEST_F(FitnessTellingTest, ForecastsTheCycleThePlayersHearAMessageAt) {
    long const end = vesk::MatchHalves::fromServerParam().normalEnd();
    struct Case {
        long cycle;
        char const* word;
        long announced;
        long heard;
    };
    Case const cases[] = {
        {1200, "play_on", 599, 1250},
        {2980, "play_on", 2379, 3000},  // the half ends first
        {1500, "kick_in_l", 1500, 1500},
        {1502, "free_kick_r", 1500, 1502},
        {1503, "corner_kick_l", 1500, -1},  // lasted three cycles: the kick may come now
        {1510, "goal_l_1", 1500, 1510},     // after a goal nobody kicks until the kick-off
        {3000, "half_time", 3000, -1},
        {3000, "before_kick_off", 3000, -1},
        {end, "time_extended", end, end},
        {end, "before_kick_off", end, end},  // extra time gives back the capacity alone
        {end, "time_over", end, -1},
        {0, "before_kick_off", 0, -1},
    };
    FitnessTelling const telling;
    for (Case const& c : cases) {
        EXPECT_EQ(telling.hearingCycle(at(c.cycle, c.word, c.announced)), c.heard)
            << c.word << " " << c.cycle;
    }
    // Stoppages that come every 20 cycles end the hold before the 50 cycles are up.
    FitnessTelling::Moment busy = at(1200, "play_on", 599);
    busy.stoppage_rate = 1.0 / 20;
    EXPECT_EQ(telling.hearingCycle(busy), 1220);
    FitnessTelling::Moment refused = at(1500, "kick_in_l", 1500);
    refused.allowed = false;
    EXPECT_EQ(telling.hearingCycle(refused), -1);
}

// The players hear a message said while the clock stands in its first stopped step, and the
// cycle they hear it at ends when the clock moves again: 50 steps after a goal, 30 after an
// offside or a foul; the values are for then.
TEST_F(FitnessTellingTest, ForecastsAStandingClockToItsEnd) {
    struct Case {
        char const* word;
        long stopped;  // of the moment, the mode announced at (1500, 0)
        long resting;
    };
    Case const cases[] = {
        {"goal_l_1", 0, 51},       {"goal_l_1", 20, 31}, {"goal_l_1", 60, 0}, {"offside_l", 0, 31},
        {"foul_charge_r", 10, 21}, {"kick_in_l", 0, 0},  {"play_on", 0, 0},
    };
    for (Case const& c : cases) {
        FitnessTelling::Moment m = at(1500, c.word, 1500, c.stopped);
        EXPECT_EQ(FitnessTelling::restingSteps(m), c.resting) << c.word << " " << c.stopped;
    }
}

// What is left of the allowance, less what the opponents' types keep, must last to the next
// batch at the end of regular time, then to the end of the match.
TEST_F(FitnessTellingTest, SpreadsTheAllowanceOverTheTimeLeft) {
    vesk::MatchHalves const halves = vesk::MatchHalves::fromServerParam();
    FitnessTelling const telling;
    FitnessTelling::Moment m = at(1000, "kick_in_l", 1000);
    m.allowance_left = 14;
    m.reserved = 4;
    EXPECT_EQ(telling.spacing(m), (halves.normalEnd() - 1000) / 10);
    m.allowance_left = 124;
    EXPECT_EQ(telling.spacing(m), FitnessTelling::MIN_SPACING);
    m.allowance_left = 4;  // all of it kept for the opponents' types
    EXPECT_EQ(telling.spacing(m), -1);
    m.allowance_left = -1;  // no limit
    EXPECT_EQ(telling.spacing(m), FitnessTelling::MIN_SPACING);
    if (halves.extraTimePossible()) {
        FitnessTelling::Moment extra =
            at(halves.normalEnd() + 100, "kick_in_l", halves.normalEnd() + 100);
        extra.allowance_left = 5;
        extra.reserved = 3;
        EXPECT_EQ(telling.spacing(extra), (halves.extraEnd() - extra.now.cycle()) / 2);
    }
}

// A message is due when what the players hold is old, or when a player they would act on
// changed: running empty or recovering, or his capacity down by a few percent. Never closer
// than the allowance lets; a refused message leaves them holding the one before.
TEST_F(FitnessTellingTest, SpeaksWhenWhatThePlayersHoldIsOldOrChanged) {
    ServerParam const& sp = ServerParam::i();
    double const capacity = sp.staminaCapacity();
    double const tired = sp.effortDecThr() * sp.staminaMax();
    FitnessTelling telling;
    std::vector<FitnessTelling::Entry> const fresh = everybody(sp.staminaMax(), capacity);
    EXPECT_TRUE(telling.worthSaying(at(100, "kick_in_l", 100), 100, fresh));
    telling.said(100, fresh);

    std::vector<FitnessTelling::Entry> empty = fresh;
    empty[17].stamina = 0.8 * tired;
    std::vector<FitnessTelling::Entry> drained = fresh;
    drained[3].capacity = capacity * 0.94;
    std::vector<FitnessTelling::Entry> little = fresh;
    little[3].capacity = capacity * 0.97;
    little[4].stamina = 1.1 * tired;
    std::vector<FitnessTelling::Entry> lost = fresh;
    lost[9].known = false;
    struct Case {
        char const* what;
        long cycle;
        std::vector<FitnessTelling::Entry> const* entries;
        bool due;
    };
    Case const cases[] = {
        {"nothing new", 350, &fresh, false},       {"old", 400, &fresh, true},
        {"running empty", 160, &empty, true},      {"running empty, too soon", 140, &empty, false},
        {"capacity down 6%", 160, &drained, true}, {"small changes", 160, &little, false},
        {"lost from view", 160, &lost, true},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(telling.worthSaying(at(c.cycle, "kick_in_l", c.cycle), c.cycle, *c.entries),
                  c.due)
            << c.what;
    }
    // In a play window the next chance is the next window, or a stoppage: what the players
    // hold now would be too old by then.
    EXPECT_EQ(FitnessTelling::nextChance(at(1205, "play_on", 599)), 600 - 5);
    EXPECT_EQ(FitnessTelling::nextChance(at(1205, "kick_in_l", 1205)), 0);
    EXPECT_TRUE(telling.worthSaying(at(305, "play_on", -300), 355, fresh));
    FitnessTelling::Moment busy = at(305, "play_on", -300);
    busy.stoppage_rate = 1.0 / 100;
    EXPECT_FALSE(telling.worthSaying(busy, 355, fresh));
    // With few messages left, a change waits for the spacing that lets them last.
    FitnessTelling::Moment scarce = at(1000, "kick_in_l", 1000);
    scarce.allowance_left = 9;
    scarce.reserved = 4;
    EXPECT_FALSE(telling.worthSaying(scarce, 1000, empty));
    EXPECT_TRUE(telling.worthSaying(scarce, 1000 + 5000 / 5, empty));

    telling.said(400, empty);
    EXPECT_EQ(telling.lastHeard(), 400);
    telling.refused(400);
    EXPECT_EQ(telling.lastHeard(), 100);
    EXPECT_TRUE(telling.worthSaying(at(400, "kick_in_l", 400), 400, fresh));
}

}  // namespace
