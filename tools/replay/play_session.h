#pragma once

// The replay tool's play mode: a scripted server that plays a recording to one live coach
// over UDP. It waits for the coach's init on the coach port, answers from a fresh port,
// sends the recorded server datagrams with the recorded pacing (divided by the speed; in a
// synchronous recording each "(think)" waits for the coach's "(done)"), answers the coach's
// own commands as the server would (server_rules.h), and can write the session in the
// recording format. Once a coach is admitted, the session port hears only that coach, and the
// written session holds only its traffic.

#include <csignal>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/replay/replay_script.h"

namespace vesk {

struct PlayOptions {
    std::string recording;
    int handshake = 0;  // see buildReplayScript
    // The first this many well-formed inits for the recorded team get "(error no_such_team)",
    // as from a server on which no player of the team has connected yet.
    int no_such_team = 0;
    std::string bind_host = "127.0.0.1";
    int port = 6002;  // 0 picks a free port
    std::string port_file;
    double speed = 1.0;
    std::string out_path;
    std::vector<CycleRange> cycles;  // empty: every cycle
    long silent_after_cycle = -1;    // negative: never silent
    bool garble = false;
    uint32_t garble_seed = 0;
    double timeout = 0.0;  // 0: none while playing, DEFAULT_END_WAIT after the recording
    const volatile std::sig_atomic_t* stop = nullptr;  // set by a signal handler
};

// Exit statuses of both modes.
enum ReplayStatus {
    STATUS_BYE = 0,           // the coach said "(bye)"
    STATUS_SETUP_FAILED = 1,  // bad options, unreadable recording, socket failure
    STATUS_TIMED_OUT = 2,     // no coach datagram for the time-out
    STATUS_REFUSED = 3,       // the recording's init reply was an error and was sent
    STATUS_INTERRUPTED = 4,   // SIGINT, SIGTERM or SIGHUP
};

// How long the session waits for "(bye)" once everything recorded has been sent, when no
// --timeout is given.
const double DEFAULT_END_WAIT = 10.0;

// How long the real server waits for "(done)" after "(think)".
const double THINK_WAIT = 1.25;

// Writes the port as one line through a temporary file renamed into place, so that a script
// waiting for the file never reads half of it. Used by both modes for --port-file.
bool writePortFile(const std::string& path, int port);

// Runs one session. The first line on out is "kestro_replay: listening on port N"; the
// summary follows at the end. Errors go to err. Returns a ReplayStatus.
int runPlay(const PlayOptions& options, std::ostream& out, std::ostream& err);

// The answer of the coach port to an init command: an empty string when it is well formed,
// in a version the server knows and for the given team; otherwise the error reply.
std::string judgeInit(const std::string& init, const std::string& team_name);

}  // namespace vesk
