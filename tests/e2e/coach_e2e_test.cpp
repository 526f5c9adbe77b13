// End-to-end tests of kestro_coach: the built program against the scripted server kestro_replay,
// which plays a recorded session over real UDP on 127.0.0.1 and writes down everything the
// coach sent.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/network/loopback_peer.h"
#include "tests/support/coach_help.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tools/measure/fitness_measure.h"
#include "tools/measure/truth_file.h"
#include "tools/replay/capture_file.h"
#include "vesk/graphic/xpm_file.h"

namespace vesk {
namespace {

const std::string DATA = VESK_TEST_DATA_DIR;
const std::string COACH = VESK_BINARY_DIR "/kestro_coach";
const std::string REALTIME = DATA + "/match-v9.4-realtime.cap";
const std::string SYNCH = DATA + "/match-v9.4-synch.cap";
const std::string EXAMPLE_LOGO = DATA + "/../../doc/kestro_coach_logo.xpm";
const std::string V18 = DATA + "/match-v18-synch.cap";

// Generous: several builds may share the machine.
const double WAIT = 90.0;

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : lines(text)) {
        if (startsWith(line, prefix)) out.push_back(line);
    }
    return out;
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One coach run against one replay, in a directory of its own.
struct Session {
    TempDir dir;
    ChildProcess replay;
    ChildProcess coach;
    int replay_status = -1;
    int coach_status = -1;
    std::vector<CapturedDatagram> capture;

    std::string out() const { return coach.stdoutText(); }
    std::string err() const { return coach.stderrText(); }
    std::string capturePath() const { return dir.file("session.cap"); }

    // Starts both programs; the coach speaks to the replay's port as team ALPHA (or team).
    bool start(const std::string& recording, std::vector<std::string> replay_args,
               const std::vector<std::string>& coach_args, const std::string& team = "ALPHA") {
        replay_args.push_back("--out");
        replay_args.push_back(capturePath());
        const int port = startReplay(replay, recording, replay_args);
        if (port <= 0) return false;
        std::vector<std::string> args = {"--port", std::to_string(port), "-t", team};
        args.insert(args.end(), coach_args.begin(), coach_args.end());
        return coach.start(COACH, args);
    }

    // Waits for both and reads what the coach sent.
    void finish() {
        coach_status = coach.wait(WAIT);
        replay_status = replay.wait(WAIT);
        std::string error;
        EXPECT_TRUE(readCaptureFile(capturePath(), capture, error)) << error;
    }

    bool run(const std::string& recording, const std::vector<std::string>& replay_args,
             const std::vector<std::string>& coach_args, const std::string& team = "ALPHA") {
        if (!start(recording, replay_args, coach_args, team)) return false;
        finish();
        return true;
    }

    // The coach's datagrams, in order.
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const CapturedDatagram& d : capture) {
            if (!d.from_server) out.push_back(d.text);
        }
        return out;
    }

    std::vector<std::string> sentStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& text : sent()) {
            if (startsWith(text, prefix)) out.push_back(text);
        }
        return out;
    }

    // Index in the capture of the n-th (from 1) server datagram starting with prefix; -1 if
    // there is none.
    int serverIndex(const std::string& prefix, int n) const {
        for (size_t i = 0; i < capture.size(); ++i) {
            if (capture[i].from_server && startsWith(capture[i].text, prefix) && --n == 0) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

const std::vector<std::string> FIRST_SUBSTITUTION = {
    "(change_player_type 11 4)", "(change_player_type 2 8)",   "(change_player_type 3 16)",
    "(change_player_type 9 15)", "(change_player_type 10 17)", "(change_player_type 6 3)",
    "(change_player_type 4 9)",  "(change_player_type 5 6)",   "(change_player_type 7 10)",
    "(change_player_type 8 12)",
};

// The coach's report line of each change of the first substitution, in the same order.
std::vector<std::string> substitutionLines(const std::string& team) {
    std::vector<std::string> out;
    for (const std::string& command : FIRST_SUBSTITUTION) {
        int unum = 0, type = 0;
        EXPECT_EQ(std::sscanf(command.c_str(), "(change_player_type %3d %3d)", &unum, &type), 2);
        out.push_back(team + " coach: change player " + std::to_string(unum) + " to type " +
                      std::to_string(type));
    }
    return out;
}

TEST(CoachEndToEnd, HelpListsSystemThenCoachOptionsWithDefaultsAndExitsWithOne) {
    ChildProcess coach;
    ASSERT_TRUE(coach.start(COACH, {"--help"}));
    EXPECT_EQ(coach.wait(WAIT), 1);
    const std::string expected = std::string(
                                     "System options:\n"
                                     "  --help : (DefaultValue=\"on\")\n"
                                     "      print help message.\n"
                                     "  --coach-config <Value> : (DefaultValue=\"\")\n"
                                     "      specifies coach config file.\n"
                                     "  --program_version : (DefaultValue=\"off\")\n"
                                     "      print the program's version and exit.\n") +
                                 COACH_OPTIONS_HELP;
    EXPECT_EQ(coach.stdoutText(), expected);
    EXPECT_EQ(coach.stderrText(), "");
}

// The package's version, without a server: the program ends successfully at once.
TEST(CoachEndToEnd, ProgramVersionPrintsThePackagesVersionAndExitsWithZero) {
    ChildProcess coach;
    ASSERT_TRUE(coach.start(COACH, {"--program_version", "-p", "1"}));
    EXPECT_EQ(coach.wait(WAIT), 0);
    EXPECT_EQ(coach.stdoutText(), "kestro_coach " KESTRO_COACH_VERSION "\n");
    EXPECT_EQ(coach.stderrText(), "");
}

// The real-time match with the default options: the cycle-0 phase at the recorded pace (the
// coach acts in the quiet half of each 100 ms step), the play around the goal, and the end.
TEST(CoachEndToEnd, RealtimeMatchWithDefaultOptions) {
    Session s;
    ASSERT_TRUE(s.run(REALTIME, {"--cycles", "0,395-415,595-600"}, {}));
    EXPECT_EQ(s.coach_status, 0) << s.err();
    EXPECT_EQ(s.replay_status, 0) << s.replay.stdoutText();

    const std::vector<std::string> sent = s.sent();
    ASSERT_GE(sent.size(), 2u);
    // The init went first and was NUL-terminated (the server would have warned otherwise).
    EXPECT_EQ(sent[0], "(init ALPHA (version 9.4))");
    EXPECT_EQ(s.serverIndex("(warning message_not_null_terminated)", 1), -1);

    // After the init reply: "(eye on)" and nothing else until the views start.
    const int init_reply = s.serverIndex("(init l ok)", 1);
    const int first_view = s.serverIndex("(see_global 0 ", 1);
    ASSERT_GE(init_reply, 0);
    ASSERT_GT(first_view, init_reply);
    std::vector<std::string> handshake;
    for (int i = init_reply; i < first_view; ++i) {
        if (!s.capture[i].from_server) handshake.push_back(s.capture[i].text);
    }
    EXPECT_EQ(handshake, std::vector<std::string>{"(eye on)"});

    // The first substitution follows the view with stopped count 11, the 11th of cycle 0, and
    // comes before the next one.
    const int view11 = s.serverIndex("(see_global 0 ", 11);
    const int view12 = s.serverIndex("(see_global 0 ", 12);
    ASSERT_GT(view12, view11);
    std::vector<std::string> changes;
    for (int i = view11; i < view12; ++i) {
        if (!s.capture[i].from_server) changes.push_back(s.capture[i].text);
    }
    EXPECT_EQ(changes, FIRST_SUBSTITUTION);
    EXPECT_EQ(s.sentStartingWith("(change_player_type ").size(), FIRST_SUBSTITUTION.size());
    EXPECT_EQ(linesStartingWith(s.out(), "ALPHA coach: change player"), substitutionLines("ALPHA"));

    // The motion analysis knows every opponent's type from the steps of cycles 395 to 415; the
    // goal at 415 opens a freeform window, and the message carries the match's final types.
    const std::string report =
        "(player_types (1 0)(2 1)(3 17)(4 3)(5 4)(6 5)(7 16)(8 7)(9 8)(10 15)(11 10))";
    EXPECT_EQ(s.out().find("restart analysis"), std::string::npos) << s.out();
    EXPECT_EQ(s.sentStartingWith("(say "),
              std::vector<std::string>{"(say (freeform \"" + report + "\"))"});
    EXPECT_EQ(linesStartingWith(s.out(), "ALPHA Coach: "),
              std::vector<std::string>{"ALPHA Coach: [415, 1] send freeform " + report});

    // "(bye)" right after the end word, the farewell line last.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "(bye)");
    EXPECT_GT(static_cast<int>(s.capture.size()) - 1,
              s.serverIndex("(hear 600 referee time_over)", 1));
    const std::vector<std::string> out = lines(s.out());
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "ALPHA coach: finished.");
    // The start-up line comes first, once.
    EXPECT_EQ(linesStartingWith(s.out(), "ALPHA coach: admitted "),
              std::vector<std::string>{out.front()});
    EXPECT_TRUE(startsWith(out.front(), "ALPHA coach: admitted on the left by localhost:"))
        << out.front();
}

// The analysis of kicks and decays after turns, chosen by its option, sees the same cycles.
TEST(CoachEndToEnd, RealtimeMatchWithClassicTypeInference) {
    Session s;
    ASSERT_TRUE(
        s.run(REALTIME, {"--cycles", "0,395-415,595-600"}, {"--type_inference", "classic"}));
    EXPECT_EQ(s.coach_status, 0) << s.err();
    EXPECT_EQ(s.replay_status, 0) << s.replay.stdoutText();

    // Opponent 4 is identified at cycle 407 in play; the goal at 415 opens a freeform window.
    const std::string report =
        "(player_types (1 0)(2 -1)(3 -1)(4 3)(5 -1)(6 -1)(7 -1)(8 -1)(9 -1)(10 -1)(11 -1))";
    EXPECT_NE(s.out().find("[407, 0] ALPHA Coach: determined opponent 4 type = 3\n"),
              std::string::npos);
    EXPECT_EQ(s.sentStartingWith("(say "),
              std::vector<std::string>{"(say (freeform \"" + report + "\"))"});
    EXPECT_EQ(linesStartingWith(s.out(), "ALPHA Coach: "),
              std::vector<std::string>{"ALPHA Coach: [415, 1] send freeform " + report});
}

// The coach's messages to its players over whole synchronous matches: once play has begun, each
// carries every opponent's type as the server's game log shows it at that cycle; -1 only for an
// opponent whose type changed and who has not taken a step since.
TEST(CoachEndToEnd, FreeformMessagesCarryEveryOpponentsRightType) {
    struct Case {
        const char* recording;
        const char* version;
        size_t messages;  // after the kick-off
    };
    const Case cases[] = {
        {"match-v9.4-synch.cap", "9.4", 4},
        {"match-v9.4-seed31337-synch.cap", "9.4", 4},
        {"match-v18-synch.cap", "18", 3},
        {"full-match-synch.cap.gz", "9.4", 3},
    };
    for (const Case& c : cases) {
        std::string name = c.recording;
        name = name.substr(0, name.find(".cap"));
        TypeTimeline truth;
        std::string error;
        ASSERT_TRUE(readTypeTimeline(DATA + "/" + name + ".truth.json", truth, error)) << error;
        Session s;
        ASSERT_TRUE(s.run(DATA + "/" + c.recording, {"--speed", "1000"}, {"-v", c.version}));
        EXPECT_EQ(s.coach_status, 0) << name << ' ' << s.err();

        long cycle = 0;
        long moved[12] = {};  // the last cycle at which each opponent was seen somewhere else
        std::string where[12];
        size_t messages = 0;
        for (const CapturedDatagram& d : s.capture) {
            long view = 0;
            if (d.from_server && std::sscanf(d.text.c_str(), "(see_global %ld ", &view) == 1) {
                cycle = view;
                for (int unum = 1; unum <= 11; ++unum) {
                    // The two numbers after the player's name are his position.
                    const std::string name_end = "\"BETA\" " + std::to_string(unum);
                    const size_t at =
                        d.text.find(") ", d.text.find(name_end + (unum == 1 ? " " : ")")));
                    std::istringstream numbers(d.text.substr(at + 2, 40));
                    std::string x, y;
                    numbers >> x >> y;
                    if (x + ' ' + y != where[unum]) moved[unum] = cycle;
                    where[unum] = x + ' ' + y;
                }
            }
            if (d.from_server || cycle == 0 || !startsWith(d.text, "(say (freeform ")) continue;
            ++messages;
            for (int unum = 1; unum <= 11; ++unum) {
                const std::string item = "(" + std::to_string(unum) + " ";
                const int sent = std::atoi(d.text.c_str() + d.text.find(item) + item.size());
                int type = 0;
                long since = 0;
                for (const auto& [start, t] : truth['r'][unum]) {
                    if (start > cycle) break;
                    type = t;
                    since = start;
                }
                const bool changed = !(since <= 1 && type == 0);
                const bool still = moved[unum] <= since;
                EXPECT_TRUE(sent == type || (sent == -1 && changed && still))
                    << name << " at cycle " << cycle << ": " << unum << " sent " << sent
                    << ", type " << type << " since " << since << ", moved " << moved[unum];
            }
        }
        EXPECT_EQ(messages, c.messages) << name;
    }
}

// In synchronous mode every "(think)" gets exactly one "(done)", after that cycle's commands.
TEST(CoachEndToEnd, SynchronousMatchAnswersEveryThinkOnceAfterItsCommands) {
    Session s;
    ASSERT_TRUE(s.run(SYNCH, {"--speed", "1000"}, {"--use_team_graphic", "on"}));
    EXPECT_EQ(s.coach_status, 0) << s.err();
    EXPECT_EQ(s.replay_status, 0) << s.replay.stdoutText();

    int thinks = 0;
    int dones = 0;
    int commands_outside = 0;
    bool owed = false;
    for (const CapturedDatagram& d : s.capture) {
        if (d.from_server) {
            if (d.text == "(think)") {
                EXPECT_FALSE(owed) << "a think came while a done was still owed";
                owed = true;
                ++thinks;
            }
            continue;
        }
        if (d.text == "(done)") {
            EXPECT_TRUE(owed) << "a done without a think";
            owed = false;
            ++dones;
        } else if (startsWith(d.text, "(change_player_type ") || startsWith(d.text, "(say ") ||
                   startsWith(d.text, "(team_graphic ")) {
            // The strategy acts on the think, before its done.
            if (!owed) ++commands_outside;
        }
    }
    // The last think came with the end of the match, which the coach answers with "(bye)".
    EXPECT_GT(thinks, 900);
    EXPECT_EQ(dones, thinks - (owed ? 1 : 0));
    EXPECT_EQ(commands_outside, 0);
    EXPECT_EQ(s.sentStartingWith("(change_player_type "), FIRST_SUBSTITUTION);
    EXPECT_EQ(s.sentStartingWith("(team_graphic ").size(), 24u);
    EXPECT_NE(s.replay.stdoutText().find(" 0 missed"), std::string::npos) << s.replay.stdoutText();
}

// The logo goes out in reverse tile order, at most the per-cycle limit per coach time, every
// tile once since the server acknowledges each at once, and none after cycle 0.
TEST(CoachEndToEnd, TeamGraphicTilesInReverseOrderWithinThePerCycleLimit) {
    Session s;
    ASSERT_TRUE(s.run(SYNCH, {"--speed", "1000"},
                      {"--use_team_graphic", "on", "--max_team_graphic_per_cycle", "5"}));
    EXPECT_EQ(s.coach_status, 0) << s.err();

    std::vector<std::string> order;
    std::vector<int> per_view;  // tiles sent after each view
    bool after_cycle_0 = false;
    for (const CapturedDatagram& d : s.capture) {
        if (d.from_server && startsWith(d.text, "(see_global ")) {
            per_view.push_back(0);
            if (!startsWith(d.text, "(see_global 0 ")) after_cycle_0 = true;
        } else if (!d.from_server && startsWith(d.text, "(team_graphic (")) {
            EXPECT_FALSE(after_cycle_0) << d.text.substr(0, 24);
            ASSERT_FALSE(per_view.empty());
            ++per_view.back();
            const size_t key_end = d.text.find(" \"");
            order.push_back(d.text.substr(15, key_end - 15));
        }
    }
    std::vector<std::string> expected;
    for (int x = 7; x >= 0; --x) {
        for (int y = 2; y >= 0; --y)
            expected.push_back(std::to_string(x) + " " + std::to_string(y));
    }
    EXPECT_EQ(order, expected);
    std::vector<int> batches;
    for (const int n : per_view) {
        EXPECT_LE(n, 5);
        if (n > 0) batches.push_back(n);
    }
    EXPECT_EQ(batches, (std::vector<int>{5, 5, 5, 5, 4}));
    EXPECT_EQ(linesStartingWith(s.out(), "ALPHA coach: [0, 5] send team_graphic "),
              std::vector<std::string>{"ALPHA coach: [0, 5] send team_graphic 4 tiles"});
}

// The double-quoted strings of a text, in order.
std::vector<std::string> quoted(const std::string& text) {
    std::vector<std::string> out;
    for (size_t open = text.find('"'); open != std::string::npos;) {
        const size_t close = text.find('"', open + 1);
        if (close == std::string::npos) break;
        out.push_back(text.substr(open + 1, close - open - 1));
        open = text.find('"', close + 1);
    }
    return out;
}

// The team's own logo file: every tile once, at most the per-cycle limit per view, every one
// acknowledged, and the tiles the server got put back together give the file's image.
TEST(CoachEndToEnd, TheTeamsOwnLogoFileArrivesWholeAndRebuildsTheImage) {
    std::vector<std::string> xpm;
    std::string problem;
    ASSERT_TRUE(readXpmFile(EXAMPLE_LOGO, xpm, problem)) << problem;
    const std::vector<std::string> palette(xpm.begin() + 1, xpm.begin() + 7);
    const std::vector<std::string> image(xpm.begin() + 7, xpm.end());
    ASSERT_EQ(image.size(), 40u);

    Session s;
    ASSERT_TRUE(s.run(SYNCH, {"--speed", "1000", "--cycles", "0,595-600"},
                      {"--use_team_graphic", "on", "--team_graphic_file", EXAMPLE_LOGO}));
    EXPECT_EQ(s.coach_status, 0) << s.err();
    EXPECT_EQ(s.replay_status, 0) << s.replay.stdoutText();

    std::vector<std::string> rebuilt(40, std::string(96, '?'));
    std::vector<int> per_view;
    int tiles = 0;
    for (const CapturedDatagram& d : s.capture) {
        if (d.from_server && startsWith(d.text, "(see_global ")) per_view.push_back(0);
        if (d.from_server || !startsWith(d.text, "(team_graphic (")) continue;
        ASSERT_FALSE(per_view.empty());
        ++per_view.back();
        ++tiles;
        int x = -1, y = -1;
        ASSERT_EQ(std::sscanf(d.text.c_str(), "(team_graphic (%3d %3d ", &x, &y), 2);
        const std::vector<std::string> parts = quoted(d.text);
        int width = 0, height = 0, colors = 0, cpp = 0;
        ASSERT_EQ(
            std::sscanf(parts.at(0).c_str(), "%3d %3d %3d %3d", &width, &height, &colors, &cpp), 4);
        ASSERT_EQ(parts.size(), 1u + colors + 8u);
        EXPECT_EQ(std::vector<int>({width, height, cpp}), std::vector<int>({8, 8, 1}));
        for (int c = 1; c <= colors; ++c) {
            EXPECT_NE(std::find(palette.begin(), palette.end(), parts[c]), palette.end())
                << parts[c];
        }
        for (int r = 0; r < 8; ++r) rebuilt.at(8 * y + r).replace(8 * x, 8, parts[1 + colors + r]);
    }
    EXPECT_EQ(tiles, 60);
    EXPECT_EQ(rebuilt, image);
    std::vector<int> batches;
    for (const int n : per_view) {
        if (n > 0) batches.push_back(n);
    }
    EXPECT_EQ(batches, (std::vector<int>{32, 28}));
    int acknowledged = 0;
    for (const CapturedDatagram& d : s.capture) {
        acknowledged += d.from_server && startsWith(d.text, "(ok team_graphic ") ? 1 : 0;
    }
    EXPECT_EQ(acknowledged, 60);
}

// Plain until the server confirms the level, compressed both ways after.
TEST(CoachEndToEnd, CompressionStartsWhenTheServerConfirmsIt) {
    Session s;
    ASSERT_TRUE(s.run(DATA + "/compression.cap", {"--cycles", "0,190-200", "--speed", "4"},
                      {"--compression", "6", "--interval_msec", "10"}));
    EXPECT_EQ(s.coach_status, 0) << s.err();
    EXPECT_EQ(s.replay_status, 0) << s.replay.stdoutText();

    const int confirmed = s.serverIndex("(ok compression 6)", 1);
    ASSERT_GT(confirmed, 0);
    EXPECT_TRUE(s.capture[confirmed].compressed.empty());
    std::vector<std::string> plain;
    int compressed_sent = 0;
    int compressed_received = 0;
    for (size_t i = 0; i < s.capture.size(); ++i) {
        const CapturedDatagram& d = s.capture[i];
        if (static_cast<int>(i) < confirmed) {
            EXPECT_TRUE(d.compressed.empty()) << d.text.substr(0, 40);
            if (!d.from_server) plain.push_back(d.text);
        } else if (static_cast<int>(i) > confirmed) {
            EXPECT_FALSE(d.compressed.empty()) << d.text.substr(0, 40);
            (d.from_server ? compressed_received : compressed_sent) += 1;
        }
    }
    EXPECT_EQ(plain, (std::vector<std::string>{"(init ALPHA (version 9.4))", "(eye on)",
                                               "(compression 6)"}));
    EXPECT_GT(compressed_received, 100);
    // The substitution and the farewell travel compressed and the server understood them.
    EXPECT_EQ(s.sentStartingWith("(change_player_type "), FIRST_SUBSTITUTION);
    EXPECT_EQ(s.sent().back(), "(bye)");
    EXPECT_EQ(compressed_sent, 11);
    EXPECT_EQ(linesStartingWith(s.out(), "ALPHA coach: [-1, 0] set compression level 6"),
              std::vector<std::string>{"ALPHA coach: [-1, 0] set compression level 6"});
}

// A server that falls silent: the coach gives up after server_wait_seconds without "(bye)".
TEST(CoachEndToEnd, SilentServerWithEyeOnIsGivenUpWithoutBye) {
    Session s;
    ASSERT_TRUE(s.run(REALTIME, {"--silent-after-cycle", "0", "--speed", "20", "--timeout", "3"},
                      {"--server_wait_seconds", "1", "--interval_msec", "10"}));
    EXPECT_EQ(s.coach_status, 0) << s.err();
    EXPECT_EQ(s.replay_status, 2);  // the replay timed out: no bye came
    const std::vector<std::string> out = lines(s.out());
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], "ALPHA coach: waited 1 seconds. server down??");
    EXPECT_EQ(out.back(), "ALPHA coach: finished.");
    EXPECT_TRUE(s.sentStartingWith("(bye)").empty());
    EXPECT_TRUE(s.sentStartingWith("(check_ball)").empty());
}

// With eye off silence is normal: the coach asks with "(check_ball)" at each time-out after
// server_wait_seconds and gives up after twice that.
TEST(CoachEndToEnd, SilentServerWithEyeOffIsAskedBeforeItIsGivenUp) {
    Session s;
    ASSERT_TRUE(
        s.run(REALTIME, {"--silent-after-cycle", "0", "--speed", "20", "--timeout", "3"},
              {"--server_wait_seconds", "1", "--interval_msec", "100", "--use_eye", "off"}));
    EXPECT_EQ(s.coach_status, 0) << s.err();
    const std::vector<std::string> out = lines(s.out());
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], "ALPHA coach: waited 2 seconds. server down??");
    EXPECT_EQ(out.back(), "ALPHA coach: finished.");
    EXPECT_TRUE(s.sentStartingWith("(bye)").empty());
    EXPECT_EQ(s.sentStartingWith("(eye "), std::vector<std::string>{});
    // Time-outs at 1100 .. 2000 ms ask; the one at 2100 ms gives up.
    EXPECT_EQ(s.sentStartingWith("(check_ball)").size(), 10u);
}

// A team that starts its players and its coach at once: the server refuses the coach until a
// player of the team is there, and the coach asks again once a second and then plays as always.
TEST(CoachEndToEnd, RefusedTwiceAsNoSuchTeamTheCoachJoinsAtItsThirdInitAndPlays) {
    Session s;
    ASSERT_TRUE(
        s.run(SYNCH, {"--speed", "1000", "--cycles", "0,595-600", "--no-such-team", "2"}, {}));
    EXPECT_EQ(s.coach_status, 0) << s.err();
    EXPECT_EQ(s.replay_status, 0) << s.replay.stdoutText();

    std::vector<std::string> handshake;
    for (const CapturedDatagram& d : s.capture) {
        handshake.push_back((d.from_server ? "S " : "C ") + d.text);
        if (handshake.size() == 6) break;
    }
    const std::string init = "C (init ALPHA (version 9.4))";
    const std::string refusal = "S (error no_such_team)";
    EXPECT_EQ(handshake,
              (std::vector<std::string>{init, refusal, init, refusal, init, "S (init l ok)"}));
    EXPECT_EQ(linesStartingWith(s.err(), "ALPHA coach: [-1, 0] recv (error "),
              std::vector<std::string>(2, "ALPHA coach: [-1, 0] recv (error no_such_team)"));
    EXPECT_EQ(s.sentStartingWith("(change_player_type "), FIRST_SUBSTITUTION);
    EXPECT_EQ(s.sent().back(), "(bye)");
    const std::vector<std::string> out = lines(s.out());
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "ALPHA coach: finished.");
    EXPECT_NE(s.replay.stdoutText().find("kestro_replay: received init 3\n"), std::string::npos);
}

// Refused for longer than server_wait_seconds: the lines and the exit status of a coach whose
// server never answered.
TEST(CoachEndToEnd, RefusedLongerThanTheServerWaitTheCoachEndsAsWithASilentServer) {
    Session s;
    ASSERT_TRUE(s.run(SYNCH, {"--no-such-team", "1000", "--timeout", "2"},
                      {"--server_wait_seconds", "1", "--interval_msec", "10"}));
    EXPECT_EQ(s.coach_status, 0) << s.err();
    EXPECT_EQ(s.replay_status, 2);  // the replay timed out: nobody was admitted
    EXPECT_EQ(s.out(), "ALPHA coach: waited 1 seconds. server down??\nALPHA coach: finished.\n");
    EXPECT_EQ(s.sent(), std::vector<std::string>(2, "(init ALPHA (version 9.4))"));
    EXPECT_EQ(s.err(),
              "ALPHA coach: [-1, 0] recv (error no_such_team)\n"
              "ALPHA coach: [-1, 0] recv (error no_such_team)\n");
}

// Every other refusal of the init ends the coach at once, without waiting for the server.
TEST(CoachEndToEnd, AnyOtherRefusalEndsTheCoachAtOnce) {
    const struct {
        const char* exchange;  // of the handshake recording
        const char* team;
        const char* refusal;
    } cases[] = {
        {"3", "ALPHA", "(error already_have_coach)"},
        {"13", "BETA", "(error connection_failed)"},
    };
    for (const auto& c : cases) {
        Session s;
        ASSERT_TRUE(
            s.run(DATA + "/handshake-errors-init.cap", {"--handshake", c.exchange}, {}, c.team));
        const std::string team = c.team;
        EXPECT_EQ(s.coach_status, 0) << s.err();
        EXPECT_EQ(s.replay_status, 3) << c.refusal;  // the recorded refusal was sent
        EXPECT_EQ(s.sent(), std::vector<std::string>{"(init " + team + " (version 9.4))"});
        EXPECT_EQ(s.err(), team + " coach: [-1, 0] recv " + c.refusal + "\n");
        EXPECT_EQ(s.out(), team + " coach: finished.\n");
    }
}

// Another process on the server's host sends the coach, from a port of its own, a think, a view,
// a substitution notice and garbage while it plays: the coach drops all of it unread, sends that
// process nothing, answers every think of the server and sends exactly what it sends without it.
TEST(CoachEndToEnd, AnIntruderOnTheServersHostChangesNothing) {
    std::vector<CapturedDatagram> recording;
    std::string error;
    ASSERT_TRUE(readCaptureFile(SYNCH, recording, error)) << error;
    int recorded_thinks = 0;
    std::string view;
    for (const CapturedDatagram& d : recording) {
        if (!d.from_server) continue;
        recorded_thinks += d.text == "(think)" ? 1 : 0;
        if (view.empty() && startsWith(d.text, "(see_global 300 ")) view = d.text;
    }
    ASSERT_FALSE(view.empty());

    Session alone;
    ASSERT_TRUE(alone.run(SYNCH, {"--speed", "1000"}, {}));
    EXPECT_EQ(alone.coach_status, 0) << alone.err();

    test::LoopbackPeer intruder;
    ASSERT_TRUE(intruder.ok());
    Session s;
    ASSERT_TRUE(s.start(SYNCH, {"--speed", "1000"}, {}));
    const std::string admitted = "kestro_replay: admitted the coach at 127.0.0.1:";
    const std::string line = s.replay.waitForLine(admitted, WAIT);
    ASSERT_FALSE(line.empty()) << s.replay.stderrText();
    const sockaddr_in coach = test::loopbackAddress(std::atoi(line.c_str() + admitted.size()));
    for (const std::string& text :
         {std::string("(think)"), view, std::string("(change_player_type 11)"),
          std::string("\x78\x5e\x01 garbled")}) {
        ASSERT_TRUE(intruder.sendTo(text + '\0', coach));
    }
    s.finish();
    EXPECT_EQ(s.coach_status, 0) << s.err();
    EXPECT_EQ(s.replay_status, 0) << s.replay.stdoutText();

    std::string got;
    EXPECT_FALSE(intruder.receive(got, 200)) << got;
    int thinks = 0;
    for (const CapturedDatagram& d : s.capture) thinks += d.from_server && d.text == "(think)";
    EXPECT_EQ(thinks, recorded_thinks);
    // The last think comes with the end of the match, which the coach answers with "(bye)".
    EXPECT_EQ(s.sentStartingWith("(done)").size(), static_cast<size_t>(recorded_thinks - 1));
    EXPECT_NE(s.replay.stdoutText().find(" 0 missed\n"), std::string::npos)
        << s.replay.stdoutText();
    EXPECT_EQ(s.sent(), alone.sent());

    // One warning, whatever the time it came at (left out here).
    std::vector<std::string> warnings;
    for (const std::string& l : lines(s.err())) {
        const size_t at = l.find("] ***WARNING*** ");
        if (at != std::string::npos) warnings.push_back(l.substr(0, 14) + l.substr(at));
    }
    EXPECT_EQ(warnings,
              std::vector<std::string>{"ALPHA coach: [] ***WARNING*** ignored a datagram from "
                                       "127.0.0.1:" +
                                       std::to_string(intruder.port()) +
                                       ", which is not the server; later ones are only counted"})
        << s.err();
    const std::vector<std::string> out = lines(s.out());
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], "ALPHA coach: ignored 4 datagrams not from the server");
    EXPECT_EQ(out.back(), "ALPHA coach: finished.");
    EXPECT_EQ(alone.out().find(" ignored "), std::string::npos);
}

// A coach killed outright mid-match (no handler runs) leaves a match record that still gives a
// page: every line but perhaps the last is whole, and the page says where the record stops.
TEST(CoachEndToEnd, TheRecordOfACoachKilledMidMatchStillGivesAPage) {
    Session s;
    const std::string record = s.dir.file("match.jsonl");
    ASSERT_TRUE(s.start(REALTIME, {"--speed", "40", "--timeout", "1"},
                        {"--interval_msec", "10", "--match_record", record}));
    // Killed once the record has the positions of cycle 150, in the middle of the first half.
    for (int waited = 0; readFile(record).find("{\"c\":150,") == std::string::npos; ++waited) {
        ASSERT_LT(waited, WAIT * 100) << s.out();
        ASSERT_TRUE(s.coach.running()) << s.out();
        ::usleep(10000);
    }
    ASSERT_TRUE(s.coach.sendSignal(SIGKILL));
    s.finish();
    EXPECT_EQ(s.coach_status, 128 + SIGKILL);

    const std::string text = readFile(record);
    ASSERT_NE(text.find("\"k\":\"pos\""), std::string::npos) << text.substr(0, 400);
    EXPECT_EQ(text.find("\"k\":\"end\""), std::string::npos);
    const std::string page = s.dir.file("match.html");
    ChildProcess report_tool;
    ASSERT_TRUE(report_tool.start(VESK_BINARY_DIR "/kestro_report", {record, "-o", page}));
    EXPECT_EQ(report_tool.wait(WAIT), 0) << report_tool.stderrText();
    const std::string html = readFile(page);
    EXPECT_NE(html.find("before the end of the match"), std::string::npos);
    EXPECT_NE(html.find("</html>"), std::string::npos);
}

// SIGTERM mid-match: the farewell from outside the handler, exit status 1, the debug log
// written out by the process's exit.
TEST(CoachEndToEnd, SigtermSaysByeFinishesAndFlushesTheDebugLog) {
    TempDir log_dir;
    Session s;
    ASSERT_TRUE(s.start(
        REALTIME, {"--speed", "4"},
        {"--interval_msec", "10", "--debug", "--debug_system", "--log_dir", log_dir.path()}));
    // The first freeform report comes at cycle 120, in the middle of the first half.
    const std::string report = s.coach.waitForLine("ALPHA Coach: [120, 0] send freeform ", WAIT);
    ASSERT_FALSE(report.empty()) << s.err();
    ASSERT_TRUE(s.coach.sendSignal(SIGTERM));
    s.finish();
    EXPECT_EQ(s.coach_status, 1);
    EXPECT_EQ(s.replay_status, 0) << s.replay.stdoutText();
    EXPECT_NE(s.err().find("Killed. Exiting...\n"), std::string::npos);
    EXPECT_EQ(s.sent().back(), "(bye)");
    const std::vector<std::string> out = lines(s.out());
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "ALPHA coach: finished.");
    // Far fewer records than fill the logger's buffer: they reach the file only at exit.
    const std::string log = readFile(log_dir.path() + "/ALPHA-coach.log");
    EXPECT_NE(log.find("CYCLE 0-11 -------------------- stopped time was updated by see_global"),
              std::string::npos);
    EXPECT_NE(log.find("CYCLE 120-0  -------------------------------------------------"),
              std::string::npos);
    EXPECT_NE(log.find(" ----- TIMEOUT DECISION !! ["), std::string::npos);
}

// What the strategy reported doing: type changes, freeform messages, logo tiles.
std::vector<std::string> decisionLines(const std::string& out) {
    std::vector<std::string> decisions;
    for (const std::string& line : lines(out)) {
        if (line.find(" coach: change player ") != std::string::npos ||
            line.find(" send freeform ") != std::string::npos ||
            line.find(" send team_graphic ") != std::string::npos) {
            decisions.push_back(line);
        }
    }
    return decisions;
}

// Bad datagrams among the recorded ones cost error lines, never a decision.
TEST(CoachEndToEnd, GarbledInputChangesNoDecision) {
    Session clean;
    ASSERT_TRUE(clean.run(SYNCH, {"--speed", "1000"}, {}));
    ASSERT_EQ(clean.coach_status, 0) << clean.err();

    for (const char* seed : {"3", "17"}) {
        Session garbled;
        ASSERT_TRUE(garbled.run(SYNCH, {"--speed", "1000", "--garble", seed}, {}));
        EXPECT_EQ(garbled.coach_status, 0);
        EXPECT_EQ(garbled.replay_status, 0);
        EXPECT_EQ(garbled.sent(), clean.sent()) << "seed " << seed;
        EXPECT_EQ(decisionLines(garbled.out()), decisionLines(clean.out())) << "seed " << seed;

        // "kestro_replay: garbled random R, truncated T, oversized O, unknown U, malformed M":
        // random bytes, cut words and unknown kinds each get one unsupported-message line.
        unsigned random = 0, truncated = 0, oversized = 0, unknown = 0, malformed = 0;
        const std::string summary = garbled.replay.stdoutText();
        const size_t at = summary.find("kestro_replay: garbled ");
        ASSERT_NE(at, std::string::npos) << summary;
        ASSERT_EQ(std::sscanf(summary.c_str() + at,
                              "kestro_replay: garbled random %u, truncated %u, oversized %u, "
                              "unknown %u, malformed %u",
                              &random, &truncated, &oversized, &unknown, &malformed),
                  5);
        const size_t clean_unsupported = countOf(clean.err(), "received unsupported Message : [");
        const size_t unsupported = countOf(garbled.err(), "received unsupported Message : [");
        EXPECT_GE(unsupported - clean_unsupported, random + truncated + unknown);
        EXPECT_GT(garbled.err().size(), clean.err().size());
    }
}

// The version-7 grammar: positional parameters and player types, views as for 9.4.
TEST(CoachEndToEnd, Version7TakesOverPositionalParametersAndParsesEveryView) {
    Session s;
    ASSERT_TRUE(s.run(DATA + "/old-protocols-v7.cap", {"--speed", "4"},
                      {"--version", "7", "--interval_msec", "10"}));
    EXPECT_EQ(s.coach_status, 0) << s.err();
    EXPECT_EQ(s.replay_status, 0) << s.replay.stdoutText();
    EXPECT_EQ(s.sent().front(), "(init ALPHA (version 7))");
    EXPECT_EQ(countOf(s.err(), "unsupported"), 0u) << s.err();
    EXPECT_EQ(countOf(s.err(), "failed to parse"), 0u) << s.err();
    // The same 18 types as the 9.4 recordings, read from the positional messages, give the
    // same substitution.
    EXPECT_EQ(s.sentStartingWith("(change_player_type "), FIRST_SUBSTITUTION);
    EXPECT_NE(s.err().find(" 16 0.996   7  46.8 100.0  53.2  1.004\n"), std::string::npos);
    EXPECT_EQ(s.sent().back(), "(bye)");
}

// The version-6 grammar: the global view comes under the word "see".
TEST(CoachEndToEnd, Version6ViewsUnderTheWordSeeAreParsed) {
    TempDir log_dir;
    Session s;
    ASSERT_TRUE(s.run(DATA + "/old-protocols-v6.cap", {"--speed", "4"},
                      {"--version", "6", "--interval_msec", "10", "--debug", "--debug_system",
                       "--log_dir", log_dir.path()}));
    EXPECT_EQ(s.coach_status, 0) << s.err();
    EXPECT_EQ(s.replay_status, 0) << s.replay.stdoutText();
    EXPECT_EQ(countOf(s.err(), "unsupported"), 0u) << s.err();
    EXPECT_EQ(countOf(s.err(), "failed to parse"), 0u) << s.err();
    // Every view of cycle 0 before the kick-off moved the standing clock on by one.
    const int kick_off = s.serverIndex("(hear 0 referee kick_off_l)", 1);
    ASSERT_GT(kick_off, 0);
    int views = 0;
    for (int i = 0; i < kick_off; ++i) {
        if (s.capture[i].from_server && startsWith(s.capture[i].text, "(see 0 ")) ++views;
    }
    EXPECT_GT(views, 50);
    const std::string log = readFile(log_dir.path() + "/ALPHA-coach.log");
    const std::string record = " -------------------- stopped time was updated by see_global\n";
    EXPECT_NE(log.find("CYCLE 0-" + std::to_string(views) + record), std::string::npos);
    EXPECT_EQ(log.find("CYCLE 0-" + std::to_string(views + 1) + record), std::string::npos);
    // No parameters come at version 6: there is no type to hand out.
    EXPECT_TRUE(s.sentStartingWith("(change_player_type ").empty());
    EXPECT_EQ(s.sent().back(), "(bye)");
}

// The recording with its team renamed, so that the debug log's default path is the test's own.
std::string renamedRecording(const std::string& from, const std::string& dir,
                             const std::string& team) {
    std::string text = readFile(from);
    for (size_t at = text.find("ALPHA"); at != std::string::npos;
         at = text.find("ALPHA", at + team.size())) {
        text.replace(at, 5, team);
    }
    const std::string path = dir + "/renamed.cap";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(CoachEndToEnd, DebugLogIsWrittenUnderTmpWithTheTeamName) {
    TempDir dir;
    const std::string team = "KE2E" + std::to_string(::getpid() % 100000);
    const std::string recording = renamedRecording(SYNCH, dir.path(), team);
    const std::string log_path = "/tmp/" + team + "-coach.log";
    std::remove(log_path.c_str());

    Session s;
    ASSERT_TRUE(s.run(recording, {"--speed", "1000"},
                      {"--debug", "--debug_system", "--debug_sensor", "--debug_world"}, team));
    EXPECT_EQ(s.coach_status, 0) << s.err();
    EXPECT_EQ(s.sentStartingWith("(change_player_type "), FIRST_SUBSTITUTION);

    const std::string log = readFile(log_path);
    std::remove(log_path.c_str());
    ASSERT_FALSE(log.empty());
    // Records of the clock while it stands and in play, and of the players' messages.
    EXPECT_NE(log.find(" CYCLE 0-1 -------------------- stopped time was updated by see_global\n"),
              std::string::npos);
    EXPECT_NE(log.find(" CYCLE 2-0  -------------------------------------------------\n"),
              std::string::npos);
    EXPECT_NE(log.find(" CoachAudioSensor: new cycle teammate audio [1,0]\n"), std::string::npos);
}

// The first substitution of the protocol-18 match, worked out apart from the coach from the
// recording's 18 player types with the strategy's rule: the fastest real top speed first,
// within 0.01 the fewest cycles to reach it, then the least stamina used at top speed.
const std::vector<std::string> V18_FIRST_SUBSTITUTION = {
    "(change_player_type 11 10)", "(change_player_type 2 8)",  "(change_player_type 3 4)",
    "(change_player_type 9 9)",   "(change_player_type 10 1)", "(change_player_type 6 6)",
    "(change_player_type 4 7)",   "(change_player_type 5 14)", "(change_player_type 7 5)",
    "(change_player_type 8 17)",
};

// A report of a player's say message the coach could not decode.
bool isSayReport(const std::string& line) {
    return line.find("MessageParser::pars") != std::string::npos ||
           line.find("Message::parse()") != std::string::npos;
}

// Standard error of a match whose every parameter, player type, view and word is understood:
// the type table of the first substitution and the reports of the players' malformed say
// messages, nothing else.
void expectOnlyTypeTableAndSayReports(const std::string& err) {
    std::vector<std::string> table;
    size_t say_reports = 0;
    for (const std::string& line : lines(err)) {
        if (isSayReport(line)) {
            ++say_reports;
        } else {
            table.push_back(line);
        }
    }
    EXPECT_GT(say_reports, 0u);
    ASSERT_EQ(table.size(), 19u) << err;
    EXPECT_EQ(table[0], "id speed step inc  power  stam  karea");
    for (int id = 0; id < 18; ++id) {
        int read_id = -1;
        double speed = 0, inc = 0, power = 0, stamina = 0, area = 0;
        int cycles = 0;
        EXPECT_EQ(std::sscanf(table[id + 1].c_str(), " %d %lf %d %lf %lf %lf %lf", &read_id, &speed,
                              &cycles, &inc, &power, &stamina, &area),
                  7)
            << table[id + 1];
        EXPECT_EQ(read_id, id) << table[id + 1];
    }
}

// The newest protocol's match: every parameter, player type, view and word is understood, so
// standard error holds only the type table of the substitution and the reports of the
// players' malformed say messages.
TEST(CoachEndToEnd, Protocol18MatchIsUnderstoodInFull) {
    // What each analysis settles on; every type is the one the server's game log shows then.
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> determined;
    } cases[] = {
        // The motion model's: every player at his first steps (2 substituted to 17 at cycle
        // 25, 5 and 9 to 16 and 15 at 81 and 82, both standing still until 125).
        {{},
         {"[6, 0] ALPHA Coach: determined opponent 11 type = 10",
          "[7, 0] ALPHA Coach: determined opponent 3 type = 2",
          "[8, 0] ALPHA Coach: determined opponent 4 type = 3",
          "[8, 0] ALPHA Coach: determined opponent 5 type = 4",
          "[8, 0] ALPHA Coach: determined opponent 6 type = 5",
          "[9, 0] ALPHA Coach: determined opponent 9 type = 8",
          "[9, 0] ALPHA Coach: determined opponent 10 type = 9",
          "[10, 0] ALPHA Coach: determined opponent 2 type = 1",
          "[10, 0] ALPHA Coach: determined opponent 7 type = 6",
          "[10, 0] ALPHA Coach: determined opponent 8 type = 7",
          "[26, 0] ALPHA Coach: determined opponent 2 type = 17",
          "[125, 0] ALPHA Coach: determined opponent 5 type = 16",
          "[125, 0] ALPHA Coach: determined opponent 9 type = 15"}},
        // The kicks and turns': 3 kept type 2 from the kick-off on, 2 was substituted to 17.
        {{"--type_inference", "classic"},
         {"[18, 0] ALPHA Coach: determined opponent 3 type = 2",
          "[402, 0] ALPHA Coach: determined opponent 2 type = 17"}},
    };
    for (const auto& c : cases) {
        Session s;
        std::vector<std::string> options = {"-v", "18"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        ASSERT_TRUE(s.run(V18, {"--speed", "1000"}, options));
        EXPECT_EQ(s.coach_status, 0) << s.err();
        EXPECT_EQ(s.replay_status, 0) << s.replay.stdoutText();
        EXPECT_EQ(s.replay.stderrText(), "");
        EXPECT_EQ(s.sent().front(), "(init ALPHA (version 18))");

        expectOnlyTypeTableAndSayReports(s.err());

        EXPECT_EQ(s.sentStartingWith("(change_player_type "), V18_FIRST_SUBSTITUTION);
        EXPECT_EQ(linesStartingWith(s.out(), "ALPHA coach: change player").size(), 10u);
        std::vector<std::string> determined;
        for (const std::string& line : lines(s.out())) {
            if (line.find(" Coach: determined opponent ") != std::string::npos) {
                determined.push_back(line);
            }
        }
        EXPECT_EQ(determined, c.determined);
        EXPECT_EQ(s.sent().back(), "(bye)");
        EXPECT_EQ(lines(s.out()).back(), "ALPHA coach: finished.");
    }
}

// The first substitution of the protocol-19 match (player::random_seed 1919) with the
// strategy's rule. The recording's own coach ranked by top speed alone: it gave 2 type 5
// (0.942, 6 cycles) before 3 type 4 (0.937, 5 cycles), which the rule ranks first.
const std::vector<std::string> V19_FIRST_SUBSTITUTION = {
    "(change_player_type 11 9)", "(change_player_type 2 4)",   "(change_player_type 3 5)",
    "(change_player_type 9 13)", "(change_player_type 10 16)", "(change_player_type 6 17)",
    "(change_player_type 4 2)",  "(change_player_type 5 1)",   "(change_player_type 7 6)",
    "(change_player_type 8 11)",
};

// Protocol 19 adds the observation noise rates to the parameters and every player type: they
// are understood like the rest, and every type the coach determines is the game log's.
TEST(CoachEndToEnd, Protocol19MatchIsUnderstoodInFull) {
    TypeTimeline truth;
    std::string error;
    ASSERT_TRUE(readTypeTimeline(DATA + "/match-v19-synch.truth.json", truth, error)) << error;
    Session s;
    ASSERT_TRUE(s.run(DATA + "/match-v19-synch.cap", {"--speed", "1000"}, {"-v", "19"}));
    EXPECT_EQ(s.coach_status, 0) << s.err();
    EXPECT_EQ(s.replay_status, 0) << s.replay.stdoutText();
    EXPECT_EQ(s.sent().front(), "(init ALPHA (version 19))");
    expectOnlyTypeTableAndSayReports(s.err());
    EXPECT_EQ(s.sentStartingWith("(change_player_type "), V19_FIRST_SUBSTITUTION);

    size_t determined = 0;
    for (const std::string& line : lines(s.out())) {
        long cycle = 0;
        int unum = 0, type = 0;
        if (std::sscanf(line.c_str(), "[%ld, %*d] ALPHA Coach: determined opponent %d type = %d",
                        &cycle, &unum, &type) != 3) {
            continue;
        }
        ++determined;
        int expected = -1;
        for (const auto& [start, t] : truth['r'][unum]) {
            if (start <= cycle) expected = t;
        }
        EXPECT_EQ(type, expected) << line;
    }
    // Ten field players at the start and three substitutes later, but for 3 and 5, whose types
    // (2 and 4) decay alike to 1e-5: the coach concludes nothing for them.
    EXPECT_EQ(determined, 11u) << s.out();
    EXPECT_EQ(lines(s.out()).back(), "ALPHA coach: finished.");
}

// A trainer walks the current server through every play mode word: the coach knows each, its
// clock stands where the server's does (also in a mode the referee does not announce), and it
// leaves at time_over. Nothing goes to standard error: the players' messages are not decoded
// and no types are assigned, whose table would go there.
TEST(CoachEndToEnd, EveryPlayModeOfTheCurrentServerPassesWithoutAReport) {
    Session s;
    ASSERT_TRUE(
        s.run(DATA + "/playmodes-v18.cap", {"--speed", "4"},
              {"-v", "18", "--interval_msec", "10", "--hear_say", "off", "--use_hetero", "off"}));
    EXPECT_EQ(s.coach_status, 0);
    EXPECT_EQ(s.replay_status, 0) << s.replay.stdoutText();
    // A replay held up by a loaded machine sends several steps at once, which the coach
    // rightly reports; that says nothing of the play modes.
    std::string err;
    for (const std::string& line : lines(s.err())) {
        if (line.find(" coach: parser used several steps -- missed an action!") ==
            std::string::npos) {
            err += line + "\n";
        }
    }
    EXPECT_EQ(err, "");
    EXPECT_EQ(s.sent(),
              (std::vector<std::string>{"(init ALPHA (version 18))", "(eye on)", "(bye)"}));
    const int time_over = s.serverIndex("(hear 147 referee time_over)", 1);
    ASSERT_GT(time_over, 0);
    EXPECT_EQ(s.capture.back().text, "(bye)");
    EXPECT_FALSE(s.capture.back().from_server);
    EXPECT_EQ(lines(s.out()).back(), "ALPHA coach: finished.");
}

// Every protocol version from 6 to 19 against the recording of its form (6, 7, 9.4 or 18):
// the coach joins, takes over what the server sends without a report, assigns its types where
// the server tells them, and leaves with "(bye)" at the end. The scripted server serves the
// protocol-18 recording to every version from 14 on as the real server would; it names a
// different form on its standard error.
TEST(CoachEndToEnd, EveryProtocolVersionJoinsFollowsTheMatchAndLeaves) {
    // In real time the coach acts in the quiet part of each step: at the recorded pace over 4
    // it still has time to assign its types before the kick-off.
    const std::vector<std::string> realtime = {"--speed", "4", "--cycles", "0,95-100"};
    const std::vector<std::string> synch = {"--speed", "1000", "--cycles", "0,595-600"};
    const struct {
        const char* version;
        std::string recording;
        const char* recorded_version;
        std::vector<std::string> replay_args;
    } cases[] = {
        {"6", DATA + "/old-protocols-v6.cap", "6", realtime},
        {"7", DATA + "/old-protocols-v7.cap", "7", realtime},
        {"8", SYNCH, "9.4", synch},
        {"9", SYNCH, "9.4", synch},
        {"9.4", SYNCH, "9.4", synch},
        {"10", SYNCH, "9.4", synch},
        {"11", SYNCH, "9.4", synch},
        {"12", SYNCH, "9.4", synch},
        {"13", V18, "18", synch},
        {"14", V18, "18", synch},
        {"15", V18, "18", synch},
        {"16", V18, "18", synch},
        {"17", V18, "18", synch},
        {"18", V18, "18", synch},
        {"19", V18, "18", synch},
    };
    const char* const faults[] = {"unsupported",      "failed to parse", "RCSSParamParser",
                                  "param name error", "read error",      "invalide message",
                                  "parse error"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("version ") + c.version);
        Session s;
        ASSERT_TRUE(s.run(c.recording, c.replay_args, {"-v", c.version, "--interval_msec", "10"}));
        EXPECT_EQ(s.coach_status, 0) << s.err();
        EXPECT_EQ(s.replay_status, 0) << s.replay.stdoutText();
        ASSERT_FALSE(s.sent().empty());
        EXPECT_EQ(s.sent().front(), std::string("(init ALPHA (version ") + c.version + "))");
        EXPECT_EQ(s.sent().back(), "(bye)");
        EXPECT_EQ(lines(s.out()).back(), "ALPHA coach: finished.");
        for (const char* fault : faults) {
            EXPECT_EQ(countOf(s.err(), fault), 0u) << fault << " in " << s.err();
        }
        // Version 6 gets no player types, so the coach assigns none.
        EXPECT_EQ(s.sentStartingWith("(change_player_type ").size(),
                  std::string(c.version) == "6" ? 0u : 10u);
        const double version = std::stod(c.version);
        const double recorded = std::stod(c.recorded_version);
        const bool same_form = version == recorded || (version >= 14 && recorded >= 14);
        EXPECT_EQ(s.replay.stderrText(),
                  same_form
                      ? std::string()
                      : std::string("kestro_replay: the coach speaks version ") + c.version +
                            ", the recording was made with version " + c.recorded_version + "\n");
    }
}

TEST(CoachEndToEnd, ExhaustedPlayersAreSubstitutedDuringStoppagesWithinTheLimit) {
    const struct {
        std::string recording;
        std::string version;
    } cases[] = {{"fitness-v18-synch", "18"}, {"fitness-v9.4-synch", "9.4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recording);
        std::vector<FitnessRow> truth;
        std::string error;
        ASSERT_TRUE(readFitnessFile(DATA + "/" + c.recording + ".fitness.csv.gz", truth, error))
            << error;
        // The capacity each player had at the end of each cycle, by side, number and cycle.
        std::map<std::tuple<char, int, long>, double> capacity;
        for (const FitnessRow& row : truth)
            capacity[{row.side, row.unum, row.cycle}] = row.capacity;

        Session s;
        ASSERT_TRUE(s.run(DATA + "/" + c.recording + ".cap.gz", {"--speed", "1000000"},
                          {"-v", c.version, "--substitute_tired", "exhausted"}));
        EXPECT_EQ(s.coach_status, 0);

        char our = '?';
        long cycle = 0;
        std::string mode = "before_kick_off";
        int changes = 0;
        for (const CapturedDatagram& d : s.capture) {
            const std::string& text = d.text;
            if (d.from_server) {
                char side = 0;
                long at = 0;
                char word[64];
                if (std::sscanf(text.c_str(), "(init %c ok)", &side) == 1) our = side;
                if (std::sscanf(text.c_str(), "(see_global %ld", &at) == 1) cycle = at;
                if (std::sscanf(text.c_str(), "(hear %ld referee %63[^)])", &at, word) == 2) {
                    mode = word;
                }
                if (cycle > 0) {
                    EXPECT_FALSE(startsWith(text, "(warning ")) << text;
                }
                continue;
            }
            int unum = 0, type = 0;
            if (cycle == 0 ||
                std::sscanf(text.c_str(), "(change_player_type %d %d)", &unum, &type) != 2) {
                continue;
            }
            ++changes;
            EXPECT_NE(mode, "play_on") << text << " at " << cycle;
            const auto left = capacity.find({our, unum, cycle});
            ASSERT_NE(left, capacity.end()) << text << " at " << cycle;
            EXPECT_LT(left->second, 0.1 * 130600) << text << " at " << cycle;
        }
        EXPECT_GE(changes, 1);
        EXPECT_LE(changes, 3);  // subs_max
        EXPECT_NE(s.out().find(" exhausted (stamina ~"), std::string::npos);
    }
}

}  // namespace
}  // namespace vesk
