#include "substitution_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vesk/param/server_param.h"
#include "vesk/world/fitness_estimator.h"
#include "vesk/world/match_halves.h"

namespace {

// The stamina every player's type recovers a step at most: the default type's.
const double INC_MAX = 45.0;

using vesk::GameMode;
using vesk::GameTime;
using vesk::ServerParam;

// A match of our ten field players, step by step by the server's stamina model, with the
// stoppages the test gives; the plan sees every step and decides at every stoppage.
class PlannedMatch {
  public:
    // Burst: steady, but presses for the first BURST_CYCLES of the second half.
    enum Style { PRESS, STEADY, BURST };
    static constexpr long BURST_CYCLES = 533;

    // Presses: dashes at full power while his stamina is well above the point where his
    // recovery would fall, then at what his stamina recovers; so he draws his capacity at his
    // type's stamina_inc_max a step. Steady: 30 a step, less than he recovers.
    // long_window: the plan is given each player's work rate and drain over the fitness
    // estimate's long window, as the coach gives them.
    explicit PlannedMatch(std::map<int, Style> const& styles, bool long_window = false)
        : M_long_window(long_window) {
        for (int unum = 2; unum <= 11; ++unum) {
            auto const style = styles.find(unum);
            Runner r;
            r.unum = unum;
            r.style = style == styles.end() ? STEADY : style->second;
            restore(r);
            M_runners.push_back(r);
        }
    }

    // Plays from the kick-off to the end of the match; a stoppage lasts three cycles from each
    // cycle given. A word given for a cycle is the referee's at that cycle.
    void play(std::set<long> const& stoppages, int changes_left,
              std::map<long, std::string> words = {}) {
        vesk::MatchHalves const halves = vesk::MatchHalves::fromServerParam();
        long const end = std::max(halves.normalEnd(), halves.extraEnd());
        GameMode mode;
        mode.update("kick_off_l", GameTime(0, 0));
        long stopped_until = -1;
        for (long cycle = 1; cycle < end; ++cycle) {
            long const into_half = cycle - halves.halfStart(cycle - 1);
            step(cycle > halves.halfCycles() && into_half <= BURST_CYCLES);
            GameTime const time(cycle, 0);
            if (cycle % halves.halfCycles() == 0 && cycle < halves.normalEnd()) {
                decideIn("half_time", time, mode, changes_left);
                for (Runner& r : M_runners) restore(r, cycle);
                mode.update("kick_off_r", time);
            } else if (cycle == halves.normalEnd()) {
                for (Runner& r : M_runners) r.capacity = ServerParam::i().staminaCapacity();
                decideIn("time_extended", time, mode, changes_left);
                mode.update("kick_off_l", time);
            } else if (words.count(cycle) != 0) {
                mode.update(words[cycle], time);
            } else if (stoppages.count(cycle) != 0) {
                stopped_until = cycle + 2;
                mode.update("kick_in_l", time);
            } else if (cycle > stopped_until) {
                mode.update("play_on", time);
            }
            M_plan.observe(time, mode, players(cycle));
            if (mode.type() != GameMode::PlayOn) decide(time, mode, changes_left);
        }
    }

    // The changes made: cycle and player.
    std::vector<std::pair<long, int>> const& changes() const { return M_changes; }
    std::vector<std::string> const& reasons() const { return M_reasons; }
    long exhaustedSteps() const { return M_exhausted; }
    std::set<long> changeCycles() const {
        std::set<long> cycles;
        for (auto const& c : M_changes) cycles.insert(c.first);
        return cycles;
    }

    SubstitutionPlan const& plan() const { return M_plan; }

  private:
    struct Runner {
        int unum = 0;
        Style style = STEADY;
        double stamina = 0.0;
        double recovery = 0.0;
        double effort = 0.0;
        double capacity = 0.0;
        long restored = 0;
        // Means over the long window: weighted sums and weights.
        double work_sum = 0.0, work_weight = 0.0, drain_sum = 0.0, drain_weight = 0.0;
    };

    static void restore(Runner& r, long cycle = 0) {
        ServerParam const& sp = ServerParam::i();
        r.stamina = sp.staminaMax();
        r.recovery = 1.0;
        r.effort = 1.0;
        r.capacity = sp.staminaCapacity();
        r.restored = cycle;
    }

    void step(bool early) {
        ServerParam const& sp = ServerParam::i();
        double const inc_max = INC_MAX;
        double const keep = 1.0 - 1.0 / (vesk::FitnessEstimator::WORK_WINDOW_SHARE *
                                         double(vesk::MatchHalves::fromServerParam().halfCycles()));
        for (Runner& r : M_runners) {
            double power = 30.0;
            if (r.style == PRESS || (r.style == BURST && early)) {
                power = r.stamina > 3500.0 ? 100.0 : r.recovery * inc_max;
            }
            double const cost = std::min(power, r.stamina);
            if (r.stamina > sp.effortDecThr() * sp.staminaMax()) {
                r.work_sum = keep * r.work_sum + cost;
                r.work_weight = keep * r.work_weight + 1.0;
            }
            double const capacity_before = r.capacity;
            r.stamina -= cost;
            if (r.stamina <= sp.recoverDecThr() * sp.staminaMax()) {
                r.recovery = std::max(sp.recoverMin(), r.recovery - sp.recoverDec());
            }
            double const inc =
                std::min({r.recovery * inc_max, sp.staminaMax() - r.stamina, r.capacity});
            r.stamina += inc;
            r.capacity -= inc;
            if (capacity_before > 0.0) {
                r.drain_sum = keep * r.drain_sum + inc / r.recovery;
                r.drain_weight = keep * r.drain_weight + 1.0;
            }
            if (r.stamina < sp.effortDecThr() * sp.staminaMax() && r.capacity <= 0.0) {
                ++M_exhausted;
            }
        }
    }

    std::vector<SubstitutionPlan::Player> players(long) const {
        std::vector<SubstitutionPlan::Player> players;
        for (Runner const& r : M_runners) {
            SubstitutionPlan::Player p;
            p.unum = r.unum;
            p.stamina = r.stamina;
            p.recovery = r.recovery;
            p.capacity = r.capacity;
            p.stamina_inc_max = INC_MAX;
            p.restored_cycle = r.restored;
            p.changeable = true;
            if (M_long_window && r.work_weight > 0.0) p.work = r.work_sum / r.work_weight;
            if (M_long_window && r.drain_weight > 0.0) p.drain = r.drain_sum / r.drain_weight;
            players.push_back(p);
        }
        return players;
    }

    void decideIn(char const* word, GameTime const& time, GameMode& mode, int& changes_left) {
        mode.update(word, time);
        M_plan.observe(time, mode, players(time.cycle()));
        decide(time, mode, changes_left);
    }

    void decide(GameTime const& time, GameMode const& mode, int& changes_left) {
        for (SubstitutionPlan::Change const& change :
             M_plan.decide(time, mode, changes_left, INC_MAX)) {
            --changes_left;
            M_changes.emplace_back(time.cycle(), change.unum);
            M_reasons.push_back(change.reason);
            for (Runner& r : M_runners) {
                if (r.unum == change.unum) restore(r, time.cycle());
            }
        }
    }

    bool M_long_window;
    std::vector<Runner> M_runners;
    SubstitutionPlan M_plan;
    std::vector<std::pair<long, int>> M_changes;
    std::vector<std::string> M_reasons;
    long M_exhausted = 0;
};

std::map<int, PlannedMatch::Style> pressers(std::vector<int> const& numbers) {
    std::map<int, PlannedMatch::Style> styles;
    for (int unum : numbers) styles[unum] = PlannedMatch::PRESS;
    return styles;
}

std::set<int> changedPlayers(PlannedMatch const& match, long cycle) {
    std::set<int> players;
    for (auto const& c : match.changes()) {
        if (c.first == cycle) players.insert(c.second);
    }
    return players;
}

// Halves of 3000 cycles; pressers draw 45 a step and run empty about 2400 cycles into each half.
class SubstitutionPlanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ServerParam::instance().setDefaultParam();
        setParams("(half_time 300)(nr_normal_halfs 2)(nr_extra_halfs 0)(stamina_capacity 108000)");
    }
    void TearDown() override { ServerParam::instance().setDefaultParam(); }
    static void setParams(std::string const& items) {
        ASSERT_TRUE(ServerParam::instance().parse(("(server_param " + items + ")").c_str(), 18.0));
    }
};

TEST_F(SubstitutionPlanTest, PressersRunEmptyLateInEachHalf) {
    PlannedMatch match(pressers({6, 7, 8, 9, 10, 11}));
    match.play({}, 0);
    // Six pressers, each empty for about the last 600 steps of each half.
    EXPECT_NEAR(match.exhaustedSteps(), 6 * 2 * 600, 6 * 2 * 100);
}

// A stoppage before the fresh player could last to the end of the half is too early while a
// later one is likely; one shortly before the pressers run empty, with no time for another,
// is the moment.
TEST_F(SubstitutionPlanTest, ChangesWhenWaitingWouldLoseTheChance) {
    PlannedMatch match(pressers({6, 7, 8, 9, 10, 11}));
    match.play({3300, 5300}, 3);
    EXPECT_EQ(changedPlayers(match, 3300).size(), 0u);
    EXPECT_EQ(changedPlayers(match, 5300).size(), 3u);
    ASSERT_FALSE(match.reasons().empty());
    EXPECT_EQ(match.reasons().front().find("player "), 0u);
    EXPECT_NE(match.reasons().front().find(" empty ~"), std::string::npos);
    EXPECT_NE(match.reasons().front().find(" cycles before the half ends; a fresh player lasts ~"),
              std::string::npos)
        << match.reasons().front();
}

// Late in the first half a change spares only the last cycles before the kick-off restores
// everybody; in the second half it spares a whole presser's exhausted end.
TEST_F(SubstitutionPlanTest, SkipsALateFirstHalfStoppageForTheSecondHalf) {
    PlannedMatch match(pressers({6, 7, 8, 9, 10, 11}));
    match.play({2700, 4500}, 3);
    EXPECT_EQ(changedPlayers(match, 2700).size(), 0u);
    EXPECT_EQ(changedPlayers(match, 4500).size(), 3u);
}

// Within the window in which a fresh player lasts to the kick-off and before the pressers run
// empty, a change spares all a presser would spend exhausted; short halves with a capacity cut
// alike plan alike (there, the fall of the stamina after the capacity's end takes most of the
// rest of the half).
TEST_F(SubstitutionPlanTest, ChangesInTheWindowOfTheFirstHalf) {
    const struct {
        const char* params;
        long half;
    } cases[] = {{"(half_time 300)(stamina_capacity 108000)", 3000},
                 {"(half_time 30)(stamina_capacity 10800)", 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        setParams(c.params);
        const std::set<long> stoppages = {c.half / 2, c.half * 3 / 2};
        PlannedMatch match(pressers({6, 7, 8, 9, 10, 11}));
        match.play(stoppages, 3);
        EXPECT_EQ(changedPlayers(match, c.half / 2).size(), 3u);
        PlannedMatch none(pressers({6, 7, 8, 9, 10, 11}));
        none.play(stoppages, 0);
        // All that three of the twelve presser-halves spend exhausted.
        EXPECT_GT(none.exhaustedSteps(), 0);
        EXPECT_NEAR(none.exhaustedSteps() - match.exhaustedSteps(), none.exhaustedSteps() / 4.0,
                    none.exhaustedSteps() / 40.0 + 5.0);
    }
}

// One presser and two changes: one now, the other kept for the second half, when he runs
// empty again.
TEST_F(SubstitutionPlanTest, KeepsTheLastChangeForTheHalfThatNeedsIt) {
    PlannedMatch match(pressers({11}));
    match.play({1500, 2000, 4500}, 2);
    EXPECT_EQ(changedPlayers(match, 1500), std::set<int>({11}));
    EXPECT_EQ(changedPlayers(match, 2000).size(), 0u);
    EXPECT_EQ(changedPlayers(match, 4500), std::set<int>({11}));
}

// The kick-off after the half_time pause restores everybody: a change there spares nothing.
// The pause before extra time restores only the capacity: players who ended regular time
// empty play extra time with their recovery lost, and a change there spares that.
TEST_F(SubstitutionPlanTest, ChangesAtThePauseBeforeExtraTimeNotAtHalfTime) {
    setParams("(nr_extra_halfs 2)(extra_half_time 100)");
    PlannedMatch match(pressers({6, 7, 8, 9, 10, 11}));
    match.play({}, 3);
    EXPECT_EQ(changedPlayers(match, 3000).size(), 0u);
    EXPECT_EQ(changedPlayers(match, 6000).size(), 3u);
    ASSERT_EQ(match.reasons().size(), 3u);
    EXPECT_NE(match.reasons().front().find(" plays on with recovery ~0.50"), std::string::npos)
        << match.reasons().front();
}

// A reason with its figures written N, so that it reads the same whatever the forecast gives.
std::string wordsOf(std::string const& reason) {
    std::string words;
    for (std::size_t i = 0; i < reason.size();) {
        if (std::isdigit(static_cast<unsigned char>(reason[i]))) {
            while (i < reason.size() &&
                   (std::isdigit(static_cast<unsigned char>(reason[i])) || reason[i] == '.')) {
                ++i;
            }
            words += 'N';
        } else {
            words += reason[i++];
        }
    }
    return words;
}

// The figures of a reason are expectations, and the line says what weighs them: a change now in
// the half that ends regular time counts extra time's steps at its chance; a later use counts at
// the chance of a stoppage for it, and in regular time that may be followed by extra time, at
// the chance of that too.
TEST_F(SubstitutionPlanTest, AReasonSaysWhatItsFiguresAreWeightedBy) {
    const std::string empties = "player N runs empty ~N, N cycles before the half ends";
    const std::string fresh =
        "; a fresh player lasts ~N cycles: changing now spares ~N exhausted steps";
    const std::string stoppage =
        ", keeping the change ~N (its best later use, weighted by the chance of a stoppage then)";
    const std::string stoppage_extra =
        ", keeping the change ~N (its best later use, weighted by the chances of a stoppage then "
        "and of extra time)";
    const struct {
        const char* params;
        std::set<long> stoppages;
        std::string reason;
    } cases[] = {
        {"(nr_extra_halfs 0)", {5300}, empties + fresh + stoppage},
        {"(nr_extra_halfs 2)(extra_half_time 100)",
         {5300},
         empties + fresh + " (those of extra time weighted by its chance, ~N%)" + stoppage_extra},
        // At the pause before extra time, extra time is certain.
        {"(nr_extra_halfs 2)(extra_half_time 100)",
         {},
         "player N plays on with recovery ~N and stamina ~N" + fresh + stoppage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params + std::string(" ") + std::to_string(c.stoppages.size()));
        setParams(c.params);
        PlannedMatch match(pressers({6, 7, 8, 9, 10, 11}));
        match.play(c.stoppages, 3);
        ASSERT_FALSE(match.reasons().empty());
        EXPECT_EQ(wordsOf(match.reasons().front()), c.reason) << match.reasons().front();
    }
}

TEST_F(SubstitutionPlanTest, NoChangeInASteadyMatch) {
    std::set<long> stoppages;
    for (long cycle = 100; cycle < 6000; cycle += 97) stoppages.insert(cycle);
    PlannedMatch match({});
    match.play(stoppages, 3);
    EXPECT_TRUE(match.changes().empty()) << match.reasons().front();
    EXPECT_EQ(match.exhaustedSteps(), 0);
}

// Players who run hard for the first few hundred cycles of the second half and steadily after it
// last every half. Their drain over the last tenth of a half, early in that half, forecasts them
// empty long before it ends; the drain and work rate over the estimate's long window do not.
TEST_F(SubstitutionPlanTest, ABurstAtTheStartOfAHalfIsNoForecastOfTheHalf) {
    std::set<long> stoppages;
    for (long cycle = 100; cycle < 6000; cycle += 97) stoppages.insert(cycle);
    std::map<int, PlannedMatch::Style> bursts;
    for (int unum = 6; unum <= 11; ++unum) bursts[unum] = PlannedMatch::BURST;
    PlannedMatch short_window(bursts);
    short_window.play(stoppages, 3);
    EXPECT_FALSE(short_window.changes().empty()) << "the short window's forecast changes them";
    PlannedMatch match(bursts, true);
    match.play(stoppages, 3);
    EXPECT_TRUE(match.changes().empty()) << match.reasons().front();
    EXPECT_EQ(match.exhaustedSteps(), 0);
}

TEST_F(SubstitutionPlanTest, CountsTheStoppagesOnce) {
    PlannedMatch match({});
    match.play({1000, 2000, 2001, 2002}, 0, {{2500, "goal_l_1"}, {2501, "kick_off_r"}});
    // Three stoppages in the 5998 cycles from the first view to the last, with the prior's one
    // in a fifth of a half; the kick-offs after the goal and after half time are no stoppages
    // of their own.
    EXPECT_NEAR(match.plan().stoppageRate(), 4.0 / (5998 + 600), 1e-12);
}

TEST_F(SubstitutionPlanTest, TheChanceOfADrawFollowsTheScoreAndTheTimeLeft) {
    setParams("(nr_extra_halfs 2)(extra_half_time 100)");
    SubstitutionPlan plan;
    GameMode mode;
    mode.update("kick_off_l", GameTime(0, 0));
    plan.observe(GameTime(0, 0), mode, {});
    EXPECT_NEAR(plan.drawChance(mode, 6000), 1.0, 1e-12) << "level at the end";
    EXPECT_LT(plan.drawChance(mode, 0), 0.6) << "level at the start";
    mode.update("goal_l_1", GameTime(5990, 0));
    EXPECT_LT(plan.drawChance(mode, 5990), 0.01) << "a goal behind with no time left";
    setParams("(nr_extra_halfs 0)");
    EXPECT_EQ(plan.drawChance(mode, 0), 0.0) << "no extra time";
}

}  // namespace
