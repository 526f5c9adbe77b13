// The keeper against the scripted server: a coach killed at any moment resumes from its journal
// and the session goes on as if nothing had happened; the keeper's own farewell when it gives
// up; Ctrl-C, a killed keeper, a death before the admission; the journal's file.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tools/replay/capture_file.h"

namespace vesk {
namespace {

const std::string DATA = VESK_TEST_DATA_DIR;
const std::string COACH = VESK_BINARY_DIR "/kestro_coach";
const std::string SYNCH = DATA + "/match-v9.4-synch.cap";
const double WAIT = 90.0;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text without the lines that contain part.
std::string without(const std::string& text, const std::string& part) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.find(part) == std::string::npos) out += line + "\n";
    }
    return out;
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    return names;
}

// The keeper's child: the coach itself.
pid_t coachOf(pid_t keeper) {
    const std::string path =
        "/proc/" + std::to_string(keeper) + "/task/" + std::to_string(keeper) + "/children";
    long child = 0;
    std::ifstream(path) >> child;
    return static_cast<pid_t>(child);
}

// Sets an environment variable for the test's children, for the life of the object.
struct ScopedEnv {
    std::string name;
    ScopedEnv(const std::string& n, const std::string& value) : name(n) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnv() { ::unsetenv(name.c_str()); }
};

// One coach under its keeper against one replay of the synchronous match, in a directory of its
// own, with its journal in a TMPDIR of its own.
struct Session {
    TempDir dir;
    ChildProcess replay;
    ChildProcess coach;
    int coach_status = -1;
    int replay_status = -1;

    std::string tmpdir() const { return dir.file("tmp"); }

    bool start(const std::vector<std::string>& coach_args,
               std::vector<std::string> replay_args = {"--speed", "20"}) {
        if (!dir.ok() || ::mkdir(tmpdir().c_str(), 0700) != 0) return false;
        replay_args.push_back("--out");
        replay_args.push_back(dir.file("session.cap"));
        const int port = startReplay(replay, SYNCH, replay_args);
        if (port <= 0) return false;
        std::vector<std::string> args = {
            "--port",        std::to_string(port),   "-t",
            "ALPHA",         "--match_record",       dir.file("record.jsonl"),
            "--fitness_log", dir.file("fitness.csv")};
        args.insert(args.end(), coach_args.begin(), coach_args.end());
        const ScopedEnv tmp("TMPDIR", tmpdir());
        const ScopedEnv dump("KESTRO_COACH_STATE_DUMP", dir.file("state.txt"));
        return coach.start(COACH, args);
    }

    void finish() {
        coach_status = coach.wait(WAIT);
        replay_status = replay.wait(WAIT);
    }

    // Kills the coach (not its keeper) with SIGKILL once its output has a line starting with
    // prefix, and waits until a coach runs again.
    void killCoachAfter(const std::string& prefix) {
        ASSERT_FALSE(coach.waitForLine(prefix, WAIT).empty()) << prefix;
        const pid_t first = coachOf(coach.pid());
        ASSERT_GT(first, 0);
        ASSERT_EQ(::kill(first, SIGKILL), 0);
        for (int i = 0; i < 1000 && (coachOf(coach.pid()) == first || coachOf(coach.pid()) == 0);
             ++i) {
            ::usleep(2000);
        }
    }

    std::vector<std::string> sent() const {
        std::vector<CapturedDatagram> capture;
        std::string error;
        EXPECT_TRUE(readCaptureFile(dir.file("session.cap"), capture, error)) << error;
        std::vector<std::string> out;
        for (const CapturedDatagram& d : capture) {
            if (!d.from_server) out.push_back(d.text);
        }
        return out;
    }
};

// Killed three times (in the cycle-0 phase, right after the first substitution, in play after
// the first freeform message), the coach sends exactly what an unbroken coach sends, prints the
// same plus a line for each restart, writes the same match record (plus the restarts) and the
// same fitness log, and ends in the same state.
TEST(KeepAlive, AKilledCoachResumesAsIfItHadNeverDied) {
    Session unbroken;
    ASSERT_TRUE(unbroken.start({"--keep_alive", "off"}));
    unbroken.finish();
    ASSERT_EQ(unbroken.coach_status, 0) << unbroken.coach.stderrText();

    Session killed;
    ASSERT_TRUE(killed.start({}));
    killed.killCoachAfter("ALPHA coach: [-1, 0] recv (ok eye on)");
    killed.killCoachAfter("ALPHA coach: change player 8 to type 12");
    killed.killCoachAfter("ALPHA Coach: [32, 0] send freeform");
    killed.finish();
    EXPECT_EQ(killed.coach_status, 0) << killed.coach.stderrText();
    EXPECT_EQ(killed.replay_status, unbroken.replay_status);

    EXPECT_EQ(killed.sent(), unbroken.sent());
    // The two runs play against scripted servers on ports of their own, which the start-up
    // line names: compare the lines with the port left out.
    const std::regex port("localhost:\\d+");
    EXPECT_EQ(std::regex_replace(killed.coach.stdoutText(), port, "localhost:PORT"),
              std::regex_replace(unbroken.coach.stdoutText(), port, "localhost:PORT"));
    const std::string err = killed.coach.stderrText();
    EXPECT_EQ(without(err, "***WARNING*** resumed after"), unbroken.coach.stderrText());
    const std::regex restart(
        "ALPHA coach: \\[\\d+, \\d+\\] \\*\\*\\*WARNING\\*\\*\\* resumed after the coach died by "
        "signal 9 \\(Killed\\): answering again \\d+\\.\\d ms after the death");
    std::istringstream lines(err);
    int restarts = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("resumed after") == std::string::npos) continue;
        EXPECT_TRUE(std::regex_match(line, restart)) << line;
        ++restarts;
    }
    EXPECT_EQ(restarts, 3);

    const std::string record = readFile(killed.dir.file("record.jsonl"));
    EXPECT_EQ(countOf(record, "\"k\":\"restart\",\"signal\":9}"), 3u);
    EXPECT_EQ(without(record, "\"k\":\"restart\""), readFile(unbroken.dir.file("record.jsonl")));
    EXPECT_EQ(readFile(killed.dir.file("fitness.csv")), readFile(unbroken.dir.file("fitness.csv")));
    const std::string state = readFile(killed.dir.file("state.txt"));
    EXPECT_NE(state.find("substitutes "), std::string::npos);
    EXPECT_EQ(state, readFile(unbroken.dir.file("state.txt")));

    // kestro_report reads the resumed record as one match.
    ChildProcess report;
    ASSERT_TRUE(
        report.start(VESK_BINARY_DIR "/kestro_report",
                     {killed.dir.file("record.jsonl"), "-o", killed.dir.file("page.html")}));
    EXPECT_EQ(report.wait(WAIT), 0) << report.stderrText();
    // The journal is gone with the keeper.
    EXPECT_TRUE(filesIn(killed.tmpdir()).empty());
}

// The journal lives in TMPDIR while the keeper runs, readable by its owner alone.
TEST(KeepAlive, TheJournalIsTheOwnersAloneAndGoesWithTheKeeper) {
    Session s;
    ASSERT_TRUE(s.start({}));
    ASSERT_FALSE(s.coach.waitForLine("ALPHA coach: [-1, 0] recv (ok eye on)", WAIT).empty());
    const std::vector<std::string> files = filesIn(s.tmpdir());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("kestro_coach-journal-", 0), 0u) << files[0];
    struct stat st;
    ASSERT_EQ(::stat((s.tmpdir() + "/" + files[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    s.finish();
    EXPECT_EQ(s.coach_status, 0);
    EXPECT_TRUE(filesIn(s.tmpdir()).empty());
}

// Five restarts within a minute are all the keeper grants: at the sixth death it says "(bye)"
// itself, compressed as the coach had asked, and ends with one line and status 1.
TEST(KeepAlive, TheKeeperSaysGoodbyeItselfWhenItGivesUp) {
    Session s;
    ASSERT_TRUE(s.start({"--compression", "6"}, {"--speed", "2"}));
    ASSERT_FALSE(s.coach.waitForLine("ALPHA coach: [-1, 0] set compression level 6", WAIT).empty());
    for (int death = 0; death < 6; ++death) {
        pid_t coach = 0;
        for (int i = 0; i < 2000 && (coach = coachOf(s.coach.pid())) == 0; ++i) ::usleep(1000);
        ASSERT_GT(coach, 0) << death;
        ASSERT_EQ(::kill(coach, SIGKILL), 0);
        for (int i = 0; i < 2000 && coachOf(s.coach.pid()) == coach; ++i) ::usleep(1000);
    }
    s.finish();
    EXPECT_EQ(s.coach_status, 1);
    EXPECT_EQ(countOf(s.coach.stderrText(),
                      "kestro_coach: ***ERROR*** the coach died 6 times within 60 seconds (last by "
                      "signal 9): said (bye) to the server and gave up\n"),
              1u)
        << s.coach.stderrText();
    const std::vector<std::string> sent = s.sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "(bye)");
    EXPECT_NE(s.replay.stdoutText().find("received bye 1"), std::string::npos)
        << s.replay.stdoutText();
}

// Ctrl-C reaches the keeper and the coach: the coach says "(bye)" once, and both end with 1.
TEST(KeepAlive, CtrlCEndsBothProcessesWithOneGoodbye) {
    Session s;
    ASSERT_TRUE(s.start({}, {"--speed", "2"}));
    ASSERT_FALSE(s.coach.waitForLine("ALPHA coach: change player 8 to type 12", WAIT).empty());
    const pid_t coach = coachOf(s.coach.pid());
    ASSERT_GT(coach, 0);
    ASSERT_EQ(::kill(coach, SIGINT), 0);
    ASSERT_TRUE(s.coach.sendSignal(SIGINT));
    s.finish();
    EXPECT_EQ(s.coach_status, 1);
    EXPECT_EQ(countOf(s.coach.stderrText(), "Killed. Exiting..."), 1u);
    EXPECT_EQ(countOf(s.replay.stdoutText(), "received bye 1"), 1u) << s.replay.stdoutText();
    EXPECT_NE(::kill(coach, 0), 0);
}

// A keeper killed outright takes the coach along, which says goodbye.
TEST(KeepAlive, ACoachWhoseKeeperIsKilledSaysGoodbyeAndEnds) {
    Session s;
    ASSERT_TRUE(s.start({}, {"--speed", "2"}));
    ASSERT_FALSE(s.coach.waitForLine("ALPHA coach: change player 8 to type 12", WAIT).empty());
    const pid_t coach = coachOf(s.coach.pid());
    ASSERT_GT(coach, 0);
    ASSERT_TRUE(s.coach.sendSignal(SIGKILL));
    s.finish();
    EXPECT_EQ(s.coach_status, 128 + SIGKILL);
    for (int i = 0; i < 1000 && ::kill(coach, 0) == 0; ++i) ::usleep(5000);
    EXPECT_NE(::kill(coach, 0), 0);
    EXPECT_NE(s.replay.stdoutText().find("received bye 1"), std::string::npos)
        << s.replay.stdoutText();
}

// A coach that dies before the server admitted it starts afresh: the init goes out again.
TEST(KeepAlive, ADeathBeforeTheAdmissionStartsAfresh) {
    Session s;
    ASSERT_TRUE(s.start({}, {"--speed", "20", "--no-such-team", "1"}));
    // The refusal comes on the first init; the coach waits a second before the next.
    for (int i = 0;
         i < 2000 && s.coach.stderrText().find("(error no_such_team)") == std::string::npos; ++i) {
        ::usleep(1000);
    }
    const pid_t coach = coachOf(s.coach.pid());
    ASSERT_GT(coach, 0);
    ASSERT_EQ(::kill(coach, SIGKILL), 0);
    s.finish();
    EXPECT_EQ(s.coach_status, 0) << s.coach.stderrText();
    const std::vector<std::string> sent = s.sent();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], "(init ALPHA (version 9.4))");
    EXPECT_EQ(sent[1], "(init ALPHA (version 9.4))");
    EXPECT_NE(s.coach.stdoutText().find("ALPHA coach: change player 8 to type 12"),
              std::string::npos);
}

// --keep_alive off is the single process; a value other than on and off is refused.
TEST(KeepAlive, OffRunsOneProcessAndOtherValuesAreRefused) {
    Session s;
    ASSERT_TRUE(s.start({"--keep_alive", "off"}, {"--speed", "2", "--timeout", "1"}));
    ASSERT_FALSE(s.coach.waitForLine("ALPHA coach: [-1, 0] recv (ok eye on)", WAIT).empty());
    EXPECT_EQ(coachOf(s.coach.pid()), 0);
    EXPECT_TRUE(filesIn(s.tmpdir()).empty());
    ASSERT_TRUE(s.coach.sendSignal(SIGKILL));
    s.finish();
    EXPECT_EQ(s.coach_status, 128 + SIGKILL);

    ChildProcess bad;
    ASSERT_TRUE(bad.start(COACH, {"--keep_alive=maybe"}));
    EXPECT_EQ(bad.wait(WAIT), 1);
    EXPECT_EQ(bad.stderrText(),
              "kestro_coach: ***ERROR*** keep_alive must be on or off, not \"maybe\"\n");
    EXPECT_EQ(bad.stdoutText(), "");
}

}  // namespace
}  // namespace vesk
