/*
 * Drives a CoachAgent against scripted servers and checks what it sends, prints and remembers.
 * Connection::start() turns options into a command line, lets init() read it and handleStart()
 * connect, and takes the init datagram off the queue, so that sent() later returns only what
 * followed. From there a test has two ways in: deliver() goes through the socket and
 * handleMessage(), after which the strategy may run, while parse() and parseAll() only update the
 * coach's state and leave the strategy to action() or handleTimeout(). Server and player
 * parameters and the player types are process-wide singletons; the fixture resets the first two
 * around each test, the type set is replaced only by tests that do so themselves.
 */
#include "vesk/online_coach/coach_agent.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "team_logo.h"
#include "tests/network/loopback_peer.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/temp_file.h"
#include "tools/replay/capture_file.h"
#include "vesk/agent/basic_client.h"
#include "vesk/agent/logger.h"
#include "vesk/graphic/team_graphic.h"
#include "vesk/param/player_param.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"
#include "vesk/world/global_visual_sensor.h"

namespace vesk {
namespace {

using test::LoopbackPeer;

// A coach whose strategy records the world's time at each run and may act through a hook.
class RecordingCoach : public CoachAgent {
  public:
    // One entry per run, in order. A GameTime is a cycle and a stopped count, so (0, 2) is the
    // second step of time while the clock stood at cycle 0. Tests compare the whole vector, so an
    // extra run shows up as well as a run at the wrong time.
    std::vector<GameTime> decisions;
    // May be left empty, and a run is then only recorded. It is called from inside the coach's own
    // action, so commands it issues go out before the answer to a think that is waiting.
    std::function<void()> on_action;

  protected:
    // Takes the time from world() and not from currentTime(), so a comparison of decisions also
    // checks that the world model had been brought up to date before the strategy ran.
    void actionImpl() override {
        decisions.push_back(world().time());
        if (on_action) on_action();
    }
};

// A recorded view of cycle 0 with its cycle replaced; word is "see_global" or "see".
std::string recordedView(long cycle) {
    // Holds the recorded view from the character after its cycle, cut behind the 14 characters of
    // "(see_global 0 ". It is static, so once it is filled later calls skip the capture file and
    // only put a new cycle in front.
    static std::string S_view;
    if (S_view.empty()) {
        std::vector<CapturedDatagram> capture;
        std::string error;
        readCaptureFile(VESK_TEST_DATA_DIR "/match-v9.4-synch.cap", capture, error);
        for (const CapturedDatagram& d : capture) {
            if (d.from_server && d.text.compare(0, 14, "(see_global 0 ") == 0) {
                S_view = d.text.substr(14);
                break;
            }
        }
    }
    // For cycle 41 the result is "(see_global 41 " and then the recorded objects. Views made here
    // differ in nothing but the cycle, so what a test sees change between two of them comes from
    // the time alone.
    return "(see_global " + std::to_string(cycle) + " " + S_view;
}

// A coach and the scripted server it talks to on a loopback socket.
struct Connection {
    // Reads the options (with -t TEAM and the server's address unless given) and connects.
    // The init command is taken off the server's queue.
    bool start(const std::vector<std::string>& args = {}, bool with_team = true) {
        std::vector<std::string> all = {"kestro_coach", "--host", "127.0.0.1", "--port",
                                        std::to_string(server.port())};
        // Without a team the coach falls back on its default team name, which the tests of the
        // start-up line and of the init command expect.
        if (with_team) {
            all.push_back("-t");
            all.push_back("TEAM");
        }
        all.insert(all.end(), args.begin(), args.end());
        // The pointers refer to the strings held in all, so that vector must be complete before
        // this loop and stay untouched until init() has returned; a reallocation would leave them
        // dangling.
        std::vector<const char*> argv;
        for (const std::string& a : all) argv.push_back(a.c_str());
        // init() hands the coach its client and options and so has to come before handleStart(),
        // which connects with them. A false from either ends the start with init_datagram still
        // empty.
        if (!coach.init(&client, static_cast<int>(argv.size()), argv.data())) return false;
        if (!coach.handleStart()) return false;
        // This wait is what proves the connection, since handleStart() returns true even when
        // connecting failed. Taking the datagram here also keeps the init out of the first sent(),
        // and tests read server.lastSender() on the strength of it.
        return server.receive(init_datagram);
    }

    // Everything the coach has sent since the last call, without the NUL bytes (each
    // datagram is checked to end in one).
    std::vector<std::string> sent() {
        // Call this once and drop the result to clear what an earlier step sent; otherwise, for
        // example, the (eye on) of the admission turns up in the next comparison.
        std::vector<std::string> texts;
        std::string data;
        while (server.receive(data, 50)) {
            EXPECT_FALSE(data.empty());
            // An EXPECT does not leave the function, so the test for emptiness is repeated as a
            // condition: back() and pop_back() are undefined on an empty string. An empty datagram
            // fails the test and is still added to the result, as an empty text.
            if (!data.empty()) {
                EXPECT_EQ(data.back(), '\0') << data;
                data.pop_back();
            }
            texts.push_back(data);
        }
        return texts;
    }

    // The order of these members matters at the end: they are destroyed from the last to the
    // first, so the coach goes before the client whose pointer it was given, and the client before
    // the server it is connected to.
    LoopbackPeer server;
    BasicClient client;
    RecordingCoach coach;
    // Kept as received, with the closing NUL that sent() strips, so comparisons with it add '\0'
    // to the expected text.
    std::string init_datagram;
};

// The coach connected to a scripted server. The parameters are the process's singletons: every
// test starts from their standard values.
class CoachAgentTest : public ::testing::Test, public Connection {
  protected:
    // Any (server_param ...) or (player_param ...) that a coach parses is written into these
    // singletons and would otherwise carry over, for example a slow_down_factor that changes the
    // quiet time of the next test.
    void SetUp() override {
        ServerParam::instance().setDefaultParam();
        PlayerParam::instance().setDefaultParam();
    }
    // Resetting on the way out as well covers tests in the same process that do not use this
    // fixture. The player type set is not touched here.
    void TearDown() override {
        ServerParam::instance().setDefaultParam();
        PlayerParam::instance().setDefaultParam();
    }

    // Sends datagrams as the server and lets the coach's message hook drain them.
    void deliver(const std::vector<std::string>& messages) {
        // Adding a char to a std::string counts the NUL in its length, so it really goes over the
        // wire. All messages are queued before the one handleMessage(), which therefore sees them
        // as a single batch; use separate calls when each message should be handled by itself.
        for (const std::string& m : messages) server.reply(m + '\0');
        coach.handleMessage();
    }

    // Leaves out the socket and the handling of a batch, so it works on a coach that was never
    // started. The strategy does not run here; a test that wants it calls action() or
    // handleTimeout() afterwards.
    void parseAll(const std::vector<std::string>& messages) {
        for (const std::string& m : messages) coach.parse(m.c_str());
    }
};

// A closing newline adds no empty line and a last line without one is kept: "a\nb\n" and "a\nb"
// both give a and b. Empty lines in the middle stay, and an empty text gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Compares whole lines, not parts of them, so a longer line that contains the wanted text does not
// count. It serves the tests in which other output may stand beside the line of interest.
bool hasLine(const std::string& text, const std::string& line) {
    for (const std::string& l : lines(text)) {
        if (l == line) return true;
    }
    return false;
}

//
// Start-up
//

TEST_F(CoachAgentTest, InitCommandNamesTeamVersionAndCoachNameWhenAsked) {
    // The coach's name goes into the command only when --use_coach_name is on and the name is not
    // empty. So the third case, switched on with an empty name, gives the same command as the
    // first, and "Boss" without the switch changes nothing.
    const struct {
        std::vector<std::string> args;
        std::string datagram;
    } cases[] = {
        {{}, "(init KESTRO_base (version 9.4))"},
        {{"--use_coach_name", "on"}, "(init KESTRO_base Coach_base (version 9.4))"},
        {{"--use_coach_name", "on", "--coach_name", ""}, "(init KESTRO_base (version 9.4))"},
        {{"--coach_name", "Boss"}, "(init KESTRO_base (version 9.4))"},
        {{"-t", "ALPHA", "-v", "13"}, "(init ALPHA (version 13))"},
    };
    for (const auto& c : cases) {
        // A Connection of its own gives each case new sockets, a new client and a new coach, so
        // nothing carries over from the case before except the parameter singletons.
        Connection fresh;
        ASSERT_TRUE(fresh.start(c.args, false));
        EXPECT_EQ(fresh.init_datagram, c.datagram + '\0');
        // The client counts the server as alive from the connection on, although nothing has been
        // answered yet. Later tests read the same flag to learn that the coach has given up.
        EXPECT_TRUE(fresh.client.isServerAlive());
    }
}

TEST_F(CoachAgentTest, EmptyHostStopsBeforeAnyConnection) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(start({"--host", ""}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "TEAM coach: ***ERROR*** coach: server host name is empty\n");
    EXPECT_FALSE(client.isServerAlive());
}

TEST_F(CoachAgentTest, FailedConnectionReportsAndSendsNothing) {
    // The argument list is made by hand because start() would wait for an init that never reaches
    // its server. Names under .invalid are reserved and do not resolve, so the failure does not
    // depend on the network the test runs in.
    std::vector<const char*> argv = {"kestro_coach", "-t", "TEAM", "--host",
                                     "no.such.host.invalid"};
    ASSERT_TRUE(coach.init(&client, static_cast<int>(argv.size()), argv.data()));
    testing::internal::CaptureStderr();
    // A failed connection does not show in the result, which is true all the same. A caller has to
    // look at isServerAlive() to know whether there is anybody to talk to.
    EXPECT_TRUE(coach.handleStart());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(hasLine(err, "TEAM coach: ***ERROR*** Failed to connect.")) << err;
    EXPECT_TRUE(hasLine(err, "TEAM coach: server is not alive")) << err;
    EXPECT_FALSE(client.isServerAlive());
}

TEST_F(CoachAgentTest, HelpPrintsBothOptionGroupsAndStops) {
    std::vector<const char*> argv = {"kestro_coach", "--help", "-t", "X"};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(coach.init(&client, static_cast<int>(argv.size()), argv.data()));
    const std::string out = testing::internal::GetCapturedStdout();
    // Finding the text at position 0 demands that the system options open the output. The coach
    // options are searched for without a position, so options may be added to the first group
    // without touching the second check.
    EXPECT_EQ(out.find("System options:\n  --help : (DefaultValue=\"on\")\n"), 0u);
    // The coach options are shown with their defaults, not with what the command line says.
    EXPECT_NE(out.find("Coach options:\n  --team_name [ -t ] <Value> : "
                       "(DefaultValue=\"KESTRO_base\")\n"),
              std::string::npos);
    EXPECT_FALSE(client.isServerAlive());
}

TEST_F(CoachAgentTest, CommandLineWinsOverTheConfigurationFile) {
    // The entries use three ways to separate a name from its value, a colon, an equals sign and a
    // bare space, below a line that is a comment. Only the port is also given on the command line;
    // the other two values can come from nowhere but the file, which proves that it was read.
    const TempFile file("# the team's file\nteam_name : FILE\nport = 7000\ncompression 3\n");
    std::vector<const char*> argv = {"kestro_coach", "--coach-config", file.path().c_str(),
                                     "--port", "7001"};
    EXPECT_TRUE(coach.init(&client, static_cast<int>(argv.size()), argv.data()));
    EXPECT_EQ(coach.config().teamName(), "FILE");
    EXPECT_EQ(coach.config().port(), 7001);
    EXPECT_EQ(coach.config().compression(), 3);
}

TEST_F(CoachAgentTest, TypeInferenceChoosesTheWorldModelsAnalysis) {
    struct Case {
        std::vector<std::string> args;
        bool accepted;
        GlobalWorldModel::TypeInference inference;
        const char* report;
    };
    // The value has to match to the letter. "Classic" with a capital is refused before any
    // connection is made, and the world model stays with the motion inference it has by default.
    const Case cases[] = {
        {{}, true, GlobalWorldModel::MOTION_INFERENCE, ""},
        {{"--type_inference", "motion"}, true, GlobalWorldModel::MOTION_INFERENCE, ""},
        {{"--type_inference", "classic"}, true, GlobalWorldModel::CLASSIC_INFERENCE, ""},
        {{"--type_inference", "Classic"},
         false,
         GlobalWorldModel::MOTION_INFERENCE,
         "TEAM coach: ***ERROR*** unknown type_inference \"Classic\": use motion or classic\n"},
    };
    for (const Case& c : cases) {
        Connection fresh;
        testing::internal::CaptureStderr();
        EXPECT_EQ(fresh.start(c.args), c.accepted) << c.args.size();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report);
        // Checked for the refused case as well: the coach exists and can be asked even when
        // start() returned false.
        EXPECT_EQ(fresh.coach.world().typeInference(), c.inference);
        EXPECT_EQ(fresh.client.isServerAlive(), c.accepted);
    }
}

//
// The handshake
//

TEST_F(CoachAgentTest, InitReplyAdmitsTheCoachOnItsSideAndAsksForEyeAndCompression) {
    // When both are wanted the eye command goes first. Compression is requested for levels 3 and
    // 9, while 0 and 10 send no request and cost no message either; the coach is admitted just the
    // same.
    const struct {
        std::vector<std::string> args;
        std::string reply;
        SideID side;
        std::vector<std::string> sent;
    } cases[] = {
        {{}, "(init l ok)", LEFT, {"(eye on)"}},
        {{}, "(init r ok)", RIGHT, {"(eye on)"}},
        {{"--compression", "3"}, "(init l ok)", LEFT, {"(eye on)", "(compression 3)"}},
        {{"--compression", "0"}, "(init l ok)", LEFT, {"(eye on)"}},
        {{"--compression", "10"}, "(init l ok)", LEFT, {"(eye on)"}},
        {{"--use_eye", "off", "--compression", "9"}, "(init r ok)", RIGHT, {"(compression 9)"}},
    };
    for (const auto& c : cases) {
        Connection fresh;
        ASSERT_TRUE(fresh.start(c.args, false));
        testing::internal::CaptureStdout();
        // The reply is handed to parse() and never travels from the server, so the host and port
        // in the line below are those the coach was configured with.
        fresh.coach.parse(c.reply.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("KESTRO_base coach: admitted on the ") +
                      (c.side == LEFT ? "left" : "right") +
                      " by 127.0.0.1:" + std::to_string(fresh.server.port()) +
                      ", protocol version 9.4, kestro_coach " KESTRO_COACH_VERSION "\n")
            << c.reply;
        EXPECT_EQ(fresh.coach.world().ourSide(), c.side) << c.reply;
        EXPECT_EQ(fresh.sent(), c.sent) << c.reply;
        EXPECT_TRUE(fresh.client.isServerAlive());
        // The request alone changes nothing. No confirmation has come in any of these cases, so
        // the client must go on sending plain text, or it would deflate commands for a server that
        // may have refused.
        EXPECT_EQ(fresh.client.compressionLevel(), BasicClient::NO_COMPRESSION);
    }
}

// The start-up line says who joined where, once a run: a later admission says nothing again.
TEST_F(CoachAgentTest, TheStartUpLineComesOnceWithTheProtocolAndProgramVersions) {
    ASSERT_TRUE(start({"-v", "19", "--host", "localhost"}));
    testing::internal::CaptureStdout();
    deliver({"(init r ok)"});
    deliver({"(init r ok)"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "TEAM coach: admitted on the right by localhost:" + std::to_string(server.port()) +
                  ", protocol version 19, kestro_coach " KESTRO_COACH_VERSION "\n");
}

TEST_F(CoachAgentTest, ProgramVersionIsPrintedWithoutConnecting) {
    std::vector<const char*> argv = {"kestro_coach", "--program_version", "-t", "X"};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(coach.init(&client, static_cast<int>(argv.size()), argv.data()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kestro_coach " KESTRO_COACH_VERSION "\n");
    // init() returns false here although the command line is in order. This flag lets the caller
    // tell that stop from a refused option.
    EXPECT_TRUE(coach.printedVersion());
    EXPECT_FALSE(client.isServerAlive());
}

TEST_F(CoachAgentTest, InitReplyWithoutASideEndsTheConnection) {
    // The reply is matched to its last character: "okay" and a trailing space are both refused. A
    // reply with the number 0 is no player's reply and gets the general line, whereas the numbers
    // 1 and 11 in the next test lead to the report about a player port. The bare "(init " at the
    // end closes the connection without a word.
    const struct {
        std::string reply;
        std::string err;
    } cases[] = {
        {"(init x ok)", "TEAM coach: [-1, 0] received unexpected init message. (init x ok)\n"},
        {"(init ok)", "TEAM coach: [-1, 0] received unexpected init message. (init ok)\n"},
        {"(init )", "TEAM coach: [-1, 0] received unexpected init message. (init )\n"},
        {"(init l okay)", "TEAM coach: [-1, 0] received unexpected init message. (init l okay)\n"},
        {"(init r ok) ", "TEAM coach: [-1, 0] received unexpected init message. (init r ok) \n"},
        {"(init l 0 before_kick_off)",
         "TEAM coach: [-1, 0] received unexpected init message. (init l 0 before_kick_off)\n"},
        {"(init ", ""},
    };
    for (const auto& c : cases) {
        Connection fresh;
        ASSERT_TRUE(fresh.start());
        testing::internal::CaptureStderr();
        fresh.coach.parse(c.reply.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.reply;
        EXPECT_FALSE(fresh.client.isServerAlive()) << c.reply;
        EXPECT_EQ(fresh.coach.world().ourSide(), NEUTRAL);
    }
}

// A player's port takes the coach for a player: it says goodbye, which disables that player, and
// reads nothing of the player's sensing that came with the reply. The trainer's port refuses it.
// Either way one line names the port reached and the one to use.
TEST_F(CoachAgentTest, APlayerOrTrainerPortEndsTheCoachWithOneLineNamingTheOnlineCoachPort) {
    // All three reports end in this advice, so it is written once and appended to each.
    const std::string hint =
        " An online coach connects to the server's olcoach_port, 6002 by default (-p 6002).\n";
    const struct {
        std::vector<std::string> replies;
        std::vector<std::string> sent;
        std::string err;  // PORT stands for the scripted server's
    } cases[] = {
        {{"(init l 1 before_kick_off)", "(server_param (audio_cut_dist 50))",
          "(sense_body 0 (view_mode high normal) (stamina 8000 1 130600))",
          "(see 0 ((f c) 10.0 0))"},
         {"(bye)"},
         "TEAM coach: ***ERROR*** 127.0.0.1:PORT is a player port: the server took the coach for "
         "player 1 of the team TEAM ((init l 1 before_kick_off)). The coach said (bye), but the "
         "server keeps number 1 counted: restart the server, or reconnect a player as number 1." +
             hint},
        {{"(init r 11 play_on)"},
         {"(bye)"},
         "TEAM coach: ***ERROR*** 127.0.0.1:PORT is a player port: the server took the coach for "
         "player 11 of the team TEAM ((init r 11 play_on)). The coach said (bye), but the "
         "server keeps number 11 counted: restart the server, or reconnect a player as number "
         "11." +
             hint},
        {{"(error connected_offline_coach_without_coach_mode)"},
         {},
         "TEAM coach: [-1, 0] recv (error connected_offline_coach_without_coach_mode)\n"
         "TEAM coach: ***ERROR*** 127.0.0.1:PORT is the server's trainer port (coach_port), for "
         "an offline coach: it answered (error connected_offline_coach_without_coach_mode)." +
             hint},
    };
    for (const auto& c : cases) {
        Connection fresh;
        ASSERT_TRUE(fresh.start());
        // The replies are queued together so that a single handleMessage() meets the refusal with
        // the rest still waiting. Had it read on, the parameter and sensing messages could change
        // the coach's state or add lines, and standard error is compared in full.
        for (const std::string& reply : c.replies) fresh.server.reply(reply + '\0');
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        fresh.coach.handleMessage();
        // Leaving after the refusal prints the closing line but must not send a second (bye). For
        // the player ports exactly one is expected below, for the trainer port none.
        fresh.coach.handleExit();
        std::string err = c.err;
        // Every err in this table holds the word PORT once. A new case needs it too: without it
        // find() returns npos and replace() throws.
        err.replace(err.find("PORT"), 4, std::to_string(fresh.server.port()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), err) << c.replies[0];
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "TEAM coach: finished.\n")
            << c.replies[0];
        EXPECT_EQ(fresh.sent(), c.sent) << c.replies[0];
        EXPECT_FALSE(fresh.client.isServerAlive()) << c.replies[0];
        EXPECT_EQ(fresh.coach.world().ourSide(), NEUTRAL) << c.replies[0];
    }
}

// The server admits a team's coach only once a player of the team is there: the coach asks
// again a second after each "(error no_such_team)", from the same socket, until it is admitted.
TEST_F(CoachAgentTest, NoSuchTeamIsAskedAgainEverySecondUntilTheCoachIsAdmitted) {
    ASSERT_TRUE(start());
    const std::vector<std::string> init = {"(init TEAM (version 9.4))"};
    testing::internal::CaptureStderr();
    deliver({"(error no_such_team)"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "TEAM coach: [-1, 0] recv (error no_such_team)\n");
    EXPECT_TRUE(client.isServerAlive());

    // The loop's waits since the refusal.
    coach.handleTimeout(19, 950);
    EXPECT_TRUE(sent().empty());
    // The arguments are the number of time-outs in a row and the milliseconds they add up to: 20
    // waits of 50 make 1000, when the second is over. One wait earlier, at 950, nothing may go
    // out.
    coach.handleTimeout(20, 1000);
    EXPECT_EQ(sent(), init);
    // Only 50 ms have passed since the init sent at 1000, so the next is due at 2000 and not at
    // every time-out past the first second.
    coach.handleTimeout(21, 1050);
    EXPECT_TRUE(sent().empty());
    // An init that nobody answers is sent again a second later too.
    coach.handleTimeout(40, 2000);
    EXPECT_EQ(sent(), init);

    testing::internal::CaptureStderr();
    deliver({"(error no_such_team)"});
    testing::internal::GetCapturedStderr();
    // A message starts the count of waits afresh. The coach last asked at 2000 by the old count,
    // and that must not hold back the retry at 1000 by the new one.
    coach.handleTimeout(20, 1000);
    EXPECT_EQ(sent(), init);
    deliver({"(init l ok)"});
    EXPECT_EQ(sent(), std::vector<std::string>{"(eye on)"});
    EXPECT_EQ(coach.world().ourSide(), LEFT);

    // Admitted: the server wait counts from the last message again, and nothing is re-sent.
    testing::internal::CaptureStdout();
    // 4000 ms is chosen between two limits: far above the one second of a retry, so a retry still
    // pending would show, and below the default server wait of 5 seconds, so the coach must not
    // give up yet.
    coach.handleTimeout(80, 4000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(client.isServerAlive());
}

// Refused for longer than server_wait_seconds, the coach ends as it does with a silent server,
// with eye on and off alike.
TEST_F(CoachAgentTest, RefusalsOutlastingTheServerWaitEndTheCoach) {
    // With the eye off a coach that hears nothing asks with (check_ball) and waits twice as long
    // before it gives up. A server that keeps refusing is not silent, so here both settings have
    // to end at the same moment.
    for (const char* eye : {"on", "off"}) {
        Connection fresh;
        ASSERT_TRUE(fresh.start({"--server_wait_seconds", "2", "--use_eye", eye}));
        const auto refuse = [&fresh]() {
            testing::internal::CaptureStderr();
            // The std::string is needed: adding '\0' to a bare literal would be pointer arithmetic
            // and put no NUL into the datagram.
            fresh.server.reply(std::string("(error no_such_team)") + '\0');
            fresh.coach.handleMessage();
            testing::internal::GetCapturedStderr();
        };
        for (int retry = 0; retry < 2; ++retry) {
            refuse();
            fresh.coach.handleTimeout(20, 1000);
            EXPECT_EQ(fresh.sent(), std::vector<std::string>{"(init TEAM (version 9.4))"}) << eye;
        }
        refuse();
        testing::internal::CaptureStdout();
        // The last silence is only 50 ms, yet the coach ends. Each refusal restarts the loop's
        // count, so the wait has to be summed across them: 1000 + 1000 + 50 = 2050, just over the
        // 2 seconds allowed. Looking at the current count alone, a coach could be refused for
        // ever.
        fresh.coach.handleTimeout(1, 50);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "TEAM coach: waited 2 seconds. server down??\n")
            << eye;
        EXPECT_FALSE(fresh.client.isServerAlive()) << eye;
        EXPECT_TRUE(fresh.sent().empty()) << eye;
    }
}

// Every other refusal of the init is final; once admitted, an error refuses one command only.
TEST_F(CoachAgentTest, AnyOtherRefusalOfTheInitEndsTheCoachAtOnce) {
    // The word no_such_team appears here only after the admission. Before it, it is the one
    // refusal of this kind that leads to another try, which the tests above cover.
    const struct {
        bool admitted;
        std::string reply;
        bool alive;
    } cases[] = {
        {false, "(error already_have_coach)", false},
        {false, "(error connection_failed)", false},
        {false, "(error illegal_client_version)", false},
        {false, "(error illegal_command_form)", false},
        {true, "(error no_such_team)", true},
        {true, "(error unknown_command)", true},
    };
    for (const auto& c : cases) {
        Connection fresh;
        ASSERT_TRUE(fresh.start());
        if (c.admitted) fresh.coach.parse("(init r ok)");
        // Empties the queue of the (eye on) that an admission sends, so that the last check of the
        // case can see nothing but an init sent again.
        fresh.sent();
        testing::internal::CaptureStderr();
        fresh.coach.parse(c.reply.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "TEAM coach: [-1, 0] recv " + c.reply + "\n")
            << c.reply;
        EXPECT_EQ(fresh.client.isServerAlive(), c.alive) << c.reply;
        // A full second passes, the moment at which a refused coach would ask again. Neither the
        // ended coach nor the admitted one may send anything, although the admitted one has been
        // told no_such_team.
        fresh.coach.handleTimeout(20, 1000);
        EXPECT_TRUE(fresh.sent().empty()) << c.reply;
    }
}

// The server answers the init from a fresh port and keeps the one that admitted the coach. Any
// other process on its host is dropped unread, reported once and counted at the end.
TEST_F(CoachAgentTest, HearsOnlyTheServerAndReportsStrangersOnceAndCountsThem) {
    LoopbackPeer refusing;   // the server's port for the refused init
    LoopbackPeer admitting;  // its port for the admitted one
    LoopbackPeer neighbour;  // another process on the server's host
    ASSERT_TRUE(start());
    // The address from which the init reached the server. The other peers have had nothing from
    // the coach yet and so need it to write to it.
    const sockaddr_in me = server.lastSender();
    const auto send = [&](LoopbackPeer& from, const std::string& text) {
        EXPECT_TRUE(from.sendTo(text + '\0', me)) << text;
    };
    // Loopback datagrams of different senders need not arrive in the order they were sent: the
    // coach reads until done() says that what was sent has come in. Returns what it wrote to
    // standard error meanwhile.
    const auto readUntil = [&](const std::function<bool(const std::string&)>& done) {
        std::string err;
        // With 10 ms between tries this gives the datagrams about five seconds. After that the
        // text collected so far is returned and it is the caller's comparison that fails, so a
        // lost datagram cannot hang the test.
        for (int tries = 0; tries < 500; ++tries) {
            testing::internal::CaptureStderr();
            coach.handleMessage();
            err += testing::internal::GetCapturedStderr();
            if (done(err)) break;
            ::usleep(10000);
        }
        return err;
    };
    const auto strangers = [&](long count) {
        // The inner function outlives the call that makes it, so count is captured by value; a
        // reference would dangle.
        return [this, count](const std::string&) { return client.strangerCount() == count; };
    };
    std::string got;

    // Before the coach is admitted only a reply to the init comes from a new port, and the
    // coach turns to it.
    send(neighbour, "(think)");
    EXPECT_EQ(readUntil(strangers(1)),
              "TEAM coach: [-1, 0] ***WARNING*** ignored a datagram from 127.0.0.1:" +
                  std::to_string(neighbour.port()) +
                  ", which is not the server; later ones are only counted\n");
    send(refusing, "(error no_such_team)");
    EXPECT_EQ(readUntil([](const std::string& err) { return !err.empty(); }),
              "TEAM coach: [-1, 0] recv (error no_such_team)\n");
    coach.handleTimeout(20, 1000);
    // The second init arrives at the port that sent the refusal, not at the one that got the
    // first. A reply to the init moves the address the coach writes to, while the earlier (think)
    // from the neighbour did not.
    ASSERT_TRUE(refusing.receive(got));
    EXPECT_EQ(got, std::string("(init TEAM (version 9.4))") + '\0');

    // Admitted: from then on only the admitting port is heard.
    send(admitting, "(init l ok)");
    EXPECT_EQ(readUntil([&](const std::string&) { return coach.world().ourSide() != NEUTRAL; }),
              "");
    EXPECT_EQ(coach.world().ourSide(), LEFT);
    ASSERT_TRUE(admitting.receive(got));
    EXPECT_EQ(got, std::string("(eye on)") + '\0');
    // Five datagrams follow, which take the count from 1 to 6. The refusing port is among the
    // strangers now, although it spoke for the server before. If read, the first four would leave
    // a trace that is checked below: the right side, a second (done), a later time, and another
    // type for player 2.
    send(neighbour, "(init r ok)");
    send(refusing, "(think)");
    send(neighbour, recordedView(0));
    send(neighbour, "(change_player_type 2 3)");
    send(neighbour, "\x78\x5e garbled");
    EXPECT_EQ(readUntil(strangers(6)), "");
    send(admitting, "(think)");
    // The answer to the admitting port's own (think) shows that the coach still listens and
    // answers there after ignoring the others.
    EXPECT_EQ(readUntil([&](const std::string&) { return admitting.receive(got, 0); }), "");
    EXPECT_EQ(got, std::string("(done)") + '\0');
    EXPECT_EQ(coach.world().ourSide(), LEFT);
    EXPECT_EQ(coach.currentTime(), GameTime(0, 0));
    EXPECT_EQ(coach.world().heteroID(LEFT, 2), 0);

    // The capture starts only now, so it holds just what finalize() writes, and the single record
    // expected below is the one with the count.
    DebugLogCapture log(Logger::SYSTEM);
    testing::internal::CaptureStdout();
    coach.finalize();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "TEAM coach: ignored 6 datagrams not from the server\nTEAM coach: finished.\n");
    ASSERT_TRUE(admitting.receive(got));
    EXPECT_EQ(got, std::string("(bye)") + '\0');
    // The farewell goes to the admitting port alone. The first server gets nothing beyond its
    // init, and the refusing port nothing beyond the retry.
    for (LoopbackPeer* peer : {&server, &refusing, &neighbour}) {
        EXPECT_FALSE(peer->receive(got, 50)) << got;
    }
    const std::vector<std::string> records = log.lines();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find(" T ignored 6 datagrams not from the server"), std::string::npos)
        << records[0];
}

TEST_F(CoachAgentTest, OneIgnoredDatagramIsCountedInTheSingular) {
    LoopbackPeer neighbour;
    ASSERT_TRUE(start());
    ASSERT_TRUE(neighbour.sendTo(std::string("(think)") + '\0', server.lastSender()));
    testing::internal::CaptureStderr();
    // A datagram need not be there at the first read, so the loop repeats until the client has
    // counted it, with the same bound of 500 tries as in the test above.
    for (int tries = 0; tries < 500 && client.strangerCount() == 0; ++tries) {
        coach.handleMessage();
        ::usleep(10000);
    }
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStdout();
    coach.finalize();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "TEAM coach: ignored 1 datagram not from the server\nTEAM coach: finished.\n");
}

TEST_F(CoachAgentTest, CompressionStartsOnlyWithTheServersConfirmation) {
    ASSERT_TRUE(start({"--compression", "3"}));
    deliver({"(init l ok)"});
    EXPECT_EQ(sent(), (std::vector<std::string>{"(eye on)", "(compression 3)"}));

    testing::internal::CaptureStdout();
    // A confirmation without a readable level is dropped without a line on standard output, and
    // sending stays uncompressed.
    deliver({"(ok compression x)"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(client.compressionLevel(), BasicClient::NO_COMPRESSION);

    testing::internal::CaptureStdout();
    coach.parse("(ok compression 3)");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "TEAM coach: [-1, 0] set compression level 3\n");
    EXPECT_EQ(client.compressionLevel(), 3);
    // Any command would do here. The answer is read with server.receive() and not with sent(),
    // which expects a NUL at the end that deflated data need not have.
    coach.doLook();
    std::string raw;
    ASSERT_TRUE(server.receive(raw));
    // zlib's header, not the text: the command went out deflated.
    EXPECT_EQ(raw.substr(0, 2), std::string("\x78\x5e", 2));
}

//
// Time keeping
//

TEST_F(CoachAgentTest, WhileTheClockStandsEveryViewIsANewTimeAndHearsAreNot) {
    ASSERT_TRUE(start());
    DebugLogCapture log(Logger::LEVEL_ANY);
    coach.parse(recordedView(0).c_str());
    // The first view already makes a step, to (0, 1): the coach begins at cycle 0 with the clock
    // standing, so a view of cycle 0 repeats a time it already has.
    EXPECT_EQ(coach.currentTime(), GameTime(0, 1));
    coach.action();
    coach.parse("(hear 0 (p \"TEAM\" 2) \"w\")");
    coach.parse("(hear 0 referee yellow_card_l_5)");
    EXPECT_EQ(coach.currentTime(), GameTime(0, 1));
    // Neither word has moved the time from (0, 1), so this call adds no decision. Three calls of
    // action() leave two entries in the list compared below.
    coach.action();
    coach.parse(recordedView(0).c_str());
    EXPECT_EQ(coach.currentTime(), GameTime(0, 2));
    coach.action();
    EXPECT_EQ(coach.decisions, (std::vector<GameTime>{GameTime(0, 1), GameTime(0, 2)}));
    int stopped_records = 0;
    for (const std::string& record : log.lines()) {
        if (record.find("CYCLE 0-") != std::string::npos &&
            record.find(" -------------------- stopped time was updated by see_global") !=
                std::string::npos) {
            ++stopped_records;
        }
    }
    EXPECT_EQ(stopped_records, 2);
}

TEST_F(CoachAgentTest, ACycleJumpIsReportedOnlyWhileTheClockStands) {
    // Cycle 56 is missing in both cases. In play such a gap is silent; while the clock stands it
    // is reported, because from 55 only 55 or 56 could follow. Either way the coach takes over the
    // new time, 57.
    const struct {
        std::string mode;
        std::string err;
    } cases[] = {
        {"play_on", ""},
        {"free_kick_fault_l",
         "coach: server cycle stopped mode: previous server time is incorrect?? [55, 0] -> 57\n"},
    };
    for (const auto& c : cases) {
        BasicClient c_client;
        RecordingCoach c_coach;
        c_coach.parse("(hear 54 referee play_on)");
        c_coach.parse(("(hear 55 referee " + c.mode + ")").c_str());
        // Capturing starts after the first two words, since the jump from the coach's start to
        // cycle 54 is not what is being tested.
        testing::internal::CaptureStderr();
        c_coach.parse("(hear 57 (p \"TEAM\" 2) \"w\")");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.mode;
        EXPECT_EQ(c_coach.currentTime(), GameTime(57, 0));
    }
}

// The clock stands in the modes that stop it and wherever the views repeat their time without
// a word in between (the server stops it in modes the referee does not announce); it moves on
// with the next cycle. No view is reported missing and the strategy acts at each view.
TEST_F(CoachAgentTest, TheClockStandsWhereTheViewsSaySo) {
    const std::string player = "(hear %ld (p \"TEAM\" 2) \"w\")";
    // Makes a player's word for the given cycle. Mixed in between views it must never add a step
    // to the stopped count.
    const auto hear = [&player](long cycle) {
        char text[64];
        std::snprintf(text, sizeof(text), player.c_str(), cycle);
        return std::string(text);
    };
    struct Step {
        std::string msg;
        GameTime time;  // the coach's time after it
    };
    // In play the first view of a cycle has the stopped count 0 and each repeated view adds one:
    // three views of cycle 41 give (41, 0), (41, 1) and (41, 2), whatever words come between. A
    // word for the next cycle moves the time on and clears the count.
    const struct {
        const char* what;
        std::vector<Step> steps;
        // One entry for each view among the steps. After the free kick or play_on that ends a stop
        // the count drops back, so (67, 0) and (132, 0) each appear twice. The strategy must
        // therefore act whenever the time differs from that of its last run, not only when it is
        // later.
        std::vector<GameTime> decisions;
    } cases[] = {
        {"unannounced stop in play",
         {{"(hear 40 referee play_on)", {40, 0}},
          {recordedView(40), {40, 0}},
          {recordedView(41), {41, 0}},
          {hear(41), {41, 0}},
          {recordedView(41), {41, 1}},
          {hear(41), {41, 1}},
          {recordedView(41), {41, 2}},
          {"(hear 41 referee drop_ball)", {41, 2}},
          {"(hear 42 referee play_on)", {42, 0}},
          {recordedView(42), {42, 0}},
          {recordedView(43), {43, 0}}},
         {{40, 0}, {41, 0}, {41, 1}, {41, 2}, {42, 0}, {43, 0}}},
        {"stop right after a word",
         {{"(hear 40 referee play_on)", {40, 0}},
          {recordedView(40), {40, 0}},
          {"(hear 40 referee kick_in_l)", {40, 0}},
          {recordedView(40), {40, 1}},
          {recordedView(41), {41, 0}}},
         {{40, 0}, {40, 1}, {41, 0}}},
        {"foul charge",
         {{"(hear 66 referee play_on)", {66, 0}},
          {recordedView(66), {66, 0}},
          {recordedView(67), {67, 0}},
          {"(hear 67 referee foul_charge_l)", {67, 0}},
          {recordedView(67), {67, 1}},
          {hear(67), {67, 1}},
          {recordedView(67), {67, 2}},
          {"(hear 67 referee free_kick_r)", {67, 2}},
          {recordedView(67), {67, 0}},
          {recordedView(68), {68, 0}}},
         {{66, 0}, {67, 0}, {67, 1}, {67, 2}, {67, 0}, {68, 0}}},
        {"illegal defense",
         {{"(hear 132 referee play_on)", {132, 0}},
          {recordedView(132), {132, 0}},
          {"(hear 132 referee illegal_defense_r)", {132, 0}},
          {recordedView(132), {132, 1}},
          {recordedView(132), {132, 2}},
          {"(hear 132 referee play_on)", {132, 2}},
          {recordedView(132), {132, 0}},
          {recordedView(133), {133, 0}}},
         {{132, 0}, {132, 1}, {132, 2}, {132, 0}, {133, 0}}},
    };
    for (const auto& c : cases) {
        RecordingCoach c_coach;
        // Standard error is captured from the third step on, and the check after the loop needs
        // that capture, so a case must have at least three steps; the shortest here has five.
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // The first word and view jump from the coach's start at cycle 0, and say so.
            if (i == 2) testing::internal::CaptureStderr();
            const Step& step = c.steps[i];
            c_coach.parse(step.msg.c_str());
            EXPECT_EQ(c_coach.currentTime(), step.time) << c.what << ": " << step.msg.substr(0, 30);
            c_coach.action();
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
        EXPECT_EQ(c_coach.decisions, c.decisions) << c.what;
    }
}

// A card leaves the play mode alone and stays with the booked player; the debug log says so.
TEST_F(CoachAgentTest, RefereesCardsAreKeptPerPlayerAndLogged) {
    DebugLogCapture log(Logger::LEVEL_ANY);
    coach.parse("(init l ok)");
    testing::internal::CaptureStderr();
    parseAll({"(hear 0 referee foul_charge_r)", "(hear 0 referee yellow_card_r_5)",
              "(hear 0 referee red_card_l_3)", "(hear 0 referee red_card_l_12)"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(coach.gameMode().type(), GameMode::FoulCharge);
    EXPECT_EQ(coach.gameMode().side(), RIGHT);
    EXPECT_EQ(coach.world().gameMode().type(), GameMode::FoulCharge);
    EXPECT_TRUE(coach.world().yellowCard(RIGHT, 5));
    EXPECT_FALSE(coach.world().redCard(RIGHT, 5));
    EXPECT_TRUE(coach.world().redCard(LEFT, 3));
    EXPECT_FALSE(coach.world().redCard(RIGHT, 3));
    std::vector<std::string> cards;
    for (const std::string& record : log.lines()) {
        if (record.find(" card for the ") != std::string::npos) cards.push_back(record);
    }
    // Three cards were shown but only two are logged. Player 12 is outside a team of eleven, so
    // that word is dropped, and the empty standard error above shows that it is dropped quietly.
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_NE(cards[0].find("referee yellow_card_r_5: yellow card for the right player 5"),
              std::string::npos)
        << cards[0];
    EXPECT_NE(cards[1].find("referee red_card_l_3: red card for the left player 3"),
              std::string::npos)
        << cards[1];
}

TEST_F(CoachAgentTest, ARefereeWordMovesTheTimeBeforeTheModeChanges) {
    coach.parse("(hear 12 referee play_on)");
    EXPECT_EQ(coach.currentTime(), GameTime(12, 0));
    EXPECT_EQ(coach.gameMode().type(), GameMode::PlayOn);
    // The mode carries the cycle of the word that brought it. If the mode were set before the time
    // moved, it would be stamped with the coach's old time instead of 12.
    EXPECT_EQ(coach.gameMode().time(), GameTime(12, 0));
    EXPECT_EQ(coach.world().gameMode().type(), GameMode::PlayOn);
    // In play a repeated cycle is the same time.
    coach.parse("(hear 12 (p \"TEAM\" 2) \"w\")");
    EXPECT_EQ(coach.currentTime(), GameTime(12, 0));
}

//
// When the strategy acts
//

TEST_F(CoachAgentTest, StrategyRunsOncePerCoachTimeAndEachThinkGetsOneDone) {
    ASSERT_TRUE(start());
    coach.parse(recordedView(0).c_str());
    coach.action();
    coach.action();
    EXPECT_EQ(coach.decisions.size(), 1u);
    // Without a (think) there is no (done), even though the strategy has run.
    EXPECT_TRUE(sent().empty());

    coach.parse("(think)");
    // This call answers the waiting think and the next one finds none left. The strategy runs in
    // neither, since the time has not moved since its last run; answering and deciding are
    // separate matters.
    coach.action();
    coach.action();
    EXPECT_EQ(coach.decisions.size(), 1u);
    EXPECT_EQ(sent(), std::vector<std::string>{"(done)"});
}

TEST_F(CoachAgentTest, ThinkIsAnsweredAfterTheCommandsOfItsCycle) {
    ASSERT_TRUE(start());
    // The command is sent during the strategy's run and the (done) follows when the run is over.
    // The order matters in synchronous mode, where the server takes (done) as the end of the
    // coach's work for the cycle.
    coach.on_action = [&] { coach.doChangePlayerType(2, 1); };
    deliver({recordedView(0), "(think)"});
    EXPECT_EQ(sent(), (std::vector<std::string>{"(change_player_type 2 1)", "(done)"}));
    // A think with no new time still gets its done, and the strategy does not run again.
    deliver({"(think)"});
    EXPECT_EQ(sent(), std::vector<std::string>{"(done)"});
    EXPECT_EQ(coach.decisions.size(), 1u);
}

TEST_F(CoachAgentTest, SeveralCyclesInOneBatchAreReportedAsAMissedAction) {
    ASSERT_TRUE(start());
    // Brings the coach to (9, 0) in play, which is the start time that the report below names.
    parseAll({"(hear 8 referee play_on)", recordedView(9)});
    testing::internal::CaptureStderr();
    // One batch takes the time from 9 to 12, so the strategy had no chance to act between these
    // views. A batch that moves the time by a single cycle, like the one further down, is normal.
    deliver({recordedView(10), recordedView(11), recordedView(12)});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(hasLine(err,
                        "TEAM coach: parser used several steps -- missed an action!  "
                        "received3 messages     start time=[9, 0] end time=[12, 0]"))
        << err;
    // The next cycle alone is no gap.
    testing::internal::CaptureStderr();
    deliver({recordedView(13)});
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("missed an action"), std::string::npos);
}

// A garbled datagram can carry the largest cycle; the check of a batch must not overflow there.
TEST_F(CoachAgentTest, TheMissedActionCheckHoldsAtTheLargestCycle) {
    // At the largest long even adding 1 to the starting cycle would overflow, which is undefined
    // for signed integers. The cases step by none, one and two cycles up to that limit, and only
    // the step of two is a gap. The digits in the expected report are those of a 64-bit long.
    const long max = std::numeric_limits<long>::max();
    const struct {
        long before;
        std::vector<long> batch;
        std::string report;  // empty: none
        long stopped;        // the stopped count after the batch
    } cases[] = {
        // A view repeating the time with no referee word between: the clock stands.
        {max, {max}, "", 1},
        {max - 1, {max}, "", 0},
        {max - 2,
         {max - 1, max},
         "TEAM coach: parser used several steps -- missed an action!  received2 messages     "
         "start time=[9223372036854775805, 0] end time=[9223372036854775807, 0]",
         0},
    };
    ASSERT_TRUE(start());
    coach.parse("(hear 8 referee play_on)");
    // All cases share one coach, so the second and the third first move its time back before their
    // batch brings it to the limit again.
    for (const auto& c : cases) {
        std::vector<std::string> views;
        for (const long cycle : c.batch) views.push_back(recordedView(cycle));
        // The world model's own reports of the jumps are not at stake here.
        testing::internal::CaptureStderr();
        coach.parse(recordedView(c.before).c_str());
        deliver(views);
        std::vector<std::string> reports;
        for (const std::string& line : lines(testing::internal::GetCapturedStderr())) {
            if (line.find("missed an action") != std::string::npos) reports.push_back(line);
        }
        EXPECT_EQ(reports, c.report.empty() ? std::vector<std::string>{}
                                            : std::vector<std::string>{c.report})
            << c.before;
        // The time is checked as well as the report: in the first case the repeated view gives the
        // stopped count 1, in the others the cycle is new and the count is 0.
        EXPECT_EQ(coach.currentTime(), GameTime(c.batch.back(), c.stopped));
    }
}

TEST_F(CoachAgentTest, TimeOutRunsTheStrategyOnceTheViewIsInOrTheServerWasQuiet) {
    ASSERT_TRUE(start());
    // The view of the current time is in: the first time-out acts.
    parseAll({"(hear 3 referee play_on)", recordedView(4)});
    // Acts after only 10 ms, less than the quiet time asked for below, because nothing more is
    // expected for a cycle whose view is already in.
    coach.handleTimeout(1, 10);
    EXPECT_EQ(coach.decisions, std::vector<GameTime>{GameTime(4, 0)});
    coach.handleTimeout(2, 20);
    EXPECT_EQ(coach.decisions.size(), 1u);

    // A hear message moved the time but no view came: wait 20 ms of silence.
    coach.parse("(hear 5 (p \"TEAM\" 2) \"w\")");
    coach.handleTimeout(1, 19);
    EXPECT_EQ(coach.decisions.size(), 1u);
    // 20 ms is the quiet time at a slow-down factor of 1, and it is reached at exactly 20, not one
    // later. The next test doubles the factor and gets 40.
    coach.handleTimeout(2, 20);
    EXPECT_EQ(coach.decisions.size(), 2u);
}

// The slow-down factor comes from the server: however large, the quiet time it asks for is
// computed without overflow (a wrapped product let the strategy act at once).
TEST_F(CoachAgentTest, TheQuietTimeBeforeActingFollowsAnyFactorWithoutOverflow) {
    // The quiet time is 20 ms times the factor, so 2 gives 40. The factor 1073741824 is 2 to the
    // power 30, and 20 times that is 5 times 2 to the power 32, which would wrap to 0 in 32 bits;
    // the strategy would then act without waiting at all.
    const struct {
        int factor;
        int waited;
        bool acts;
    } cases[] = {
        {2, 39, false},
        {2, 40, true},
        {1073741824, 5000, false},
        {2000000000, 5000, false},
    };
    for (const auto& c : cases) {
        // The factor parsed in the case before sits in the singleton and would still be there for
        // the next one.
        ServerParam::instance().setDefaultParam();
        Connection fresh;
        ASSERT_TRUE(fresh.start());
        fresh.coach.parse(
            ("(server_param (slow_down_factor " + std::to_string(c.factor) + "))").c_str());
        fresh.coach.parse("(hear 3 referee play_on)");
        // The time moves, but no view of it comes.
        fresh.coach.parse("(hear 5 (p \"TEAM\" 2) \"w\")");
        // The 5000 ms used for the huge factors is the longest silence that does not yet make the
        // coach give up, as the next test shows, so a run of the strategy is the only thing that
        // could happen here.
        fresh.coach.handleTimeout(1, c.waited);
        EXPECT_EQ(fresh.coach.decisions.size(), c.acts ? 1u : 0u) << c.factor << " " << c.waited;
    }
}

// A server that never answered may not be there at all: the coach says where it knocked.
TEST_F(CoachAgentTest, ASilentServerIsGivenUpAfterTheWaitOrAskedWithEyeOff) {
    const std::string no_answer =
        "TEAM coach: ***ERROR*** nothing answered at 127.0.0.1:PORT: is rcssserver running "
        "there? An online coach connects to the server's olcoach_port, 6002 by default (-p "
        "6002).\n";
    // The limits are exceeded only above them: 5000 ms still waits, 5050 does not. With the eye on
    // the coach then ends. With it off no views are due, so silence proves little; the coach first
    // asks with (check_ball) and ends above twice the wait. Being admitted decides only whether
    // the line about an unanswered address is added, since an admitted coach did get an answer.
    const struct {
        bool eye;
        bool admitted;
        int waited;
        std::vector<std::string> sent;
        std::string out;
        std::string err;
        bool alive;
    } cases[] = {
        {true, false, 5000, {}, "", "", true},
        {true, false, 5050, {}, "TEAM coach: waited 5 seconds. server down??\n", no_answer, false},
        {true, true, 5050, {}, "TEAM coach: waited 5 seconds. server down??\n", "", false},
        {false, false, 5000, {}, "", "", true},
        {false, false, 5050, {"(check_ball)"}, "", "", true},
        {false, false, 10000, {"(check_ball)"}, "", "", true},
        {false,
         false,
         10050,
         {},
         "TEAM coach: waited 10 seconds. server down??\n",
         no_answer,
         false},
        {false, true, 10050, {}, "TEAM coach: waited 10 seconds. server down??\n", "", false},
    };
    for (const auto& c : cases) {
        Connection fresh;
        ASSERT_TRUE(fresh.start({"--use_eye", c.eye ? "on" : "off"}));
        if (c.admitted) {
            testing::internal::CaptureStdout();
            fresh.coach.parse("(init l ok)");
            // The admission line and the commands sent with it are dropped here, so the
            // comparisons below see only what the time-out causes.
            testing::internal::GetCapturedStdout();
            fresh.sent();
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // The first argument is the number of 50 ms waits in that time, for example 101 for 5050.
        fresh.coach.handleTimeout(c.waited / 50, c.waited);
        std::string err = c.err;
        const std::string::size_type port = err.find("PORT");
        // Only the cases that expect the unanswered address hold the word PORT; the empty texts
        // are left as they are.
        if (port != std::string::npos) {
            err.replace(port, 4, std::to_string(fresh.server.port()));
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), err) << c.waited;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.waited;
        EXPECT_EQ(fresh.sent(), c.sent) << c.waited;
        EXPECT_EQ(fresh.client.isServerAlive(), c.alive) << c.waited;
    }
}

TEST_F(CoachAgentTest, FarewellSaysByeOnlyWhileTheServerIsAlive) {
    ASSERT_TRUE(start());
    testing::internal::CaptureStdout();
    coach.finalize();
    // The second farewell prints its line again but sends nothing, because finalize() has already
    // marked the server as gone. Both may therefore be called on the way out, in this order.
    coach.handleExit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "TEAM coach: finished.\nTEAM coach: finished.\n");
    EXPECT_EQ(sent(), std::vector<std::string>{"(bye)"});
    EXPECT_FALSE(client.isServerAlive());
}

TEST_F(CoachAgentTest, TheEndOfTheMatchIsAnsweredWithBye) {
    ASSERT_TRUE(start());
    deliver({"(init l ok)"});
    // Drops the (eye on) of the admission, so that the comparison below holds the farewell alone.
    sent();
    // Both words end the game; the farewell goes out once.
    deliver({"(hear 6000 referee time_up)", "(hear 6000 referee time_over)"});
    EXPECT_EQ(sent(), std::vector<std::string>{"(bye)"});
    EXPECT_FALSE(client.isServerAlive());
    testing::internal::CaptureStdout();
    coach.handleExit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "TEAM coach: finished.\n");
    EXPECT_TRUE(sent().empty());
}

//
// Guarded operations
//

TEST_F(CoachAgentTest, TypeChangesAreCheckedBeforeTheyAreSent) {
    ASSERT_TRUE(start());
    // The cases rest on this default: with 7 types the valid ones run from 0 to 6, so 6 is the
    // last accepted and 7 the first refused. The players go from 1 to 11, with 0 and 12 tried just
    // outside.
    ASSERT_EQ(PlayerParam::i().playerTypes(), 7);
    const struct {
        int unum;
        int type;
        bool result;
        std::string sent;
        std::string err;
    } cases[] = {
        {4, 2, true, "(change_player_type 4 2)", ""},
        {1, 6, true, "(change_player_type 1 6)", ""},
        {12, 0, false, "", "TEAMcoach: [-1, 0] doChangePlayerType. Illegal player number = 12\n"},
        {0, 0, false, "", "TEAMcoach: [-1, 0] doChangePlayerType. Illegal player number = 0\n"},
        {3, -1, false, "", "TEAM coach: [-1, 0]doChangePlayerType. Illegal player type = -1\n"},
        {3, 7, false, "", "TEAM coach: [-1, 0]doChangePlayerType. Illegal player type = 7\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(coach.doChangePlayerType(c.unum, c.type), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        const std::vector<std::string> texts = sent();
        EXPECT_EQ(texts,
                  c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent});
    }

    // An empty list asks for nothing and counts as a failure.
    EXPECT_FALSE(coach.doChangePlayerTypes({}));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(coach.doChangePlayerTypes({{2, 1}, {3, 2}, {13, 1}}));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(coach.doChangePlayerTypes({{13, 1}, {5, 3}}));
    // A list is not all or nothing. Players 2 and 3 were changed although their list also held the
    // illegal number 13, and 5 was changed from a list that began with it.
    EXPECT_EQ(sent(),
              (std::vector<std::string>{"(change_player_type 2 1)", "(change_player_type 3 2)",
                                        "(change_player_type 5 3)"}));
}

TEST_F(CoachAgentTest, TilesAreLimitedPerCoachTimeRefusedCallsIncluded) {
    ASSERT_TRUE(start({"--max_team_graphic_per_cycle", "3"}));
    TeamGraphic logo;
    ASSERT_TRUE(logo.createXpmTiles(team_logo_xpm));
    // Sets the coach time to (0, 1), the time the warning below carries and the one the first
    // three requests are counted against.
    coach.parse(recordedView(0).c_str());

    testing::internal::CaptureStderr();
    EXPECT_TRUE(coach.doTeamGraphic(7, 2, logo));
    // The logo has no tile at (9, 9), so nothing is sent, yet the request uses up one of the
    // three. That is why the call with (7, 0) is already over the limit after only two tiles went
    // out.
    EXPECT_FALSE(coach.doTeamGraphic(9, 9, logo));
    EXPECT_TRUE(coach.doTeamGraphic(7, 1, logo));
    EXPECT_FALSE(coach.doTeamGraphic(7, 0, logo));  // the fourth request: silently refused
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "TEAM coach: [0, 1] ***WARNING*** The xpm tile (9,9) does not found in the team "
              "graphic.\n");
    std::vector<std::string> texts = sent();
    ASSERT_EQ(texts.size(), 2u);
    // The 23 characters compared are the command, the tile's column and row, and the width and
    // height that open an XPM header, 8 by 8 pixels.
    EXPECT_EQ(texts[0].substr(0, 23), "(team_graphic (7 2 \"8 8");
    EXPECT_EQ(texts[1].substr(0, 23), "(team_graphic (7 1 \"8 8");

    // The next coach time has a fresh budget.
    coach.parse(recordedView(0).c_str());
    // This is the very tile refused a moment ago, which shows that the budget stopped it and not
    // the tile.
    EXPECT_TRUE(coach.doTeamGraphic(7, 0, logo));
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(CoachAgentTest, TheDefaultTileBudgetIs32PerCoachTime) {
    ASSERT_TRUE(start());
    TeamGraphic logo;
    ASSERT_TRUE(logo.createXpmTiles(team_logo_xpm));
    int accepted = 0;
    // Asks for the same tile 33 times without moving the time. Repeats are neither skipped nor
    // free: 32 go out and the last is refused.
    for (int i = 0; i < 33; ++i) accepted += coach.doTeamGraphic(0, 0, logo) ? 1 : 0;
    EXPECT_EQ(accepted, 32);
    EXPECT_EQ(sent().size(), 32u);
}

TEST_F(CoachAgentTest, FreeformMessagesFollowTheServersRules) {
    const std::string too_long(129, 'x');
    const std::string longest(128, 'y');
    // A message may have from 1 to 128 characters, tried at 0, 128 and 129. In play nothing may be
    // said, while a kick-in allows it. Version 7 already wraps the text as freeform, version 6
    // sends it bare and has its own wording for the refusal.
    const struct {
        std::string version;
        std::string mode;  // referee word given at cycle 12, or none
        std::string msg;
        std::string sent;
        std::string err;
    } cases[] = {
        {"9.4", "", "(player_types (1 0))", "(say (freeform \"(player_types (1 0))\"))", ""},
        {"9.4", "", longest, "(say (freeform \"" + longest + "\"))", ""},
        {"9.4", "", too_long, "",
         "TEAM coach: [-1, 0] ***WARNING** invalid free form message length = 129\n"},
        {"9.4", "", "", "",
         "TEAM coach: [-1, 0] ***WARNING** invalid free form message length = 0\n"},
        {"9.4", "play_on", "hello", "",
         "TEAM coach: [12, 0] ***WARNING*** cannot send freeform now. \n"},
        {"9.4", "kick_in_l", "hello", "(say (freeform \"hello\"))", ""},
        {"7", "", "hello", "(say (freeform \"hello\"))", ""},
        {"6", "", "hello", "(say hello)", ""},
        {"6", "play_on", "hello", "",
         "TEAM coach: [12, 0] ***WARNING*** cannot send message while playon. \n"},
    };
    for (const auto& c : cases) {
        Connection fresh;
        ASSERT_TRUE(fresh.start({"--version", c.version}));
        // Besides setting the mode the word moves the time to cycle 12, which is why the refusals
        // in play carry [12, 0].
        if (!c.mode.empty()) fresh.coach.parse(("(hear 12 referee " + c.mode + ")").c_str());

        testing::internal::CaptureStderr();
        EXPECT_EQ(fresh.coach.doSayFreeform(c.msg), !c.sent.empty());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.version << " " << c.mode;
        EXPECT_EQ(fresh.sent(),
                  c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent});
        // Only a message that went out is counted.
        EXPECT_EQ(fresh.coach.world().freeformSendCount(), c.sent.empty() ? 0 : 1);
    }
}

TEST_F(CoachAgentTest, FreeformCountRunsOutAtTheServersAllowance) {
    ASSERT_TRUE(start());
    // Lowers the allowance to 2, so the third message is the first over it. The refusal uses the
    // same line as a message tried during play, so the text alone does not tell the two reasons
    // apart.
    coach.parse("(server_param (say_coach_cnt_max 2))");
    EXPECT_TRUE(coach.doSayFreeform("one"));
    EXPECT_TRUE(coach.doSayFreeform("two"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(coach.doSayFreeform("three"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "TEAM coach: [-1, 0] ***WARNING*** cannot send freeform now. \n");
    EXPECT_EQ(sent().size(), 2u);
}

//
// Server message dispatch
//

// Every message that carries nothing for the coach, or that is broken, costs exactly one line.
TEST_F(CoachAgentTest, EachUnusableMessageIsReportedOnceOnItsStream) {
    // The time stamp [-1, 0] belongs to a coach that has not taken over any time yet.
    // currentTime() compares equal to (0, 0) at that point, as the last check of the loop shows.
    const std::string head = "TEAM coach: [-1, 0]";
    // Both streams are compared in full, so a line that moves from one to the other fails as well,
    // and so does a changed space: the prefixes of the individual reports differ and are spelled
    // out as they are. The messages with two empty texts are recognised and passed over without a
    // line.
    const struct {
        std::string msg;
        std::string err;
        std::string out;
    } cases[] = {
        {"(foo 1)", head + " received unsupported Message : [(foo 1)]\n", ""},
        {"(think x)", head + " received unsupported Message : [(think x)]\n", ""},
        {"(see_global", head + " received unsupported Message : [(see_global]\n", ""},
        {"", head + " received unsupported Message : []\n", ""},
        {"(error unknown_command)", head + " recv (error unknown_command)\n", ""},
        {"(warning no_such_player)", head + " recv (warning no_such_player)\n", ""},
        {"(score 10 1 0)", head + " recv (score 10 1 0)\n", ""},
        {"(include x)", head + " recv (include x)\n", ""},
        {"(clang (ver 7 8))", "", ""},
        {"(ok say)", "", ""},
        {"(ok look 0 ((g r) 52.5 0))", "", head + "recv (ok look ...\n"},
        {"(ok check_ball 0 in_field)", "", head + " recv (ok check_ball ...\n"},
        {"(ok eye on)", "", head + " recv (ok eye on)\n"},
        {"(ok bye)", "", head + " recv (ok bye)\n"},
        {"(ok team_graphic -1 0)", "", head + " recv illegal message. (ok team_graphic -1 0)\n"},
        {"(ok team_graphic x y)", "", head + " recv illegal message. (ok team_graphic x y)\n"},
        {"(see_global x ((b) 0 0 0 0))",
         "TEAM coach:[-1, 0] ***ERROR*** failed to parse time msg=[(see_global x ((b) 0 0 0 0))]\n",
         ""},
        {"(see x ((ball) 0 0 0 0))",
         "TEAM coach:[-1, 0] ***ERROR*** failed to parse time msg=[(see x ((ball) 0 0 0 0))]\n",
         ""},
        {"(hear x referee play_on)",
         "TEAM coach:[-1, 0] ***ERROR*** failed to parse time msg=[(hear x referee play_on)]\n",
         ""},
        {"(hear 0", head + " Error. failed to parse audio sender. [(hear 0\n", ""},
        {"(hear 0 referee )", head + " ***ERROR*** Failed to scan playmode.(hear 0 referee )\n",
         ""},
        {"(hear 0 referee no_such_mode)", "", ""},
        {"(hear 0 online_coach_right (freeform \"x\"))", "", ""},
        {"(change_player_type x 3)", " ***ERROR*** parse error. (change_player_type x 3)\n", ""},
        {"(change_player_type )", " ***ERROR*** parse error. (change_player_type )\n", ""},
        {"(ok change_player_type x y)", " ***ERROR*** parse error. (ok change_player_type x y)\n",
         ""},
        {"(server_param x)",
         head + " ***ERROR*** failed to parse parameters msg=[(server_param x)]\n", ""},
        {"(player_param x)",
         head + " ***ERROR*** failed to parse parameters msg=[(player_param x)]\n", ""},
    };
    for (const auto& c : cases) {
        RecordingCoach c_coach;
        std::vector<const char*> argv = {"kestro_coach", "-t", "TEAM"};
        BasicClient c_client;
        // Only the options are read, which gives the lines their team name. Nothing is connected,
        // and parse() does not need it.
        ASSERT_TRUE(c_coach.init(&c_client, static_cast<int>(argv.size()), argv.data()));
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        c_coach.parse(c.msg.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.msg;
        EXPECT_EQ(out, c.out) << c.msg;
        // No message in the table moves the time, not even the words that carry a valid cycle 0.
        EXPECT_EQ(c_coach.currentTime(), GameTime(0, 0)) << c.msg;
    }
}

TEST_F(CoachAgentTest, TypeChangeNoticesSetOurPlayersAndOpenTheirs) {
    coach.parse("(init r ok)");
    parseAll({"(ok change_player_type 4 2)"});
    // The server's acknowledgement leaves the type as it was. It is the notice of the change,
    // parsed next, that sets it.
    EXPECT_EQ(coach.world().heteroID(RIGHT, 4), 0);
    parseAll({"(change_player_type 4 2)", "(change_player_type  5  3 )", "(change_player_type 9)",
              "(change_player_type 7 )"});
    // Two numbers name a player of our side and his new type, extra spaces allowed. One number is
    // a substitution by the opponent, whose new type is not told, so it becomes -1 for unknown. We
    // are on the right here, so 9 and 7 change on the left, and the left side's number 4 keeps
    // type 0.
    EXPECT_EQ(coach.world().heteroID(RIGHT, 4), 2);
    EXPECT_EQ(coach.world().heteroID(RIGHT, 5), 3);
    EXPECT_EQ(coach.world().heteroID(LEFT, 9), -1);
    EXPECT_EQ(coach.world().heteroID(LEFT, 7), -1);
    EXPECT_EQ(coach.world().heteroID(LEFT, 4), 0);
}

// A notice is read as far as its numbers go: two numbers give our player's new type whatever
// follows them, a number before a word is the notice of an opponent's substitution.
TEST_F(CoachAgentTest, TypeChangeNoticesAreReadAsFarAsTheirNumbersGo) {
    // A missing closing parenthesis does no harm. Each case uses another player number, because
    // all of them run on one coach and a shared number could hide a notice that was not read. The
    // last is an acknowledgement, so its player stays at type 0.
    const struct {
        std::string msg;
        SideID side;
        int unum;
        int type;
    } cases[] = {
        {"(change_player_type 4 2", RIGHT, 4, 2},
        {"(change_player_type 5 3 7)", RIGHT, 5, 3},
        {"(change_player_type 6 1 goalie)", RIGHT, 6, 1},
        {"(change_player_type 7 goalie)", LEFT, 7, -1},
        {"(ok change_player_type 8 2", RIGHT, 8, 0},
    };
    coach.parse("(init r ok)");
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        coach.parse(c.msg.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.msg;
        EXPECT_EQ(coach.world().heteroID(c.side, c.unum), c.type) << c.msg;
    }
}

TEST_F(CoachAgentTest, AcknowledgementsAndTeamNamesAreKept) {
    testing::internal::CaptureStdout();
    parseAll({"(ok team_graphic 3 1)", "(ok team_graphic 0 2)", "(ok team_graphic 3 1)",
              "(ok team_graphic -1 0)", "(ok team_names (team l ALPHA) (team r BETA))\n"});
    testing::internal::GetCapturedStdout();
    // The set keeps a tile once however often it is acknowledged, so (3, 1) appears a single time,
    // and the negative position is not taken in.
    EXPECT_EQ(coach.teamGraphicOKSet(), (CoachAgent::TileSet{{0, 2}, {3, 1}}));
    EXPECT_EQ(coach.world().teamNameLeft(), "ALPHA");
    EXPECT_EQ(coach.world().teamNameRight(), "BETA");

    // A new coach is used because the names of the first one stay set. With only one team in the
    // message, that name is taken and the other remains empty.
    RecordingCoach alone;
    testing::internal::CaptureStdout();
    alone.parse("(ok team_names (team l ALPHA))");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(alone.world().teamNameLeft(), "ALPHA");
    EXPECT_EQ(alone.world().teamNameRight(), "");
}

TEST_F(CoachAgentTest, VersionSixViewsComeUnderTheWordSee) {
    std::vector<CapturedDatagram> capture;
    std::string error;
    ASSERT_TRUE(readCaptureFile(VESK_TEST_DATA_DIR "/old-protocols-v6.cap", capture, error));
    std::vector<std::string> views;
    for (const CapturedDatagram& d : capture) {
        if (d.from_server && d.text.compare(0, 7, "(see 0 ") == 0) views.push_back(d.text);
    }
    // Two views are needed: both show cycle 0, so the first gives (0, 1) and the second (0, 2),
    // the time checked below.
    ASSERT_GE(views.size(), 2u);
    std::vector<const char*> argv = {"kestro_coach", "-t", "ALPHA", "--version", "6"};
    ASSERT_TRUE(coach.init(&client, static_cast<int>(argv.size()), argv.data()));
    testing::internal::CaptureStderr();
    coach.parse("(init l ok)");
    coach.parse(views[0].c_str());
    coach.parse(views[1].c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(coach.currentTime(), GameTime(0, 2));
    EXPECT_EQ(coach.visualSensor().time(), GameTime(0, 2));
    size_t shown = 0;
    // The players are counted in the text itself, so the expected number follows the recording.
    // Each search starts one character past the last hit, or find() would return the same one for
    // ever.
    for (size_t at = views[1].find("((player "); at != std::string::npos;
         at = views[1].find("((player ", at + 1)) {
        ++shown;
    }
    EXPECT_GT(shown, 0u);
    EXPECT_EQ(coach.world().players().size(), shown);
    EXPECT_EQ(coach.world().teamNameLeft(), "ALPHA");
}

TEST_F(CoachAgentTest, ServerParametersSetTheIntervalOutsideSynchronousMode) {
    // The interval is 50 ms times the factor, so 2 gives 100 and 199 gives 9950, the last step
    // under the limit of 10000. In synchronous mode the factor is left out and 50 stays, and a
    // message that cannot be read leaves the interval alone.
    const struct {
        std::string msg;
        long interval;
    } cases[] = {
        {"(server_param (slow_down_factor 2)(synch_mode 0))", 100},
        {"(server_param (slow_down_factor 2)(synch_mode 1))", 50},
        {"(server_param (slow_down_factor 1)(synch_mode 0))", 50},
        {"(server_param (slow_down_factor 199)(synch_mode 0))", 9950},
        // An absurd factor stretches the wait only as far as ten seconds.
        {"(server_param (slow_down_factor 2000000000)(synch_mode 0))", 10000},
        {"(server_param x)", 50},
    };
    for (const auto& c : cases) {
        // Needed before every case, so that a factor from the previous message cannot be in force
        // when the next is read, above all for the broken one at the end.
        ServerParam::instance().setDefaultParam();
        Connection fresh;
        ASSERT_TRUE(fresh.start({}, false));
        testing::internal::CaptureStderr();
        fresh.coach.parse(c.msg.c_str());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(fresh.client.intervalMSec(), c.interval) << c.msg;
    }
}

// A broken parameter message must not undo what the match has added to the allowance since
// the real parameters came (a further batch at each break before extra time).
TEST_F(CoachAgentTest, ABrokenParameterMessageLeavesTheFreeformAllowance) {
    testing::internal::CaptureStderr();
    // A half_time of 10 seconds is 100 cycles, so two normal halves end at cycle 200. The kick-off
    // wait at that cycle is the break before extra time, and a second batch of 5 makes the
    // allowance 10.
    parseAll({"(server_param (say_coach_cnt_max 5)(half_time 10)(nr_normal_halfs 2))",
              "(hear 200 referee before_kick_off)"});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(coach.world().freeformAllowance(), 10);
    testing::internal::CaptureStderr();
    parseAll({"(server_param x)", "(server_param )"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "KESTRO_base coach: [200, 0] ***ERROR*** failed to parse parameters "
              "msg=[(server_param x)]\n"
              "KESTRO_base coach: [200, 0] ***ERROR*** failed to parse parameters "
              "msg=[(server_param )]\n");
    EXPECT_EQ(coach.world().freeformAllowance(), 10);
    // A message that can be read sets the allowance anew: 7, not 7 on top of the 10 collected so
    // far.
    coach.parse("(server_param (say_coach_cnt_max 7))");
    EXPECT_EQ(coach.world().freeformAllowance(), 7);
}

// Player types come from the parameters known when they arrive.
TEST_F(CoachAgentTest, PlayerTypesAreTakenOverFromTheServer) {
    std::vector<CapturedDatagram> capture;
    std::string error;
    ASSERT_TRUE(readCaptureFile(VESK_TEST_DATA_DIR "/old-protocols-v7.cap", capture, error));
    PlayerTypeSet& set = PlayerTypeSet::instance();
    std::vector<const char*> argv = {"kestro_coach", "-v", "7"};
    ASSERT_TRUE(coach.init(&client, static_cast<int>(argv.size()), argv.data()));
    for (const CapturedDatagram& d : capture) {
        if (!d.from_server) continue;
        // The messages are fed in the order in which they were recorded, which puts each type
        // after the parameters it is worked out from. The rest of the match is left out, so the
        // time does not move.
        if (d.text.compare(0, 14, "(server_param ") == 0 ||
            d.text.compare(0, 14, "(player_param ") == 0 ||
            d.text.compare(0, 13, "(player_type ") == 0) {
            coach.parse(d.text.c_str());
        }
    }
    EXPECT_EQ(PlayerParam::i().playerTypes(), 18);
    EXPECT_EQ(PlayerParam::i().subsMax(), 3);
    ASSERT_EQ(set.playerTypeMap().size(), 18u);
    EXPECT_NEAR(set.playerTypeMap().at(16).realSpeedMax(), 0.996, 0.0005);
    EXPECT_EQ(set.playerTypeMap().at(16).cyclesToReachMaxSpeed(), 7);

    // A broken type is offered to the full set all the same, and refused there.
    testing::internal::CaptureStderr();
    coach.parse("(player_type x)");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "player types over flow\n");
    EXPECT_EQ(set.playerTypeMap().size(), 18u);
    // In the named form the type also reports the broken message.
    RecordingCoach named;
    testing::internal::CaptureStderr();
    named.parse("(player_type (id x)(player_speed_max 1))");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "PlayerType id read error. (player_type (id x)(player_speed_max 1))\n"
              "player types over flow\n");
    EXPECT_EQ(set.playerTypeMap().size(), 18u);
}

// A message to a coach of the protocol version, and what it costs on standard error.
struct ErrorCase {
    const char* version;
    std::string msg;
    // All that is expected on standard error, newlines included; empty means that nothing may be
    // written.
    std::string err;
};

// What one message costs on standard error to a fresh coach given the options, unconnected.
std::string errorsOfParse(const std::vector<std::string>& args, const std::string& msg) {
    RecordingCoach coach;
    BasicClient client;
    std::vector<const char*> argv = {"kestro_coach"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    EXPECT_TRUE(coach.init(&client, static_cast<int>(argv.size()), argv.data()));
    // Starts after init(), so what is returned comes from the message alone. The coach is new at
    // each call but the parameter and type singletons are not; a caller that needs them in a known
    // state has to reset them first.
    testing::internal::CaptureStderr();
    coach.parse(msg.c_str());
    return testing::internal::GetCapturedStderr();
}

// Every message yields a type, and every type is offered to the set: one whose id cannot be
// read, or is negative, too. The set here is full with its one type.
TEST_F(CoachAgentTest, ATypeWithAnUnreadableIdIsStillOfferedToTheSet) {
    // Allows a single type. A new set already holds one, so every further type is turned away with
    // the over flow line, and that line is how these cases see that a type was offered at all.
    ASSERT_TRUE(PlayerParam::instance().parse("(player_param (player_types 1))", 9.4));
    // Drops whatever types an earlier test has left in the singleton, which the fixture does not
    // reset.
    PlayerTypeSet::instance() = PlayerTypeSet();
    // The named form also reports an id it cannot read or that is negative, before the type is
    // offered. The positional form of version 7 does not, so there the over flow line stands
    // alone.
    const ErrorCase cases[] = {
        {"9.4", "(player_type (id x)(player_speed_max 1))",
         "PlayerType id read error. (player_type (id x)(player_speed_max 1))\n"
         "player types over flow\n"},
        {"9.4", "(player_type (id -2)(player_speed_max 1))",
         "PlayerType id read error. (player_type (id -2)(player_speed_max 1))\n"
         "player types over flow\n"},
        {"9.4", "(player_type (id 3)(player_speed_max 1))", "player types over flow\n"},
        {"7", "(player_type x)", "player types over flow\n"},
        {"7", "(player_type -3 1.1)", "player types over flow\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorsOfParse({"-v", c.version}, c.msg), c.err) << c.msg;
        EXPECT_EQ(PlayerTypeSet::i().playerTypeMap().size(), 1u) << c.msg;
    }
    // Gives the tests that follow a new set, as the fixture will not do it for them.
    PlayerTypeSet::instance() = PlayerTypeSet();
}

// The recorded positional parameters with a few values changed, cut after the named value
// (counted from 1 as the positional order goes); the closing parenthesis is lost with the cut.
std::string positionalServerParamCutAfter(int last,
                                          const std::vector<std::pair<int, std::string>>& values) {
    std::vector<CapturedDatagram> capture;
    std::string error;
    readCaptureFile(VESK_TEST_DATA_DIR "/old-protocols-v7.cap", capture, error);
    for (const CapturedDatagram& d : capture) {
        if (!d.from_server || d.text.compare(0, 14, "(server_param ") != 0) continue;
        std::vector<std::string> words;
        std::istringstream in(d.text);
        for (std::string word; in >> word;) words.push_back(word);
        // Word 0 is the opening "(server_param", so the index of a word is also the number of its
        // value, counted from 1. A number beyond the recorded values makes at() throw.
        for (const auto& v : values) words.at(v.first) = v.second;
        std::string text = words[0];
        for (int i = 1; i <= last; ++i) text += " " + words.at(i);
        return text;
    }
    // Reached when the capture holds no such message. Callers check for the empty text, since an
    // empty message would test something else entirely.
    return std::string();
}

// A positional message cut short keeps the values read before the cut, and everything that
// follows from the parameters follows those values: the loop's interval, the freeform
// allowance, the default type.
TEST_F(CoachAgentTest, AParameterMessageCutShortTakesEffectWithTheValuesItHeld) {
    // say_coach_cnt_max is the 61st value, slow_down_factor the 81st.
    const std::string msg = positionalServerParamCutAfter(81, {{61, "0"}, {81, "2"}});
    ASSERT_FALSE(msg.empty());
    PlayerTypeSet::instance() = PlayerTypeSet();
    // Version 7 is required, because the message gives its values by position and not by name.
    ASSERT_TRUE(start({"--version", "7"}));
    testing::internal::CaptureStderr();
    coach.parse(msg.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ServerParam::i().slowDownFactor(), 2);
    // Twice the 50 ms of a normal interval, from the factor 2 that was the very last value before
    // the cut. The allowance of 0 checked next comes from value 61. Neither equals its standard
    // value, so a message that was dropped as a whole would be noticed.
    EXPECT_EQ(client.intervalMSec(), 100);
    EXPECT_EQ(coach.world().freeformAllowance(), 0);
    // The id -1, used elsewhere for an unknown type, yields the default type here.
    EXPECT_DOUBLE_EQ(PlayerTypeSet::i().get(-1)->playerSpeedMax(), 1.05);
    PlayerTypeSet::instance() = PlayerTypeSet();
}

// The agent's own line is for a message that holds no parameter at all, which no parser
// reports; a message the parser has reported costs no second line.
TEST_F(CoachAgentTest, OnlyAParameterMessageWithoutParametersGetsTheAgentsLine) {
    const std::string head = "TEAM coach: [-1, 0] ***ERROR*** failed to parse parameters msg=[";
    // Three outcomes are told apart. A named message cut in the middle of a name is reported by
    // the parser, and only by it. A positional one cut after some values is accepted in silence. A
    // message from which no value could be read gets the agent's own line, whichever version it is
    // for.
    const ErrorCase cases[] = {
        {"9.4", "(server_param (goal_width 14.02)(half_time",
         "***ERROR*** RCSSParamParser. Failed to parse parameter name. "
         "(server_param (goal_width 14.02)(half_time\n"},
        {"9.4", "(player_param (player_types 7)(subs_max",
         "***ERROR*** RCSSParamParser. Failed to parse parameter name. "
         "(player_param (player_types 7)(subs_max\n"},
        {"9.4", "(server_param )", head + "(server_param )]\n"},
        {"7", "(server_param 14.02 5", ""},
        {"7", "(player_param 7 3", ""},
        {"7", "(server_param x)", head + "(server_param x)]\n"},
        {"7", "(player_param )", head + "(player_param )]\n"},
    };
    for (const auto& c : cases) {
        // The cut messages still store the values that came before the cut, so both sets of
        // parameters are put back before the next case.
        ServerParam::instance().setDefaultParam();
        PlayerParam::instance().setDefaultParam();
        EXPECT_EQ(errorsOfParse({"-t", "TEAM", "-v", c.version}, c.msg), c.err) << c.msg;
    }
}

}  // namespace
}  // namespace vesk
