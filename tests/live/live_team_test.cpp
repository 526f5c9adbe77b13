// The eleven players of a team against a scripted server on 127.0.0.1, with the messages on:
// each declares the clang version right after its init reply and reports its stamina with each
// "(think)"; what the coach says is decoded and logged once for the team (the fitness message a
// coach said in a live match against the real server), a message the decoder cannot read is
// reported, and the referee's words are not the coach's.

#include "tools/live/live_team.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/live/live_server.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tools/replay/udp_endpoint.h"

namespace vesk {
namespace {

using live_test::readFile;

const std::string FITNESS =
    "(hear 214 online_coach_left (freeform \"(kfit1 214 b 8000 c 500 1000 402 1000 stRrE2kAm<4sB"
    "BiAuqd>pGGEz6Gcq1vdtisoMxi4leqiR7W.wmlEpI)M.xTn4R1VAagCn3BE+*bLMza)\"))";
const std::string GARBLED = "(hear 215 online_coach_left (freeform \"(kfit1 215 b x)\"))";
const std::string REFEREE = "(hear 216 referee play_on)";

std::string fullState(const char* mode) {
    std::string text = std::string("(fullstate 5 (pmode ") + mode + ") (score 0 0) ((b) 0 0 0 0)";
    for (int unum = 1; unum <= 11; ++unum) {
        text += " ((p l " + std::to_string(unum) + (unum == 1 ? " g" : "") + " 0) " +
                std::to_string(-5 * unum) + " 0 0 0 0 0 (stamina 8000 1 1 130600))";
    }
    return text + ")";
}

// The scripted server: the player port the inits come to and the port it answers from.
class LiveTeamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(player_port.open("127.0.0.1", 0, error)) << error;
        ASSERT_TRUE(own_port.open("127.0.0.1", 0, error)) << error;
    }

    // The next datagram on the endpoint, without its NUL, within two seconds; empty when none.
    static std::string next(UdpEndpoint& endpoint, UdpAddress& from) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until) {
            std::string text;
            if (endpoint.receive(text, from, 8192) > 0) {
                while (!text.empty() && text.back() == '\0') text.pop_back();
                return text;
            }
            pollfd fd{endpoint.fd(), POLLIN, 0};
            ::poll(&fd, 1, 20);
        }
        return "";
    }

    void sendAll(const std::string& text) {
        for (const UdpAddress& p : players) own_port.sendTo(p, text + '\0');
    }

    TempDir dir;
    UdpEndpoint player_port, own_port;
    std::vector<UdpAddress> players;
};

TEST_F(LiveTeamTest, TalksAsLeaguePlayersAndLogsWhatTheCoachSaysOnce) {
    LiveTeamOptions options;
    options.host = "127.0.0.1";
    options.port = player_port.port();
    options.silence_seconds = 5;
    options.messages = true;
    options.hear_log = dir.file("heard.jsonl");
    options.heard_lines = dir.file("heard.lines");
    std::ostringstream out, err;
    int status = -1;
    volatile std::sig_atomic_t stop = 0;
    std::thread team([&] { status = runLiveTeam(options, &stop, out, err); });

    for (int unum = 1; unum <= 11; ++unum) {
        UdpAddress from;
        const std::string init = next(player_port, from);
        EXPECT_EQ(init,
                  unum == 1 ? "(init ALPHA (version 19) (goalie))" : "(init ALPHA (version 19))");
        players.push_back(from);
        own_port.sendTo(from, "(init l " + std::to_string(unum) + " before_kick_off)" + '\0');
        EXPECT_EQ(next(own_port, from), "(clang (ver 7 8))") << unum;
        EXPECT_EQ(from, players.back());
    }
    sendAll("(server_param (synch_mode 1)(stamina_max 8000))");
    sendAll(fullState("play_on"));
    sendAll("(think)");
    // Each answers with its command, its stamina report and "(done)".
    size_t done = 0, says = 0;
    for (std::string said = "-"; done < players.size() && !said.empty();) {
        UdpAddress from;
        said = next(own_port, from);
        if (said.compare(0, 5, "(say ") == 0) {
            EXPECT_EQ(said, "(say \"s_\")");
            ++says;
        }
        done += said == "(done)";
    }
    EXPECT_EQ(done, 11u);
    EXPECT_EQ(says, 11u);
    for (const std::string& line : {FITNESS, GARBLED, REFEREE}) sendAll(line);
    sendAll(fullState("time_over"));
    team.join();

    EXPECT_EQ(status, 0) << err.str();
    EXPECT_NE(out.str().find("ALPHA: heard 1 fitness messages of the coach, 1 coach messages not "
                             "decoded\n"),
              std::string::npos)
        << out.str();
    // Once for the team, with the decoder's reason, by whichever player's copy was read first.
    EXPECT_TRUE(std::regex_match(
        err.str(), std::regex("ALPHA player ([1-9]|1[01]): cannot decode what the coach said at "
                              "cycle 215: fitness message: malformed header at character 14\n")))
        << err.str();
    EXPECT_EQ(readFile(options.heard_lines), FITNESS + "\n" + GARBLED + "\n");
    // The team's log is what kestro_hear makes of the lines it heard.
    std::ofstream(dir.file("fitness.lines")) << FITNESS << "\n";
    ChildProcess decoded;
    ASSERT_TRUE(
        decoded.start(std::string(VESK_BINARY_DIR) + "/kestro_hear", {dir.file("fitness.lines")}));
    EXPECT_EQ(decoded.wait(30), 0) << decoded.stderrText();
    EXPECT_EQ(readFile(options.hear_log), decoded.stdoutText());
}

}  // namespace
}  // namespace vesk
