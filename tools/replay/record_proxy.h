#pragma once

// The replay tool's record mode: a UDP proxy on the coach port between one coach and a real
// server. It forwards every datagram both ways unchanged, follows the server's reply port
// as a coach does (the first datagram to the server's coach port, later ones to the port
// its answers came from), answers the coach from a fresh port like a server, and writes the
// session in the recording format, compressed datagrams as SZ/CZ lines with their inflated
// text once the server has confirmed compression. It hears only the peers of its session: the
// coach that sent the first init, and the server as a coach hears it (replies to the init from
// any port of the server's host, then only the port that admitted the coach).

#include <csignal>
#include <ostream>
#include <string>

namespace vesk {

struct RecordOptions {
    std::string bind_host = "127.0.0.1";
    int port = 6002;  // 0 picks a free port
    std::string port_file;
    std::string server_host = "127.0.0.1";
    int server_port = 0;
    std::string out_path;
    double timeout = 30.0;  // seconds of silence both ways that end the session
    const volatile std::sig_atomic_t* stop = nullptr;
};

// Runs one proxied session. Prints "kestro_replay: listening on port N" first and a summary
// at the end. Returns a ReplayStatus (play_session.h): STATUS_BYE after the coach's
// "(bye)", STATUS_TIMED_OUT after the silence, STATUS_SETUP_FAILED, STATUS_INTERRUPTED.
int runRecord(const RecordOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vesk
