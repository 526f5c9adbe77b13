/*
 * Runs one session in a single thread around poll(): the loop sends what is due, sleeps until the
 * next deadline or datagram, then handles what came in. A phase moves from waiting for an init
 * through playing to ended, and the receive and send steps test it to know whom to answer and what
 * to record. The rules object turns the coach's commands into replies and also gates the script,
 * since views and thinks go out only while its eye is on. Pacing rests on an anchor pair, a wall
 * time matched to a recorded time, which is renewed after each break in the recorded rhythm.
 */
#include "tools/replay/play_session.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "tools/replay/capture_file.h"
#include "tools/replay/capture_writer.h"
#include "tools/replay/datagram_zlib.h"
#include "tools/replay/garbler.h"
#include "tools/replay/udp_endpoint.h"

namespace vesk {

namespace {

using Clock = std::chrono::steady_clock;

const size_t RECEIVE_LIMIT = 8192;     // the server's own datagram size
const size_t INFLATE_LIMIT = 1 << 20;  // no coach command inflates to more
const double NEWEST_VERSION = 19.0;    // the newest protocol the recorded server knows
const double OLDEST_VERSION = 5.0;
const double EYE_WAIT = 1.0;    // seconds a view waits for the coach's "(eye on)"
const int POLL_SLICE_MS = 200;  // the loop looks at the stop flag at least this often

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

Clock::duration toDuration(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Cuts at the first NUL, then strips line ends and spaces, so that judgeInit can expect the
// closing parenthesis as the last character.
std::string trimmed(const std::string& text) {
    std::string t = text.substr(0, text.find('\0'));
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
    return t;
}

class PlaySession {
  public:
    PlaySession(const PlayOptions& options, std::ostream& out, std::ostream& err)
        : M_options(options), M_out(out), M_err(err) {}

    int run();

  private:
    enum Phase { WAIT_INIT, PLAYING, ENDED };

    bool setUp();
    void loop();
    // Must run only while PLAYING, because it uses M_rules, which admit creates.
    Clock::time_point pump(Clock::time_point now);
    Clock::time_point timeoutDeadline() const;
    void receiveOnInitPort(Clock::time_point now);
    void receiveOnSessionPort(Clock::time_point now);
    void admit(const UdpAddress& coach, const std::string& init, Clock::time_point now);
    void handleCommand(const std::string& text, Clock::time_point now);
    void sendFromInitPort(const UdpAddress& to, const std::string& text);
    void sendToCoach(const std::string& bytes);
    // Adds the NUL that ends a server message. Garbled datagrams bypass this and go to sendToCoach
    // as they are.
    void sendText(const std::string& text) { sendToCoach(text + '\0'); }
    double clock() const { return seconds(Clock::now() - M_start); }
    // Whether the datagrams of a peer belong in the written session: everybody's until a coach
    // is admitted, then only the admitted coach's. The init port still answers the others as
    // the server does.
    bool inSession(const UdpAddress& peer) const { return M_phase == WAIT_INIT || peer == M_coach; }
    void end(int status, const char* reason);
    void printSummary();

    // Held by reference, so the caller's options must outlive the session.
    const PlayOptions& M_options;
    std::ostream& M_out;
    std::ostream& M_err;
    Clock::time_point M_start = Clock::now();

    ReplayScript M_script;
    std::unique_ptr<ServerRules> M_rules;
    std::unique_ptr<Garbler> M_garbler;
    UdpEndpoint M_init_port;
    UdpEndpoint M_session_port;
    UdpAddress M_coach;
    CaptureWriter M_writer;

    Phase M_phase = WAIT_INIT;
    int M_status = STATUS_TIMED_OUT;
    const char* M_end_reason = "timeout";
    // Applies to both directions of the session port. The init port stays uncompressed.
    int M_compression = -1;   // negative: off
    int M_refused_inits = 0;  // inits answered with no_such_team as asked

    size_t M_next = 0;  // the next script entry
    // The wall time that corresponds to M_anchor_recorded; an entry's due time is measured from
    // this pair.
    Clock::time_point M_anchor_wall;
    double M_anchor_recorded = 0.0;
    // Asks pump to make the next entry it keeps the new anchor, which makes that entry due at
    // once.
    bool M_reanchor = false;
    bool M_awaiting_done = false;
    Clock::time_point M_think_sent;
    bool M_eye_waiting = false;
    Clock::time_point M_eye_deadline;
    // Set once the script passes silent_after_cycle and never cleared: commands are still read and
    // counted, but get no replies.
    bool M_silent = false;
    Clock::time_point M_last_coach_datagram = Clock::now();
    Clock::time_point M_script_done_at;
    bool M_script_done = false;

    std::map<std::string, unsigned> M_commands;
    std::vector<double> M_latencies;  // microseconds
    unsigned M_missed_done = 0;
    // M_sent counts everything sent, including garbled datagrams, init replies and refusals, so it
    // can exceed the sum of the other two.
    unsigned M_sent = 0, M_sent_recorded = 0, M_sent_replies = 0;
    unsigned M_ignored = 0;  // datagrams of other peers on the session port
};

int PlaySession::run() {
    if (!setUp()) return STATUS_SETUP_FAILED;
    loop();
    printSummary();
    if (!M_writer.close()) {
        M_err << "kestro_replay: writing " << M_options.out_path << " failed" << std::endl;
    }
    return M_status;
}

bool PlaySession::setUp() {
    std::vector<CapturedDatagram> records;
    std::string error;
    if (!readCaptureFile(M_options.recording, records, error) ||
        !buildReplayScript(records, M_options.handshake, M_script, error)) {
        M_err << "kestro_replay: " << error << std::endl;
        return false;
    }
    if (!M_init_port.open(M_options.bind_host, M_options.port, error)) {
        M_err << "kestro_replay: " << error << std::endl;
        return false;
    }
    M_out << "kestro_replay: listening on port " << M_init_port.port() << std::endl;
    // The port is already bound here, so a script that sees the file can send its init at once.
    if (!M_options.port_file.empty() && !writePortFile(M_options.port_file, M_init_port.port())) {
        M_err << "kestro_replay: cannot write " << M_options.port_file << std::endl;
        return false;
    }
    if (!M_options.out_path.empty() && !M_writer.open(M_options.out_path, error)) {
        M_err << "kestro_replay: " << error << std::endl;
        return false;
    }
    if (M_options.garble) M_garbler.reset(new Garbler(M_options.garble_seed));
    return true;
}

void PlaySession::loop() {
    while (M_phase != ENDED) {
        if (M_options.stop != nullptr && *M_options.stop != 0) {
            end(STATUS_INTERRUPTED, "interrupted");
            break;
        }
        Clock::time_point now = Clock::now();
        // Before a coach is admitted nothing is scheduled, so only the time-out and the poll slice
        // limit the sleep.
        Clock::time_point wake = M_phase == PLAYING ? pump(now) : Clock::time_point::max();
        if (M_phase == ENDED) break;
        // Computed after pump, which may just have finished the script and so started the closing
        // wait.
        const Clock::time_point deadline = timeoutDeadline();
        if (now >= deadline) {
            end(STATUS_TIMED_OUT, "timeout");
            break;
        }
        wake = std::min(wake, deadline);
        long wait_ms = POLL_SLICE_MS;
        if (wake != Clock::time_point::max()) {
            // Rounded up: with 0.4 ms left, poll waits 1 ms. Rounding down would give 0 and spin
            // until the entry is due.
            const double left = std::ceil(seconds(wake - now) * 1000.0);
            wait_ms = std::max(0L, std::min(static_cast<long>(left), wait_ms));
        }
        pollfd fds[2] = {{M_init_port.fd(), POLLIN, 0}, {M_session_port.fd(), POLLIN, 0}};
        // The session socket is opened only on admission. Until then the second slot is left out
        // of the poll.
        const int count = M_session_port.isOpen() ? 2 : 1;
        // Going round again tests the stop flag, which the signal may have set.
        if (::poll(fds, count, static_cast<int>(wait_ms)) < 0) continue;  // a signal
        now = Clock::now();
        if (fds[0].revents != 0) receiveOnInitPort(now);
        // The init port may have ended the session or opened the session socket just now; in the
        // latter case count is still 1 and the new socket waits for the next round.
        if (M_phase != ENDED && count == 2 && fds[1].revents != 0) receiveOnSessionPort(now);
    }
}

// With a time-out given, the limit runs from the last coach datagram, or from the start when there
// is none. Without one, nothing expires until the script is done. If it then ends at 60 s and the
// coach last spoke at 64 s, the session ends at 74 s.
Clock::time_point PlaySession::timeoutDeadline() const {
    if (M_options.timeout > 0.0) return M_last_coach_datagram + toDuration(M_options.timeout);
    if (!M_script_done) return Clock::time_point::max();
    return std::max(M_last_coach_datagram, M_script_done_at) + toDuration(DEFAULT_END_WAIT);
}

// Sends every script entry that is due; returns when the next one will be.
Clock::time_point PlaySession::pump(Clock::time_point now) {
    const std::vector<ScriptEntry>& entries = M_script.entries;
    while (M_next < entries.size() && !M_silent && M_phase == PLAYING) {
        // Nothing more goes out until handleCommand sees the "(done)" or the wait runs out. A
        // missed one renews the anchor, so that the lost time does not make the following entries
        // due in a burst.
        if (M_awaiting_done) {
            const Clock::time_point deadline = M_think_sent + toDuration(THINK_WAIT);
            if (now < deadline) return deadline;
            ++M_missed_done;
            M_awaiting_done = false;
            M_reanchor = true;
        }
        const ScriptEntry& entry = entries[M_next];
        if (M_options.silent_after_cycle >= 0 && entry.cycle > M_options.silent_after_cycle) {
            M_silent = true;
            break;
        }
        const bool skipped =
            !M_options.cycles.empty() && !cycleInRanges(entry.cycle, M_options.cycles);
        if (entry.assign_types_before) {
            for (const std::string& notice : M_rules->assignTypesAtKickOff()) {
                sendText(notice);
                ++M_sent_replies;
            }
        }
        if (!skipped && entry.eye_sync_before && !M_rules->eyeOn()) {
            // The deadline is fixed on the first visit. Later calls return to the same entry and
            // must not extend it.
            if (!M_eye_waiting) {
                M_eye_waiting = true;
                M_eye_deadline = now + toDuration(EYE_WAIT);
            }
            if (now < M_eye_deadline) return M_eye_deadline;
        }
        const bool sensory = entry.kind == EntryKind::VIEW || entry.kind == EntryKind::THINK;
        // A view whose wait for the eye ran out arrives here and is dropped, not sent late.
        bool drop = sensory && !M_rules->eyeOn();
        // Skipped cycles lose their views, thinks and player messages, while their other entries
        // are sent at once, without pacing. The new anchor then makes the first kept entry follow
        // immediately instead of after the recorded gap.
        if (skipped) {
            drop = drop || sensory || entry.kind == EntryKind::PLAYER_HEAR;
            M_reanchor = true;
        } else {
            if (M_reanchor) {
                M_anchor_wall = now;
                M_anchor_recorded = entry.time;
                M_reanchor = false;
            }
            // With the anchor at recorded time 10.0, an entry at 10.4 and speed 2, the entry is
            // due 0.2 s after the anchor's wall time.
            const Clock::time_point due =
                M_anchor_wall + toDuration((entry.time - M_anchor_recorded) / M_options.speed);
            if (due > now) return due;
        }
        M_rules->setCycle(entry.cycle);
        if (!drop) {
            // The garbled datagram is an extra one ahead of the recorded text, which still goes
            // out unchanged.
            if (M_garbler && M_garbler->shouldInsert()) sendToCoach(M_garbler->next(entry.text));
            sendText(entry.text);
            ++M_sent_recorded;
            M_rules->noteSent(entry.text);
            if (entry.kind == EntryKind::THINK) {
                M_awaiting_done = true;
                // Read afresh, since now dates from before this round's sends and would lengthen
                // the measured latency.
                M_think_sent = Clock::now();
            }
        }
        M_eye_waiting = false;
        // Only here is an entry used up, whether sent or dropped. The early returns above leave it
        // in place for the next call.
        ++M_next;
    }
    if (!M_script_done && (M_next >= entries.size() || M_silent)) {
        M_script_done = true;
        M_script_done_at = now;
    }
    return Clock::time_point::max();
}

void PlaySession::receiveOnInitPort(Clock::time_point now) {
    std::string raw;
    UdpAddress from;
    while (M_phase != ENDED && M_init_port.receive(raw, from, RECEIVE_LIMIT) > 0) {
        if (inSession(from)) M_writer.write(clock(), false, raw);
        const std::string text = trimmed(raw);
        if (M_phase == WAIT_INIT) {
            // While waiting, a datagram from any peer postpones the time-out. After admission only
            // the coach's datagrams on the session port do.
            M_last_coach_datagram = now;
            std::string refusal = judgeInit(text, M_script.settings.team_name);
            // Only inits that would otherwise be admitted use up this count: with no_such_team at
            // 2, the third good init gets in.
            if (refusal.empty() && M_refused_inits < M_options.no_such_team) {
                ++M_refused_inits;
                ++M_commands["init"];
                refusal = "(error no_such_team)";
            }
            if (!refusal.empty()) {
                sendFromInitPort(from, refusal);
            } else {
                admit(from, text, now);
            }
            continue;
        }
        // An init is judged first even now, so a bad one gets its own error and a good one, also
        // from the admitted coach, learns that the place is taken.
        const bool init = startsWith(text, "(init");
        if (from == M_coach && !init) {
            sendFromInitPort(from, "(error only_init_allowed_on_init_port)");
        } else if (init) {
            const std::string refusal = judgeInit(text, M_script.settings.team_name);
            sendFromInitPort(from, refusal.empty() ? "(error already_have_coach)" : refusal);
        } else {
            sendFromInitPort(from, "(error illegal_command_form)");
        }
    }
}

void PlaySession::admit(const UdpAddress& coach, const std::string& init, Clock::time_point now) {
    ++M_commands["init"];
    if (M_script.refused) {
        // Sent before end(), because the phase must still be WAIT_INIT for inSession to record
        // this reply.
        sendFromInitPort(coach, M_script.init_reply);
        end(STATUS_REFUSED, "refused");
        return;
    }
    std::string error;
    // Port 0 lets the system choose. The coach learns the port from the sender address of the init
    // reply.
    if (!M_session_port.open(M_options.bind_host, 0, error)) {
        M_err << "kestro_replay: " << error << std::endl;
        end(STATUS_SETUP_FAILED, "socket failure");
        return;
    }
    double version = 0.0;
    initVersion(init, version);
    // A different message form is only reported; the session goes on with the coach's version in
    // the rules.
    if (!sameServerForm(version, M_script.version)) {
        M_err << "kestro_replay: the coach speaks version " << version
              << ", the recording was made with version " << M_script.version << std::endl;
    }
    M_rules.reset(new ServerRules(M_script.settings, version));
    // The peer and the phase must be set before sendText, which sends to M_coach and records the
    // reply as part of the session.
    M_coach = coach;
    M_phase = PLAYING;
    M_out << "kestro_replay: admitted the coach at " << coach.toString() << std::endl;
    sendText(M_script.init_reply);
    M_anchor_wall = now;
    M_anchor_recorded = M_script.init_reply_time;
}

void PlaySession::receiveOnSessionPort(Clock::time_point now) {
    std::string raw;
    UdpAddress from;
    while (M_phase == PLAYING && M_session_port.receive(raw, from, RECEIVE_LIMIT) > 0) {
        // Only the admitted coach speaks on this port; nothing else is read, let alone inflated.
        if (from != M_coach) {
            ++M_ignored;
            continue;
        }
        // Taken per datagram, so that time spent on earlier ones in the queue does not blur the
        // latency.
        now = Clock::now();
        M_last_coach_datagram = now;
        // Tested for each datagram, because the command just handled may have switched compression
        // on or off.
        if (M_compression < 0) {
            M_writer.write(clock(), false, raw);
            handleCommand(raw, now);
            continue;
        }
        std::string text;
        if (!inflateDatagram(raw, INFLATE_LIMIT, text)) {
            // The server drops what it cannot inflate, without a word.
            M_writer.write(clock(), false, raw);
            continue;
        }
        M_writer.write(clock(), false, text, raw);
        handleCommand(text, now);
    }
}

void PlaySession::handleCommand(const std::string& text, Clock::time_point now) {
    // The server reads up to the first NUL byte but wants one as the datagram's last byte.
    const bool terminated = !text.empty() && text.back() == '\0';
    const CommandAnswer answer = M_rules->answer(text.substr(0, text.find('\0')), terminated);
    ++M_commands[answer.kind];
    // Comes before the silence test, so "(bye)" ends a silent session too.
    if (answer.bye) {
        end(STATUS_BYE, "bye");
        return;
    }
    if (M_silent) return;
    // A "(done)" that arrives after the wait was given up, or without a think, adds no latency and
    // leaves the pacing alone.
    if (answer.done && M_awaiting_done) {
        M_latencies.push_back(seconds(now - M_think_sent) * 1e6);
        M_awaiting_done = false;
        M_reanchor = true;
    }
    for (const std::string& reply : answer.replies) {
        sendText(reply);
        ++M_sent_replies;
    }
    // Changed after the replies are sent, so the answer to the compression command still travels
    // in the former form.
    if (answer.compression_changed) M_compression = answer.compression_level;
}

void PlaySession::sendFromInitPort(const UdpAddress& to, const std::string& text) {
    const std::string bytes = text + '\0';
    M_init_port.sendTo(to, bytes);
    if (inSession(to)) M_writer.write(clock(), true, bytes);
    ++M_sent;
}

void PlaySession::sendToCoach(const std::string& bytes) {
    if (M_compression < 0) {
        M_session_port.sendTo(M_coach, bytes);
        M_writer.write(clock(), true, bytes);
    } else {
        std::string raw;
        // A datagram that cannot be deflated is neither sent, recorded nor counted in M_sent.
        if (!deflateDatagram(bytes, M_compression, raw)) return;
        M_session_port.sendTo(M_coach, raw);
        M_writer.write(clock(), true, bytes, raw);
    }
    ++M_sent;
}

// Only marks the end; the loops see the phase and stop, and run() then prints the summary.
void PlaySession::end(int status, const char* reason) {
    M_phase = ENDED;
    M_status = status;
    M_end_reason = reason;
}

void PlaySession::printSummary() {
    M_out << "kestro_replay: session ended: " << M_end_reason << std::endl;
    for (const auto& kind : M_commands) {
        M_out << "kestro_replay: received " << kind.first << " " << kind.second << std::endl;
    }
    if (M_script.synchronous) {
        std::vector<double> sorted = M_latencies;
        std::sort(sorted.begin(), sorted.end());
        char line[160];
        if (sorted.empty()) {
            std::snprintf(line, sizeof(line), "0 answered, %u missed", M_missed_done);
        } else {
            // Nearest rank: the smallest sample with at least p of all at or below it.
            const auto rank = [&](double p) {
                // With 5 samples, the median has rank ceil(2.5) = 3, the third smallest, and the
                // 99th percentile has rank ceil(4.95) = 5, the largest.
                const size_t r = static_cast<size_t>(std::ceil(p * sorted.size()));
                return sorted[std::max<size_t>(r, 1) - 1];
            };
            std::snprintf(line, sizeof(line),
                          "%zu answered, median %.0f us, 99th percentile %.0f us, %u missed",
                          sorted.size(), rank(0.5), rank(0.99), M_missed_done);
        }
        M_out << "kestro_replay: think to done latency: " << line << std::endl;
    }
    M_out << "kestro_replay: sent " << M_sent << " datagrams: " << M_sent_recorded << " recorded, "
          << M_sent_replies << " replies";
    if (M_garbler) M_out << ", " << M_garbler->total() << " garbled";
    M_out << std::endl;
    if (M_ignored > 0) {
        M_out << "kestro_replay: ignored " << M_ignored << " datagrams from other peers"
              << std::endl;
    }
    if (M_garbler) {
        M_out << "kestro_replay: garbled";
        for (int k = 0; k < Garbler::KIND_COUNT; ++k) {
            const Garbler::Kind kind = static_cast<Garbler::Kind>(k);
            M_out << (k == 0 ? " " : ", ") << Garbler::kindName(kind) << " "
                  << M_garbler->count(kind);
        }
        M_out << std::endl;
    }
}

}  // namespace

bool writePortFile(const std::string& path, int port) {
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr) return false;
    const bool written = std::fprintf(file, "%d\n", port) > 0;
    // Closing comes first in the test, so the file is closed even after a failed write. Buffered
    // output may also fail only at this point.
    if (std::fclose(file) != 0 || !written) return false;
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Checks form, then version, then team, and the first failure decides the reply. In "(init ALPHA
// (version 9.4))" the name spans 6 to 10, the version marker starts at 12 and the number at 21,
// leaving "))" after it.
std::string judgeInit(const std::string& init, const std::string& team_name) {
    if (!startsWith(init, "(init ") || init.back() != ')') return "(error illegal_command_form)";
    const size_t name_end = init.find_first_of(" ()", 6);
    if (name_end == std::string::npos || name_end == 6) return "(error illegal_command_form)";
    const std::string team = init.substr(6, name_end - 6);
    const size_t at = init.find("(version ", name_end);
    if (at == std::string::npos) return "(error illegal_command_form)";
    const char* start = init.c_str() + at + 9;
    char* stop = nullptr;
    const double version = std::strtod(start, &stop);
    if (stop == start) return "(error illegal_command_form)";
    // Nothing but the two closing parentheses may follow the number. The negated comparison also
    // refuses "nan", which strtod accepts and which a plain "less than" would let through.
    if (std::strcmp(stop, "))") != 0 || !(version >= OLDEST_VERSION) || version > NEWEST_VERSION) {
        return "(error illegal_client_version)";
    }
    if (team != team_name) return "(error no_such_team)";
    return std::string();
}

int runPlay(const PlayOptions& options, std::ostream& out, std::ostream& err) {
    PlaySession session(options, out, err);
    return session.run();
}

}  // namespace vesk
