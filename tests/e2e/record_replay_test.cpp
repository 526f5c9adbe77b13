// Record and replay with the real coach: a session recorded through kestro_replay's proxy
// (coach <-> proxy <-> scripted server) replays to the same coach commands. Real processes,
// real UDP on 127.0.0.1.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tools/replay/capture_file.h"

namespace vesk {
namespace {

const std::string SYNCH = std::string(VESK_TEST_DATA_DIR) + "/match-v9.4-synch.cap";
const std::string COACH = std::string(VESK_BINARY_DIR) + "/kestro_coach";
const double WAIT = 120.0;  // a whole match; generous for a loaded machine and the sanitizers

// The coach's datagrams of a recording, in order.
std::vector<std::string> coachCommands(const std::string& path) {
    std::vector<CapturedDatagram> records;
    std::string error;
    EXPECT_TRUE(readCaptureFile(path, records, error)) << error;
    std::vector<std::string> commands;
    for (const CapturedDatagram& r : records) {
        if (!r.from_server) commands.push_back(r.text);
    }
    return commands;
}

size_t countPrefix(const std::vector<std::string>& texts, const std::string& prefix) {
    return std::count_if(texts.begin(), texts.end(), [&](const std::string& t) {
        return t.compare(0, prefix.size(), prefix) == 0;
    });
}

// Runs the coach of ALPHA against the given port until it ends; returns its exit status.
int runCoach(ChildProcess& coach, int port) {
    EXPECT_TRUE(coach.start(COACH, {"--team_name", "ALPHA", "--port", std::to_string(port),
                                    "--use_team_graphic", "on"}));
    return coach.wait(WAIT);
}

TEST(RecordReplay, ASessionRecordedThroughTheProxyReplaysToTheSameCoachCommands) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string served = dir.file("served.cap");
    const std::string proxied = dir.file("proxied.cap");
    const std::string replayed = dir.file("replayed.cap");

    // The first session: the coach talks to the scripted server through the proxy.
    ChildProcess server;
    const int server_port =
        startReplay(server, SYNCH, {"--speed", "1000", "--out", served, "--timeout", "30"});
    ASSERT_GT(server_port, 0) << server.stderrText();
    ChildProcess proxy;
    ASSERT_TRUE(proxy.start(replayBinary(),
                            {"record", "--port", "0", "--server-port", std::to_string(server_port),
                             "--out", proxied, "--timeout", "30"}));
    const std::string line = proxy.waitForLine("kestro_replay: listening on port ", 10.0);
    ASSERT_FALSE(line.empty()) << proxy.stderrText();
    ChildProcess first;
    EXPECT_EQ(runCoach(first, std::atoi(line.c_str() + line.rfind(' '))), 0) << first.stderrText();
    EXPECT_EQ(server.wait(WAIT), 0) << server.stderrText();
    EXPECT_EQ(proxy.wait(WAIT), 0) << proxy.stderrText();

    // The second session: the proxy's recording played straight to a new coach.
    ChildProcess again;
    const int again_port =
        startReplay(again, proxied, {"--speed", "1000", "--out", replayed, "--timeout", "30"});
    ASSERT_GT(again_port, 0) << again.stderrText();
    ChildProcess second;
    EXPECT_EQ(runCoach(second, again_port), 0) << second.stderrText();
    EXPECT_EQ(again.wait(WAIT), 0) << again.stderrText();

    const std::vector<std::string> original = coachCommands(proxied);
    // The coach did its whole job in the recorded session: joined, uploaded its logo,
    // changed its ten field players, reported the opponents' types and left.
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(original.front(), "(init ALPHA (version 9.4))");
    EXPECT_EQ(countPrefix(original, "(team_graphic "), 24u);
    EXPECT_EQ(countPrefix(original, "(change_player_type "), 10u);
    EXPECT_GE(countPrefix(original, "(say (freeform \"(player_types "), 1u);
    EXPECT_EQ(original.back(), "(bye)");

    EXPECT_EQ(coachCommands(served), original);
    EXPECT_EQ(coachCommands(replayed), original);
}

}  // namespace
}  // namespace vesk
