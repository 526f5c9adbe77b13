#include "vesk/world/motion_type_analyzer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "world_test_support.h"

namespace vesk {
namespace {

using namespace world_test;

// One step of an opponent between two views, as the server prints it (six significant digits):
// where he was, where he is and his new velocity. The steps were made with the server's motion
// model (new velocity = decay x step) for a decay, and rounded as the server rounds.
struct Step {
    Vector2D from;
    Vector2D to;
    Vector2D vel;
};

// Types 4 and 6 of the recorded matches have the closest decays, 0.423496 and 0.423677.
// Moving as type 4: A leaves types 4 and 6 possible, B leaves 4 and 8 (0.421999).
Step const STEP_A{{24.9544, 7.24746}, {25.1698, 7.26323}, {0.091254, 0.00668042}};
Step const STEP_B{{29.4711, 5.07322}, {29.517, 5.07437}, {0.0194032, 0.000485342}};
// Moving as type 6, a step that leaves 4 and 6; the same step as type 10 leaves 10 alone.
Step const STEP_C{{29.5603, 8.79131}, {29.6273, 8.79301}, {0.0283717, 0.000719166}};
Step const STEP_TYPE_10{{29.5603, 8.79131}, {29.6273, 8.79301}, {0.0313704, 0.000795178}};

std::vector<int> const ALL_TYPES = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

// With the 18 types of the recorded matches (player_rand 0.1, pt_max 1), watched by the coach
// of the left team.
class MotionTypeAnalyzerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        loadRecordedParameters();
        restart();
    }
    void TearDown() override {
        setPlayerTypes(18);
        setServerParams("(player_rand 0.1)");
        PlayerParam::instance().parse("(player_param (pt_max 1))", 9.4);
    }

    // A fresh match standing in the kick-off formation, opponent 9 under analysis.
    void restart() {
        cycle = -1;
        scene = std::make_unique<Scene>(LEFT, GlobalWorldModel::MOTION_INFERENCE);
        scene->lineUp();
        scene->world.setPlayerType(RIGHT, 9, -1);
    }

    MotionTypeAnalyzer const& analyzer() const { return scene->world.motionAnalyzer(); }

    void next() { scene->see(GameTime(++cycle, 0)); }

    // Announces a mode at the next cycle and shows it; the first view of a mode is never the
    // second view of an analysed step.
    void start(std::string const& word) {
        scene->referee(word, GameTime(cycle + 1, 0));
        next();
    }

    // The opponent makes the step between the next two views.
    void makeStep(Step const& s, int unum = 9) {
        Shown& p = scene->player(RIGHT, unum);
        p.pos = s.from;
        p.vel = Vector2D(0.0, 0.0);
        next();
        p.pos = s.to;
        p.vel = s.vel;
        next();
    }

    // The type ids still possible for an opponent.
    std::vector<int> open(int unum) const {
        std::vector<int> out;
        std::vector<char> const& e = analyzer().opponent(unum)->excluded;
        for (std::size_t id = 0; id < e.size(); ++id) {
            if (e[id] == 0) out.push_back(static_cast<int>(id));
        }
        return out;
    }

    std::unique_ptr<Scene> scene;
    long cycle = -1;
};

TEST_F(MotionTypeAnalyzerTest, AccumulatedStepsTellTheClosestDecaysApart) {
    struct Case {
        char const* what;
        std::vector<Step> steps;
        std::vector<int> open;
        int type;
        char const* report;
    };
    Case const cases[] = {
        {"step A alone", {STEP_A}, {4, 6}, -1, ""},
        {"step B alone", {STEP_B}, {4, 8}, -1, ""},
        {"both steps",
         {STEP_A, STEP_B},
         {4},
         4,
         "[6, 0] ALPHA Coach: determined opponent 9 type = 4\n"},
    };
    for (Case const& c : cases) {
        restart();
        testing::internal::CaptureStdout();
        start("play_on");
        for (Step const& s : c.steps) {
            ++cycle;  // a missing view between two steps
            makeStep(s);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.report) << c.what;
        EXPECT_EQ(open(9), c.open) << c.what;
        EXPECT_EQ(analyzer().heteroID(9), c.type) << c.what;
        EXPECT_EQ(scene->world.heteroID(RIGHT, 9), c.type) << c.what;
    }
}

// Each case makes step A, disturbed; undisturbed the step leaves only types 4 and 6.
TEST_F(MotionTypeAnalyzerTest, WhatTheMotionModelDoesNotExplainRulesNothingOut) {
    struct Case {
        char const* what;
        char const* mode;             // of both views
        Vector2D to;                  // where he is seen after the step
        Vector2D vel;                 // his velocity then
        Vector2D mate;                // a teammate of ours there after the step, if valid
        Vector2D ball;                // the ball during the step
        long gap;                     // views missing between the two
        char const* mode_in_between;  // a word announced between the two views, if any
        double body;                  // his body direction after the step (180 before)
        bool goalie;
        std::vector<int> open;
    };
    Vector2D const to = STEP_A.to;
    Vector2D const vel = STEP_A.vel;
    Vector2D const none = Vector2D::INVALIDATED;
    Vector2D const away(0.0, 0.0);
    Vector2D const reversed = vel * -0.1;
    Case const cases[] = {
        {"a free step", "play_on", to, vel, none, away, 0, "", 180.0, false, {4, 6}},
        {"a free step in a kick-in", "kick_in_r", to, vel, none, away, 0, "", 180.0, false, {4, 6}},
        {"bounced off a player of ours", "play_on", to, reversed, to + Vector2D(0.6, 0.0), away, 0,
         "", 180.0, false, ALL_TYPES},
        {"bounced off the ball", "play_on", to, reversed, none, to + Vector2D(0.0, 0.385), 0, "",
         180.0, false, ALL_TYPES},
        {"bounced off something unseen", "play_on", to, reversed, none, away, 0, "", 180.0, false,
         ALL_TYPES},
        {"touching a player of ours", "play_on", to, vel, to + Vector2D(0.6, 0.0), away, 0, "",
         180.0, false, ALL_TYPES},
        {"near the ball at our kick-in, where the referee keeps him away", "kick_in_l", to, vel,
         none, to + Vector2D(-9.0, 0.0), 0, "", 180.0, false, ALL_TYPES},
        {"the referee's new mode between the views", "play_on", to, vel, none, away, 0,
         "free_kick_l", 180.0, false, ALL_TYPES},
        {"a mode in which players do not move freely", "kick_off_l", to, vel, none, away, 0, "",
         180.0, false, ALL_TYPES},
        {"a view missing", "play_on", to, vel, none, away, 1, "", 180.0, false, ALL_TYPES},
        {"standing still", "play_on", STEP_A.from, Vector2D(1.2e-30, -3.4e-31), none, away, 0, "",
         180.0, false, ALL_TYPES},
        // The decay of type 4 over a step longer than 1.05 and its noise.
        {"farther than any type steps", "play_on", STEP_A.from + Vector2D(1.4, 0.0),
         Vector2D(0.592894, 0.0), none, away, 0, "", 180.0, false, ALL_TYPES},
        {"turned, and moved farther than his velocity and its noise allow", "play_on", to, vel,
         none, away, 0, "", 90.0, false, ALL_TYPES},
        {"a goalie during a free kick", "free_kick_r", to, vel, none, away, 0, "", 180.0, true,
         ALL_TYPES},
    };
    for (Case const& c : cases) {
        restart();
        Shown& p = scene->player(RIGHT, 9);
        p.goalie = c.goalie;
        scene->ball_pos = c.ball;
        start(c.mode);
        p.pos = STEP_A.from;
        p.vel = Vector2D(0.0, 0.0);
        next();
        cycle += c.gap;
        if (*c.mode_in_between != '\0') scene->referee(c.mode_in_between, GameTime(cycle + 1, 0));
        p.pos = c.to;
        p.vel = c.vel;
        p.body = c.body;
        if (c.mate.valid()) scene->player(LEFT, 6).pos = c.mate;
        testing::internal::CaptureStdout();
        next();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what;
        EXPECT_EQ(open(9), c.open) << c.what;
    }
}

TEST_F(MotionTypeAnalyzerTest, KickFromFarRulesOutShortReaches) {
    struct Case {
        char const* what;
        double distance;  // of opponent 9 from the ball before the kick
        Vector2D other;   // a second player there, if valid
        bool tackling;    // the second player is tackling
        bool turned;
        Vector2D ball_after;
        std::vector<int> open;
    };
    Vector2D const none = Vector2D::INVALIDATED;
    Vector2D const away(0.0, -2.0);
    // Types whose kickable area reaches 1.1: 1 (1.141), 3, 5, 6, 12 (1.102), 15.
    std::vector<int> const reach_1_1 = {1, 3, 5, 6, 12, 15};
    Case const cases[] = {
        {"alone at 1.1", 1.1, none, false, false, away, reach_1_1},
        {"within every reach", 0.5, none, false, false, away, ALL_TYPES},
        {"with a teammate of ours near the ball", 1.1, Vector2D(0.0, 0.8), false, false, away,
         ALL_TYPES},
        {"with a teammate of ours out of reach", 1.1, Vector2D(0.0, 1.5), false, false, away,
         reach_1_1},
        {"with a tackler out of reach", 1.1, Vector2D(0.0, 1.5), true, false, away, ALL_TYPES},
        {"after turning", 1.1, none, false, true, away, ALL_TYPES},
        {"the ball touching him afterwards", 1.1, none, false, false, Vector2D(1.1, 0.385),
         ALL_TYPES},
    };
    for (Case const& c : cases) {
        restart();
        scene->player(RIGHT, 9).pos = Vector2D(c.distance, 0.0);
        if (c.other.valid()) {
            Shown& mate = scene->player(LEFT, 6);
            mate.pos = c.other;
            mate.extra = c.tackling ? "t" : "";
        }
        scene->ball_vel = Vector2D();
        start("play_on");
        next();
        scene->ball_pos = c.ball_after;
        scene->ball_vel = Vector2D(0.0, -1.0);
        if (c.turned) scene->player(RIGHT, 9).body = 90.0;
        next();
        EXPECT_EQ(open(9), c.open) << c.what;
    }
}

// Views of protocol 13 and later mark who kicked; a kick that missed the ball is marked too.
TEST_F(MotionTypeAnalyzerTest, MarkedKickerRulesOutShortReaches) {
    struct Case {
        const char* what;
        double distance;         // of opponent 9 from the ball before the kick
        bool marked;             // he is marked as a kicker
        const char* mate_flags;  // of a teammate of ours 0.8 from the ball
        bool ball_kicked;        // the ball leaves its course
        std::vector<int> open;
    };
    std::vector<int> const reach_1_1 = {1, 3, 5, 6, 12, 15};
    Case const cases[] = {
        {"marked, alone at 1.1", 1.1, true, "", true, reach_1_1},
        {"marked, with an unmarked teammate of ours nearer", 1.1, true, "", true, reach_1_1},
        {"marked, and so is a teammate of ours", 1.1, true, "k", true, ALL_TYPES},
        {"marked, but the ball kept its course: he missed", 1.1, true, "", false, ALL_TYPES},
        {"not marked: somebody else moved the ball", 1.1, false, "", true, ALL_TYPES},
    };
    for (Case const& c : cases) {
        restart();
        scene->version = 18.0;
        scene->player(RIGHT, 9).pos = Vector2D(c.distance, 0.0);
        if (std::string(c.what).find("teammate") != std::string::npos) {
            scene->player(LEFT, 6).pos = Vector2D(0.0, 0.8);
        }
        scene->ball_vel = Vector2D();
        start("play_on");
        next();
        scene->player(RIGHT, 9).extra = c.marked ? "k" : "";
        scene->player(LEFT, 6).extra = c.mate_flags;
        if (c.ball_kicked) {
            scene->ball_pos = Vector2D(0.0, -2.0);
            scene->ball_vel = Vector2D(0.0, -1.0);
        }
        next();
        EXPECT_EQ(open(9), c.open) << c.what;
    }
}

TEST_F(MotionTypeAnalyzerTest, TeamLimitLeavesTheTypeNotTaken) {
    struct Case {
        char const* what;
        int pt_max;
        char const* report;
        int type;
    };
    Case const cases[] = {
        {"one of a type", 1, "[8, 0] ALPHA Coach: determined opponent 9 type = 6\n", 6},
        {"two of a type", 2, "", -1},
    };
    for (Case const& c : cases) {
        restart();
        PlayerParam::instance().parse(
            ("(player_param (pt_max " + std::to_string(c.pt_max) + "))").c_str(), 9.4);
        scene->world.setPlayerType(RIGHT, 8, -1);
        testing::internal::CaptureStdout();
        start("play_on");
        makeStep(STEP_A, 8);
        ++cycle;
        makeStep(STEP_B, 8);
        ++cycle;
        makeStep(STEP_C, 9);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("[5, 0] ALPHA Coach: determined opponent 8 type = 4\n") + c.report)
            << c.what;
        EXPECT_EQ(open(9), (std::vector<int>{4, 6})) << c.what;
        EXPECT_EQ(analyzer().heteroID(9), c.type) << c.what;
    }
}

TEST_F(MotionTypeAnalyzerTest, EvidenceAgainstTheBelievedTypeStartsTheAnalysisAgain) {
    struct Case {
        char const* what;
        bool reported_first;  // a change of 9 was reported and he was found to be type 4
        char const* report;
    };
    Case const cases[] = {
        {"the default assumed", false,
         "[2, 0] ALPHA Coach: opponent 9 is not type 0. restart analysis.\n"
         "[5, 0] ALPHA Coach: determined opponent 9 type = 10\n"},
        {"a type found before a change nobody reported", true,
         "[5, 0] ALPHA Coach: determined opponent 9 type = 4\n"
         "[8, 0] ALPHA Coach: opponent 9 is not type 4. restart analysis.\n"
         "[11, 0] ALPHA Coach: determined opponent 9 type = 10\n"},
    };
    for (Case const& c : cases) {
        cycle = -1;
        scene = std::make_unique<Scene>(LEFT, GlobalWorldModel::MOTION_INFERENCE);
        scene->lineUp();
        testing::internal::CaptureStdout();
        start("play_on");
        if (c.reported_first) {
            scene->world.setPlayerType(RIGHT, 9, -1);
            makeStep(STEP_A);
            ++cycle;
            makeStep(STEP_B);
            ++cycle;
        }
        makeStep(STEP_TYPE_10);
        EXPECT_EQ(analyzer().heteroID(9), -1) << c.what;
        EXPECT_EQ(scene->world.heteroID(RIGHT, 9), -1) << c.what;
        ++cycle;
        makeStep(STEP_TYPE_10);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.report) << c.what;
        EXPECT_EQ(scene->world.heteroID(RIGHT, 9), 10) << c.what;
    }
}

TEST_F(MotionTypeAnalyzerTest, RestartsWhenNoTypeIsLeft) {
    testing::internal::CaptureStdout();
    start("play_on");
    makeStep(STEP_A);
    ++cycle;
    makeStep(STEP_TYPE_10);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[5, 0] ALPHA Coach: no player type for opponent 9. restart analysis.\n");
    EXPECT_EQ(open(9), ALL_TYPES);
    EXPECT_EQ(analyzer().heteroID(9), -1);
}

TEST_F(MotionTypeAnalyzerTest, ReportsBadNumbers) {
    MotionTypeAnalyzer analyzer(scene->world);
    testing::internal::CaptureStderr();
    EXPECT_EQ(analyzer.heteroID(0), -1);
    EXPECT_EQ(analyzer.heteroID(12), -1);
    analyzer.reset(12);
    EXPECT_EQ(analyzer.opponent(12), nullptr);
    EXPECT_EQ(maskLines(testing::internal::GetCapturedStderr(), "motion_type_analyzer"),
              "MotionTypeAnalyzer::heteroID() Illegal unum 0\n"
              "MotionTypeAnalyzer::heteroID() Illegal unum 12\n"
              "motion_type_analyzer N Illegal unum = 12\n");
}

}  // namespace
}  // namespace vesk
