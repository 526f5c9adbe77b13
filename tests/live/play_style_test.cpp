#include "tools/live/play_style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace vesk {
namespace {

// A pitch with both teams in their kick-off places and the ball on the centre spot; each
// test moves what it needs.
class PlayStyleTest : public ::testing::Test {
  protected:
    PlayStyleTest() {
        state.time = 100;
        state.playmode = "play_on";
        for (char side : {'l', 'r'}) {
            for (int unum = 1; unum <= 11; ++unum) {
                LivePlayerState p;
                p.side = side;
                p.unum = unum;
                p.goalie = unum == 1;
                p.x = (side == 'l' ? -1 : 1) * (10 + 3 * unum);
                p.y = unum * 2 - 12;
                p.stamina = 8000;
                p.effort = 1;
                p.recovery = 1;
                p.capacity = 130600;
                state.players.push_back(p);
            }
        }
        types.push_back(LivePlayerType());
    }

    LivePlayerState& player(char side, int unum) {
        for (LivePlayerState& p : state.players)
            if (p.side == side && p.unum == unum) return p;
        return state.players.front();
    }

    std::string decide(char side, int unum, PlayStyle style = PlayStyle::Press) {
        PlayerBrain brain(side, unum, style, 1);
        return brain.decide(state, param, types);
    }

    LiveFullState state;
    LiveServerParam param;
    std::vector<LivePlayerType> types;
};

// The first number of a command "(name A ...)", or NAN.
double firstNumber(const std::string& command) {
    double value = NAN;
    char name[16];
    if (std::sscanf(command.c_str(), "(%15s %lf", name, &value) != 2) return NAN;
    return value;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

TEST_F(PlayStyleTest, MovesToItsPlaceInItsOwnHalfBeforeEachKickOffAndAfterAGoal) {
    for (const char* mode : {"before_kick_off", "goal_l", "goal_r"}) {
        state.playmode = mode;
        for (char side : {'l', 'r'}) {
            for (int unum = 1; unum <= 11; ++unum) {
                player(side, unum).x = side == 'l' ? 30 : -30;  // in the opponents' half
                const std::string command = decide(side, unum);
                double x = 0, y = 0;
                ASSERT_EQ(std::sscanf(command.c_str(), "(move %lf %lf)", &x, &y), 2)
                    << mode << " " << side << unum << ": " << command;
                // The move command is in the player's own frame: his half is negative x.
                EXPECT_LT(x, -0.3) << mode << " " << side << unum;
                EXPECT_LE(std::fabs(y), 34) << mode << " " << side << unum;
            }
        }
    }
}

TEST_F(PlayStyleTest, NeverMovesOrKicksOnceTheMatchIsOver) {
    state.playmode = "time_over";
    state.ball_x = player('l', 9).x + 0.5;
    state.ball_y = player('l', 9).y;
    EXPECT_EQ(decide('l', 9), "");
}

TEST_F(PlayStyleTest, TheNearestFieldPlayerTakesOurSetPieceAndTheOthersLeaveTheBall) {
    state.playmode = "kick_in_l";
    state.ball_x = -5;
    state.ball_y = -34;
    player('l', 8).x = -5;
    player('l', 8).y = -30;  // nearest, 4 m away
    EXPECT_TRUE(startsWith(decide('l', 8), "(turn") || startsWith(decide('l', 8), "(dash"));
    // Within reach, the taker waits until the kick-in has lasted five cycles: a stoppage of
    // one cycle would leave the coaches no time for a change.
    player('l', 8).y = -33.5;
    PlayerBrain taker('l', 8, PlayStyle::Press, 1);
    for (int cycle = 0; cycle < 5; ++cycle) {
        EXPECT_FALSE(startsWith(taker.decide(state, param, types), "(kick")) << cycle;
        ++state.time;
    }
    const std::string kick = taker.decide(state, param, types);
    EXPECT_TRUE(startsWith(kick, "(kick ")) << kick;
    for (int unum = 2; unum <= 11; ++unum) {
        if (unum == 8) continue;
        EXPECT_FALSE(startsWith(decide('l', unum), "(kick")) << unum;
    }
}

TEST_F(PlayStyleTest, TheGoalieTakesGoalKicksAndKicksOutAfterACatch) {
    for (const char* mode : {"goal_kick_r", "goalie_catch_ball_r"}) {
        state.playmode = mode;
        // The right goalie's own goal is at positive x in the server's frame.
        player('r', 1).x = 47;
        player('r', 1).y = 0;
        player('r', 2).x = 46;  // a field player nearer the ball than the goalie
        player('r', 2).y = 5;
        state.ball_x = 46.5;
        state.ball_y = 4.8;
        EXPECT_FALSE(startsWith(decide('r', 2), "(kick")) << mode;
        const std::string goalie = decide('r', 1);
        EXPECT_TRUE(startsWith(goalie, "(dash") || startsWith(goalie, "(turn")) << mode;
        state.ball_y = 0.5;
        PlayerBrain goalie_brain('r', 1, PlayStyle::Press, 1);
        EXPECT_FALSE(startsWith(goalie_brain.decide(state, param, types), "(kick")) << mode;
        state.time += 5;
        EXPECT_TRUE(startsWith(goalie_brain.decide(state, param, types), "(kick 100")) << mode;
    }
}

TEST_F(PlayStyleTest, KeepsClearOfTheOpponentsSetPiece) {
    state.playmode = "free_kick_r";
    state.ball_x = -20;
    state.ball_y = 0;
    // Left player 6 stands 2 m from the ball: whatever he does, it is not towards it.
    player('l', 6).x = -22;
    player('l', 6).y = 0;
    player('l', 6).body = 0;  // facing the ball
    const std::string command = decide('l', 6);
    // Players dash straight ahead only: facing the ball, he turns away first.
    EXPECT_TRUE(startsWith(command, "(turn")) << command;
}

TEST_F(PlayStyleTest, PressersDashFullOnlyWhileTheirStaminaIsComfortable) {
    // Left 9 faces the ball 20 m ahead.
    state.ball_x = player('l', 9).x + 20;
    state.ball_y = player('l', 9).y;
    types[0].stamina_inc_max = 48;
    struct Case {
        double stamina, recovery, power;
    } cases[] = {
        {8000, 1, 100},
        {3300, 1, 100},     // above (recover_dec_thr + 0.1) * stamina_max = 3200
        {3100, 1, 48},      // what the stamina recovers each step
        {1000, 0.7, 33.6},  // empty players keep trying with what recovery gives
    };
    for (const Case& c : cases) {
        player('l', 9).stamina = c.stamina;
        player('l', 9).recovery = c.recovery;
        const std::string command = decide('l', 9);
        ASSERT_TRUE(startsWith(command, "(dash")) << command;
        EXPECT_NEAR(firstNumber(command), c.power, 0.05) << c.stamina;
    }
}

// Left 9 has the ball 62 m from the goal; of the opponents told of, r5 is the most tired one
// within 20 m ahead of the ball: r6 is more tired but behind it, r7 too but far away, r4 not
// running empty (stamina 2400 and above).
TEST_F(PlayStyleTest, PlaysPastTheMostTiredOpponentNearHimWhenTold) {
    LivePlayerState& me = player('l', 9);
    me.x = -10;
    me.y = 0;
    state.ball_x = -9.5;
    state.ball_y = 0;
    const struct {
        int unum;
        double x, y, stamina;
    } opponents[] = {{4, 0, 5, 2400}, {5, 5, -3, 2000}, {6, -20, 0, 100}, {7, 30, 0, 50}};
    ToldOpponents told;
    told.cycle = 90;
    told.stamina.fill(NAN);
    for (const auto& o : opponents) {
        player('r', o.unum).x = o.x;
        player('r', o.unum).y = o.y;
        told.stamina[o.unum - 1] = o.stamina;
    }
    PlayerBrain brain('l', 9, PlayStyle::Press, 1);
    brain.tell(told);
    // To 3 m beside r5 on the side of the middle of the pitch: (5, -3) plus 3 m across the
    // line from the ball, (3, 14.5) / 14.807.
    const double x = 5 + 3 * 3 / std::hypot(3.0, 14.5), y = -3 + 3 * 14.5 / std::hypot(3.0, 14.5);
    const std::string command = brain.decide(state, param, types);
    double power = 0, dir = 0;
    ASSERT_EQ(std::sscanf(command.c_str(), "(kick %lf %lf)", &power, &dir), 2) << command;
    EXPECT_GE(power, 60);
    EXPECT_NEAR(dir, std::atan2(y, x + 9.5) * 180 / 3.14159265358979323846, 0.05) << command;

    // Told more than 300 cycles ago: the kick of the style, as if untold.
    const std::string plain = PlayerBrain('l', 9, PlayStyle::Press, 1).decide(state, param, types);
    EXPECT_NE(command, plain);
    told.cycle = state.time - 301;
    PlayerBrain stale('l', 9, PlayStyle::Press, 1);
    stale.tell(told);
    EXPECT_EQ(stale.decide(state, param, types), plain);

    // At a set piece: the kick of the style too.
    told.cycle = 90;
    state.playmode = "free_kick_l";
    PlayerBrain taker('l', 9, PlayStyle::Press, 1), untold('l', 9, PlayStyle::Press, 1);
    taker.tell(told);
    bool kicked = false;
    for (int cycle = 100; cycle < 110 && !kicked; ++cycle) {
        state.time = cycle;
        const std::string taken = taker.decide(state, param, types);
        EXPECT_EQ(taken, untold.decide(state, param, types));
        kicked = startsWith(taken, "(kick");
    }
    EXPECT_TRUE(kicked);
}

TEST_F(PlayStyleTest, OnlyPressersChaseAFarBall) {
    // The ball 25 m in front of left 3 (a defender) and 9 (a presser, a little nearer),
    // everybody else far away.
    for (LivePlayerState& p : state.players) p.y = 30;
    player('l', 3).x = -40;
    player('l', 3).y = 0.5;
    player('l', 9).x = -40;
    player('l', 9).y = 0;
    state.ball_x = -15;
    state.ball_y = 0;
    // The presser runs at the ball at full power; the defender stays near his place.
    EXPECT_NEAR(firstNumber(decide('l', 9, PlayStyle::Press)), 100, 1e-9);
    const std::string defender = decide('l', 3, PlayStyle::Press);
    EXPECT_FALSE(startsWith(defender, "(dash 100")) << defender;
    // In the steady style, the team's nearest player (9 here) goes, but hard only once the
    // ball is near; 3 does not go.
    EXPECT_EQ(decide('l', 9, PlayStyle::Steady), "(dash 50.0)");
    EXPECT_LT(firstNumber(decide('l', 3, PlayStyle::Steady)), 50);
    state.ball_x = -35;
    EXPECT_EQ(decide('l', 9, PlayStyle::Steady), "(dash 100.0)");
}

TEST_F(PlayStyleTest, TheGoalieCatchesInHisAreaButNotABallHisTeamKickedLast) {
    LivePlayerState& goalie = player('l', 1);
    goalie.x = -50;
    goalie.y = 0;
    state.ball_x = -49.2;
    state.ball_y = 0.3;
    PlayerBrain brain('l', 1, PlayStyle::Press, 1);
    EXPECT_TRUE(startsWith(brain.decide(state, param, types), "(catch")) << "opponent's shot";

    PlayerBrain after_back_pass('l', 1, PlayStyle::Press, 1);
    player('l', 4).kicked = true;
    EXPECT_TRUE(startsWith(after_back_pass.decide(state, param, types), "(kick"));
}

TEST_F(PlayStyleTest, ReadsOnlyPressAndSteady) {
    PlayStyle style = PlayStyle::Steady;
    EXPECT_TRUE(parsePlayStyle("press", style));
    EXPECT_EQ(style, PlayStyle::Press);
    EXPECT_TRUE(parsePlayStyle("steady", style));
    EXPECT_EQ(style, PlayStyle::Steady);
    EXPECT_FALSE(parsePlayStyle("Press", style));
    EXPECT_FALSE(parsePlayStyle("", style));
}

}  // namespace
}  // namespace vesk
