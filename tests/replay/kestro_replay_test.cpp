// End-to-end tests of kestro_replay: the built tool against a scripted coach on a real UDP
// socket on 127.0.0.1.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tools/measure/fitness_measure.h"
#include "tools/replay/capture_file.h"

namespace vesk {
namespace {

using Clock = std::chrono::steady_clock;

const std::string DATA = VESK_TEST_DATA_DIR;
const std::string SYNCH = DATA + "/match-v9.4-synch.cap";
const std::string REALTIME = DATA + "/match-v9.4-realtime.cap";
const double WAIT = 10.0;  // generous: the machine may be loaded

// The clock is a steady one, so a change of the system time during a test cannot stretch or shrink
// the measured seconds.
double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A text shorter than the prefix compares unequal and gives false, so callers need no length
// check, not even for an empty datagram.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The zlib framing of the server, written here with zlib itself: one stream per datagram,
// ended by a sync flush.
std::string deflateFresh(const std::string& bytes, int level) {
    // Zeroing the struct leaves zlib's allocator hooks null, which makes deflateInit use its
    // default allocator.
    z_stream s{};
    EXPECT_EQ(deflateInit(&s, level), Z_OK);
    // Short or incompressible input grows when framed, so 64 bytes are added for the header, the
    // block overhead and the flush marker: the 7 bytes of "(done)" with its NUL get 71. If the
    // output filled up, the flush would be incomplete.
    std::string out(bytes.size() + 64, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    s.avail_in = static_cast<uInt>(bytes.size());
    s.next_out = reinterpret_cast<Bytef*>(&out[0]);
    s.avail_out = static_cast<uInt>(out.size());
    // Z_SYNC_FLUSH pushes out the pending bytes and ends on the marker 00 00 ff ff, but does not
    // finish the stream. Z_FINISH would add a final block and a checksum instead, which is a
    // different framing.
    EXPECT_EQ(deflate(&s, Z_SYNC_FLUSH), Z_OK);
    out.resize(out.size() - s.avail_out);
    // The stream is dropped unfinished, which zlib may report as a data error here; the call is
    // made to free its memory and its result is ignored.
    deflateEnd(&s);
    return out;
}

// Inflates one datagram as a complete stream of its own, into at most 65536 bytes. The text is
// also assigned when the bytes turn out bad, so a caller must look at the result before using it.
bool inflateFresh(const std::string& raw, std::string& text) {
    z_stream s{};
    if (inflateInit(&s) != Z_OK) return false;
    std::string out(1 << 16, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    s.avail_in = static_cast<uInt>(raw.size());
    s.next_out = reinterpret_cast<Bytef*>(&out[0]);
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&s, Z_SYNC_FLUSH);
    // A stream ended by a sync flush gives Z_OK, a finished one Z_STREAM_END. Input left over
    // means trailing bytes or a full output buffer, and counts as a failure.
    const bool ok = (rc == Z_OK || rc == Z_STREAM_END) && s.avail_in == 0;
    out.resize(out.size() - s.avail_out);
    inflateEnd(&s);
    text = out;
    return ok;
}

// Holds both the wire bytes and the readable text, so that a test can check the framing and the
// message on the same datagram.
struct Datagram {
    std::string raw;   // as received
    std::string text;  // inflated when compressed, without its trailing NUL
    int port = 0;      // the sender's port
    bool compressed = false;
};

// The coach side: one UDP socket that starts at the coach port and follows the port the
// server answers from, as a coach does.
class TestCoach {
  public:
    explicit TestCoach(int port) : M_port(port) {
        M_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(M_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);
    }
    ~TestCoach() { ::close(M_fd); }

    // Sends one command with its NUL byte (or without), compressed while compression is on.
    void send(const std::string& text, bool nul = true) {
        const std::string bytes = nul ? text + '\0' : text;
        sendRaw(compression >= 0 ? deflateFresh(bytes, compression) : bytes);
        // The plain text is noted without NUL or compression, because that is the form in which
        // the capture reader returns it for comparison.
        sent.push_back(text);
    }

    // Sends the bytes untouched: no NUL, no compression and no entry in `sent`. A port of 0 means
    // the current peer; another value reaches a different port without changing where send() goes.
    void sendRaw(const std::string& bytes, int port = 0) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(port > 0 ? port : M_port));
        ::sendto(M_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }

    // Takes the next datagram within timeout seconds; false when none came.
    bool receive(Datagram& d, double timeout = WAIT) {
        // The wait is for one datagram, in whole milliseconds: 0.5 becomes 500. A poll error
        // counts as silence, just like a timeout.
        pollfd fd{M_fd, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(timeout * 1000)) <= 0) return false;
        // Larger than the biggest UDP payload over IPv4, 65507 bytes, so a datagram is not cut off
        // on arrival.
        char buffer[70000];
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        const ssize_t got = ::recvfrom(M_fd, buffer, sizeof(buffer), 0,
                                       reinterpret_cast<sockaddr*>(&from), &length);
        // A result of 0 is not an error: UDP can carry an empty datagram, and it is kept as one.
        if (got < 0) return false;
        d.raw.assign(buffer, static_cast<size_t>(got));
        d.port = ntohs(from.sin_port);
        // Plain messages start with "(", a zlib stream here with 0x78. The test's own setting has
        // to agree as well, so `compression` must match what the server was told before the next
        // datagram is read.
        d.compressed = !d.raw.empty() && d.raw[0] != '(' && compression >= 0;
        // When inflating fails, the text falls back to the raw bytes while `compressed` stays
        // true, so the failure shows up in the text comparison.
        if (!d.compressed || !inflateFresh(d.raw, d.text)) d.text = d.raw;
        // Just one NUL is removed. A newline before it, as in the team_names reply, remains part
        // of the text.
        if (!d.text.empty() && d.text.back() == '\0') d.text.pop_back();
        // Whatever is read here goes on the list, also when a helper reads it. A test that wants a
        // datagram left out of later counts has to pop it.
        received.push_back(d);
        return true;
    }

    // Sends the init and takes the reply; later datagrams go to the port it came from.
    Datagram join(const std::string& init = "(init ALPHA (version 9.4))") {
        send(init);
        Datagram reply;
        EXPECT_TRUE(receive(reply)) << "no init reply";
        // Matches "(init l ok)", "(init r ok)" and the older "(init ok)", in which the blank after
        // init also begins " ok)". A refusal leaves the port as it was, so join() can be called
        // again to retry.
        if (startsWith(reply.text, "(init ") && reply.text.find(" ok)") != std::string::npos) {
            M_port = reply.port;
        }
        return reply;
    }

    // The init port before admission, and the session port once join() has succeeded.
    int port() const { return M_port; }

    // The port this socket sends from.
    int localPort() const {
        // Binding to port 0 let the system choose, so the socket itself must be asked for the
        // number.
        sockaddr_in local{};
        socklen_t length = sizeof(local);
        ::getsockname(M_fd, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }

    // -1 means off; 0 to 9 is the zlib level for sending, and 0 counts as on. The same value tells
    // receive() whether to expect streams, so it is changed once the server's reply to
    // "(compression ...)" has been read.
    int compression = -1;
    // Both lists keep the order of the calls, and expectTheSessionAsTheCoachSawIt() compares them
    // with the written capture.
    std::vector<std::string> sent;
    std::vector<Datagram> received;

  private:
    int M_fd = -1;
    int M_port = 0;
};

// Sends a command and then "(check_ball)"; returns what came before the check_ball reply.
// Used while the server waits for "(done)", so nothing recorded goes out in between.
std::vector<std::string> exchange(TestCoach& coach, const std::string& command, bool nul = true) {
    coach.send(command, nul);
    // The second command acts as an end mark: its reply comes after the answers to the first, so a
    // command that is met with silence gives an empty list at once instead of after a full
    // timeout.
    coach.send("(check_ball)");
    std::vector<std::string> replies;
    Datagram d;
    while (coach.receive(d)) {
        // The reply to the mark is not returned, but receive() has stored it, so it is the last
        // entry of `received` afterwards. If it does not come, the loop ends on the timeout and
        // returns what it has.
        if (startsWith(d.text, "(ok check_ball ")) break;
        replies.push_back(d.text);
    }
    return replies;
}

// Plays the coach until the end word: each "(think)" runs on_think (numbered from 1) and is
// answered by "(done)"; "(bye)" follows time_over. Returns false if the server fell silent
// for `silence` seconds.
bool playToTheEnd(TestCoach& coach, const std::function<bool(int)>& on_think = nullptr,
                  double silence = WAIT) {
    int thinks = 0;
    Datagram d;
    // The silence limit starts anew with each datagram; it does not bound the whole session.
    while (coach.receive(d, silence)) {
        if (d.text == "(think)") {
            // A callback that returns false has sent "(done)" itself or leaves it out on purpose.
            // Without a callback the && stops early, and the thinks are not counted.
            if (on_think && !on_think(++thinks)) continue;
            coach.send("(done)");
        } else if (d.text.find(" referee time_over)") != std::string::npos) {
            // Nothing is read after the farewell, so datagrams that follow time_over do not get
            // into `received`.
            coach.send("(bye)");
            return true;
        }
    }
    return false;
}

// The session written to `out` is the exchange as both sides saw it: what the coach sent and,
// in order, what it received.
void expectTheSessionAsTheCoachSawIt(const std::string& out, const TestCoach& coach) {
    // The two directions are compared separately, because the coach keeps no common order between
    // what it sent and what it received. This works when the test used send() for its commands and
    // popped nothing from `received`.
    std::vector<CapturedDatagram> records;
    std::string error;
    // A failed ASSERT returns from this helper alone, not from the test that called it.
    ASSERT_TRUE(readCaptureFile(out, records, error)) << error;
    std::vector<std::string> from_coach, from_server, received;
    for (const CapturedDatagram& r : records)
        (r.from_server ? from_server : from_coach).push_back(r.text);
    for (const Datagram& d : coach.received) received.push_back(d.text);
    EXPECT_EQ(from_coach, coach.sent);
    EXPECT_EQ(from_server, received);
}

// Counts over everything read so far, including datagrams that exchange() or a callback took.
size_t countPrefix(const std::vector<Datagram>& received, const std::string& prefix) {
    return std::count_if(received.begin(), received.end(),
                         [&](const Datagram& d) { return startsWith(d.text, prefix); });
}

bool hasLine(const std::string& text, const std::string& line) {
    // The newline put in front lets the first line match too, and the one behind demands a full
    // line: "received eye 1" is not found in "received eye 12". A last line without a newline does
    // not match.
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(KestroReplay, AnswersInitsOnTheCoachPortAndAdmitsFromAFreshPort) {
    ChildProcess replay;
    const int port = startReplay(replay, SYNCH, {"--timeout", "10"});
    ASSERT_GT(port, 0) << replay.stderrText();

    // A version that starts with a number but is not accepted gets illegal_client_version (4, 20,
    // 9.4x); one without a number, or a text that is no init at all, gets illegal_command_form. An
    // unknown team is a third answer.
    struct Case {
        const char* init;
        const char* reply;
    } const refusals[] = {
        {"(init ALPHA (version 4))", "(error illegal_client_version)"},
        {"(init ALPHA (version 20))", "(error illegal_client_version)"},
        {"(init ALPHA (version 9.4x))", "(error illegal_client_version)"},
        {"(init ALPHA (version abc))", "(error illegal_command_form)"},
        {"(init ALPHA)", "(error illegal_command_form)"},
        {"(init)", "(error illegal_command_form)"},
        {"(eye on)", "(error illegal_command_form)"},
        {"hello", "(error illegal_command_form)"},
        {"(init GAMMA (version 9.4))", "(error no_such_team)"},
        {"(init ABCDEFGHIJKLMNOPQRS (version 9.4))", "(error no_such_team)"},
    };
    for (const Case& c : refusals) {
        // A new socket for each case keeps a late or doubled reply from being taken for the answer
        // to the next one.
        TestCoach stranger(port);
        const Datagram reply = stranger.join(c.init);
        EXPECT_EQ(reply.text, c.reply) << c.init;
        EXPECT_EQ(reply.port, port) << c.init;
    }

    TestCoach coach(port);
    const Datagram admitted = coach.join("(init ALPHA coach (version 9.4))");
    EXPECT_EQ(admitted.text, "(init l ok)");
    // A different source port is how the coach learns where the session goes on; join() has taken
    // it over by now.
    EXPECT_NE(admitted.port, port);
    Datagram d;
    ASSERT_TRUE(coach.receive(d));
    EXPECT_TRUE(startsWith(d.text, "(server_param (")) << d.text;

    TestCoach second(port);
    EXPECT_EQ(second.join().text, "(error already_have_coach)");
    // The admitted coach now talks to the session port, so the init port is named explicitly, and
    // the NUL is added by hand as sendRaw() does not.
    coach.sendRaw(std::string("(team_names)") + '\0', port);
    // Datagrams of the session may arrive in between and are skipped until one comes from the init
    // port. If none does, the loop ends on the timeout and the check below fails on the last text
    // read.
    while (coach.receive(d) && d.port != port) {
    }
    EXPECT_EQ(d.text, "(error only_init_allowed_on_init_port)");

    coach.send("(bye)");
    EXPECT_EQ(replay.wait(WAIT), 0);
    EXPECT_TRUE(hasLine(replay.stdoutText(), "kestro_replay: session ended: bye"));
}

// As a server on which no player of the team has connected yet: the first inits are refused.
TEST(KestroReplay, RefusesTheFirstInitsAsNoSuchTeamWhenAsked) {
    ChildProcess replay;
    const int port = startReplay(replay, SYNCH, {"--no-such-team", "2", "--timeout", "10"});
    ASSERT_GT(port, 0) << replay.stderrText();
    TestCoach coach(port);
    // A malformed init is refused as always and does not count.
    EXPECT_EQ(coach.join("(init ALPHA)").text, "(error illegal_command_form)");
    // After a refusal the coach still points at the init port, so the same socket can simply try
    // again.
    for (int i = 0; i < 2; ++i) {
        const Datagram refusal = coach.join();
        EXPECT_EQ(refusal.text, "(error no_such_team)");
        EXPECT_EQ(refusal.port, port);
    }
    const Datagram admitted = coach.join();
    EXPECT_EQ(admitted.text, "(init l ok)");
    EXPECT_NE(admitted.port, port);
    coach.send("(bye)");
    EXPECT_EQ(replay.wait(WAIT), 0);
    // Four inits were sent, but the malformed one is not in the tally: two refused and one
    // admitted make 3.
    EXPECT_TRUE(hasLine(replay.stdoutText(), "kestro_replay: received init 3"))
        << replay.stdoutText();
}

TEST(KestroReplay, SendsTheRecordedInitReply) {
    // The first two rows use one recording: without an option its refusal is played, and
    // "--handshake 2" selects an admission from the same file. `status` is the exit code expected
    // of the tool.
    struct Case {
        const char* recording;
        std::vector<std::string> args;
        const char* init;
        const char* reply;
        bool from_coach_port;
        size_t datagrams_after;  // what follows the reply
        int status;
    } const cases[] = {
        {"handshake-errors-init.cap",
         {},
         "(init ALPHA (version 9.4))",
         "(error no_such_team)",
         true,
         0,
         3},
        {"handshake-errors-init.cap",
         {"--handshake", "2"},
         "(init ALPHA (version 9.4))",
         "(init r ok)",
         false,
         20,
         0},
        {"handshake-init-v5.cap", {}, "(init ALPHA (version 5))", "(init ok)", false, 0, 0},
    };
    for (const Case& c : cases) {
        ChildProcess replay;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--timeout", "10"});
        const int port = startReplay(replay, DATA + "/" + c.recording, args);
        ASSERT_GT(port, 0) << replay.stderrText();
        // The coach is made after the port is known, and anew for each row, so the port it follows
        // starts at the init port again.
        TestCoach coach(port);
        const Datagram reply = coach.join(c.init);
        EXPECT_EQ(reply.text, c.reply) << c.recording;
        EXPECT_EQ(reply.port == port, c.from_coach_port) << c.recording;
        Datagram d;
        // Reads exactly as many datagrams as the row names, so `d` ends up holding the last of
        // them, the 20th in the second row.
        for (size_t i = 0; i < c.datagrams_after; ++i) ASSERT_TRUE(coach.receive(d));
        // With nothing to read `d` stays empty, hence the second condition.
        EXPECT_TRUE(startsWith(d.text, "(player_type (id 17)") || c.datagrams_after == 0);
        // After an admission the farewell ends the session with 0. After the recorded refusal no
        // session exists, and the tool leaves by itself with 3.
        if (c.status == 0) coach.send("(bye)");
        EXPECT_EQ(replay.wait(WAIT), c.status) << c.recording << replay.stderrText();
    }
}

TEST(KestroReplay, AnswersItsCoachsCommandsAndWritesTheSession) {
    const std::string out = ::testing::TempDir() + "/answers.cap";
    ChildProcess replay;
    const int port = startReplay(
        replay, SYNCH, {"--speed", "20", "--cycles", "0", "--out", out, "--timeout", "10"});
    ASSERT_GT(port, 0) << replay.stderrText();
    TestCoach coach(port);
    ASSERT_EQ(coach.join().text, "(init l ok)");
    coach.send("(eye on)");

    const std::string tile =
        "(team_graphic (3 1 \"8 8 2 1\" \".\tc #FFFFFF\" \"#\tc #000000\" \"########\" "
        "\"#......#\" \"#......#\" \"#......#\" \"#......#\" \"#......#\" \"#......#\" "
        "\"########\"))";
    // The rows run in this order against one server, and state carries over: type 7 is refused to
    // player 3 after player 2 has taken it. `nul` false sends the command without its NUL, which
    // adds a warning before the normal reply.
    struct Case {
        std::string command;
        std::vector<std::string> replies;
        bool nul;
    } const cases[] = {
        {"(change_player_type 2 7)",
         {"(change_player_type 2 7)", "(ok change_player_type 2 7)"},
         true},
        {"(change_player_type 3 7)", {"(warning max_of_that_type_on_field)"}, true},
        {"(change_player_type 5 99)", {"(error out_of_range_player_type)"}, true},
        {"(change_player_type 9 goalie)", {"(error goalie_already_exists)"}, true},
        {tile, {"(ok team_graphic 3 1)"}, true},
        {"(team_graphic 1 2)", {"(error illegal_command_form)"}, true},
        {"(say (freeform \"hello (1 2)\"))", {"(ok say)"}, true},
        {"(say (freeform \"a, b\"))", {"(error could_not_parse_say)"}, true},
        {"(team_names)", {"(ok team_names (team l ALPHA) (team r BETA))\n"}, true},
        {"(team_names)",
         {"(warning message_not_null_terminated)",
          "(ok team_names (team l ALPHA) (team r BETA))\n"},
         false},
        {"(eye maybe)", {"(error illegal_command_form)"}, true},
        {"(compression 10)", {"(error illegal_command_form)"}, true},
        {"(foo)", {"(error unknown_command)"}, true},
        {"(init ALPHA (version 9.4))", {"(error unknown_command)"}, true},
    };
    size_t next = 0;
    ASSERT_TRUE(playToTheEnd(coach, [&](int) {
        // One command per think: the server stands still until "(done)".
        if (next < sizeof(cases) / sizeof(cases[0])) {
            // The index moves before the check, so a failing row is not repeated at the next
            // think.
            const Case& c = cases[next++];
            EXPECT_EQ(exchange(coach, c.command, c.nul), c.replies) << c.command;
        }
        return true;
    }));
    // If the recording had fewer thinks than there are rows, the rest would go untested without
    // notice; this catches it.
    EXPECT_EQ(next, sizeof(cases) / sizeof(cases[0]));
    EXPECT_EQ(replay.wait(WAIT), 0) << replay.stderrText();
    const std::string summary = replay.stdoutText();
    // Refused commands are counted as well: one change was accepted and three were turned down.
    EXPECT_TRUE(hasLine(summary, "kestro_replay: received change_player_type 4")) << summary;
    // One check_ball comes from each exchange(), and there are 14 rows.
    EXPECT_TRUE(hasLine(summary, "kestro_replay: received check_ball 14")) << summary;
    EXPECT_TRUE(hasLine(summary, "kestro_replay: received bye 1")) << summary;

    expectTheSessionAsTheCoachSawIt(out, coach);
}

TEST(KestroReplay, WaitsForDoneAfterEachThinkAndMeasuresTheLatency) {
    ChildProcess replay;
    const int port =
        startReplay(replay, SYNCH, {"--speed", "20", "--cycles", "0", "--timeout", "10"});
    ASSERT_GT(port, 0) << replay.stderrText();
    TestCoach coach(port);
    coach.join();
    coach.send("(eye on)");
    // Stays 0 if the tenth think does not come, so the check of the gap fails in that case too.
    double late_gap = 0.0;
    int thinks = 0;
    ASSERT_TRUE(playToTheEnd(coach, [&](int n) {
        thinks = n;
        Datagram d;
        // The answer to this think comes late but still within the server's wait, so it is
        // measured and not missed.
        if (n == 5) {
            // Nothing comes while the server waits for this "(done)"...
            EXPECT_FALSE(coach.receive(d, 0.3));
        }
        if (n == 10) {
            // ... and without one it goes on after its wait of 1.25 s.
            const Clock::time_point start = Clock::now();
            EXPECT_TRUE(coach.receive(d, WAIT));
            // The coach starts timing after the think has arrived, a little later than the server
            // does, so the bound below is 1.0 and not 1.25.
            late_gap = since(start);
            // receive() has already stored this datagram; it is taken off so that the count of
            // views below leaves it out.
            coach.received.pop_back();
            // No "(done)" is sent for this think, which makes it the one reported as missed.
            return false;
        }
        return true;
    }));
    EXPECT_GE(late_gap, 1.0);
    EXPECT_EQ(replay.wait(WAIT), 0);
    // One view of cycle 0 per think is expected, with the popped datagram left out.
    EXPECT_EQ(countPrefix(coach.received, "(see_global 0 "), static_cast<size_t>(thinks));
    EXPECT_EQ(thinks, 119);
    const std::string summary = replay.stdoutText();
    // One think of the 119 went unanswered, so 118 are reported. The median depends on the
    // machine, and the text is matched up to that point.
    EXPECT_NE(summary.find("kestro_replay: think to done latency: " + std::to_string(thinks - 1) +
                           " answered, median "),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find(" us, 1 missed\n"), std::string::npos) << summary;
}

TEST(KestroReplay, CutsARealTimeRecordingToCycles) {
    std::vector<CapturedDatagram> records;
    std::string error;
    ASSERT_TRUE(readCaptureFile(REALTIME, records, error)) << error;
    std::vector<std::string> referee, opponent_notices;
    // Collects what must come through although most cycles are cut: the referee's messages and the
    // opponent's substitutions, from the whole recording.
    for (const CapturedDatagram& r : records) {
        if (!r.from_server) continue;
        if (r.text.find(" referee ") != std::string::npos) referee.push_back(r.text);
        // The opponent's notice gives just the player, as "(change_player_type 4)" with one blank.
        // The coach's own form, "(change_player_type 2 7)", has two and is left out.
        if (r.text.size() < 25 && startsWith(r.text, "(change_player_type ") &&
            std::count(r.text.begin(), r.text.end(), ' ') == 1) {
            opponent_notices.push_back(r.text);
        }
    }
    // Makes sure that the filter found the notices; two empty lists would also compare equal later
    // on.
    ASSERT_EQ(opponent_notices.size(), 13u);

    ChildProcess replay;
    // Taken before the tool starts, so the elapsed time includes its launch, and the upper bound
    // has to leave room for that.
    const Clock::time_point start = Clock::now();
    const int port = startReplay(replay, REALTIME,
                                 {"--speed", "25", "--cycles", "0,598-600", "--timeout", "10"});
    ASSERT_GT(port, 0) << replay.stderrText();
    TestCoach coach(port);
    coach.join();
    coach.send("(eye on)");
    ASSERT_TRUE(playToTheEnd(coach));
    const double elapsed = since(start);
    EXPECT_EQ(replay.wait(WAIT), 0);

    std::set<long> view_cycles;
    size_t cycle_zero_views = 0;
    std::vector<std::string> got_referee, got_notices;
    for (const Datagram& d : coach.received) {
        long cycle = -1;
        if (std::sscanf(d.text.c_str(), "(see_global %ld ", &cycle) == 1) {
            view_cycles.insert(cycle);
            // The comparison adds 1 for a view of cycle 0 and nothing for the others. The set
            // cannot tell this, since it keeps a cycle once however often it is seen.
            cycle_zero_views += cycle == 0;
        }
        // Other spoken messages must belong to the cycles that were kept. Referee messages are
        // exempt, because they come through from the cut cycles too.
        if (std::sscanf(d.text.c_str(), "(hear %ld ", &cycle) == 1 &&
            d.text.find(" referee ") == std::string::npos) {
            EXPECT_TRUE(cycle == 0 || cycle >= 598) << d.text;
        }
        if (d.text.find(" referee ") != std::string::npos) got_referee.push_back(d.text);
        if (startsWith(d.text, "(change_player_type ") &&
            std::count(d.text.begin(), d.text.end(), ' ') == 1) {
            got_notices.push_back(d.text);
        }
    }
    // The view of cycle 600 follows time_over, when the coach has left.
    EXPECT_EQ(view_cycles, (std::set<long>{0, 598, 599}));
    // The clock stands at cycle 0 while these views go out, so the phase must not be shortened to
    // a single view.
    EXPECT_EQ(cycle_zero_views, 116u);
    EXPECT_EQ(got_referee, referee);
    EXPECT_EQ(got_notices, opponent_notices);
    // The cycle-0 phase lasts 11.6 s recorded: at speed 25 the pacing still takes 0.46 s.
    EXPECT_GE(elapsed, 0.4);
    EXPECT_LT(elapsed, 8.0);
}

TEST(KestroReplay, CompressesBothWaysAfterTheOldSettingsReply) {
    const std::string out = ::testing::TempDir() + "/compressed.cap";
    ChildProcess replay;
    const int port = startReplay(
        replay, SYNCH, {"--speed", "20", "--cycles", "0", "--out", out, "--timeout", "10"});
    ASSERT_GT(port, 0) << replay.stderrText();
    TestCoach coach(port);
    coach.join();
    coach.send("(eye on)");
    // ASSERT macros return without a value, so they need a function returning void; the callbacks
    // below return bool and use EXPECT.
    const auto expectCompressed = [&](int level_byte) {
        Datagram d;
        ASSERT_TRUE(coach.receive(d));
        ASSERT_TRUE(d.compressed) << d.text;
        EXPECT_EQ(static_cast<unsigned char>(d.raw[0]), 0x78);
        EXPECT_EQ(static_cast<unsigned char>(d.raw[1]), level_byte);
        EXPECT_EQ(d.raw.substr(d.raw.size() - 4), std::string("\0\0\xff\xff", 4));
        coach.received.pop_back();
    };
    ASSERT_TRUE(playToTheEnd(coach, [&](int n) {
        if (n == 1) {
            // The change takes effect after the reply. The coach therefore sends this command
            // plain, reads the plain reply, and switches its own setting afterwards; switching
            // first would deflate a command that the server still expects as text.
            coach.send("(compression 6)");
            Datagram d;
            EXPECT_TRUE(coach.receive(d));
            EXPECT_EQ(d.raw, std::string("(ok compression 6)") + '\0');  // still plain
            coach.compression = 6;
            EXPECT_EQ(exchange(coach, "(team_names)"),
                      std::vector<std::string>{"(ok team_names (team l ALPHA) (team r BETA))\n"});
            EXPECT_TRUE(coach.received.back().compressed);
        } else if (n == 2) {
            // A plain datagram while compression is on is dropped without a word.
            coach.compression = -1;
            // The setting is turned off for this one send and restored before the exchange. The
            // lone reply to the eye command shows that the plain one got no answer, not even an
            // error.
            coach.send("(team_names)");
            coach.compression = 6;
            EXPECT_EQ(exchange(coach, "(eye on)"), std::vector<std::string>{"(ok eye on)"});
        } else if (n == 3) {
            // The coach's setting is still 6 here, so the command that turns compression off
            // travels compressed.
            coach.send("(compression -1)");
            Datagram d;
            EXPECT_TRUE(coach.receive(d));
            EXPECT_TRUE(d.compressed);  // the reply keeps the old settings
            EXPECT_EQ(d.text, "(ok compression -1)");
            coach.compression = -1;
            // The command is itself a check_ball, so its own reply ends the exchange with an empty
            // list. The reply to the end mark stays queued, and playToTheEnd() later reads past
            // it.
            EXPECT_EQ(exchange(coach, "(check_ball)").size(), 0u);
            EXPECT_FALSE(coach.received.back().compressed);
        } else if (n == 4) {
            coach.send("(compression 0)");  // level 0 still frames every datagram in zlib
            Datagram d;
            EXPECT_TRUE(coach.receive(d));
            EXPECT_FALSE(d.compressed);
            coach.compression = 0;
            // The callback answers the think itself, because it wants to read the next datagram
            // before the main loop does. Returning false then prevents a second "(done)".
            coach.send("(done)");
            // 0x78 0x01 is the header for level 0: the data is stored, not shrunk, but still
            // framed.
            expectCompressed(0x01);
            return false;
        }
        return true;
    }));
    EXPECT_EQ(replay.wait(WAIT), 0);

    std::vector<CapturedDatagram> records;
    std::string error;
    ASSERT_TRUE(readCaptureFile(out, records, error)) << error;
    size_t compressed_server = 0, compressed_coach = 0;
    for (const CapturedDatagram& r : records) {
        if (r.compressed.empty()) continue;
        std::string text;
        ASSERT_TRUE(inflateFresh(r.compressed, text));
        // The reader gives the text without its NUL, so the inflated bytes are cut there. When
        // there is no NUL, find() gives npos and substr() keeps the whole.
        EXPECT_EQ(text.substr(0, text.find('\0')), r.text);
        (r.from_server ? compressed_server : compressed_coach)++;
    }
    EXPECT_GT(compressed_server, 10u);
    // The first think alone yields three compressed commands: team_names, check_ball and "(done)".
    // More than 3 shows that the later ones were recorded compressed too.
    EXPECT_GT(compressed_coach, 3u);
}

TEST(KestroReplay, RecordsThroughTheProxyASessionThatReplaysToTheSameCommands) {
    const std::string direct = ::testing::TempDir() + "/direct.cap";
    const std::string proxied = ::testing::TempDir() + "/proxied.cap";
    const std::string replayed = ::testing::TempDir() + "/replayed.cap";
    // A coach whose commands depend on what it hears: it answers the thinks and changes a
    // player at the 3rd, uploads a tile at the 5th, speaks at the 7th.
    const auto script = [](TestCoach& coach) {
        coach.join();
        coach.send("(eye on)");
        // The commands hang on the number of the think and not on the time, so runs at different
        // moments should give the same list.
        return playToTheEnd(coach, [&](int n) {
            if (n == 3) coach.send("(change_player_type 2 7)");
            if (n == 5)
                coach.send(
                    "(team_graphic (0 0 \"8 8 1 1\" \".\tc None\" \"........\" "
                    "\"........\" \"........\" \"........\" \"........\" "
                    "\"........\" \"........\" \"........\"))");
            if (n == 7) coach.send("(say (freeform \"hello\"))");
            return true;
        });
    };
    // Reduces a capture to the coach's side in recorded order. Times are left out, as they differ
    // from run to run.
    const auto commands = [](const std::string& path) {
        std::vector<CapturedDatagram> records;
        std::string error;
        EXPECT_TRUE(readCaptureFile(path, records, error)) << error;
        std::vector<std::string> texts;
        for (const CapturedDatagram& r : records) {
            if (!r.from_server) texts.push_back(r.text);
        }
        return texts;
    };

    ChildProcess server;
    // The first of three links: this server plays the recording and writes its own view, the proxy
    // in front of it writes another, and the proxy's file is then played to a second coach.
    const int server_port = startReplay(
        server, SYNCH, {"--speed", "20", "--cycles", "0", "--out", direct, "--timeout", "10"});
    ASSERT_GT(server_port, 0) << server.stderrText();
    ChildProcess proxy;
    // Port 0 lets the system choose, so tests running side by side do not collide. The number is
    // then read from the line the proxy prints.
    ASSERT_TRUE(proxy.start(replayBinary(),
                            {"record", "--port", "0", "--server-port", std::to_string(server_port),
                             "--out", proxied, "--timeout", "10"}));
    const std::string line = proxy.waitForLine("kestro_replay: listening on port ", WAIT);
    ASSERT_FALSE(line.empty()) << proxy.stderrText();
    // The number follows the last blank of the line; atoi skips the blank itself.
    TestCoach first(std::atoi(line.c_str() + line.rfind(' ')));
    ASSERT_TRUE(script(first));
    EXPECT_EQ(server.wait(WAIT), 0);
    EXPECT_EQ(proxy.wait(WAIT), 0) << proxy.stderrText();
    EXPECT_TRUE(hasLine(proxy.stdoutText(), "kestro_replay: received change_player_type 1"));

    ChildProcess again;
    // No cycles are selected this time: the proxied recording holds the cut session already.
    const int again_port =
        startReplay(again, proxied, {"--speed", "20", "--out", replayed, "--timeout", "10"});
    ASSERT_GT(again_port, 0) << again.stderrText();
    TestCoach second(again_port);
    ASSERT_TRUE(script(second));
    EXPECT_EQ(again.wait(WAIT), 0);

    // Four lists must agree: the proxy's file, the server's file, the replayed session's file and
    // what the second coach sent, all measured against the first coach.
    EXPECT_EQ(commands(proxied), first.sent);
    EXPECT_EQ(commands(direct), first.sent);
    EXPECT_EQ(commands(replayed), first.sent);
    EXPECT_EQ(second.sent, first.sent);
}

// Once a coach is admitted, another process's datagrams to the session port count for nothing,
// not even its farewell, and the written session holds only the coach's exchange.
TEST(KestroReplay, OnceACoachIsAdmittedOnlyItIsHeardAndWrittenDown) {
    const std::string out = ::testing::TempDir() + "/strangers.cap";
    ChildProcess replay;
    const int port = startReplay(
        replay, SYNCH, {"--speed", "20", "--cycles", "0", "--out", out, "--timeout", "10"});
    ASSERT_GT(port, 0) << replay.stderrText();
    TestCoach coach(port);
    ASSERT_EQ(coach.join().text, "(init l ok)");
    // The address printed must be that of the coach's own socket, which shows whom the tool has
    // bound the session to.
    EXPECT_EQ(
        replay.waitForLine("kestro_replay: admitted the coach at ", WAIT),
        "kestro_replay: admitted the coach at 127.0.0.1:" + std::to_string(coach.localPort()));
    coach.send("(eye on)");

    // Aims at the session port that the coach learned in join(), not at the init port.
    TestCoach stranger(coach.port());
    // The first three would end the session, answer a think or turn off the views if they were
    // heard. The last starts like a zlib stream but is not one.
    for (const char* text : {"(bye)", "(done)", "(eye off)", "\x78\x5e garbled"}) {
        stranger.send(text);
    }
    // At the coach port a latecomer is answered as the server answers, but left out.
    TestCoach late(port);
    EXPECT_EQ(late.join().text, "(error already_have_coach)");

    ASSERT_TRUE(playToTheEnd(coach));
    EXPECT_EQ(replay.wait(WAIT), 0) << replay.stderrText();
    Datagram d;
    // Silence is part of the rule: the stranger gets no error either, unlike the latecomer at the
    // init port.
    EXPECT_FALSE(stranger.receive(d, 0.2));
    const std::string summary = replay.stdoutText();
    // The four are those sent to the session port; the latecomer's init is answered and does not
    // count here.
    EXPECT_TRUE(hasLine(summary, "kestro_replay: ignored 4 datagrams from other peers")) << summary;
    // The coach's "(eye on)" is the one counted; the stranger's "(eye off)" is not added.
    EXPECT_TRUE(hasLine(summary, "kestro_replay: received eye 1")) << summary;
    expectTheSessionAsTheCoachSawIt(out, coach);
}

// The proxy hears the coach that sent the first init, and the server as a coach hears it: any
// port of the server's host with a reply to the init, then only the port that admitted the coach.
TEST(KestroReplay, TheProxyHearsOnlyThePeersOfItsSession) {
    const std::string out = ::testing::TempDir() + "/proxy-strangers.cap";
    // These three sockets have no peer of their own, so each datagram they send names its port
    // through sendRaw().
    TestCoach server(0);     // the server's coach port
    TestCoach admitting(0);  // the port it admits the coach from
    TestCoach neighbour(0);  // another process on the server's host
    ChildProcess proxy;
    ASSERT_TRUE(proxy.start(replayBinary(),
                            {"record", "--port", "0", "--server-port",
                             std::to_string(server.localPort()), "--out", out, "--timeout", "10"}));
    const std::string line = proxy.waitForLine("kestro_replay: listening on port ", WAIT);
    ASSERT_FALSE(line.empty()) << proxy.stderrText();
    // The port on which the proxy listens for the coach.
    const int port = std::atoi(line.c_str() + line.rfind(' '));
    const std::string init = "(init ALPHA (version 9.4))";
    const auto nul = [](const std::string& text) { return text + '\0'; };

    TestCoach coach(port);
    // The first of the four ignored datagrams.
    neighbour.sendRaw(nul("(eye on)"), port);  // before any init: not a coach
    coach.send(init);
    Datagram d;
    ASSERT_TRUE(server.receive(d));
    EXPECT_EQ(d.text, init);
    // The proxy speaks to the server from this port, so replies, and the strangers' attempts as
    // well, must be sent to it.
    const int upstream = d.port;

    // Second ignored: no coach is admitted yet, so another port may speak, but this is not a reply
    // to an init.
    neighbour.sendRaw(nul("(think)"), upstream);
    server.sendRaw(nul("(error no_such_team)"), upstream);
    ASSERT_TRUE(coach.receive(d));
    EXPECT_EQ(d.text, "(error no_such_team)");
    // A refusal reaches the coach from the listening port, as it would from a server's init port.
    // The coach's peer has not changed, so the next send() retries there.
    EXPECT_EQ(d.port, port);
    coach.send(init);
    ASSERT_TRUE(server.receive(d));
    // The admission comes from another port than the one the init went to, and from now on that
    // port is the server.
    admitting.sendRaw(nul("(init l ok)"), upstream);
    ASSERT_TRUE(coach.receive(d));
    EXPECT_EQ(d.text, "(init l ok)");
    // The proxy likewise moves the coach to a port of its own; the farewell below has to go there.
    const int session = d.port;

    // Third ignored: it looks like an admission, but a different port has already given one.
    neighbour.sendRaw(nul("(init r ok)"), upstream);
    // Fourth ignored: even the server's init port is no longer heard after the admission. The view
    // sent next must therefore be the first to arrive.
    server.sendRaw(nul("(think)"), upstream);
    admitting.sendRaw(nul("(see_global 0)"), upstream);
    ASSERT_TRUE(coach.receive(d));
    EXPECT_EQ(d.text, "(see_global 0)");
    EXPECT_FALSE(coach.receive(d, 0.3));
    coach.sendRaw(nul("(bye)"), session);
    // The farewell must come out at the admitting socket, not at the init port, and it also ends
    // the proxy.
    ASSERT_TRUE(admitting.receive(d));
    EXPECT_EQ(d.text, "(bye)");
    EXPECT_EQ(proxy.wait(WAIT), 0) << proxy.stderrText();
    EXPECT_FALSE(neighbour.receive(d, 0.2));
    // From the coach: two inits and the farewell. From the server: the refusal, the admission and
    // one view.
    EXPECT_TRUE(hasLine(proxy.stdoutText(),
                        "kestro_replay: forwarded 3 datagrams from the coach, 3 from the server, "
                        "ignored 4 from other peers"))
        << proxy.stdoutText();

    std::vector<CapturedDatagram> records;
    std::string error;
    ASSERT_TRUE(readCaptureFile(out, records, error)) << error;
    std::vector<std::string> session_texts;
    for (const CapturedDatagram& r : records)
        session_texts.push_back((r.from_server ? "S " : "C ") + r.text);
    // The written session has those same six datagrams in the order in which they passed, with the
    // ignored ones left out.
    EXPECT_EQ(session_texts,
              (std::vector<std::string>{"C " + init, "S (error no_such_team)", "C " + init,
                                        "S (init l ok)", "S (see_global 0)", "C (bye)"}));
}

TEST(KestroReplay, FallsSilentAfterACycleButKeepsListening) {
    const std::string out = ::testing::TempDir() + "/silent.cap";
    ChildProcess replay;
    const int port =
        startReplay(replay, SYNCH,
                    {"--speed", "20", "--silent-after-cycle", "0", "--timeout", "3", "--out", out});
    ASSERT_GT(port, 0) << replay.stderrText();
    TestCoach coach(port);
    coach.join();
    coach.send("(eye on)");
    // Half a second without a datagram is taken as the end, well inside the tool's own timeout of
    // 3 s, so it is still running for the check that follows.
    EXPECT_FALSE(playToTheEnd(coach, nullptr, 0.5));  // ends in silence
    coach.send("(check_ball)");
    Datagram d;
    EXPECT_FALSE(coach.receive(d, 0.3));
    // With no farewell from the coach the tool's timeout ends the session, and 2 is the exit code
    // for that.
    EXPECT_EQ(replay.wait(WAIT), 2);
    EXPECT_TRUE(hasLine(replay.stdoutText(), "kestro_replay: session ended: timeout"));
    for (const Datagram& r : coach.received) {
        long cycle = 0;
        // The views that came before the silence must be of cycle 0; other messages do not match
        // and are passed over.
        if (std::sscanf(r.text.c_str(), "(see_global %ld", &cycle) == 1) {
            EXPECT_EQ(cycle, 0);
        }
    }
    std::vector<CapturedDatagram> records;
    std::string error;
    ASSERT_TRUE(readCaptureFile(out, records, error)) << error;
    ASSERT_FALSE(records.empty());
    // The command was not answered, yet it is the last record: the tool went on reading and
    // writing while it was silent.
    EXPECT_EQ(records.back().text, "(check_ball)");
    EXPECT_FALSE(records.back().from_server);
}

TEST(KestroReplay, GarblesDeterministicallyAroundTheRecordedDatagrams) {
    // Plays one full session with the extra arguments and hands back the raw datagrams. Raw bytes
    // are used because a garbled datagram may have no sensible text.
    const auto run = [](const std::vector<std::string>& extra, std::vector<std::string>& received,
                        std::string& summary) {
        std::vector<std::string> args = {"--speed", "20", "--cycles", "0", "--timeout", "10"};
        args.insert(args.end(), extra.begin(), extra.end());
        ChildProcess replay;
        const int port = startReplay(replay, SYNCH, args);
        ASSERT_GT(port, 0) << replay.stderrText();
        TestCoach coach(port);
        coach.join();
        coach.send("(eye on)");
        ASSERT_TRUE(playToTheEnd(coach));
        EXPECT_EQ(replay.wait(WAIT), 0);
        // The eye's reply goes out when the command arrives, wherever the replay is then.
        for (const Datagram& r : coach.received) {
            // The reply is recognised by its text and dropped, as its place in the list would make
            // two equal runs differ.
            if (r.text != "(ok eye on)") received.push_back(r.raw);
        }
        summary = replay.stdoutText();
    };
    std::vector<std::string> clean, garbled, again;
    std::string clean_summary, summary, again_summary;
    run({}, clean, clean_summary);
    run({"--garble", "7"}, garbled, summary);
    run({"--garble", "7"}, again, again_summary);

    // Compared with == and not EXPECT_EQ, so a failure prints this sentence and not two long lists
    // of raw bytes.
    EXPECT_TRUE(garbled == again) << "the same seed garbles differently";
    // Every recorded datagram still arrives, in order, with the bad ones in between.
    size_t matched = 0;
    // Walks both lists once: the index moves on when the next clean datagram turns up, and what
    // lies between is passed over. With clean a, b and garbled a, x, b it ends at 2. A lost or
    // swapped datagram leaves it short.
    for (const std::string& raw : garbled) {
        if (matched < clean.size() && raw == clean[matched]) ++matched;
    }
    EXPECT_EQ(matched, clean.size())
        << "lost or reordered: " << clean[std::min(matched, clean.size() - 1)].substr(0, 60);
    // Once the clean datagrams are all found, the surplus is the garbled ones, and the tool's
    // summary must report the same number.
    const size_t bad = garbled.size() - clean.size();
    EXPECT_GT(bad, 20u);
    EXPECT_NE(summary.find(", " + std::to_string(bad) + " garbled\n"), std::string::npos)
        << summary;
    // Among the bad datagrams at least one must be exactly 8192 bytes long.
    EXPECT_TRUE(std::any_of(garbled.begin(), garbled.end(),
                            [](const std::string& raw) { return raw.size() == 8192; }));
}

TEST(KestroReplay, EndsOnASignalOrATimeOut) {
    // The exit codes seen in these tests are 0 for a farewell, 1 for bad arguments or files, 2 for
    // a timeout, 3 for a recorded refusal and 4 for a signal.
    ChildProcess interrupted;
    const int port = startReplay(interrupted, SYNCH, {});
    ASSERT_GT(port, 0);
    TestCoach coach(port);
    coach.join();
    // Sent after join(), so the signal meets a running session and not a tool that is still
    // starting.
    ASSERT_TRUE(interrupted.sendSignal(SIGTERM));
    EXPECT_EQ(interrupted.wait(WAIT), 4);
    EXPECT_TRUE(hasLine(interrupted.stdoutText(), "kestro_replay: session ended: interrupted"));

    ChildProcess lonely;
    // No coach connects here, so the timeout must also run while the tool waits for the first
    // init.
    ASSERT_GT(startReplay(lonely, SYNCH, {"--timeout", "0.3"}), 0);
    EXPECT_EQ(lonely.wait(WAIT), 2);

    // The first list spells out its type so that the compiler can deduce the element type; the
    // others then convert to it.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"play"},
                                                {"play", SYNCH, "--speed", "0"},
                                                {"play", SYNCH, "--cycles", "5-1"},
                                                {"play", "/nonexistent.cap"},
                                                {"record", "--out", "/tmp/x.cap"},
                                                {"replay"}}) {
        ChildProcess tool;
        ASSERT_TRUE(tool.start(replayBinary(), bad));
        EXPECT_EQ(tool.wait(WAIT), 1) << bad.back();
        EXPECT_FALSE(tool.stderrText().empty());
    }
}

TEST(KestroReplay, MeasuresBothAnalysesAgainstTheTruthAndDrawsTheTimeline) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ChildProcess tool;
    ASSERT_TRUE(tool.start(replayBinary(), {"measure", SYNCH, "--svg", dir.path()}));
    EXPECT_EQ(tool.wait(WAIT), 0) << tool.stderrText();
    // The whole output is compared, with its column widths and figures: on these 13 periods the
    // classic analysis gets 3 right and the motion analysis 13.
    EXPECT_EQ(tool.stdoutText(),
              "recording                                      analysis periods  right  wrong  "
              "median  largest\n"
              "match-v9.4-synch.cap                           classic       13      3      0    "
              "75.0      270\n"
              "match-v9.4-synch.cap                           motion        13     13      0     "
              "7.0        9\n");
    // The drawing is named after the recording with ".svg" added, inside the directory given.
    std::ifstream svg(dir.file("match-v9.4-synch.cap.svg"));
    std::stringstream text;
    text << svg.rdbuf();
    // A missing or empty file gives an empty text, which fails this comparison too.
    EXPECT_EQ(text.str().compare(0, 4, "<svg"), 0);
    EXPECT_NE(text.str().find("lane 2: motion"), std::string::npos);

    ChildProcess one;
    ASSERT_TRUE(one.start(replayBinary(), {"measure", "--analysis", "motion", "--periods", SYNCH}));
    EXPECT_EQ(one.wait(WAIT), 0) << one.stderrText();
    // Latency is counted in cycles: identified at 33 for a type that holds from 33 makes 0.
    EXPECT_TRUE(
        hasLine(one.stdoutText(), "    r 3: type 17 from cycle 33, identified at 33 (latency 0)"))
        << one.stdoutText();

    // A recording without a truth file is reported; the others are still measured.
    ChildProcess mixed;
    ASSERT_TRUE(mixed.start(replayBinary(), {"measure", DATA + "/compression.cap", SYNCH}));
    // One failed recording makes the exit code 1 although the other was measured, so a caller
    // cannot take the code as a sign of no output.
    EXPECT_EQ(mixed.wait(WAIT), 1);
    // The truth file's name comes from the recording's, with ".cap" replaced by ".truth.json".
    EXPECT_EQ(mixed.stderrText(),
              "kestro_replay: cannot read " + DATA + "/compression.truth.json\n");
    EXPECT_NE(mixed.stdoutText().find("match-v9.4-synch.cap                           motion  "),
              std::string::npos);

    // No recording, an unknown analysis, and a single truth file for two recordings.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"measure"},
          {"measure", SYNCH, "--analysis", "guess"},
          {"measure", SYNCH, REALTIME, "--truth", "x.json"}}) {
        ChildProcess usage;
        ASSERT_TRUE(usage.start(replayBinary(), bad));
        EXPECT_EQ(usage.wait(WAIT), 1) << bad.back();
        EXPECT_FALSE(usage.stderrText().empty());
    }
}

// The first cycles of the protocol-18 fitness match and of its game log, written to dir as
// cut.cap and cut.fitness.csv.gz: the tool's run over them takes a moment, also under the
// sanitizers. BETA substitutes 4 and 8 within them.
bool cutFitnessMatch(const TempDir& dir, long last_cycle) {
    gzFile in = gzopen((DATA + "/fitness-v18-synch.cap.gz").c_str(), "rb");
    if (!in) return false;
    std::ofstream cap(dir.file("cut.cap"));
    std::string line;
    while (readCaptureLine(in, line)) {
        long cycle = 0;
        // The starred field skips the first word without storing it, so a result of 1 means that
        // the cycle was read. The width of 18 digits keeps the number within a 64-bit long.
        if (std::sscanf(line.c_str(), "%*31s S (see_global %18ld", &cycle) == 1 &&
            cycle > last_cycle) {
            // Copying stops at the first server view past the limit. With 200, the view of cycle
            // 201 and whatever follows it are left out, while other lines before it are kept.
            break;
        }
        cap << line << "\n";
    }
    gzclose(in);

    std::vector<FitnessRow> rows;
    std::string error;
    if (!readFitnessFile(DATA + "/fitness-v18-synch.fitness.csv.gz", rows, error)) return false;
    std::ostringstream truth;
    truth << FITNESS_CSV_HEADER << "\n";
    for (const FitnessRow& row : rows) {
        // The truth is cut at the same cycle, so that the two files cover the same stretch.
        if (row.cycle <= last_cycle) writeFitnessRow(truth, row);
    }
    gzFile out = gzopen(dir.file("cut.fitness.csv.gz").c_str(), "wb");
    if (!out) return false;
    gzwrite(out, truth.str().data(), static_cast<unsigned>(truth.str().size()));
    // gzclose writes what is still buffered, so its result tells whether the file is complete. The
    // capture is flushed here so that a failed write becomes a false result and not an unnoticed
    // one.
    return gzclose(out) == Z_OK && cap.flush();
}

TEST(KestroReplay, MeasuresTheFitnessEstimatesAndDrawsEveryPlayer) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(cutFitnessMatch(dir, 200));
    const std::string cap = dir.file("cut.cap");
    const std::string truth = dir.file("cut.fitness.csv.gz");

    // What the tool must print: the figures of the same run made here.
    std::vector<FitnessRow> rows;
    std::string error;
    ASSERT_TRUE(readFitnessFile(truth, rows, error)) << error;
    // The expected text is built by the same functions in this process, so the comparison checks
    // how the tool finds, passes and prints, not whether the estimates are good.
    FitnessRun run;
    ASSERT_TRUE(runFitnessEstimate(cap, run, error)) << error;
    std::ostringstream expected;
    writeFitnessReport(expected, "cut.cap", "cut.fitness.csv.gz",
                       scoreFitness(run.rows, rows, run.stamina_capacity), run.stamina_capacity, 5);

    // The truth by its default name, and named.
    ChildProcess tool;
    // An option follows "--fitness" directly, so no truth file is named and the tool takes
    // cut.fitness.csv.gz beside cut.cap.
    ASSERT_TRUE(tool.start(replayBinary(), {"measure", cap, "--fitness", "--svg", dir.path()}));
    EXPECT_EQ(tool.wait(WAIT), 0) << tool.stderrText();
    EXPECT_EQ(tool.stdoutText(), expected.str());
    EXPECT_EQ(tool.stderrText(), "");
    // A few fixed words and numbers keep the check from passing when both sides are wrong in the
    // same way, such as with an empty report.
    EXPECT_TRUE(startsWith(tool.stdoutText(),
                           "cut.cap against cut.fitness.csv.gz: 4000 player-cycles, 0 missing\n"
                           "  value       bound   share  worst error  player  cycle\n"
                           "  capacity     3918 "));
    EXPECT_TRUE(hasLine(tool.stdoutText(), "  player cycles  capacity  stamina  recovery  effort"));

    ChildProcess named;
    // The truth is joined with "=" here and comes before the recording, and the report must not
    // change.
    ASSERT_TRUE(named.start(replayBinary(), {"measure", "--fitness=" + truth, cap}));
    EXPECT_EQ(named.wait(WAIT), 0) << named.stderrText();
    EXPECT_EQ(named.stdoutText(), expected.str());

    // One drawing per player, 22 in total, from cut.cap-l1.svg to cut.cap-r11.svg.
    for (const char side : {'l', 'r'}) {
        for (int unum = 1; unum <= 11; ++unum) {
            const std::string name = std::string("cut.cap-") + side + std::to_string(unum) + ".svg";
            std::ifstream file(dir.file(name));
            std::stringstream svg;
            svg << file.rdbuf();
            const std::string text = svg.str();
            // "</svg>" and its newline are 7 characters; a shorter text would make the substr()
            // below start out of range.
            ASSERT_GT(text.size(), 7u) << name;
            EXPECT_EQ(text.compare(0, 4, "<svg"), 0) << name;
            EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n") << name;
            // The "<" after the number marks its end, so "84<" does not match 840. For the other
            // players the bare words are searched, since no substitution may show at any cycle.
            const std::string mark = side == 'r' && unum == 4   ? "substituted at cycle 84<"
                                     : side == 'r' && unum == 8 ? "substituted at cycle 85<"
                                                                : "substituted at";
            // One comparison covers both directions: the mark must be there for players 4 and 8 of
            // the right side and absent for the rest.
            EXPECT_EQ(text.find(mark) != std::string::npos, side == 'r' && (unum == 4 || unum == 8))
                << name;
        }
    }

    // One truth for two recordings, the type measure's options, a truth that is not there.
    struct Refusal {
        std::vector<std::string> args;
        std::string error;
    };
    const Refusal refusals[] = {
        {{"measure", cap, cap, "--fitness", truth},
         "kestro_replay: --fitness takes one truth file per recording, in order, or none"},
        {{"measure", cap, "--fitness", "--analysis", "motion"},
         "kestro_replay: --truth, --analysis and --periods go with the type measure"},
        {{"measure", SYNCH, "--fitness"},
         "kestro_replay: cannot open " + DATA + "/match-v9.4-synch.fitness.csv.gz"},
    };
    for (const Refusal& r : refusals) {
        ChildProcess refused;
        ASSERT_TRUE(refused.start(replayBinary(), r.args));
        EXPECT_EQ(refused.wait(WAIT), 1) << r.error;
        // The error must be the complete first line; more text may follow it.
        EXPECT_TRUE(startsWith(refused.stderrText(), r.error + "\n")) << refused.stderrText();
        // A refused call must print no part of a report.
        EXPECT_EQ(refused.stdoutText(), "") << r.error;
    }
}

}  // namespace
}  // namespace vesk
