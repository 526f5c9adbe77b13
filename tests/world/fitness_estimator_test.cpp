#include "vesk/world/fitness_estimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vesk/codec/audio_codec.h"
#include "vesk/codec/audio_memory.h"
#include "vesk/codec/say_message_parser.h"
#include "vesk/world/match_halves.h"
#include "world_test_support.h"

namespace vesk {
namespace {

using namespace world_test;
using Fitness = FitnessEstimator::Fitness;

// The server's rules, written out from its model, for the players the tests run.

PlayerType const& typeOf(int id) { return PlayerTypeSet::i().playerTypeMap().at(id); }

double dirRate(double dir) {
    ServerParam const& sp = ServerParam::i();
    double const a = std::fabs(dir);
    if (a <= 90.0) return sp.sideDashRate() + (1.0 - sp.sideDashRate()) * (1.0 - a / 90.0);
    return sp.backDashRate() - (sp.backDashRate() - sp.sideDashRate()) * (1.0 - (a - 90.0) / 90.0);
}

Fitness fresh(PlayerType const& type) {
    ServerParam const& sp = ServerParam::i();
    return Fitness{sp.staminaMax(), type.effortMax(), sp.recoverInit(), sp.staminaCapacity()};
}

// The end of every step: recovery and effort by the thresholds, then the stamina increment
// out of the capacity.
void endStep(PlayerType const& type, Fitness& f) {
    ServerParam const& sp = ServerParam::i();
    double const max = sp.staminaMax();
    if (f.stamina <= sp.recoverDecThr() * max) {
        f.recovery = std::max(sp.recoverMin(), f.recovery - sp.recoverDec());
    }
    if (f.stamina <= sp.effortDecThr() * max) {
        f.effort = std::max(type.effortMin(), f.effort - sp.effortDec());
    }
    if (f.stamina >= sp.effortIncThr() * max) {
        f.effort = std::min(type.effortMax(), f.effort + sp.effortInc());
    }
    double inc = std::min(f.recovery * type.staminaIncMax(), max - f.stamina);
    if (f.capacity >= 0.0) {
        inc = std::min(inc, f.capacity);
        f.capacity -= inc;
    }
    f.stamina += inc;
}

// A player as the server holds him: each step he dashes or not, moves by the motion model and
// ends the step by the stamina model. The tests compare the estimate with his fitness.
struct Runner {
    SideID side = LEFT;
    int unum = 0;
    int type = 0;
    Vector2D pos;
    double body = 0.0;
    Vector2D vel;
    Fitness fitness;
    double spent = 0.0;    // stamina the dashes took, in all
    Vector2D noise;        // of the next step, per coordinate a share of player_rand x |vel|
    bool bounces = false;  // the next step ends against another player
    bool stepped = false;  // the current step is made

    PlayerType const& kind() const { return typeOf(type); }

    // The server cuts what a dash costs (twice a negative power) to the stamina and the
    // type's extra stamina, and the power with it.
    void dash(double power, double dir) {
        double need = power >= 0.0 ? power : -2.0 * power;
        double const available = fitness.stamina + kind().extraStamina();
        if (need > available) {
            power *= available / need;
            need = available;
        }
        spent += std::min(need, fitness.stamina);
        fitness.stamina = std::max(0.0, fitness.stamina - need);
        double const accel = power * kind().dashPowerRate() * fitness.effort * dirRate(dir);
        double const th = (body + dir) * M_PI / 180.0;
        vel = Vector2D(vel.x + accel * std::cos(th), vel.y + accel * std::sin(th));
        move();
    }

    void rest() { move(); }

    // The referee puts him elsewhere, standing.
    void teleport(Vector2D const& to) {
        move();
        pos = to;
        vel = Vector2D();
    }

    // Substituted, or a half's kick-off.
    void restore() { fitness = fresh(kind()); }

  private:
    void move() {
        double const rand = ServerParam::i().playerRand() * vel.r();
        vel = Vector2D(vel.x + noise.x * rand, vel.y + noise.y * rand);
        noise = Vector2D();
        if (bounces) {
            // Turned back to a tenth, and pushed back by the one he ran into.
            pos = pos + vel * 0.9;
            vel = vel * -0.1;
            bounces = false;
        } else {
            pos = pos + vel;
        }
        vel = vel * kind().playerDecay();
        endStep(kind(), fitness);
        stepped = true;
    }
};

testing::AssertionResult same(Fitness const* estimate, Fitness const& want) {
    if (!estimate) return testing::AssertionFailure() << "no estimate";
    bool const close = std::fabs(estimate->stamina - want.stamina) <= 1.0e-6 &&
                       std::fabs(estimate->effort - want.effort) <= 1.0e-9 &&
                       std::fabs(estimate->recovery - want.recovery) <= 1.0e-9 &&
                       std::fabs(estimate->capacity - want.capacity) <= 1.0e-6;
    if (close) return testing::AssertionSuccess();
    std::ostringstream os;
    os.precision(10);
    os << "estimate (stamina effort recovery capacity) " << estimate->stamina << ' '
       << estimate->effort << ' ' << estimate->recovery << ' ' << estimate->capacity
       << ", expected " << want.stamina << ' ' << want.effort << ' ' << want.recovery << ' '
       << want.capacity;
    return testing::AssertionFailure() << os.str();
}

// With the recorded parameters and types, the views exact and, unless a test says otherwise,
// free of noise; the coach is the left team's.
class FitnessEstimatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        loadRecordedParameters();
        ServerParam const& sp = ServerParam::i();
        std::ostringstream saved;
        saved.precision(17);
        saved << "(player_rand " << sp.playerRand() << ")(min_dash_power " << sp.minDashPower()
              << ")(stamina_capacity " << sp.staminaCapacity() << ')';
        M_saved = saved.str();
        setServerParams("(player_rand 0)");
        restart();
    }
    void TearDown() override { setServerParams(M_saved); }

    // A new match, nobody on the field yet.
    void restart() {
        scene = std::make_unique<Scene>(LEFT, GlobalWorldModel::MOTION_INFERENCE);
        memory = std::make_shared<AudioMemory>();
        scene->world.setAudioMemory(memory);
        runners.clear();
    }

    GlobalWorldModel& world() { return scene->world; }
    FitnessEstimator const& estimator() { return scene->world.fitness(); }
    Fitness const* estimate(Runner const& r) { return estimator().fitness(r.side, r.unum); }
    testing::AssertionResult follows(Runner const& r) { return same(estimate(r), r.fitness); }
    GameTime now() const { return GameTime(cycle, stopped); }

    // A player on the field, fresh. Our players' types are told; an opponent is of the
    // default type until a substitution.
    Runner& enter(SideID side, int unum, Vector2D const& pos, int type = 0, double body = 0.0) {
        Runner r;
        r.side = side;
        r.unum = unum;
        r.type = type;
        r.pos = pos;
        r.body = body;
        r.fitness = fresh(typeOf(type));
        runners.push_back(r);
        if (side == LEFT && type != 0) world().setPlayerType(side, unum, type);
        return runners.back();
    }

    // The first view, at the start of the given mode.
    void begin(std::string const& word = "play_on", long first_cycle = 0) {
        cycle = first_cycle;
        stopped = 0;
        scene->referee(word, now());
        // The world model reports a first view later than cycle 0 as cycles missed.
        testing::internal::CaptureStderr();
        show();
        testing::internal::GetCapturedStderr();
    }

    // The server's next step, seen at the next cycle (or the next stopped step): whoever did not
    // act rests. A word is the referee's at that time.
    void nextCycle(std::string const& word = "") {
        finishStep();
        ++cycle;
        stopped = 0;
        if (!word.empty()) scene->referee(word, now());
        show();
    }
    void nextStop() {
        finishStep();
        ++stopped;
        show();
    }
    // A step of a standing clock whose view the coach did not get.
    void missStop() {
        finishStep();
        ++stopped;
    }

    // Runs the players to and fro, forwards and backwards with the same push, so that they
    // stay about where they began, until done() or for a thousand steps; the estimates must
    // follow them step by step.
    void tire(std::vector<Runner*> const& rs, std::function<bool()> const& done) {
        for (int k = 0; k < 1000 && !done(); ++k) {
            for (Runner* r : rs) {
                if (k % 2 == 0) {
                    r->dash(66.5, 0.0);
                } else {
                    r->dash(95.0, 180.0);
                }
            }
            nextCycle();
            for (Runner* r : rs) ASSERT_TRUE(follows(*r)) << "while tiring, step " << k;
        }
    }
    void tire(Runner& r, std::function<bool()> const& done) { tire({&r}, done); }
    void tireFor(std::vector<Runner*> const& rs, int steps) {
        int k = 0;
        tire(rs, [&k, steps] { return k++ >= steps; });
    }
    void tireFor(Runner& r, int steps) { tireFor({&r}, steps); }

    std::unique_ptr<Scene> scene;
    std::shared_ptr<AudioMemory> memory;
    std::deque<Runner> runners;
    long cycle = 0;
    long stopped = 0;

  private:
    void finishStep() {
        for (Runner& r : runners) {
            if (!r.stepped) r.rest();
            r.stepped = false;
        }
    }
    void show() {
        for (Runner const& r : runners) {
            Shown& s = scene->player(r.side, r.unum);
            s.pos = r.pos;
            s.vel = r.vel;
            s.body = r.body;
        }
        // The sensor takes the team named first in a view for the left one.
        std::stable_partition(scene->players.begin(), scene->players.end(),
                              [](Shown const& s) { return s.side == LEFT; });
        scene->see(now());
    }

    std::string M_saved;
};

// No estimate, rather than one of an exhausted player, for somebody no view has shown.
TEST_F(FitnessEstimatorTest, KnowsNothingOfAPlayerBeforeAViewShowsHim) {
    EXPECT_EQ(estimator().fitness(LEFT, 7), nullptr) << "before the first view";
    enter(LEFT, 7, Vector2D(-20.0, 10.0));
    begin();
    EXPECT_NE(estimator().fitness(LEFT, 7), nullptr);
    EXPECT_EQ(estimator().fitness(LEFT, 11), nullptr) << "a player no view showed";
    EXPECT_EQ(estimator().fitness(NEUTRAL, 7), nullptr);
    EXPECT_EQ(estimator().fitness(LEFT, 0), nullptr);
    EXPECT_EQ(estimator().fitness(RIGHT, 12), nullptr);
}

// Each dash is read from the velocities, in the fresh state and after a long run (effort and
// recovery down, and the player moving), and charged: its power, twice a negative one.
TEST_F(FitnessEstimatorTest, ReadsEachDashFromTheVelocitiesAndChargesItsCost) {
    struct Case {
        char const* what;
        int type;
        double min_dash_power;
        double power;
        double dir;
        double cost;
    };
    Case const cases[] = {
        {"forwards at full power", 0, 0.0, 100.0, 0.0, 100.0},
        {"forwards at part power", 0, 0.0, 35.0, 0.0, 35.0},
        {"sideways", 0, 0.0, 100.0, 90.0, 100.0},
        {"sideways to the other side", 0, 0.0, 60.0, -90.0, 60.0},
        {"half sideways", 0, 0.0, 80.0, 45.0, 80.0},
        {"backwards", 0, 0.0, 100.0, 180.0, 100.0},
        {"forwards, a type of another dash rate and effort", 1, 0.0, 100.0, 0.0, 100.0},
        {"half sideways, that type", 1, 0.0, 70.0, -45.0, 70.0},
        {"negative power", 0, -100.0, -100.0, 0.0, 200.0},
        {"negative part power", 0, -100.0, -80.0, 0.0, 160.0},
        {"negative power, the other type", 1, -100.0, -90.0, 0.0, 180.0},
    };
    for (Case const& c : cases) {
        for (bool const tired : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (tired ? ", tired" : ", fresh"));
            setServerParams("(min_dash_power " + std::to_string(c.min_dash_power) + ")");
            restart();
            Runner& me = enter(LEFT, 7, Vector2D(-20.0, 10.0), c.type);
            begin();
            if (tired) {
                double const full = me.kind().effortMax();
                tire(me, [&] { return me.fitness.effort < full - 0.1; });
                ASSERT_LT(me.fitness.effort, full - 0.1);
            }
            double const before = me.fitness.stamina;
            me.dash(c.power, c.dir);
            nextCycle();
            EXPECT_TRUE(follows(me));
            if (!tired) {
                // From full stamina the step gives back what the dash took, up to the increment.
                double const inc = std::min(typeOf(c.type).staminaIncMax(), c.cost);
                Fitness const* f = estimate(me);
                ASSERT_NE(f, nullptr);
                EXPECT_NEAR(f->stamina, before - c.cost + inc, 1.0e-6);
                EXPECT_NEAR(f->capacity, ServerParam::i().staminaCapacity() - inc, 1.0e-6);
                EXPECT_DOUBLE_EQ(f->effort, typeOf(c.type).effortMax());
            }
        }
    }
}

// Near the end of his stamina the server lets through only what is left with the extra
// stamina: the view shows the smaller dash, and the step leaves him nothing but the increment.
TEST_F(FitnessEstimatorTest, ADashCutByLowStaminaTakesAllThatIsLeft) {
    struct Case {
        char const* what;
        double min_dash_power;
        double power;
    };
    Case const cases[] = {
        {"forwards", 0.0, 100.0},
        {"negative power", -100.0, -100.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        setServerParams("(min_dash_power " + std::to_string(c.min_dash_power) + ")");
        restart();
        Runner& me = enter(LEFT, 7, Vector2D(-20.0, 10.0));
        begin();
        double const extra = me.kind().extraStamina();
        double const need = std::fabs(c.power) * (c.power < 0.0 ? 2.0 : 1.0);
        tire(me, [&] { return me.fitness.stamina + extra < need - 20.0; });
        ASSERT_LT(me.fitness.stamina + extra, need - 20.0);
        me.dash(c.power, 0.0);
        nextCycle();
        EXPECT_TRUE(follows(me));
        Fitness const* f = estimate(me);
        ASSERT_NE(f, nullptr);
        EXPECT_NEAR(f->stamina, f->recovery * me.kind().staminaIncMax(), 1.0e-6);
    }
}

// A collision turns the velocity back to a tenth of it before the decay and pushes the
// colliders apart; the dash of that step shows all the same.
TEST_F(FitnessEstimatorTest, ReadsTheDashOfAStepThatEndsInACollision) {
    struct Case {
        char const* what;
        int free_steps;  // dashes before the one that ends against the other player
    };
    Case const cases[] = {
        {"from standing", 0},
        {"running", 2},
    };
    Vector2D const other(-10.0, 10.0);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        Runner& me = enter(LEFT, 7, Vector2D());
        enter(RIGHT, 8, other, 0, 180.0);
        // Where his dashes take him from the centre: he starts so as to end touching the other.
        Runner probe = me;
        for (int k = 0; k <= c.free_steps; ++k) {
            probe.bounces = k == c.free_steps;
            probe.dash(100.0, 0.0);
        }
        me.pos = Vector2D(other.x - 0.6 - probe.pos.x, other.y);
        begin();
        for (int k = 0; k < c.free_steps; ++k) {
            me.dash(100.0, 0.0);
            nextCycle();
        }
        me.bounces = true;
        me.dash(100.0, 0.0);
        nextCycle();
        ASSERT_NEAR(me.pos.dist(other), 0.6, 1.0e-9);
        ASSERT_LT(me.vel.x, 0.0);
        EXPECT_TRUE(follows(me));
    }
}

// The referee moves players, velocity and all; what no motion explains is no dash.
TEST_F(FitnessEstimatorTest, AStepNoMotionExplainsIsNoDash) {
    struct Case {
        char const* what;
        Vector2D from;
        char const* word;  // of the referee at the step
        Vector2D to;
    };
    Case const cases[] = {
        {"put back in his half before the kick-off", Vector2D(-5.0, 10.0), "before_kick_off",
         Vector2D(-25.0, 5.0)},
        {"kept out of the centre circle at the other team's kick-off", Vector2D(-6.0, 3.0),
         "kick_off_r", Vector2D(-9.5, 3.0)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        Runner& me = enter(LEFT, 7, c.from);
        begin();
        me.dash(100.0, 0.0);
        nextCycle();
        ASSERT_TRUE(follows(me));
        // Running: read as the velocities alone, the step would be a hard backward dash.
        me.teleport(c.to);
        nextCycle(c.word);
        EXPECT_TRUE(follows(me));
    }
}

// Near the other team's restart the referee may move a player, but a step the motion model
// explains whole is his own: players keep dashing there to keep their distance.
TEST_F(FitnessEstimatorTest, ADashNearTheOtherTeamsRestartIsRead) {
    Runner& me = enter(LEFT, 10, Vector2D(-9.5, 3.0), 0, 180.0);
    begin("kick_off_r");
    for (int k = 0; k < 4; ++k) {
        me.dash(100.0, 0.0);
        nextCycle();
        EXPECT_TRUE(follows(me)) << "step " << k;
    }
    EXPECT_LT(estimate(me)->stamina, ServerParam::i().staminaMax());
}

// While the clock stands, every view of the same cycle is one more step of the server.
TEST_F(FitnessEstimatorTest, ViewsWhileTheClockStandsAreSteps) {
    enum Action { REST, DASH, REST_UNSEEN };
    struct Case {
        char const* what;
        std::vector<Action> steps;
    };
    Case const cases[] = {
        {"standing", {REST, REST, REST}},
        {"standing, a view missed", {REST, REST_UNSEEN, REST}},
        {"dashing", {DASH, DASH, REST}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        Runner& me = enter(LEFT, 7, Vector2D(-20.0, 10.0));
        begin();
        tireFor(me, 20);
        nextCycle("foul_charge_r");
        ASSERT_TRUE(follows(me));
        bool missed = false;
        for (Action const a : c.steps) {
            if (a == DASH) me.dash(100.0, 0.0);
            if (a == REST_UNSEEN) {
                testing::internal::CaptureStderr();  // the world model reports it
                missStop();
                missed = true;
                continue;
            }
            double const before = me.fitness.stamina;
            nextStop();
            if (missed) testing::internal::GetCapturedStderr();
            missed = false;
            EXPECT_TRUE(follows(me)) << "at " << now();
            if (a == REST) {
                EXPECT_GT(estimate(me)->stamina, before) << "recovers at " << now();
            }
        }
        nextCycle("free_kick_l");
        EXPECT_TRUE(follows(me)) << "play again";
    }
}

// The kick-off of each normal half restores everybody, a kick-off after a goal nobody.
TEST_F(FitnessEstimatorTest, TheKickOffOfAHalfRestoresEverybody) {
    enum Restore { NOBODY, ALL };
    struct Case {
        char const* what;
        std::vector<char const*> words;  // one a cycle, the last at the kick-off
        long kick_off;
        Restore restore;
        std::size_t restore_word;  // the word whose step restores
    };
    long const normal_end = MatchHalves::fromServerParam().normalEnd();
    Case const cases[] = {
        {"the second half", {"half_time", "kick_off_r"}, normal_end / 2, ALL, 1},
        {"the second half, before_kick_off between",
         {"half_time", "before_kick_off", "kick_off_r"},
         normal_end / 2,
         ALL,
         2},
        {"after a goal", {"goal_l_1", "kick_off_r"}, normal_end / 2 - 50, NOBODY, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        Runner& ours = enter(LEFT, 7, Vector2D(-20.0, 10.0), 1);
        Runner& theirs = enter(RIGHT, 7, Vector2D(20.0, -10.0), 0, 180.0);
        int const tiring = 200;
        long const start = c.kick_off - static_cast<long>(c.words.size()) - tiring;
        begin("play_on", start);
        tireFor({&ours, &theirs}, tiring);
        ASSERT_LT(ours.fitness.recovery, 1.0);
        ASSERT_LT(theirs.fitness.recovery, 1.0);
        for (std::size_t i = 0; i < c.words.size(); ++i) {
            bool const restoring = i == c.restore_word;
            if (i + 1 == c.words.size()) {
                ASSERT_EQ(cycle + 1, c.kick_off);
            }
            for (Runner* r : {&ours, &theirs}) {
                if (restoring && c.restore == ALL) r->restore();
            }
            nextCycle(c.words[i]);
        }
        for (Runner const* r : {&ours, &theirs}) {
            SCOPED_TRACE(r->side == LEFT ? "ours" : "theirs");
            Fitness const* f = estimate(*r);
            ASSERT_NE(f, nullptr);
            EXPECT_NEAR(f->stamina, r->fitness.stamina, 1.0e-6);
            EXPECT_NEAR(f->effort, r->fitness.effort, 1.0e-9);
            EXPECT_NEAR(f->recovery, r->fitness.recovery, 1.0e-9);
            // Whether the kick-off's step draws on the capacity before or after the restore
            // is finer than the server's documents tell.
            EXPECT_NEAR(f->capacity, r->fitness.capacity, r->kind().staminaIncMax());
            EXPECT_EQ(estimator().restoredCycle(r->side, r->unum),
                      c.restore == ALL ? c.kick_off : start);
        }
    }
}

// When regular time ends in a draw, the server gives every player his capacity back and
// nothing else, at once: the stopped steps before the extra kick-off recover out of it. The
// kick-offs of extra time restore nothing, nor does the end of the first extra half.
TEST_F(FitnessEstimatorTest, TheEndOfRegularTimeGivesBackOnlyTheCapacityOnce) {
    MatchHalves const halves = MatchHalves::fromServerParam();
    ASSERT_GT(halves.extraHalfCycles(), 100);
    Runner& ours = enter(LEFT, 7, Vector2D(-20.0, 10.0), 1);
    Runner& theirs = enter(RIGHT, 7, Vector2D(20.0, -10.0), 0, 180.0);
    std::vector<Runner*> const both = {&ours, &theirs};
    // Run empty before regular time ends, so that a restore shows in every step after it.
    setServerParams("(stamina_capacity 6000)");
    for (Runner* r : both) r->fitness.capacity = 6000.0;
    begin("play_on", halves.normalEnd() - 400);
    tire(both, [&] { return cycle + 1 >= halves.normalEnd(); });
    for (Runner* r : both) ASSERT_EQ(r->fitness.capacity, 0.0);

    for (long const end : {halves.normalEnd(), halves.normalEnd() + halves.extraHalfCycles()}) {
        SCOPED_TRACE(end);
        ASSERT_EQ(cycle + 1, end);
        nextCycle("time_extended");
        if (end == halves.normalEnd()) {
            for (Runner* r : both) r->fitness.capacity = 6000.0;
        }
        std::vector<double> const given = {ours.fitness.capacity, theirs.fitness.capacity};
        // The clock stands before the kick-off; the players rest.
        scene->referee("before_kick_off", now());
        for (int k = 0; k < 30; ++k) nextStop();
        scene->referee(end == halves.normalEnd() ? "kick_off_l" : "kick_off_r", now());
        nextStop();
        for (Runner const* r : both) {
            SCOPED_TRACE(r->side == LEFT ? "ours" : "theirs");
            Fitness const* f = estimate(*r);
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(follows(*r));
        }
        if (end == halves.normalEnd()) {
            EXPECT_LT(ours.fitness.capacity, given[0]) << "recovered out of the new capacity";
            // Through the first extra half, resting, up to its end.
            while (cycle + 1 < end + halves.extraHalfCycles()) nextCycle();
        }
    }
}

// The server restores a substituted player; from his next step he is fresh, of his new type.
TEST_F(FitnessEstimatorTest, ASubstitutedPlayerIsFreshFromHisNextStep) {
    struct Case {
        char const* what;
        int type;
    };
    Case const cases[] = {
        {"of another type", 1},
        {"of the same type", 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        Runner& me = enter(LEFT, 7, Vector2D(-20.0, 10.0));
        begin();
        tireFor(me, 60);
        world().setPlayerType(LEFT, 7, c.type);
        me.type = c.type;
        me.restore();
        me.dash(100.0, 0.0);
        nextCycle();
        EXPECT_TRUE(follows(me));
        EXPECT_EQ(estimator().type(LEFT, 7), c.type);
        EXPECT_EQ(estimator().restoredCycle(LEFT, 7), cycle);
        me.dash(100.0, 45.0);
        nextCycle();
        EXPECT_TRUE(follows(me)) << "the step after";
    }
}

// An opponent reported substituted, type untold, dashes while the motion analysis cannot tell
// his type (the clock stands, the mode changes). Once it can, his estimate is what his type
// would have given from the restore on: that of a player of ours of the same type, told,
// making the same moves with the same noise.
TEST_F(FitnessEstimatorTest, ATypeFoundLateGivesWhatThatTypeWouldHaveGivenFromTheRestore) {
    struct Case {
        char const* what;
        bool miss;  // the coach misses a view while the type is open
    };
    Case const cases[] = {
        {"every view seen", false},
        // The step of the missed view repeats the last dash read: for the type found, the dash
        // that type read, not one another type read.
        {"a view missed while the type is open", true},
    };
    int const late_type = 5;
    Vector2D const noise[] = {{0.3, -0.5}, {-0.8, 0.2}, {0.6, 0.9}, {-0.1, -0.7}, {0.5, 0.4}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        setServerParams("(player_rand 0.1)");
        restart();
        Runner& theirs = enter(RIGHT, 9, Vector2D(10.0, -10.0));
        Runner& ours = enter(LEFT, 8, Vector2D(-10.0, -10.0));
        begin();
        nextCycle("foul_charge_l");
        world().setPlayerType(RIGHT, 9, -1);
        world().setPlayerType(LEFT, 8, late_type);
        int k = 0;
        for (Runner* r : {&theirs, &ours}) {
            r->type = late_type;
            r->restore();
        }
        auto const dash = [&](double power, double dir) {
            for (Runner* r : {&theirs, &ours}) {
                r->noise = noise[k % 5];
                r->dash(power, dir);
            }
            ++k;
        };
        dash(100.0, 0.0);
        nextStop();
        dash(80.0, 30.0);
        if (c.miss) {
            testing::internal::CaptureStderr();  // the world model reports the view missed
            missStop();
        } else {
            nextStop();
        }
        dash(100.0, 0.0);
        nextStop();
        if (c.miss) testing::internal::GetCapturedStderr();
        dash(60.0, -45.0);
        nextCycle("play_on");
        ASSERT_EQ(estimator().type(RIGHT, 9), -1) << "the type is open while he dashes";
        dash(100.0, 0.0);
        testing::internal::CaptureStdout();  // the analysis reports its conclusion
        nextCycle();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(estimator().type(RIGHT, 9), late_type);
        Fitness const* late = estimate(theirs);
        Fitness const* told = estimate(ours);
        ASSERT_NE(late, nullptr);
        ASSERT_NE(told, nullptr);
        // While the type is open each type's estimate is kept in single precision: a few
        // thousandths of stamina and a hundredth of capacity.
        EXPECT_NEAR(late->stamina, told->stamina, 0.01);
        EXPECT_NEAR(late->effort, told->effort, 1.0e-6);
        EXPECT_NEAR(late->recovery, told->recovery, 1.0e-6);
        EXPECT_NEAR(late->capacity, told->capacity, 0.02);
        EXPECT_EQ(estimator().restoredCycle(RIGHT, 9), estimator().restoredCycle(LEFT, 8));
    }
}

// A player of ours says his stamina (one of 74 steps of stamina_max): the stamina he had
// before the step is in that step's rounding interval.
TEST_F(FitnessEstimatorTest, AHeardStaminaPullsTheEstimateIntoTheReportsInterval) {
    struct Case {
        char const* what;
        int tiring;  // steps before the report
        int digit;   // the report, 0 to 73; -1: the estimate's own
    };
    Case const cases[] = {
        {"far below the estimate", 0, 36},
        {"far above the estimate", 60, 70},
        {"agreeing with the estimate", 60, -1},
    };
    int const steps = AudioCodec::CHAR_SIZE - 1;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        Runner& me = enter(LEFT, 7, Vector2D(-20.0, 10.0));
        begin();
        tireFor(me, c.tiring);
        ASSERT_NE(estimate(me), nullptr);
        Fitness want = *estimate(me);
        double const max = ServerParam::i().staminaMax();
        int const digit =
            c.digit >= 0 ? c.digit : static_cast<int>(std::lround(want.stamina / max * steps));
        double const told = max * digit / steps;
        double const half = max / (2.0 * steps);
        char const msg[] = {'s', AudioCodec::i().intToCharMap()[digit], '\0'};
        ASSERT_EQ(StaminaMessageParser(memory).parse(7, 0.0, msg, GameTime(cycle + 1, 0)), 2);
        want.stamina = std::clamp(want.stamina, told - half, told + half);
        endStep(me.kind(), want);  // he stands
        nextCycle();
        EXPECT_TRUE(same(estimate(me), want));
        endStep(me.kind(), want);
        nextCycle();
        EXPECT_TRUE(same(estimate(me), want)) << "a report counts once";
    }
}

// Recovery only falls, and only on steps that end at most at recover_dec_thr: a recovery
// report is taken where the stamina came near that threshold, and only as far as those steps
// can explain; elsewhere it is no report of this player's recovery.
TEST_F(FitnessEstimatorTest, AHeardRecoveryIsTakenOnlyAsFarAsTheStaminaHistoryExplainsIt) {
    struct Case {
        char const* what;
        bool tired;     // the stamina ran down past recover_dec_thr
        double offset;  // of the report from the estimate, before its rounding
        bool taken;
    };
    Case const cases[] = {
        {"fresh, recover_min", false, -0.5, false},
        {"tired, a little lower", true, -0.012, true},
        {"tired, recover_min", true, -0.5, false},
    };
    int const steps = AudioCodec::CHAR_SIZE - 1;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        Runner& me = enter(LEFT, 7, Vector2D(-20.0, 10.0));
        begin();
        if (c.tired) tire(me, [&] { return me.fitness.stamina < 2000.0; });
        ASSERT_NE(estimate(me), nullptr);
        Fitness want = *estimate(me);
        double const low = ServerParam::i().recoverMin();
        double const span = ServerParam::i().recoverInit() - low;
        int const digit = std::clamp(
            static_cast<int>(std::lround((want.recovery + c.offset - low) / span * steps)), 0,
            steps);
        double const told = low + span * digit / steps;
        double const half = span / (2.0 * steps);
        ASSERT_GT(std::fabs(told - want.recovery), half) << "the report differs";
        char const msg[] = {'r', AudioCodec::i().intToCharMap()[digit], '\0'};
        ASSERT_EQ(RecoveryMessageParser(memory).parse(7, 0.0, msg, GameTime(cycle + 1, 0)), 2);
        if (c.taken) want.recovery = std::clamp(want.recovery, told - half, told + half);
        endStep(me.kind(), want);  // he stands
        nextCycle();
        EXPECT_TRUE(same(estimate(me), want));
    }
}

// The work rate is the mean cost of his dashes over the window; a forecast steps the stamina
// model from the estimate: first the resting steps of a standing clock, then dashes of his work
// rate. Nothing is forecast of a player nothing is known of.
TEST_F(FitnessEstimatorTest, ForecastsFromTheWorkRateByTheStaminaModel) {
    Runner& me = enter(LEFT, 7, Vector2D(-20.0, 10.0));
    begin();
    tireFor(me, 100);
    ASSERT_TRUE(follows(me));
    double const work = estimator().workRate(LEFT, 7);
    EXPECT_NEAR(work, (66.5 + 95.0) / 2.0, 0.5);
    Fitness want = *estimate(me);
    for (int k = 0; k < 10; ++k) endStep(me.kind(), want);
    for (int k = 0; k < 20; ++k) {
        want.stamina -= std::min(work, want.stamina + me.kind().extraStamina());
        want.stamina = std::max(0.0, want.stamina);
        endStep(me.kind(), want);
    }
    Fitness got;
    ASSERT_TRUE(estimator().forecast(LEFT, 7, 10, 20, got));
    EXPECT_TRUE(same(&got, want));
    EXPECT_FALSE(estimator().forecast(RIGHT, 7, 0, 20, got));
    EXPECT_LT(estimator().workRate(RIGHT, 7), 0.0);
}

// Between two of his stamina reports a player's stamina changed by what recovery gave back less
// what his dashes cost: an estimate of his recovery below the truth (here by 0.25 or more) is read
// back from his reports within the 45 or so steps that tell it, and the capacity follows. A player
// who says nothing keeps the estimate he has.
TEST_F(FitnessEstimatorTest, OurPlayersRecoveryIsReadBackFromTheirStaminaReports) {
    int const steps = AudioCodec::CHAR_SIZE - 1;
    double const max = ServerParam::i().staminaMax();
    for (bool const reports : {true, false}) {
        SCOPED_TRACE(reports ? "reports" : "silent");
        restart();
        Runner& me = enter(LEFT, 7, Vector2D(-20.0, 10.0));
        begin();
        double const low = ServerParam::i().recoverInit() - 0.25;
        tire(me, [&] { return me.fitness.recovery <= low; });
        for (int k = 0; k < 2000 && me.fitness.stamina < 0.45 * max; ++k) nextCycle();
        ASSERT_TRUE(follows(me));
        me.fitness.recovery = ServerParam::i().recoverInit();  // the estimate is now too low
        double const gap = me.fitness.recovery - estimate(me)->recovery;
        ASSERT_GE(gap, 0.25);
        for (int k = 0; k < 100; ++k) {
            if (reports) {
                int const digit = static_cast<int>(std::lround(me.fitness.stamina / max * steps));
                char const msg[] = {'s', AudioCodec::i().intToCharMap()[digit], '\0'};
                ASSERT_EQ(StaminaMessageParser(memory).parse(7, 0.0, msg, GameTime(cycle + 1, 0)),
                          2);
            }
            // Forwards and back at about what he recovers, his stamina well inside the range
            // where every step gives back recovery * stamina_inc_max.
            me.dash(0.95 * me.kind().staminaIncMax(), k % 2 == 0 ? 0.0 : 180.0);
            nextCycle();
        }
        ASSERT_NE(estimate(me), nullptr);
        double const off = std::fabs(estimate(me)->recovery - me.fitness.recovery);
        if (reports) {
            EXPECT_LE(off, 0.05);
            EXPECT_LE(std::fabs(estimate(me)->capacity - me.fitness.capacity),
                      0.01 * ServerParam::i().staminaCapacity());
        } else {
            EXPECT_GE(off, gap - 1.0e-9);
        }
    }
}

// Below recover_dec_thr the recovery falls by recover_dec a step down to recover_min, below
// effort_dec_thr the effort by effort_dec down to the type's effort_min. Above effort_inc_thr
// the effort comes back by effort_inc a step; the recovery never does.
TEST_F(FitnessEstimatorTest, RecoveryAndEffortFallToTheirFloorsAndOnlyTheEffortComesBack) {
    for (int const type : {0, 1}) {
        SCOPED_TRACE("type " + std::to_string(type));
        restart();
        Runner& me = enter(LEFT, 7, Vector2D(-20.0, 10.0), type);
        begin();
        double const floor = ServerParam::i().recoverMin();
        tire(me, [&] { return me.fitness.recovery <= floor; });
        tireFor(me, 20);
        Fitness const* f = estimate(me);
        ASSERT_NE(f, nullptr);
        EXPECT_DOUBLE_EQ(f->recovery, floor);
        EXPECT_DOUBLE_EQ(f->effort, me.kind().effortMin());

        double const full = me.kind().effortMax();
        for (int k = 0; k < 1000 && me.fitness.effort < full; ++k) {
            nextCycle();  // standing
            ASSERT_TRUE(follows(me)) << "standing, step " << k;
        }
        f = estimate(me);
        EXPECT_DOUBLE_EQ(f->effort, full);
        EXPECT_DOUBLE_EQ(f->recovery, floor);
    }
}

// The capacity is what the increments may still give back, in the whole match.
TEST_F(FitnessEstimatorTest, OnceTheCapacityIsSpentTheStaminaNoLongerRecovers) {
    setServerParams("(stamina_capacity 500)");
    restart();
    Runner& me = enter(LEFT, 7, Vector2D(-20.0, 10.0));
    begin();
    tireFor(me, 40);
    Fitness const* f = estimate(me);
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(f->capacity, 0.0, 1.0e-9);
    EXPECT_NEAR(f->stamina, ServerParam::i().staminaMax() - me.spent + 500.0, 1.0e-6);
    double const left = f->stamina;
    nextCycle();
    EXPECT_NEAR(estimate(me)->stamina, left, 1.0e-9) << "standing";
}

}  // namespace
}  // namespace vesk
