// Short live matches against the real simulator server, played by scripts/live_match.sh with our
// own players and judged from the server's logs by kestro_live_figures: the coach's changes of
// tired players (all accepted, never in play, at most subs_max, none when nobody tires), the
// fitness estimate against the game log in regular and extra time, and the opponents' changes
// identified. Short halves leave nobody empty, so the matches cut stamina_capacity with them.
// Without a server they are skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/live/live_server.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tools/live/free_udp_ports.h"
#include "tools/measure/json_value.h"

namespace vesk {
namespace {

using namespace live_test;

// The shares the fitness estimate reaches on the recorded matches, held against every match.
struct Threshold {
    const char* figure;
    double share;
};
const Threshold FITNESS_THRESHOLDS[] = {
    {"capacity", 0.95}, {"stamina", 0.90}, {"recovery", 0.95}, {"effort", 0.95}};

// One match into a folder of its own, and its figures for our team, ALPHA.
class LiveMatch : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!serverFound()) GTEST_SKIP() << NO_SERVER;
        ASSERT_TRUE(M_dir.ok());
    }

    // Plays the match with these script options and reads the figures; false when it was not
    // played to its end.
    ::testing::AssertionResult play(std::vector<std::string> options) {
        M_run = M_dir.file("run");
        std::vector<std::string> args = {SCRIPT,      "--build", VESK_BINARY_DIR, "--out", M_run,
                                         "--timeout", "240"};
        args.insert(args.end(), options.begin(), options.end());
        ChildProcess script;
        if (!script.start("/bin/bash", args)) return ::testing::AssertionFailure() << "no bash";
        if (script.wait(300) != 0) {
            return ::testing::AssertionFailure() << "the match was not played to its end:\n"
                                                 << script.stdoutText() << script.stderrText();
        }
        ChildProcess figures;
        const std::string json = M_run + "/figures.json";
        if (!figures.start(std::string(VESK_BINARY_DIR) + "/kestro_live_figures",
                           {M_run, "--team", "ALPHA", "--json", json}) ||
            figures.wait(60) != 0) {
            return ::testing::AssertionFailure() << "no figures: " << figures.stderrText();
        }
        std::string error;
        if (!parseJson(readFile(json), M_figures, error)) {
            return ::testing::AssertionFailure() << "figures.json: " << error;
        }
        M_text = script.stdoutText();
        return ::testing::AssertionSuccess();
    }

    // A number of the figures along a path of member names; NaN where there is none.
    double figure(std::initializer_list<const char*> path) const {
        const JsonValue* v = &M_figures;
        for (const char* name : path) {
            v = v->member(name);
            if (v == nullptr) return NAN;
        }
        return v->kind == JsonValue::NUMBER ? v->number : NAN;
    }

    // Our coach's changes after the kick-off: every one the server accepted, none asked for in
    // play, at most subs_max (3).
    void expectChangesAccepted() const {
        const double made = figure({"changes", "made"});
        ASSERT_FALSE(std::isnan(made)) << M_text;
        EXPECT_EQ(figure({"changes", "accepted"}), made) << M_text;
        EXPECT_EQ(figure({"changes", "refused"}), 0) << M_text;
        EXPECT_EQ(figure({"changes", "in_play_on"}), 0) << M_text;
        EXPECT_LE(made, 3) << M_text;
    }

    void expectFitness(const char* time) const {
        SCOPED_TRACE(time);
        EXPECT_EQ(figure({"fitness", time, "missing"}), 0) << M_text;
        EXPECT_GT(figure({"fitness", time, "player_cycles"}), 0) << M_text;
        for (const Threshold& t : FITNESS_THRESHOLDS) {
            EXPECT_GE(figure({"fitness", time, t.figure}), t.share) << t.figure << "\n" << M_text;
        }
    }

    TempDir M_dir;
    std::string M_run;
    std::string M_text;  // what the script printed: the figures in words
    JsonValue M_figures;
};

// The server's noise is seeded by the clock, so no two matches are alike, and two pressing
// teams crowd the ball: in a match of 600 cycles it often never leaves the pitch, and with no
// stoppage there is no change to judge. A ball that rolls further (ball_decay 0.98, 0.94 by
// default) goes out some five to eight times a match.
const char* const ROLLING_BALL = "server::ball_decay=0.98";

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Halves of 300 cycles and a tenth of the capacity, cut a little more: our pressers run empty
// some 80% into each half. Both teams coached, so that each has opponents who change. With the
// messages on, the coaches tell their players every player's fitness: every message the server
// takes (none refused), our players hear and decode, and kestro_hear decodes the same lines.
// Our coach is killed (its keeper's child, SIGKILL) once admitted before the kick-off, in play
// and right after its first change of a tired player: the server plays on to the end, missing
// at most a cycle a kill, the resumed coach's changes are all accepted, and its record gives
// one page.
TEST_F(LiveMatch, PressersAreChangedOpponentsIdentifiedFitnessHeardAndKillsSurvived) {
    ASSERT_TRUE(play({"--seed", "5", "--half_time", "30", "--coach", "both", "--messages", "on",
                      "--server", "server::stamina_capacity=11000", "--server",
                      "server::nr_extra_halfs=0", "--server", ROLLING_BALL, "--kill_coach",
                      "admitted,cycle:150,change"}));
    const std::string kills = readFile(M_run + "/kills");
    const size_t killed = countOf(kills, "\n");
    EXPECT_GE(killed, 2u) << kills;
    EXPECT_EQ(kills.rfind("admitted ", 0), 0u) << kills;
    const std::string coach_err = readFile(M_run + "/coach-ALPHA.err");
    EXPECT_EQ(countOf(coach_err, "***WARNING*** resumed after the coach died by signal 9"), killed)
        << coach_err;
    const std::string server_err = readFile(M_run + "/server.err");
    EXPECT_LE(countOf(server_err, "Someone missed a cycle"), killed) << server_err;
    EXPECT_EQ(countOf(server_err, "Waiting too long for clients"), 0u) << server_err;
    ChildProcess report;
    ASSERT_TRUE(report.start(std::string(VESK_BINARY_DIR) + "/kestro_report",
                             {M_run + "/coach-ALPHA.jsonl", "-o", M_run + "/page.html"}));
    EXPECT_EQ(report.wait(60), 0) << report.stderrText();
    EXPECT_NE(readFile(M_run + "/page.html").find("The coach died and was resumed"),
              std::string::npos);

    expectChangesAccepted();
    EXPECT_GE(figure({"changes", "made"}), 1) << M_text;
    expectFitness("regular");
    const double changed = figure({"opponents", "changed"});
    EXPECT_GE(changed, 1) << M_text;
    EXPECT_EQ(figure({"opponents", "identified"}), changed) << M_text;

    const double said = figure({"heard", "said"});
    EXPECT_GE(said, 1) << M_text;
    EXPECT_EQ(figure({"heard", "refused"}), 0) << M_text;
    EXPECT_EQ(figure({"heard", "unanswered"}), 0) << M_text;
    // One said near the end may still be held by the server when the match ends.
    const double heard = figure({"heard", "messages"});
    EXPECT_GE(heard, 1) << M_text;
    EXPECT_LE(heard, said) << M_text;
    EXPECT_EQ(figure({"heard", "at_hearing", "ours", "entries"}) +
                  figure({"heard", "at_hearing", "ours", "unknown"}),
              11 * heard)
        << M_text;
    EXPECT_NE(readFile(M_run + "/team-ALPHA.out")
                  .find("fitness messages of the coach, 0 coach messages not decoded"),
              std::string::npos)
        << readFile(M_run + "/team-ALPHA.out");
    ChildProcess hear;
    ASSERT_TRUE(
        hear.start(std::string(VESK_BINARY_DIR) + "/kestro_hear", {M_run + "/heard-ALPHA.lines"}));
    EXPECT_EQ(hear.wait(30), 0) << hear.stderrText();
    EXPECT_EQ(hear.stdoutText(), readFile(M_run + "/heard-ALPHA.jsonl"));
}

// Real time, with the shortest halves that leave the plan its stoppages (300 cycles: a
// minute): our coach is killed in play and right after its first change, and what it does after
// each resume is accepted.
TEST_F(LiveMatch, InRealTimeTheResumedCoachsChangesAreAccepted) {
    ASSERT_TRUE(play({"--realtime", "--seed", "5", "--half_time", "30", "--server",
                      "server::stamina_capacity=11000", "--server", "server::nr_extra_halfs=0",
                      "--server", ROLLING_BALL, "--kill_coach", "cycle:100,change"}));
    const std::string kills = readFile(M_run + "/kills");
    const size_t killed = countOf(kills, "\n");
    EXPECT_GE(killed, 1u) << kills;
    EXPECT_EQ(countOf(readFile(M_run + "/coach-ALPHA.err"),
                      "***WARNING*** resumed after the coach died by signal 9"),
              killed);
    expectChangesAccepted();
    EXPECT_GE(figure({"changes", "made"}), 1) << M_text;
    expectFitness("regular");
}

// The steady style spends less than its players recover over a half: nobody is worth a change.
TEST_F(LiveMatch, NobodyIsChangedInASteadyMatch) {
    ASSERT_TRUE(play({"--seed", "7", "--half_time", "30", "--style", "steady", "--server",
                      "server::stamina_capacity=13060", "--server", "server::nr_extra_halfs=0",
                      "--server", ROLLING_BALL}));
    expectChangesAccepted();
    EXPECT_EQ(figure({"changes", "made"}), 0) << M_text;
    expectFitness("regular");
}

// No goal can be scored, so regular time ends level and two extra halves follow, in which the
// server gave back the capacity alone. Halves of 200 cycles and extra halves of 300: long
// enough that the capacity's 3% hold some steps' dashes, and that one player's effort, off
// for a while where his stamina hovers at a threshold, is not a twentieth of the figure.
TEST_F(LiveMatch, TheEstimateHoldsInExtraTime) {
    ASSERT_TRUE(play(
        {"--seed", "11", "--half_time", "20", "--server", "server::stamina_capacity=8000",
         "--server", "server::goal_width=0.01", "--server", "server::nr_extra_halfs=2", "--server",
         "server::extra_half_time=30", "--server", "server::penalty_shoot_outs=false"}));
    expectChangesAccepted();
    expectFitness("regular");
    expectFitness("extra");
}

// True once the UDP port is bound on this machine, within the seconds given.
bool udpPortBound(int port, double seconds) {
    char hex[8];
    std::snprintf(hex, sizeof(hex), ":%04X ", port);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (readFile("/proc/net/udp").find(hex) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::vector<std::string> linesNaming(const std::string& text, const std::string& a,
                                     const std::string& b) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

// A coach given the server's player port, or its trainer's, ends at once and says which port
// an online coach uses; on the player port it first says goodbye as the player it was taken for.
TEST_F(LiveMatch, ACoachOnAPlayerOrTheTrainerPortEndsAtOnceNamingTheRightPort) {
    std::vector<int> ports;
    std::string error;
    ASSERT_TRUE(findFreeUdpPorts(3, ports, error)) << error;
    const std::string dir = M_dir.path();
    // The shared server unpacks itself on its first run: runs started at once take turns.
    const std::string command = "cd '" + dir + "' && export RCSS_CONF_DIR='" + dir +
                                "/conf' && (flock \"${TMPDIR:-/tmp}/" +
                                "live_match.rcssserver.lock\" '" + serverPath() +
                                "' --version >/dev/null 2>&1 || true) && exec '" + serverPath() +
                                "' server::port=" + std::to_string(ports[0]) +
                                " server::coach_port=" + std::to_string(ports[1]) +
                                " server::olcoach_port=" + std::to_string(ports[2]) +
                                " server::game_logging=false server::text_logging=false";
    ChildProcess server;
    ASSERT_TRUE(server.start("/bin/sh", {"-c", command}));
    ASSERT_TRUE(udpPortBound(ports[1], 30)) << server.stderrText();

    for (const int port : {ports[0], ports[1]}) {
        SCOPED_TRACE(port);
        ChildProcess coach;
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(
            coach.start(std::string(VESK_BINARY_DIR) + "/kestro_coach",
                        {"-t", "WRONGPORT", "-h", "127.0.0.1", "-p", std::to_string(port)}));
        EXPECT_EQ(coach.wait(5), 0);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                  5.0);
        const std::string err = coach.stderrText();
        EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 5) << err;
        EXPECT_EQ(linesNaming(err, "127.0.0.1:" + std::to_string(port) + " ", "6002").size(), 1u)
            << err;
    }

    // The server reads its clients once a cycle of 100 ms, and its output comes out in blocks
    // when it stops: give it a few cycles to read the goodbye first.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(server.sendSignal(SIGINT));
    server.wait(10);
    EXPECT_NE(server.stdoutText().find("A player disconnected : (WRONGPORT 1)"), std::string::npos)
        << server.stdoutText();
}

}  // namespace
}  // namespace vesk
