/*
 * Runs small shell commands through ChildProcess and checks what the caller gets back: exit
 * status, captured output, time-outs, signals and failed starts. A test starts a child, may send
 * it a signal or wait for a line, and then calls wait, which yields the exit status, or 128 plus
 * the signal number if a signal ended the child. The last test goes through startReplay, which
 * returns a port, or -1 when there is none.
 */
#include "tests/support/process_runner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace vesk {
namespace {

const std::string DATA = VESK_TEST_DATA_DIR;

TEST(ChildProcess, CapturesOutputAndReturnsTheExitStatus) {
    struct Case {
        const char* script;
        int status;
        const char* out;
        const char* err;
    } const cases[] = {
        {"echo out; echo err >&2; exit 3", 3, "out\n", "err\n"},
        {"printf 'a\\nb'", 0, "a\nb", ""},
        {"kill -TERM $$", 128 + SIGTERM, "", ""},
        {"read line; echo \"[$line]\"", 0, "[]\n", ""},  // standard input is empty
    };
    for (const Case& c : cases) {
        ChildProcess child;
        ASSERT_TRUE(child.start("/bin/sh", {"-c", c.script}));
        EXPECT_EQ(child.wait(10), c.status) << c.script;
        EXPECT_EQ(child.wait(10), c.status) << "a second wait changes nothing";
        EXPECT_FALSE(child.timedOut());
        EXPECT_EQ(child.stdoutText(), c.out) << c.script;
        EXPECT_EQ(child.stderrText(), c.err) << c.script;
    }
}

TEST(ChildProcess, SignalsKillsAfterTheTimeOutAndReportsStartFailures) {
    ChildProcess signalled;
    ASSERT_TRUE(signalled.start("/bin/sleep", {"30"}));
    EXPECT_TRUE(signalled.running());
    EXPECT_TRUE(signalled.sendSignal(SIGTERM));
    EXPECT_EQ(signalled.wait(10), 128 + SIGTERM);
    EXPECT_FALSE(signalled.sendSignal(SIGTERM));

    ChildProcess stuck;
    ASSERT_TRUE(stuck.start("/bin/sleep", {"30"}));
    // sleep 30 outlives the limit of 0.2 s, so wait itself kills the child and gives 128 + 9 =
    // 137.
    EXPECT_EQ(stuck.wait(0.2), 128 + SIGKILL);
    EXPECT_TRUE(stuck.timedOut());

    ChildProcess missing;
    std::string error;
    EXPECT_FALSE(missing.start("/nonexistent/program", {}, &error));
    EXPECT_NE(error.find("/nonexistent/program"), std::string::npos) << error;
    EXPECT_EQ(ChildProcess().wait(1), -1);
}

TEST(ChildProcess, WaitsForAWholeLineOfOutput) {
    ChildProcess child;
    ASSERT_TRUE(child.start("/bin/sh", {"-c",
                                        "echo first; printf 'port 4'; sleep 0.2; "
                                        "echo 2; sleep 30"}));
    // The printf leaves the line open for 0.2 s; a match on the unfinished line would give "port
    // 4", so the call must hold out for the newline.
    EXPECT_EQ(child.waitForLine("port ", 10), "port 42");
    EXPECT_EQ(child.waitForLine("absent", 0.1), "");
    EXPECT_TRUE(child.sendSignal(SIGKILL));
    EXPECT_EQ(child.wait(10), 128 + SIGKILL);
}

TEST(StartReplay, ReadsThePortItChoseOrGivesUp) {
    ChildProcess replay;
    const int port = startReplay(replay, DATA + "/match-v9.4-synch.cap", {"--timeout", "0.2"});
    EXPECT_GT(port, 0);
    EXPECT_EQ(replay.wait(10), 2);  // no coach came

    ChildProcess broken;
    EXPECT_EQ(startReplay(broken, DATA + "/no-such-recording.cap", {}), -1);
    // After a failed startReplay the child can still be waited for, and its message read.
    EXPECT_EQ(broken.wait(10), 1);
    EXPECT_NE(broken.stderrText().find("no-such-recording.cap"), std::string::npos);
}

}  // namespace
}  // namespace vesk
