#include "vesk/world/player_type_analyzer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "world_test_support.h"

namespace vesk {
namespace {

using namespace world_test;

// With the recorded match's 18 types (player_rand 0.1). Their kickable areas and decays:
//   id   0     1     2     3     4     5     6     7     8     9     10    11    12    13
//   area 1.085 1.141 1.052 1.173 0.986 1.180 1.182 0.988 1.020 1.027 1.064 1.089 1.102 1.018
//   dec. .400  .459  .320  .311  .423  .380  .424  .436  .422  .451  .468  .365  .449  .355
//   id   14    15    16    17
//   area 0.988 1.170 1.004 1.040
//   dec. .379  .458  .470  .433
class PlayerTypeAnalyzerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        loadRecordedParameters();
        scene->lineUp();
        scene->world.setPlayerType(RIGHT, 9, -1);
    }
    void TearDown() override { setPlayerTypes(18); }

    // The next view of the scene->
    void next() { scene->see(GameTime(++cycle, 0)); }

    // Announces a mode and shows the scene; the first view of a mode only tells the analysis
    // the new mode, so the view after it is the first analysed one.
    void start(std::string const& word) {
        scene->referee(word, GameTime(cycle + 1, 0));
        next();
    }

    // A fresh match in which opponent 9 is under analysis.
    void restart(SideID our_side = LEFT) {
        cycle = -1;
        scene = std::make_unique<Scene>(our_side);
        scene->lineUp();
        scene->world.setPlayerType(our_side == LEFT ? RIGHT : LEFT, 9, -1);
    }

    std::vector<int> excluded(int unum) const {
        std::vector<int> out;
        std::vector<int> const& e = scene->world.analyzer().opponent(unum)->excluded;
        for (std::size_t id = 0; id < e.size(); ++id) {
            if (e[id] != 0) out.push_back(int(id));
        }
        return out;
    }

    // Opponent 9 was moving at (1, 0) and turns; his new velocity is the given one.
    void turnAndSlowDown(Vector2D const& vel, std::string const& word = "play_on") {
        Shown& p = scene->player(RIGHT, 9);
        p.pos = Vector2D(20.0, 19.0);
        p.vel = Vector2D(1.0, 0.0);
        start(word);
        p.pos = Vector2D(20.5, 19.0);
        p.vel = vel;
        p.body = 150.0;
        next();
    }

    std::unique_ptr<Scene> scene = std::make_unique<Scene>();
    long cycle = -1;
};

TEST_F(PlayerTypeAnalyzerTest, SingleKickerExcludesTypesThatDoNotReach) {
    struct Case {
        char const* what;
        double distance;  // of opponent 9 from the ball before the kick
        Vector2D other;   // a second player near the ball, when valid
        SideID other_side;
        bool turned;
        bool ball_follows_its_path;
        Vector2D ball_after;
        std::vector<int> excluded;
    };
    Vector2D const none = Vector2D::INVALIDATED;
    Vector2D const away(0.0, -2.0);
    Case const cases[] = {
        {"alone at 1.1",
         1.1,
         none,
         LEFT,
         false,
         false,
         away,
         {0, 2, 4, 7, 8, 9, 10, 11, 13, 14, 16, 17}},
        // 1.085 + 0.001 is not below 1.0855: type 0 stays.
        {"alone at 1.0855",
         1.0855,
         none,
         LEFT,
         false,
         false,
         away,
         {2, 4, 7, 8, 9, 10, 13, 14, 16, 17}},
        {"alone at 0.5", 0.5, none, LEFT, false, false, away, {}},
        {"beyond every reach", 1.19, none, LEFT, false, false, away, {}},
        {"with an opponent", 1.1, Vector2D(-0.5, 0.0), RIGHT, false, false, away, {}},
        {"with a teammate", 1.1, Vector2D(0.0, 0.8), LEFT, false, false, away, {}},
        {"with a teammate far",
         1.1,
         Vector2D(0.0, 1.5),
         LEFT,
         false,
         false,
         away,
         {0, 2, 4, 7, 8, 9, 10, 11, 13, 14, 16, 17}},
        {"after turning", 1.1, none, LEFT, true, false, away, {}},
        {"ball not kicked", 1.1, none, LEFT, false, true, away, {}},
        // The ball ends up touching him: he may have collided with it.
        {"touching the ball", 1.1, none, LEFT, false, false, Vector2D(1.1, 0.3), {}},
    };
    for (Case const& c : cases) {
        restart();
        scene->player(RIGHT, 9).pos = Vector2D(c.distance, 0.0);
        if (c.other.valid()) {
            scene->player(c.other_side, c.other_side == LEFT ? 6 : 5).pos = c.other;
        }
        scene->ball_vel = c.ball_follows_its_path ? Vector2D(0.0, -1.0) : Vector2D();
        start("play_on");

        scene->ball_pos = c.ball_follows_its_path ? Vector2D(0.0, -1.0) : c.ball_after;
        scene->ball_vel = c.ball_follows_its_path ? Vector2D(0.0, -0.94) : Vector2D(0.0, -1.0);
        if (c.turned) scene->player(RIGHT, 9).body = 90.0;
        next();
        EXPECT_EQ(excluded(9), c.excluded) << c.what;
        EXPECT_EQ(scene->world.analyzer().opponent(9)->kicker,
                  !c.ball_follows_its_path && !c.turned && c.distance < 1.19)
            << c.what;
    }
}

// A view that marks who kicked (protocol 13 and later) names the kickers: the players' reach
// is not guessed at. The mark also shows a kick that missed, so the ball's motion still tells
// whether the ball was kicked, and a marked player beyond every type's reach kicked nothing.
TEST_F(PlayerTypeAnalyzerTest, MarkedKickerIsTheKicker) {
    struct Case {
        char const* what;
        std::vector<std::pair<SideID, int>> marked;
        double distance9;    // of opponent 9 from the ball before the kick
        Vector2D teammate6;  // where our player 6 stood
        bool turned;
        bool ball_follows_its_path;
        std::vector<int> excluded;
        bool kicker9;
        bool kicker6;
    };
    std::vector<int> const beyond_1_1 = {0, 2, 4, 7, 8, 9, 10, 11, 13, 14, 16, 17};
    Vector2D const far(-30.0, 0.0);
    Vector2D const near(0.0, 0.8);
    Case const cases[] = {
        {"alone", {{RIGHT, 9}}, 1.1, far, false, false, beyond_1_1, true, false},
        {"with a teammate in reach",
         {{RIGHT, 9}},
         1.1,
         near,
         false,
         false,
         beyond_1_1,
         true,
         false},
        {"after turning", {{RIGHT, 9}}, 1.1, far, true, false, beyond_1_1, true, false},
        {"missed the ball", {{RIGHT, 9}}, 1.1, far, false, true, {}, false, false},
        {"beyond every reach", {{RIGHT, 9}}, 1.19, near, false, false, {}, false, false},
        {"our player kicked", {{LEFT, 6}}, 1.1, near, false, false, {}, false, true},
        {"two kickers", {{RIGHT, 9}, {LEFT, 6}}, 1.1, near, false, false, {}, true, true},
    };
    for (Case const& c : cases) {
        restart();
        scene->player(RIGHT, 9).pos = Vector2D(c.distance9, 0.0);
        scene->player(LEFT, 6).pos = c.teammate6;
        scene->ball_vel = c.ball_follows_its_path ? Vector2D(0.0, -1.0) : Vector2D();
        start("play_on");

        scene->ball_pos = c.ball_follows_its_path ? Vector2D(0.0, -1.0) : Vector2D(0.0, -2.0);
        scene->ball_vel = c.ball_follows_its_path ? Vector2D(0.0, -0.94) : Vector2D(0.0, -1.0);
        if (c.turned) scene->player(RIGHT, 9).body = 90.0;
        for (auto const& [side, unum] : c.marked) scene->player(side, unum).extra = "k";
        next();
        EXPECT_EQ(excluded(9), c.excluded) << c.what;
        EXPECT_EQ(scene->world.analyzer().opponent(9)->kicker, c.kicker9) << c.what;
        EXPECT_EQ(scene->world.analyzer().teammate(6)->kicker, c.kicker6) << c.what;
    }
}

// A player sent off has left the field: he is neither analysed nor counted near the ball.
TEST_F(PlayerTypeAnalyzerTest, PlayersWithARedCardAreLeftOut) {
    for (bool const by_referee : {true, false}) {
        restart();
        if (by_referee) {
            scene->world.setCard(RIGHT, 9, true);
        } else {
            scene->player(RIGHT, 9).extra = "r";
        }
        turnAndSlowDown(Vector2D(0.45, 0.0));
        EXPECT_EQ(excluded(9), std::vector<int>()) << by_referee;
        EXPECT_FALSE(scene->world.analyzer().opponent(9)->turned) << by_referee;

        // Our player 6, sent off, stands within reach of the ball opponent 5 kicks.
        restart();
        scene->world.setPlayerType(RIGHT, 5, -1);
        scene->player(RIGHT, 5).pos = Vector2D(1.1, 0.0);
        scene->player(LEFT, 6).pos = Vector2D(0.0, 0.8);
        if (by_referee) {
            scene->world.setCard(LEFT, 6, true);
        } else {
            scene->player(LEFT, 6).extra = "r";
        }
        start("play_on");
        scene->ball_pos = Vector2D(0.0, -2.0);
        scene->ball_vel = Vector2D(0.0, -1.0);
        next();
        EXPECT_EQ(excluded(5), (std::vector<int>{0, 2, 4, 7, 8, 9, 10, 11, 13, 14, 16, 17}))
            << by_referee;
    }
}

TEST_F(PlayerTypeAnalyzerTest, DecayAfterATurnExcludesTypesThatDoNotFit) {
    // Kept where 0.45 / 1.1 <= decay <= 0.45 / 0.9.
    turnAndSlowDown(Vector2D(0.45, 0.0));
    EXPECT_EQ(excluded(9), (std::vector<int>{0, 2, 3, 5, 11, 13, 14}));
    EXPECT_TRUE(scene->world.analyzer().opponent(9)->turned);
    EXPECT_EQ(scene->world.heteroID(RIGHT, 9), -1);
}

TEST_F(PlayerTypeAnalyzerTest, DecayIsOnlyReadFromFreeMovement) {
    struct Case {
        char const* what;
        double body;        // after the turn from 90
        Vector2D pos;       // after the turn
        Vector2D prev_vel;  // before it
        Vector2D teammate;  // where our player 6 stands after it
    };
    Case const cases[] = {
        {"no turn", 90.0, Vector2D(20.5, 19.0), Vector2D(1.0, 0.0), Vector2D(-30.0, 0.0)},
        {"half a degree", 90.5, Vector2D(20.5, 19.0), Vector2D(1.0, 0.0), Vector2D(-30.0, 0.0)},
        {"did not move", 150.0, Vector2D(20.005, 19.0), Vector2D(1.0, 0.0), Vector2D(-30.0, 0.0)},
        {"too slow for noise", 150.0, Vector2D(20.5, 19.0), Vector2D(0.00009, 0.0),
         Vector2D(-30.0, 0.0)},
        {"next to a teammate", 150.0, Vector2D(20.5, 19.0), Vector2D(1.0, 0.0),
         Vector2D(20.5, 19.5)},
    };
    for (Case const& c : cases) {
        restart();
        Shown& p = scene->player(RIGHT, 9);
        p.pos = Vector2D(20.0, 19.0);
        p.vel = c.prev_vel;
        p.body = 90.0;
        start("play_on");
        p.pos = c.pos;
        p.vel = c.prev_vel * 0.45;  // would rule out 0, 2, 3, 5, 11, 13 and 14
        p.body = c.body;
        scene->player(LEFT, 6).pos = c.teammate;
        next();
        EXPECT_EQ(excluded(9), std::vector<int>()) << c.what;
    }
}

TEST_F(PlayerTypeAnalyzerTest, OnlyConsecutiveViewsOfOneFreeModeAreAnalysed) {
    Shown& p = scene->player(RIGHT, 9);
    p.pos = Vector2D(20.0, 19.0);
    p.vel = Vector2D(1.0, 0.0);
    start("play_on");

    // A gap: not analysed (slowing down to 0.33 would leave only 2, 3 and 13), but the view
    // becomes the previous one.
    p.pos = Vector2D(20.5, 19.0);
    p.vel = Vector2D(0.33, 0.0);
    p.body = 150.0;
    cycle += 1;
    testing::internal::CaptureStderr();
    next();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(excluded(9), std::vector<int>());
    p.pos = Vector2D(20.6, 19.0);
    p.vel = Vector2D(0.33 * 0.45, 0.0);
    p.body = 120.0;
    next();
    EXPECT_EQ(excluded(9), (std::vector<int>{0, 2, 3, 5, 11, 13, 14}));

    // The first view of a new mode is not analysed; the next one is.
    scene->referee("kick_in_r", GameTime(cycle + 1, 0));
    p.pos = Vector2D(20.65, 19.0);
    p.vel = Vector2D(0.01, 0.0);  // no type decays that fast: all would be ruled out
    p.body = 90.0;
    next();
    EXPECT_EQ(excluded(9), (std::vector<int>{0, 2, 3, 5, 11, 13, 14}));
    p.pos = Vector2D(20.7, 19.0);
    p.vel = Vector2D(0.0047, 0.0);  // kept where 0.47 / 1.1 <= decay <= 0.47 / 0.9
    p.body = 60.0;
    next();
    EXPECT_EQ(excluded(9), (std::vector<int>{0, 2, 3, 4, 5, 6, 8, 11, 13, 14}));

    // Modes in which the players do not move freely are never analysed.
    for (char const* word :
         {"play_on", "before_kick_off", "kick_off_l", "free_kick_fault_l", "goal_l_1"}) {
        restart();
        turnAndSlowDown(Vector2D(0.45, 0.0), word);
        EXPECT_EQ(excluded(9).empty(), word != std::string("play_on")) << word;
    }
}

TEST_F(PlayerTypeAnalyzerTest, ConcludesOnTheLastTypeAndRestartsWhenNoneIsLeft) {
    setPlayerTypes(7);
    scene->world.setPlayerType(RIGHT, 8, -1);
    Shown& p = scene->player(RIGHT, 9);
    p.pos = Vector2D(1.15, 0.0);
    p.vel = Vector2D(1.0, 0.0);
    Shown& q = scene->player(RIGHT, 8);
    q.pos = Vector2D(20.0, 5.0);
    q.vel = Vector2D(1.0, 0.0);
    start("play_on");

    // Opponent 9 kicks from 1.15: of types 0 to 6 only 3, 5 and 6 reach that far.
    scene->ball_pos = Vector2D(0.0, -2.0);
    scene->ball_vel = Vector2D(0.0, -1.0);
    testing::internal::CaptureStdout();
    next();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(excluded(9), (std::vector<int>{0, 1, 2, 4}));

    // Then he slows down as only 1, 4 and 6 can; opponent 8 slows down as nobody can.
    p.pos = Vector2D(1.6, 0.0);
    p.vel = Vector2D(0.45, 0.0);
    p.body = 100.0;
    q.pos = Vector2D(20.2, 5.0);
    q.vel = Vector2D(0.2, 0.0);
    q.body = 100.0;
    scene->ball_pos = Vector2D(0.0, -3.0);
    scene->ball_vel = Vector2D(0.0, -0.94);
    testing::internal::CaptureStdout();
    next();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[2, 0] ALPHA Coach: no player type for opponent 8. restart analysis.\n"
              "[2, 0] ALPHA Coach: determined opponent 9 type = 6\n");
    EXPECT_EQ(scene->world.heteroID(RIGHT, 9), 6);
    EXPECT_EQ(scene->world.heteroID(RIGHT, 8), -1);
    EXPECT_EQ(excluded(8), std::vector<int>());
    EXPECT_EQ(scene->world.analyzer().opponent(8)->type, -1);

    // A determined type stays until the next substitution.
    testing::internal::CaptureStdout();
    p.vel = Vector2D(0.1, 0.0);
    p.body = 40.0;
    next();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(scene->world.heteroID(RIGHT, 9), 6);
    scene->world.setPlayerType(RIGHT, 9, -1);
    EXPECT_EQ(scene->world.heteroID(RIGHT, 9), -1);
    EXPECT_EQ(excluded(9), std::vector<int>());
}

TEST_F(PlayerTypeAnalyzerTest, NoConclusionWhileTheRefereeMayHaveMovedHim) {
    struct Case {
        char const* word;
        Vector2D pos;
        bool moved;
    };
    Case const cases[] = {
        {"play_on", Vector2D(20.0, 37.1), true},
        {"play_on", Vector2D(20.0, -37.1), true},
        {"play_on", Vector2D(20.0, 36.9), false},
        {"play_on", Vector2D(-55.6, 0.0), true},
        {"kick_in_l", Vector2D(11.9, 0.0), true},  // within 12 of the ball at our kick-in
        {"kick_in_r", Vector2D(11.9, 0.0), false},
        {"goal_kick_l", Vector2D(-45.0, 20.0), true},  // in our penalty area at our goal kick
        {"goal_kick_l", Vector2D(-45.0, 23.0), false},
        {"goal_kick_r", Vector2D(-45.0, 20.0), false},
    };
    for (Case const& c : cases) {
        restart();
        setPlayerTypes(7);
        Shown& p = scene->player(RIGHT, 9);
        p.pos = c.pos;
        p.vel = Vector2D(1.0, 0.0);
        start(c.word);
        // Of the seven types, slowing down to 0.45 leaves 1, 4 and 6, then to 0.47 only 1.
        p.pos.x += 0.02;
        p.vel = Vector2D(0.45, 0.0);
        p.body = 150.0;
        next();
        EXPECT_EQ(excluded(9), (std::vector<int>{0, 2, 3, 5})) << c.word << c.pos;
        p.pos.x += 0.02;
        p.vel = Vector2D(0.45 * 0.47, 0.0);
        p.body = 120.0;
        testing::internal::CaptureStdout();
        next();
        std::string const out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(excluded(9), (std::vector<int>{0, 2, 3, 4, 5, 6})) << c.word << c.pos;
        EXPECT_EQ(scene->world.analyzer().opponent(9)->referee, c.moved) << c.word << c.pos;
        EXPECT_EQ(scene->world.heteroID(RIGHT, 9), c.moved ? -1 : 1) << c.word << c.pos;
        EXPECT_EQ(out, c.moved ? "" : "[2, 0] ALPHA Coach: determined opponent 9 type = 1\n")
            << c.word << c.pos;
    }
}

TEST_F(PlayerTypeAnalyzerTest, GoalieIsTheDefaultType) {
    scene->world.setPlayerType(RIGHT, 1, -1);
    EXPECT_EQ(scene->world.heteroID(RIGHT, 1), -1);
    start("play_on");
    EXPECT_EQ(scene->world.heteroID(RIGHT, 1), -1);
    next();
    EXPECT_EQ(scene->world.heteroID(RIGHT, 1), 0);
    EXPECT_EQ(scene->world.heteroID(RIGHT, 9), -1);
}

TEST_F(PlayerTypeAnalyzerTest, OurSideDecidesWhoTheOpponentsAre) {
    restart(RIGHT);
    scene->world.setPlayerType(RIGHT, 9, -1);  // our own player: only the type changes
    Shown& p = scene->player(LEFT, 9);
    p.pos = Vector2D(-20.0, 10.0);
    p.vel = Vector2D(1.0, 0.0);
    Shown& mate = scene->player(RIGHT, 9);
    mate.pos = Vector2D(20.0, 10.0);
    mate.vel = Vector2D(1.0, 0.0);
    start("play_on");
    p.pos = Vector2D(-19.5, 10.0);
    p.vel = Vector2D(0.45, 0.0);
    p.body = 150.0;
    mate.pos = Vector2D(20.5, 10.0);
    mate.vel = Vector2D(0.2, 0.0);
    mate.body = 150.0;
    next();
    EXPECT_EQ(excluded(9), (std::vector<int>{0, 2, 3, 5, 11, 13, 14}));
    EXPECT_EQ(scene->world.heteroID(LEFT, 9), -1);
    EXPECT_EQ(scene->world.heteroID(RIGHT, 9), -1);
    EXPECT_TRUE(scene->world.analyzer().teammate(9)->turned);
}

TEST_F(PlayerTypeAnalyzerTest, ReportsBadNumbers) {
    PlayerTypeAnalyzer const& analyzer = scene->world.analyzer();
    testing::internal::CaptureStderr();
    EXPECT_EQ(analyzer.heteroID(0), -1);
    EXPECT_EQ(analyzer.heteroID(12), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "PlayerTypeAnalyzer::heteroID() Illegal unum 0\n"
              "PlayerTypeAnalyzer::heteroID() Illegal unum 12\n");
    EXPECT_EQ(analyzer.opponent(12), nullptr);
    EXPECT_EQ(analyzer.teammate(0), nullptr);

    // A view showing a player numbered 12 is analysed without him and reported.
    scene->player(RIGHT, 12).pos = Vector2D(30.0, 30.0);
    start("play_on");
    testing::internal::CaptureStderr();
    next();
    EXPECT_EQ(maskLines(testing::internal::GetCapturedStderr(), "player_type_analyzer"),
              "player_type_analyzer N Illegal uniform number 12\n");
}

TEST_F(PlayerTypeAnalyzerTest, ResetReportsBadNumbersAndOpensTheType) {
    PlayerTypeAnalyzer analyzer(scene->world);
    testing::internal::CaptureStderr();
    analyzer.reset(0);
    analyzer.reset(12);
    EXPECT_EQ(maskLines(testing::internal::GetCapturedStderr(), "player_type_analyzer"),
              "player_type_analyzer N Illegal unum = 0\n"
              "player_type_analyzer N Illegal unum = 12\n");
    EXPECT_EQ(analyzer.heteroID(4), 0);
    analyzer.reset(4);
    EXPECT_EQ(analyzer.heteroID(4), -1);
    EXPECT_EQ(analyzer.opponent(4)->excluded, std::vector<int>(18, 0));
}

}  // namespace
}  // namespace vesk
