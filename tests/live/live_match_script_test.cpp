// scripts/live_match.sh against the real simulator server: a very short match played to its
// end, and a match stopped half-way by SIGTERM; both leave no process of theirs running.
// Without a server they are skipped.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/live/live_server.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace vesk {
namespace {

using namespace live_test;

// The processes the script listed as "NAME PID" in the run folder's pids file.
std::vector<std::pair<std::string, pid_t>> startedProcesses(const std::string& run) {
    std::vector<std::pair<std::string, pid_t>> started;
    std::istringstream lines(readFile(run + "/pids"));
    std::string name;
    long pid = 0;
    while (lines >> name >> pid) started.emplace_back(name, static_cast<pid_t>(pid));
    return started;
}

bool stillRunning(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

std::vector<std::string> scriptArgs(const std::string& run, const std::string& half_time) {
    // No extra time after a draw: the short match ends at cycle 100 whatever the score.
    return {SCRIPT,
            "--half_time",
            half_time,
            "--seed",
            "3",
            "--build",
            VESK_BINARY_DIR,
            "--out",
            run,
            "--timeout",
            "120",
            "--server",
            "server::nr_extra_halfs=0"};
}

TEST(LiveMatchScript, PlaysAShortMatchToItsEndAndStopsEveryProcess) {
    if (!serverFound()) GTEST_SKIP() << NO_SERVER;
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string run = dir.file("run");
    ChildProcess script;
    ASSERT_TRUE(script.start("/bin/bash", scriptArgs(run, "5")));
    EXPECT_EQ(script.wait(150), 0) << script.stderrText();
    EXPECT_NE(script.stdoutText().find("run folder: " + run), std::string::npos)
        << script.stdoutText();

    const std::string log = readFile(run + "/match.rcg");
    const std::string::size_type last_show = log.rfind("(show ");
    ASSERT_NE(last_show, std::string::npos);
    const std::string show = log.substr(last_show, log.find('\n', last_show) - last_show);
    for (const char side : {'l', 'r'}) {
        for (int unum = 1; unum <= 11; ++unum) {
            const std::string player = std::string("((") + side + " " + std::to_string(unum) + ")";
            EXPECT_NE(show.find(player), std::string::npos) << player;
        }
    }
    EXPECT_NE(readFile(run + "/match.rcl").find("time_over"), std::string::npos);
    EXPECT_FALSE(readFile(run + "/coach-ALPHA.jsonl").empty());
    EXPECT_FALSE(readFile(run + "/coach-ALPHA.fitness.csv").empty());
    EXPECT_NE(readFile(run + "/team-ALPHA.out").find("ALPHA: time over at cycle 100"),
              std::string::npos);

    const auto started = startedProcesses(run);
    ASSERT_EQ(started.size(), 4u) << readFile(run + "/pids");
    for (const auto& [name, pid] : started) EXPECT_FALSE(stillRunning(pid)) << name;
}

TEST(LiveMatchScript, StopsEveryProcessItStartedOnSigterm) {
    if (!serverFound()) GTEST_SKIP() << NO_SERVER;
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string run = dir.file("run");
    ChildProcess script;
    ASSERT_TRUE(script.start("/bin/bash", scriptArgs(run, "300")));
    // Once both teams are in, the match is under way.
    for (int i = 0; i < 600; ++i) {
        if (readFile(run + "/team-BETA.out").find("11 players connected") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto started = startedProcesses(run);
    ASSERT_EQ(started.size(), 4u) << readFile(run + "/pids");
    for (const auto& [name, pid] : started) EXPECT_TRUE(stillRunning(pid)) << name;

    ASSERT_TRUE(script.sendSignal(SIGTERM));
    EXPECT_EQ(script.wait(30), 143);
    for (const auto& [name, pid] : started) EXPECT_FALSE(stillRunning(pid)) << name;
    EXPECT_EQ(script.stdoutText(), "run folder: " + run + "\n");
    EXPECT_EQ(script.stderrText(),
              "live_match.sh: stopped by SIGTERM; the run folder: " + run + "\n");
}

// Its run folder is the first thing the script says, also where it makes one itself; Ctrl-C
// stops it at once, with one line saying so and where that folder is.
TEST(LiveMatchScript, NamesItsRunFolderFirstAndOnCtrlC) {
    if (!serverFound()) GTEST_SKIP() << NO_SERVER;
    ChildProcess script;
    ASSERT_TRUE(script.start("/bin/bash", {SCRIPT, "--build", VESK_BINARY_DIR}));
    const std::string first = script.waitForLine("run folder: ", 30);
    ASSERT_EQ(first.rfind("run folder: /tmp/live_match.", 0), 0u) << first;
    const std::string run = first.substr(std::string("run folder: ").size());
    // The folder is the script's own making: the test takes it away.
    struct Removed {
        std::string path;
        ~Removed() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } made{run};
    ASSERT_TRUE(script.sendSignal(SIGINT));
    EXPECT_EQ(script.wait(30), 130);
    EXPECT_EQ(script.stdoutText(), first + "\n");
    EXPECT_EQ(script.stderrText(),
              "live_match.sh: stopped by SIGINT; the run folder: " + run + "\n");
    for (const auto& [name, pid] : startedProcesses(run)) EXPECT_FALSE(stillRunning(pid)) << name;
}

}  // namespace
}  // namespace vesk
