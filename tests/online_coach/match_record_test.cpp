/*
 * Feeds server messages by hand to a coach that has no server and compares the JSON lines file it
 * writes under --match_record, text for text. The fixture starts the coach with that option in a
 * temporary directory; each of its tests then gives the handshake and a first view before anything
 * else. Messages go in through parse(), decisions run through action() and a hook, and the file is
 * read back while the coach still runs. What the coach prints is caught from stderr. The last two
 * tests need no fixture: one checks the string escaping alone, the other a record that cannot be
 * created.
 */
#include "vesk/online_coach/match_record.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/stderr_capture.h"
#include "tests/support/temp_dir.h"
#include "vesk/online_coach/coach_agent.h"
#include "vesk/param/player_param.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"

namespace vesk {
namespace {

// A coach without a server whose strategy acts through a hook, fed server messages directly.
class ScriptedCoach : public CoachAgent {
  public:
    std::function<void()> on_action;

  protected:
    void actionImpl() override {
        // Calling an empty std::function throws, so a coach with no hook set has to do nothing
        // here.
        if (on_action) on_action();
    }
};

// A view of the given cycle with the ball, the left goalie and one right player.
std::string view(long cycle, double x) {
    std::ostringstream text;
    // x moves both the ball and the right player; the other coordinates stay fixed. The ball's
    // 1.25 and the player's -3.04 have more decimals than the record keeps, so the expected lines
    // show 1.2 and -3.0.
    text << "(see_global " << cycle << " ((g r) 52.5 0) ((g l) -52.5 0) ((b) " << x
         << " 1.25 0 0) ((p \"ALPHA\" 1 goalie) -50 0 0 0 0 0) ((p \"BETA\" 7) " << x
         << " -3.04 0 0 180 0))";
    return text.str();
}

// Opens the file anew at each call, so it sees just what has reached the file by then, not what a
// writer still holds in its buffer. A file that cannot be opened gives no lines.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class MatchRecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The parameters and player types are shared by the whole process. Without this reset a
        // type told in one test could turn up in the header that another test expects.
        ServerParam::instance().setDefaultParam();
        PlayerParam::instance().setDefaultParam();
        PlayerTypeSet::instance() = PlayerTypeSet();
        // A fatal failure in SetUp makes gtest skip the test's body, so no test runs on a missing
        // directory or a coach that did not start.
        ASSERT_TRUE(dir.ok());
        path = dir.file("match.jsonl");
        const std::vector<std::string> args = {"kestro_coach", "-t", "ALPHA", "--match_record",
                                               path};
        // The pointers lead into the strings of args, which must stay alive and unchanged until
        // init() has returned.
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        ASSERT_TRUE(coach.init(nullptr, static_cast<int>(argv.size()), argv.data()));
    }
    void TearDown() override {
        ServerParam::instance().setDefaultParam();
        PlayerParam::instance().setDefaultParam();
        PlayerTypeSet::instance() = PlayerTypeSet();
    }

    // Members are destroyed in reverse order, so the coach goes before the directory that holds
    // its record. Keep dir declared first.
    TempDir dir;
    std::string path;
    ScriptedCoach coach;
};

// Everything the page needs, in the order it happened, each line in the file as soon as it is
// written: the record is read while the coach is still running.
TEST_F(MatchRecordTest, WritesEveryEventAsItHappens) {
    coach.parse("(init l ok)");
    // Faster than it can dash: the top speed is the type's limit, not the dash's.
    coach.parse(
        "(player_type (id 1)(player_speed_max 1.2)(stamina_inc_max 40.5)(player_decay 0.5)"
        "(inertia_moment 6)(dash_power_rate 0.007)(player_size 0.3)(kickable_margin 0.8)"
        "(kick_rand 0.1)(extra_stamina 50)(effort_max 0.9)(effort_min 0.7))");
    // For the type above, full dashes of power 100 would settle at 100 * 0.007 * 0.9 / (1 - 0.5) =
    // 1.26, which is over its limit of 1.2; the header therefore has 1.200. This first view also
    // names both teams.
    coach.parse(view(0, 0).c_str());
    // The quotes in the reason check that the "sub" line escapes them.
    coach.on_action = [this] { coach.doChangePlayerType(7, 3, "tired \"seven\""); };
    coach.action();
    coach.on_action = nullptr;
    // With two numbers the message is about the coach's own side: player 7 now has type 3. The
    // "ok" after it is recorded as an answer, apart from the change.
    coach.parse("(change_player_type 7 3)");
    coach.parse("(ok change_player_type 7 3)");
    coach.parse("(hear 0 referee kick_off_l)");
    // Of these ten views just cycles 5 and 10 leave a position line, with the ball at 5 * 0.5 =
    // 2.5 and 10 * 0.5 = 5.0, and cycle 10 alone a fitness line.
    for (long cycle = 1; cycle <= 10; ++cycle) coach.parse(view(cycle, cycle * 0.5).c_str());
    // With one number it is the opponent's player 7, whose new type is not told: side "r", type
    // -1.
    coach.parse("(change_player_type 7)");
    coach.parse("(hear 10 referee goal_l_1)");
    coach.parse("(warning cannot_sub_while_playon)");
    coach.on_action = [this] { coach.doSayFreeform("(player_types (7 -1))"); };
    // A second view of cycle 10 raises "s" from 0 to 1. Though 10 is a multiple of both intervals,
    // no second position or fitness line may follow.
    coach.parse(view(10, 0).c_str());
    coach.action();

    // The header has the default parameters (no server_param came) and, beside the default
    // type, the one the server told.
    const std::vector<std::string> head = {
        "{\"record\":\"kestro_match\",\"version\":2,\"side\":\"l\",\"half_cycles\":3000,"
        "\"halves\":2,\"stamina_max\":4000,\"stamina_capacity\":130600,\"position_every\":5,"
        "\"fitness_every\":10,\"player_types\":[[0,1.000,45.00,1.085,0.600,1.000],"
        "[1,1.200,40.50,1.185,0.700,0.900]]}",
        "{\"c\":0,\"s\":1,\"k\":\"teams\",\"l\":\"ALPHA\",\"r\":\"BETA\"}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"l\",\"unum\":1,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"l\",\"unum\":2,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"l\",\"unum\":3,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"l\",\"unum\":4,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"l\",\"unum\":5,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"l\",\"unum\":6,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"l\",\"unum\":7,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"l\",\"unum\":8,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"l\",\"unum\":9,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"l\",\"unum\":10,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"l\",\"unum\":11,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"r\",\"unum\":1,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"r\",\"unum\":2,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"r\",\"unum\":3,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"r\",\"unum\":4,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"r\",\"unum\":5,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"r\",\"unum\":6,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"r\",\"unum\":7,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"r\",\"unum\":8,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"r\",\"unum\":9,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"r\",\"unum\":10,\"type\":0}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"r\",\"unum\":11,\"type\":0}",
    };
    // Positions every 5 cycles, fitness every 10, both once per cycle.
    const std::vector<std::string> rest = {
        "{\"c\":0,\"s\":1,\"k\":\"pos\",\"b\":[0.0,1.2],\"l\":[[1,-50.0,0.0]],"
        "\"r\":[[7,0.0,-3.0]]}",
        "{\"c\":0,\"s\":1,\"k\":\"fit\",\"l\":[[1,4000,130600]],\"r\":[[7,4000,130600]]}",
        "{\"c\":0,\"s\":1,\"k\":\"sub\",\"unum\":7,\"type\":3,\"why\":\"tired \\\"seven\\\"\"}",
        "{\"c\":0,\"s\":1,\"k\":\"type\",\"side\":\"l\",\"unum\":7,\"type\":3}",
        "{\"c\":0,\"s\":1,\"k\":\"answer\",\"text\":\"(ok change_player_type 7 3)\"}",
        "{\"c\":0,\"s\":1,\"k\":\"mode\",\"mode\":\"kick_off_l\",\"sl\":0,\"sr\":0}",
        "{\"c\":5,\"s\":0,\"k\":\"pos\",\"b\":[2.5,1.2],\"l\":[[1,-50.0,0.0]],"
        "\"r\":[[7,2.5,-3.0]]}",
        "{\"c\":10,\"s\":0,\"k\":\"pos\",\"b\":[5.0,1.2],\"l\":[[1,-50.0,0.0]],"
        "\"r\":[[7,5.0,-3.0]]}",
        "{\"c\":10,\"s\":0,\"k\":\"fit\",\"l\":[[1,4000,130600]],\"r\":[[7,4000,130600]]}",
        "{\"c\":10,\"s\":0,\"k\":\"type\",\"side\":\"r\",\"unum\":7,\"type\":-1}",
        "{\"c\":10,\"s\":0,\"k\":\"mode\",\"mode\":\"goal_l_1\",\"sl\":1,\"sr\":0}",
        "{\"c\":10,\"s\":0,\"k\":\"answer\",\"text\":\"(warning cannot_sub_while_playon)\"}",
        "{\"c\":10,\"s\":1,\"k\":\"say\",\"text\":\"(player_types (7 -1))\"}",
    };
    // Comparing the whole file catches a line too many or out of order as well as a missing one.
    std::vector<std::string> expected = head;
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(readLines(path), expected);

    // The end of the match adds the last estimates.
    coach.parse("(hear 10 referee time_over)");
    const std::vector<std::string> lines = readLines(path);
    // Must be fatal: with fewer than three lines the unsigned subtractions below would wrap and
    // index out of range.
    ASSERT_EQ(lines.size(), expected.size() + 3);
    EXPECT_EQ(lines[lines.size() - 3],
              "{\"c\":10,\"s\":1,\"k\":\"mode\",\"mode\":\"time_over\",\"sl\":1,\"sr\":0}");
    EXPECT_EQ(lines[lines.size() - 2],
              "{\"c\":10,\"s\":1,\"k\":\"fit\",\"l\":[[1,4000,130600]],\"r\":[[7,4000,130600]]}");
    EXPECT_EQ(lines.back(), "{\"c\":10,\"s\":1,\"k\":\"end\"}");
}

// The server answers every say in order: each fitness message is kept with its own answer,
// and one the server never answered with none. Other freeform messages stay "say" lines.
TEST_F(MatchRecordTest, KeepsEveryFitnessMessageWithTheServersAnswerInOrder) {
    coach.parse("(init l ok)");
    coach.parse(view(0, 0).c_str());
    coach.parse("(hear 0 referee kick_off_l)");
    for (long cycle = 1; cycle <= 10; ++cycle) coach.parse(view(cycle, 0).c_str());
    coach.parse("(hear 10 referee goal_l_1)");
    // No server: nothing goes out, but each message is taken as said.
    coach.on_action = [this] {
        // The two calls with a cycle as second argument become "tell" lines with "for":10; this
        // one without it stays a "say" line.
        coach.doSayFreeform("(player_types (7 -1))");
        coach.doSayFreeform("(kfit1 10 A)", 10);
        coach.doSayFreeform("(kfit1 10 B)", 10);
    };
    coach.parse(view(10, 0).c_str());
    // Capturing starts before action(), so anything printed while the messages are said would fail
    // the comparison too.
    StderrCapture err;
    coach.action();
    // Three messages wait for an answer. This one belongs to the plain message, the error to A,
    // and B is left with null when the match ends. If plain messages were not counted, A would
    // wrongly get the "ok".
    coach.parse("(ok say)");
    coach.parse("(error said_too_many_freeform_messages)");
    coach.parse("(hear 10 referee time_over)");
    EXPECT_EQ(err.text(), "ALPHA coach: [10, 1] recv (error said_too_many_freeform_messages)\n");

    std::vector<std::string> tells;
    for (const std::string& line : readLines(path)) {
        // Positions, types, modes and the like are left out, so the comparison covers just the
        // messages and their place before the end.
        if (line.find("\"k\":\"say\"") != std::string::npos ||
            line.find("\"k\":\"tell\"") != std::string::npos ||
            line.find("\"k\":\"end\"") != std::string::npos) {
            tells.push_back(line);
        }
    }
    const std::vector<std::string> expected = {
        "{\"c\":10,\"s\":1,\"k\":\"say\",\"text\":\"(player_types (7 -1))\"}",
        "{\"c\":10,\"s\":1,\"k\":\"tell\",\"for\":10,\"text\":\"(kfit1 10 A)\","
        "\"answer\":\"(error said_too_many_freeform_messages)\"}",
        "{\"c\":10,\"s\":1,\"k\":\"tell\",\"for\":10,\"text\":\"(kfit1 10 B)\","
        "\"answer\":null}",
        "{\"c\":10,\"s\":1,\"k\":\"end\"}",
    };
    EXPECT_EQ(tells, expected);
}

// The server refuses a whole message for one character its parser does not pass.
TEST_F(MatchRecordTest, RefusesAFreeformTextWithACharacterTheServerDoesNotPass) {
    coach.parse("(init l ok)");
    coach.parse(view(0, 0).c_str());
    // Starts as true so that the test also fails if the hook never runs.
    bool sent = true;
    // The quotes around 7 are what gets the text refused. The hook holds a reference to a local
    // variable, so it must not run after this test's body.
    coach.on_action = [&] { sent = coach.doSayFreeform("(player_types \"7\")"); };
    StderrCapture err;
    coach.action();
    EXPECT_FALSE(sent);
    EXPECT_EQ(err.text(),
              "ALPHA coach: [0, 1] ***WARNING*** free form message with a character the server"
              " does not pass: (player_types \"7\")\n");
}

TEST(MatchRecordText, EscapesWhatJsonCannotHoldAsItIs) {
    EXPECT_EQ(jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(jsonString(std::string("t\tn\n\x7f\xe9", 6)), "\"t\\u0009n\\u000a\\u007f\\u00e9\"");
}

TEST(MatchRecordOpen, WarnsAndGoesOnWhenTheFileCannotBeCreated) {
    ScriptedCoach coach;
    const char* argv[] = {"kestro_coach", "-t", "ALPHA", "--match_record", "/nonexistent/m.jsonl"};
    StderrCapture err;
    // The count must match the five entries of argv. A record that cannot be written costs a
    // warning, not the start: init() still returns true.
    EXPECT_TRUE(coach.init(nullptr, 5, argv));
    EXPECT_EQ(err.text(),
              "ALPHA coach: ***WARNING*** cannot write match_record [/nonexistent/m.jsonl]\n");
}

}  // namespace
}  // namespace vesk
