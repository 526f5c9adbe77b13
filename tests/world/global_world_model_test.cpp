/*
 * These tests feed a world model with views, referee words and direct calls, and compare its
 * answers and the text it writes to standard error or to a stream. A view usually goes in through
 * the fixture's scene: a test edits the listed players and the ball, and seeAt() merges them at a
 * given time and returns the masked report. The listed players stay from one view to the next, so
 * a test states just what changes between views. Server parameters are set outside the model, and
 * a model takes its freeform allowance from them when it is built or when initFreeformCount()
 * runs, so the order of these calls matters. Tables of cases mostly build a new model for each
 * row, to keep counters and times from leaking between rows.
 */
#include "vesk/world/global_world_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "world_test_support.h"

namespace vesk {
namespace {

using namespace world_test;

// The name maskLines() is given to find the model's report lines; the expected texts below have an
// N where the model writes a source line number.
std::string const UNIT = "global_world_model";

// GoogleTest builds a new fixture for each test, so the scene starts empty, while the server
// parameters are set through free functions and would otherwise carry over from the test before.
class GlobalWorldModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        loadRecordedParameters();
        // The standard freeform rules and a match of two halves of 300 seconds.
        setServerParams(
            "(say_coach_cnt_max 128)(freeform_wait_period 600)(freeform_send_period 20)"
            "(half_time 300)(nr_normal_halfs 2)");
        // The scene is a member and so is built before SetUp() runs; its model has to take the
        // allowance again from the parameters set just above.
        scene.world.initFreeformCount();
    }

    // Merges a view at t; what the model writes to standard error, without line numbers.
    std::string seeAt(GameTime const& t) {
        // GoogleTest allows one capture of standard error at a time, so seeAt() must not be called
        // while a test holds a capture of its own; such tests call see() on the scene directly.
        testing::internal::CaptureStderr();
        scene.see(t);
        return maskLines(testing::internal::GetCapturedStderr(), UNIT);
    }

    Scene scene;
};

TEST_F(GlobalWorldModelTest, WarnsWhenViewsAreMissing) {
    struct Case {
        std::vector<GameTime> before;
        GameTime now;
        char const* report;
    };
    // A step to the next cycle is silent whatever the second number does, as from [0, 116] to [1,
    // 0]. Within one cycle a step of one is silent, while a jump from 2 to 4 or the same time
    // again is reported. A model without views stands at [-1, 0], which is why [0, 0] and [0, 1]
    // pass as first views and [10, 0] does not.
    Case const cases[] = {
        {{}, GameTime(0, 0), ""},
        {{}, GameTime(0, 1), ""},
        {{GameTime(3, 0)}, GameTime(4, 0), ""},
        {{GameTime(3, 0)},
         GameTime(5, 0),
         "global_world_model N missed cycles? last updated time = [3, 0] current = [5, 0]\n"},
        {{GameTime(3, 0)}, GameTime(3, 1), ""},
        {{GameTime(3, 2)}, GameTime(3, 0), ""},
        {{GameTime(0, 116)}, GameTime(1, 0), ""},
        {{GameTime(3, 2)},
         GameTime(3, 4),
         "global_world_model N missed cycles? last updated time = [3, 2] current = [3, 4]\n"},
        {{GameTime(4, 0)},
         GameTime(4, 0),
         "global_world_model N missed cycles? last updated time = [4, 0] current = [4, 0]\n"},
        {{},
         GameTime(10, 0),
         "global_world_model N missed cycles? last updated time = [-1, 0] current = [10, 0]\n"},
    };
    for (Case const& c : cases) {
        Scene fresh;
        std::swap(scene.players, fresh.players);
        // The views leading up to the case make reports of their own, for example from [-1, 0] to
        // [3, 0]. They are captured and dropped so that c.report is compared with the last view's
        // output alone.
        testing::internal::CaptureStderr();
        for (GameTime const& t : c.before) fresh.see(t);
        testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        fresh.see(c.now);
        EXPECT_EQ(maskLines(testing::internal::GetCapturedStderr(), UNIT), c.report) << c.now;
        // The update goes on in every case.
        EXPECT_EQ(fresh.world.time(), c.now);
        EXPECT_EQ(fresh.world.seeTime(), c.now);
    }
}

TEST_F(GlobalWorldModelTest, MergesTheSameViewOnce) {
    scene.player(LEFT, 7).extra = "45 t";
    scene.player(RIGHT, 2);
    seeAt(GameTime(5, 0));
    // The second view has the same time, so it must not advance the counters: both still read 1
    // below, where a second merge would give 2.
    seeAt(GameTime(5, 0));
    ASSERT_EQ(scene.world.players().size(), 2u);
    // This reference is used again after the next view, so the last checks rely on the model
    // keeping this player's entry in place while the order of the view stays the same.
    GlobalPlayerObject const& p = scene.world.players().front();
    EXPECT_EQ(p.pointtoCycle(), 1);
    EXPECT_EQ(p.tackleCycle(), 1);

    // The marks \"45 t\" are still in the view, and the counters go on from 1 to 2 instead of
    // starting again with each view that shows them.
    seeAt(GameTime(6, 0));
    EXPECT_EQ(p.pointtoCycle(), 2);
    EXPECT_EQ(p.tackleCycle(), 2);
    EXPECT_DOUBLE_EQ(p.pointtoAngle().degree(), 45.0);
}

TEST_F(GlobalWorldModelTest, PlayerMissingFromAViewStartsAfresh) {
    scene.player(LEFT, 1);
    scene.player(LEFT, 7).extra = "45";
    scene.player(RIGHT, 2);
    seeAt(GameTime(1, 0));
    seeAt(GameTime(2, 0));
    EXPECT_EQ(scene.world.playersLeft()[1]->pointtoCycle(), 2);

    std::vector<Shown> const all = scene.players;
    // The second entry is left number 7, the one that points; number 1 stays, so the left side
    // shrinks to one player rather than vanishing.
    scene.players.erase(scene.players.begin() + 1);
    seeAt(GameTime(3, 0));
    ASSERT_EQ(scene.world.players().size(), 2u);
    ASSERT_EQ(scene.world.playersLeft().size(), 1u);
    EXPECT_EQ(scene.world.playersLeft()[0]->unum(), 1);

    scene.players = all;
    // Number 7 returns with the same mark as before. Its counter reads 1, not the 3 it would reach
    // if the old entry had been kept through the view without it.
    seeAt(GameTime(4, 0));
    ASSERT_EQ(scene.world.playersLeft().size(), 2u);
    EXPECT_EQ(scene.world.playersLeft()[1]->unum(), 7);
    EXPECT_EQ(scene.world.playersLeft()[1]->pointtoCycle(), 1);
}

TEST_F(GlobalWorldModelTest, ListFollowsTheViewAndSidesPointIntoIt) {
    // The first team named in a view is the left one.
    scene.player(RIGHT, 4);
    scene.player(LEFT, 9);
    scene.player(RIGHT, 1).goalie = true;
    scene.player(LEFT, 2);
    scene.player(RIGHT, 7);
    scene.ball_pos = Vector2D(1.5, -2.0);
    scene.ball_vel = Vector2D(0.5, 0.25);
    seeAt(GameTime(1, 0));

    // Works on lists of pointers, which the two side lists are; players() holds the objects
    // themselves, so their addresses are gathered first.
    auto numbers = [](auto const& players) {
        std::vector<int> out;
        for (auto const& p : players) out.push_back(p->unum());
        return out;
    };
    std::vector<GlobalPlayerObject const*> all;
    for (GlobalPlayerObject const& p : scene.world.players()) all.push_back(&p);
    EXPECT_EQ(numbers(all), (std::vector<int>{4, 9, 1, 2, 7}));
    // The scene's RIGHT player 4 comes first, so its team becomes the model's left side: 4, 1 and
    // 7 in the order of the view, and BETA as the left name. The scene's sides and the model's are
    // thus swapped in this test.
    EXPECT_EQ(numbers(scene.world.playersLeft()), (std::vector<int>{4, 1, 7}));
    EXPECT_EQ(numbers(scene.world.playersRight()), (std::vector<int>{9, 2}));
    // Compares addresses, not values: a side list that held copies would pass the checks on
    // numbers and fail here.
    EXPECT_EQ(scene.world.playersLeft()[1], all[2]);
    EXPECT_EQ(scene.world.teamNameLeft(), "BETA");
    EXPECT_EQ(scene.world.teamNameRight(), "ALPHA");
    EXPECT_EQ(scene.world.ball().pos().x, 1.5);
    EXPECT_EQ(scene.world.ball().vel().y, 0.25);

    // A new order in the next view; the entries move along with their counters.
    std::swap(scene.players[0], scene.players[4]);
    scene.players[0].extra = "10";
    seeAt(GameTime(2, 0));
    // The pointers are gathered again because the entries have moved; those taken before this view
    // may now lead to other players.
    all.clear();
    for (GlobalPlayerObject const& p : scene.world.players()) all.push_back(&p);
    EXPECT_EQ(numbers(all), (std::vector<int>{7, 9, 1, 2, 4}));
    EXPECT_EQ(numbers(scene.world.playersLeft()), (std::vector<int>{7, 1, 4}));
    EXPECT_EQ(all[0]->pointtoCycle(), 1);
}

TEST_F(GlobalWorldModelTest, TeamNamesAndTheirReports) {
    struct Case {
        SideID side;
        char const* name;
        char const* left;
        char const* right;
        char const* report;
    };
    // An empty name is reported but still stored, as the third row shows. The last row expects
    // both reports in this order, so the check of the name must not end the call before the side
    // is checked.
    Case const cases[] = {
        {LEFT, "ALPHA", "ALPHA", "", ""},
        {RIGHT, "BETA", "", "BETA", ""},
        {LEFT, "", "", "", "global_world_model:N *** ERROR *** Empty team name \n"},
        {NEUTRAL, "GAMMA", "", "", "global_world_model:N *** ERROR *** Invalid side = 0\n"},
        {NEUTRAL, "", "", "",
         "global_world_model:N *** ERROR *** Empty team name \n"
         "global_world_model:N *** ERROR *** Invalid side = 0\n"},
    };
    for (Case const& c : cases) {
        GlobalWorldModel world;
        // Both sides start with a name that no case uses, so a write to the wrong side shows up.
        // For a NEUTRAL side both must still read \"old\", and the left and right columns of those
        // rows are not consulted.
        world.setTeamName(LEFT, "old");
        world.setTeamName(RIGHT, "old");
        testing::internal::CaptureStderr();
        world.setTeamName(c.side, c.name);
        EXPECT_EQ(maskLines(testing::internal::GetCapturedStderr(), UNIT), c.report) << c.name;
        EXPECT_EQ(world.teamNameLeft(), c.side == LEFT ? c.left : "old");
        EXPECT_EQ(world.teamNameRight(), c.side == RIGHT ? c.right : "old");
    }

    GlobalWorldModel world;
    world.setTeamName(LEFT, "ALPHA");
    world.setTeamName(RIGHT, "BETA");
    EXPECT_EQ(world.ourTeamName(), "BETA");  // no side yet
    // init() changes which side is ours and leaves the names alone, so the same two names give a
    // different answer after each call.
    world.init(LEFT);
    EXPECT_EQ(world.ourTeamName(), "ALPHA");
    EXPECT_EQ(world.theirSide(), RIGHT);
    world.init(RIGHT);
    EXPECT_EQ(world.ourTeamName(), "BETA");
    EXPECT_EQ(world.theirSide(), LEFT);
}

TEST_F(GlobalWorldModelTest, SetPlayerTypeChecksAndRestartsTheAnalysis) {
    struct Case {
        SideID side;
        int unum;
        int type;
        char const* report;
        int left5, right5;  // the types of both number 5 afterwards
        int analysis5;      // the analysis' type of opponent 5
    };
    // Types from -1 to 17 are accepted here, and -1 stands for a type not known. A rejected call
    // must leave all three values at their default 0. The analysis follows the opponents: -1 for
    // the right side reaches it, while -1 for the left changes the model's own entry alone.
    Case const cases[] = {
        {RIGHT, 5, -1, "", 0, -1, -1},
        {LEFT, 5, -1, "", -1, 0, 0},
        {LEFT, 5, 17, "", 17, 0, 0},
        {RIGHT, 5, 0, "", 0, 0, 0},
        {LEFT, 5, 18, "global_world_model:N ***ERROR*** Illegal player type id 18\n", 0, 0, 0},
        {RIGHT, 5, -2, "global_world_model:N ***ERROR*** Illegal player type id -2\n", 0, 0, 0},
        {NEUTRAL, 5, 3, "global_world_model:N ***ERROR*** Illegal side = 0\n", 0, 0, 0},
        {LEFT, 0, 3, "global_world_model:N ***ERROR*** Illegal unum 0\n", 0, 0, 0},
        {RIGHT, 12, -1, "global_world_model:N ***ERROR*** Illegal unum 12\n", 0, 0, 0},
    };
    for (Case const& c : cases) {
        GlobalWorldModel world;
        // Makes RIGHT the opponent, so that the rows for RIGHT are those that can restart the
        // analysis.
        world.init(LEFT);
        world.setTypeInference(GlobalWorldModel::CLASSIC_INFERENCE);
        testing::internal::CaptureStderr();
        world.setPlayerType(c.side, c.unum, c.type);
        EXPECT_EQ(maskLines(testing::internal::GetCapturedStderr(), UNIT), c.report)
            << c.side << ' ' << c.unum << ' ' << c.type;
        EXPECT_EQ(world.heteroID(LEFT, 5), c.left5) << c.side << ' ' << c.type;
        EXPECT_EQ(world.heteroID(RIGHT, 5), c.right5) << c.side << ' ' << c.type;
        EXPECT_EQ(world.analyzer().heteroID(5), c.analysis5) << c.side << ' ' << c.type;
    }
}

// Cards stay with the player, whether the referee's word or a view's mark told of them.
TEST_F(GlobalWorldModelTest, CardsAreKeptPerPlayer) {
    struct Case {
        SideID side;
        int unum;
        bool red;
        char const* report;
    } const cases[] = {
        {LEFT, 5, false, ""},
        {RIGHT, 3, true, ""},
        {NEUTRAL, 3, true, "global_world_model:N ***ERROR*** Illegal side = 0\n"},
        {LEFT, 0, false, "global_world_model:N ***ERROR*** Illegal unum 0\n"},
        {RIGHT, 12, true, "global_world_model:N ***ERROR*** Illegal unum 12\n"},
    };
    for (Case const& c : cases) {
        GlobalWorldModel world;
        testing::internal::CaptureStderr();
        world.setCard(c.side, c.unum, c.red);
        EXPECT_EQ(maskLines(testing::internal::GetCapturedStderr(), UNIT), c.report) << c.unum;
        // A row with no expected report is one whose card must be stored; after a rejected call,
        // even the query with the same bad side or number has to answer false.
        bool const stored = c.report[0] == '\0';
        EXPECT_EQ(world.yellowCard(c.side, c.unum), stored && !c.red) << c.unum;
        EXPECT_EQ(world.redCard(c.side, c.unum), stored && c.red) << c.unum;
        SideID const other = c.side == LEFT ? RIGHT : LEFT;
        EXPECT_FALSE(world.yellowCard(other, c.unum) || world.redCard(other, c.unum)) << c.unum;
        // Number 4 lies next to both 5 and 3, the numbers that get a card, so a card stored one
        // place off would be found here.
        EXPECT_FALSE(world.redCard(c.side, 4)) << c.unum;
    }

    scene.lineUp();
    scene.player(RIGHT, 7).extra = "y";
    // The red mark has to be found behind another flag, not just at the start of the marks.
    scene.player(LEFT, 2).extra = "f r";
    seeAt(GameTime(0, 0));
    EXPECT_TRUE(scene.world.yellowCard(RIGHT, 7));
    EXPECT_FALSE(scene.world.redCard(RIGHT, 7));
    EXPECT_TRUE(scene.world.redCard(LEFT, 2));
    EXPECT_FALSE(scene.world.yellowCard(LEFT, 7));
    // A yellow card and then a red one: both are kept, also once the views stop marking them.
    scene.world.setCard(RIGHT, 7, true);
    scene.player(RIGHT, 7).extra = "";
    scene.player(LEFT, 2).extra = "";
    seeAt(GameTime(1, 0));
    EXPECT_TRUE(scene.world.yellowCard(RIGHT, 7));
    EXPECT_TRUE(scene.world.redCard(RIGHT, 7));
    EXPECT_TRUE(scene.world.redCard(LEFT, 2));
}

TEST_F(GlobalWorldModelTest, OpponentTypesFollowTheAnalysis) {
    scene.lineUp();
    scene.world.setPlayerType(RIGHT, 5, -1);
    scene.world.setPlayerType(RIGHT, 6, -1);
    scene.world.setPlayerType(RIGHT, 6, 3);  // an answer of the analysis -1 keeps this
    scene.world.setPlayerType(RIGHT, 7, 4);  // the analysis' assumed default replaces this
    seeAt(GameTime(0, 0));
    EXPECT_EQ(scene.world.heteroID(RIGHT, 5), -1);
    EXPECT_EQ(scene.world.heteroID(RIGHT, 6), 3);
    EXPECT_EQ(scene.world.heteroID(RIGHT, 7), 0);
    // Giving number 6 the type 3 did not reach the analysis, which still answers -1, so the
    // model's 3 stood. Number 7 was not put under analysis with a -1, so its answer there is the
    // default 0, and that replaced the 4 when the view was merged.
    EXPECT_EQ(scene.world.analyzer().heteroID(6), -1);
}

TEST_F(GlobalWorldModelTest, HeteroIDReportsBadArguments) {
    struct Case {
        SideID side;
        int unum;
        char const* report;
    };
    // The value returned for a bad argument is -1, the same as for a type not known, so the report
    // is what tells the two apart.
    Case const cases[] = {
        {NEUTRAL, 3, "global_world_model:N ***ERROR*** Invalid side = 0\n"},
        {LEFT, 12, "global_world_model:N ***ERROR*** Invalid unum = 12\n"},
        {RIGHT, 0, "global_world_model:N ***ERROR*** Invalid unum = 0\n"},
    };
    GlobalWorldModel world;
    for (Case const& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(world.heteroID(c.side, c.unum), -1);
        EXPECT_EQ(maskLines(testing::internal::GetCapturedStderr(), UNIT), c.report);
    }
    // Numbers 1 and 11 are the ends of the valid range. Setting left 11 to 4 must not show up at
    // right 11, which keeps the default 0.
    world.setPlayerType(LEFT, 11, 4);
    world.setPlayerType(RIGHT, 1, 6);
    EXPECT_EQ(world.heteroID(LEFT, 11), 4);
    EXPECT_EQ(world.heteroID(RIGHT, 11), 0);
    EXPECT_EQ(world.heteroID(RIGHT, 1), 6);
}

TEST_F(GlobalWorldModelTest, FreeformWindowsDuringPlayOn) {
    // Silent for the first 600 cycles of play-on, then windows of 20 cycles every 600.
    struct Case {
        long d;
        bool allowed;
    };
    // The rows fit two conditions: more than 600 cycles have passed, and the remainder after
    // division by 600 is below 20. So 600 itself is refused but 1200 is allowed; 619 leaves 19 and
    // passes, while 620 leaves 20 and fails.
    Case const cases[] = {
        {0, false},    {1, false},   {599, false},  {600, false},  {601, true},
        {619, true},   {620, false}, {1199, false}, {1200, true},  {1219, true},
        {1220, false}, {1800, true}, {1819, true},  {1820, false},
    };
    // Not a multiple of 600, so that windows counted from cycle 0 instead of from the start of
    // play-on would fail: 1601 leaves 401.
    long const start = 1000;
    scene.referee("play_on", GameTime(start, 0));
    EXPECT_FALSE(scene.world.canSendFreeform());
    for (Case const& c : cases) {
        seeAt(GameTime(start + c.d, 0));
        EXPECT_EQ(scene.world.canSendFreeform(), c.allowed) << c.d;
    }
    // Outside play-on the mode alone never forbids it; play-on starts the count again.
    scene.referee("kick_in_l", GameTime(start + 1820, 0));
    EXPECT_TRUE(scene.world.canSendFreeform());
    scene.referee("play_on", GameTime(start + 1830, 0));
    // Counted from the first play-on this would be cycle 1431, which leaves 231 and is outside any
    // window. It is allowed because the count began again at 1830.
    seeAt(GameTime(start + 1830 + 601, 0));
    EXPECT_TRUE(scene.world.canSendFreeform());
}

TEST_F(GlobalWorldModelTest, FreeformCountLimitsEveryMode) {
    GlobalWorldModel& world = scene.world;
    EXPECT_EQ(world.freeformAllowance(), 128);
    // One short of the allowance of 128, so the next check passes with the last message still to
    // send and the one after it finds none left.
    for (int i = 0; i < 127; ++i) world.incFreeformSendCount();
    scene.referee("kick_in_l", GameTime(10, 0));
    EXPECT_TRUE(world.canSendFreeform());
    world.incFreeformSendCount();
    EXPECT_EQ(world.freeformSendCount(), 128);
    for (char const* word : {"kick_in_l", "before_kick_off", "free_kick_r", "play_on"}) {
        scene.referee(word, GameTime(20, 0));
        EXPECT_FALSE(world.canSendFreeform()) << word;
    }
    scene.referee("play_on", GameTime(1000, 0));
    // 605 cycles into play-on the window is open, so the refusal can come from the used-up count
    // alone.
    seeAt(GameTime(1605, 0));
    EXPECT_FALSE(world.canSendFreeform());

    // None at all when the server allows none.
    setServerParams("(say_coach_cnt_max 0)");
    GlobalWorldModel silent;
    EXPECT_EQ(silent.freeformAllowance(), 0);
    EXPECT_FALSE(silent.canSendFreeform());

    // No limit when the server announces a negative count.
    setServerParams("(say_coach_cnt_max -1)");
    // A model that already exists does not follow the changed parameter by itself; the one named
    // silent above got its 0 by being built after the change.
    world.initFreeformCount();
    EXPECT_EQ(world.freeformAllowance(), -1);
    // The mode is still play-on at 605 cycles, inside the window, so an unlimited count is tried
    // under the play-on rule first and outside play-on afterwards.
    EXPECT_TRUE(world.canSendFreeform());
    scene.referee("kick_in_l", GameTime(1700, 0));
    for (int i = 0; i < 1000; ++i) world.incFreeformSendCount();
    EXPECT_TRUE(world.canSendFreeform());
}

TEST_F(GlobalWorldModelTest, BeforeKickOffAddsABatchOnlyBeforeExtraTime) {
    // The server counts half_time in seconds of ten cycles: two halves of 300 seconds are
    // 6000 cycles, and the break at 3000 is half time, after which no new batch comes.
    struct Case {
        char const* params;
        long cycle;
        char const* report;
        int allowance;
    };
    // A batch is as large as the server's count, so 128 becomes 256. Two halves of 15 seconds end
    // at 2 * 15 * 10 = 300 cycles. At 12000 a new model gains one batch, not one for each 6000
    // cycles gone by, and a half_time of 0 adds nothing.
    Case const cases[] = {
        {"(half_time 300)", 0, "", 128},
        {"(half_time 300)", 3000, "", 128},
        {"(half_time 300)", 6000, "coach: [6000, 0] add new freeform allowed\n", 256},
        {"(half_time 300)", 9000, "", 128},
        {"(half_time 300)", 12000, "coach: [12000, 0] add new freeform allowed\n", 256},
        {"(half_time 15)", 150, "", 128},
        {"(half_time 15)", 300, "coach: [300, 0] add new freeform allowed\n", 256},
        {"(half_time 0)", 300, "", 128},
    };
    for (Case const& c : cases) {
        setServerParams(c.params);
        // Built after the parameters of the row are set, and new for each row, so that a batch
        // from one row cannot raise the allowance of the next.
        GlobalWorldModel world;
        GameMode mode;
        mode.update("before_kick_off", GameTime(c.cycle, 0));
        testing::internal::CaptureStderr();
        world.updatePlayMode(mode, GameTime(c.cycle, 0));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report) << c.params << c.cycle;
        EXPECT_EQ(world.freeformAllowance(), c.allowance) << c.params << c.cycle;
        EXPECT_EQ(world.time(), GameTime(c.cycle, 0));
        EXPECT_EQ(world.gameMode().type(), GameMode::BeforeKickOff);
    }
    // The last row leaves half_time at 0 in parameters that outlive the models of this test.
    setServerParams("(half_time 300)");
}

// The server adds a batch when its clock reaches the end of regular time, in whatever mode and
// whether extra time follows or not, once; and only to a positive allowance.
TEST_F(GlobalWorldModelTest, TheAllowanceGrowsOnceWhenTheClockReachesTheEndOfRegularTime) {
    setServerParams("(half_time 300)");
    struct Case {
        char const* count_max;
        int before;  // at 5999
        int after;   // from 6000 on
    };
    Case const cases[] = {
        {"(say_coach_cnt_max 128)", 128, 256},
        {"(say_coach_cnt_max 0)", 0, 0},
        {"(say_coach_cnt_max -1)", -1, -1},
    };
    for (Case const& c : cases) {
        setServerParams(c.count_max);
        // The scene must be built after the count is set, since its model takes the allowance on
        // being built.
        Scene fresh(LEFT, GlobalWorldModel::MOTION_INFERENCE);
        fresh.referee("play_on", GameTime(5990, 0));
        testing::internal::CaptureStderr();
        fresh.see(GameTime(5990, 0));  // the first view comes late: cycles missed
        testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        // Sees each cycle in turn, because a gap would add a report of missed cycles to the text
        // compared in full below.
        for (long cycle = 5991; cycle < 6000; ++cycle) fresh.see(GameTime(cycle, 0));
        EXPECT_EQ(fresh.world.freeformAllowance(), c.before) << c.count_max;
        fresh.see(GameTime(6000, 0));
        fresh.referee("time_over", GameTime(6000, 0));
        // The clock stands at 6000 through the end of the half, this view and the kick-off word.
        // If more than one of them added a batch, 128 would end at 384 or more instead of 256.
        fresh.see(GameTime(6000, 1));
        fresh.referee("before_kick_off", GameTime(6000, 1));
        EXPECT_EQ(fresh.world.freeformAllowance(), c.after) << c.count_max;
        // The batch is announced as the halves to come begin.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "coach: [6000, 1] add new freeform allowed\n")
            << c.count_max;
    }
    setServerParams("(say_coach_cnt_max 128)");
}

// The recorded coach asked for freeform messages before the kick-off, during play-on inside
// and outside the window, and at half time after its four messages were used up; the model
// must allow exactly what the server accepted.
TEST_F(GlobalWorldModelTest, FreeformAllowanceAgreesWithTheRecordedServer) {
    // The model gets its parameters, modes and times from the replayed datagrams, so the expected
    // allowance of 4 below is that of the recording and not the fixture's 128.
    GlobalWorldModel world;
    Replay replay(world);
    int asked = 0;
    int answered = 0;
    bool pending = false;
    bool allowed = false;
    std::vector<CapturedDatagram> const records = readRecording("handshake-errors-commands.cap");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (CapturedDatagram const& d : records) {
        if (!d.from_server) {
            if (d.text.compare(0, 15, "(say (freeform ") == 0) {
                pending = true;
                // The model's answer is taken when the request is sent; by the time the server
                // replies, other datagrams may have moved the clock or the mode.
                allowed = world.canSendFreeform();
            }
            continue;
        }
        replay.feed(d.text);
        // Datagrams that are not an answer still feed the model above, and the request stays
        // pending until its answer comes.
        if (!pending) continue;
        bool const ok = d.text == "(ok say)";
        bool const refused = d.text == "(error cannot_say_freeform_while_playon)" ||
                             d.text == "(error said_too_many_freeform_messages)";
        // A message the server could not parse says nothing about the allowance, so the request is
        // dropped without being counted as asked.
        if (d.text == "(error could_not_parse_say)") pending = false;
        if (!ok && !refused) continue;
        pending = false;
        ++asked;
        EXPECT_EQ(allowed, ok) << "at " << world.time() << ": " << d.text;
        if (ok) {
            ++answered;
            // Counts accepted messages alone. Counting the refused ones too would use up the four
            // early and turn later answers into refusals the server did not give.
            world.incFreeformSendCount();
        }
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(world.freeformAllowance(), 4);
    EXPECT_EQ(asked, 8);
    EXPECT_EQ(answered, 4);
}

TEST_F(GlobalWorldModelTest, KickablePlayerUsesTheTypeKickableArea) {
    // Type 6 reaches 1.181646; an opponent under analysis has the default reach 1.085.
    struct Case {
        SideID side;
        double distance;
        bool kickable;
    };
    Case const cases[] = {
        {LEFT, 1.18, true},
        {LEFT, 1.19, false},
        {RIGHT, 1.08, true},
        {RIGHT, 1.09, false},
    };
    scene.world.setPlayerType(LEFT, 5, 6);
    scene.world.setPlayerType(RIGHT, 5, -1);
    scene.ball_pos = Vector2D(10.0, 10.0);
    for (Case const& c : cases) {
        scene.players.clear();
        // Named first, this player makes LEFT the model's left side. Without it a lone RIGHT
        // player would be taken for the left side and get the reach of type 6, so the row at 1.09
        // would come out kickable. It stands about 61 from the ball, far out of reach.
        scene.player(LEFT, 1).pos = Vector2D(-50.0, 0.0);
        scene.player(c.side, 5).pos = Vector2D(10.0, 10.0 + c.distance);
        // One cycle after the last view, starting from -1, so that time moves on in each row
        // without a gap.
        seeAt(GameTime(scene.world.seeTime().cycle() + 1, 0));
        EXPECT_EQ(scene.world.existKickablePlayer(), c.kickable) << c.side << ' ' << c.distance;
    }
    // Exactly at the edge of the reach is not within it.
    ServerParam const& sp = ServerParam::i();
    scene.players.clear();
    scene.ball_pos = Vector2D();
    scene.player(LEFT, 1).pos = Vector2D(-50.0, 0.0);
    scene.player(RIGHT, 5).pos = Vector2D(sp.defaultKickableArea(), 0.0);
    seeAt(GameTime(scene.world.seeTime().cycle() + 1, 0));
    // Makes sure the distance came through the view unchanged to the last bit; otherwise the next
    // check would not be testing the exact edge.
    EXPECT_EQ(scene.world.players().back().pos().dist(scene.world.ball().pos()),
              sp.defaultKickableArea());
    EXPECT_FALSE(scene.world.existKickablePlayer());

    GlobalWorldModel empty;
    EXPECT_FALSE(empty.existKickablePlayer());
}

TEST_F(GlobalWorldModelTest, NearestPlayerIsTheEarliestWithinReach) {
    EXPECT_EQ(scene.world.getPlayerNearestTo(Vector2D()), nullptr);
    scene.player(LEFT, 3).pos = Vector2D(100.0, 100.0);  // squared distance 20000
    seeAt(GameTime(1, 0));
    EXPECT_EQ(scene.world.getPlayerNearestTo(Vector2D()), nullptr);
    // From here the squared distance is 10000 + 99.99 * 99.99, about 19998, just under 20000. A
    // player at exactly 20000, as from the origin above, is not found.
    EXPECT_NE(scene.world.getPlayerNearestTo(Vector2D(0.0, 0.01)), nullptr);

    scene.player(RIGHT, 8).pos = Vector2D(3.0, 4.0);
    scene.player(LEFT, 4).pos = Vector2D(-4.0, 3.0);
    scene.player(RIGHT, 2).pos = Vector2D(0.0, -5.0);
    seeAt(GameTime(2, 0));
    // Numbers 8, 4 and 2 are all exactly 5 from the origin. Number 8 comes first of them in the
    // view, so a later player at the same distance must not replace it.
    GlobalPlayerObject const* nearest = scene.world.getPlayerNearestTo(Vector2D());
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(nearest->unum(), 8);
    nearest = scene.world.getPlayerNearestTo(Vector2D(99.0, 99.0));
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(nearest->unum(), 3);
}

TEST_F(GlobalWorldModelTest, BallStatusCoversTheWholeGoalMouth) {
    // ball_size 0.085; the goal mouth reaches 7.01 + 0.06 to either side.
    struct Case {
        double x, y;
        GlobalWorldModel::BallStatus status;
    };
    // The field's limits include half the ball: 52.5 + 0.0425 and 34 + 0.0425 are still in. At
    // 52.56 the ball is past that limit but not yet counted as a goal, even before the middle of
    // the mouth. The mouth ends at 7.07, so 7.06 is a goal and 7.1 is out, as is 55.1, too far
    // behind the line.
    Case const cases[] = {
        {0.0, 0.0, GlobalWorldModel::BALL_IN_FIELD},
        {-52.5, 0.0, GlobalWorldModel::BALL_IN_FIELD},
        {52.5425, 34.0425, GlobalWorldModel::BALL_IN_FIELD},
        {-53.0, 0.0, GlobalWorldModel::BALL_GOAL_LEFT},
        {53.0, 0.0, GlobalWorldModel::BALL_GOAL_RIGHT},
        // In the goal near a post: a goal, not out of the field.
        {53.0, 6.9, GlobalWorldModel::BALL_GOAL_RIGHT},
        {-53.0, -6.9, GlobalWorldModel::BALL_GOAL_LEFT},
        {-53.0, 6.9, GlobalWorldModel::BALL_GOAL_LEFT},
        {53.0, -6.9, GlobalWorldModel::BALL_GOAL_RIGHT},
        {53.0, 7.06, GlobalWorldModel::BALL_GOAL_RIGHT},
        {-55.0, -7.06, GlobalWorldModel::BALL_GOAL_LEFT},
        {53.0, 7.1, GlobalWorldModel::BALL_OUT_OF_FIELD},
        {55.1, 0.0, GlobalWorldModel::BALL_OUT_OF_FIELD},
        {52.56, 0.0, GlobalWorldModel::BALL_OUT_OF_FIELD},
        {0.0, -34.1, GlobalWorldModel::BALL_OUT_OF_FIELD},
        {-60.0, 40.0, GlobalWorldModel::BALL_OUT_OF_FIELD},
    };
    for (Case const& c : cases) {
        scene.ball_pos = Vector2D(c.x, c.y);
        seeAt(GameTime(scene.world.seeTime().cycle() + 1, 0));
        EXPECT_EQ(scene.world.getBallStatus(), c.status) << c.x << ' ' << c.y;
    }
}

TEST_F(GlobalWorldModelTest, PrintsTimeBallAndPlayers) {
    scene.ball_pos = Vector2D(1.5, -2.0);
    scene.ball_vel = Vector2D(0.25, 0.0);
    scene.player(LEFT, 1) = Shown{LEFT, 1, true, Vector2D(-50.0, 0.0), Vector2D(), 0.0, ""};
    // The direction 45 is printed as the view gives it, not added to the body's 90. Player 1 has
    // no marks, and its line must end without the arm and tackle parts.
    scene.player(RIGHT, 9) =
        Shown{RIGHT, 9, false, Vector2D(10.0, 5.0), Vector2D(0.5, 0.0), 90.0, "45 t"};
    seeAt(GameTime(7, 0));
    std::ostringstream os;
    scene.world.print(os);
    EXPECT_EQ(os.str(),
              "coach world [7, 0]\n"
              "Ball: (1.5, -2) (0.25, 0)\n"
              "Player (l 1 g) (-50, 0) (0, 0) 0 0\n"
              "Player (r 9) (10, 5) (0.5, 0) 90 90 arm:cycle=1dir=45 tackle=1\n");
}

}  // namespace
}  // namespace vesk
