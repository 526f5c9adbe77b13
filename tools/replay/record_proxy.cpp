#include "tools/replay/record_proxy.h"

#include <poll.h>

#include <chrono>
#include <cstring>
#include <map>

#include "tools/replay/capture_writer.h"
#include "tools/replay/datagram_zlib.h"
#include "tools/replay/play_session.h"
#include "tools/replay/server_rules.h"
#include "tools/replay/udp_endpoint.h"

namespace vesk {

namespace {

using Clock = std::chrono::steady_clock;

const size_t RECEIVE_LIMIT = 65536;  // forwards any UDP datagram whole
const size_t INFLATE_LIMIT = 1 << 20;
const int POLL_SLICE_MS = 200;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool startsWith(const std::string& bytes, const char* prefix) {
    return bytes.compare(0, std::strlen(prefix), prefix) == 0;
}

class RecordSession {
  public:
    RecordSession(const RecordOptions& options, std::ostream& out, std::ostream& err)
        : M_options(options), M_out(out), M_err(err) {}

    int run();

  private:
    bool setUp();
    // The datagram's text for the recording, inflated when it travelled compressed.
    void decode(const std::string& raw, std::string& text, std::string& compressed) const;
    // Each forwards and records a datagram of the session and returns true; another peer's
    // is dropped (false).
    bool fromCoach(const std::string& raw, const UdpAddress& from, bool to_init_port);
    bool fromServer(const std::string& raw, const UdpAddress& from);

    const RecordOptions& M_options;
    std::ostream& M_out;
    std::ostream& M_err;
    Clock::time_point M_start = Clock::now();
    UdpEndpoint M_listen;    // the coach port
    UdpEndpoint M_session;   // the coach's answers come from here, as from a server
    UdpEndpoint M_upstream;  // towards the server
    UdpAddress M_server_init;
    UdpAddress M_server_session;
    UdpAddress M_coach;
    // The server's port that admitted the coach: the only one heard from then on.
    UdpAddress M_server_peer;
    CaptureWriter M_writer;
    bool M_compression_seen = false;
    bool M_bye = false;
    std::map<std::string, unsigned> M_commands;
    unsigned M_from_coach = 0, M_from_server = 0, M_ignored = 0;
};

bool RecordSession::setUp() {
    std::string error;
    if (!resolveUdpAddress(M_options.server_host, M_options.server_port, M_server_init)) {
        M_err << "kestro_replay: cannot resolve " << M_options.server_host << std::endl;
        return false;
    }
    if (!M_listen.open(M_options.bind_host, M_options.port, error) ||
        !M_session.open(M_options.bind_host, 0, error) || !M_upstream.open("0.0.0.0", 0, error) ||
        !M_writer.open(M_options.out_path, error)) {
        M_err << "kestro_replay: " << error << std::endl;
        return false;
    }
    M_out << "kestro_replay: listening on port " << M_listen.port() << std::endl;
    if (!M_options.port_file.empty() && !writePortFile(M_options.port_file, M_listen.port())) {
        M_err << "kestro_replay: cannot write " << M_options.port_file << std::endl;
        return false;
    }
    return true;
}

void RecordSession::decode(const std::string& raw, std::string& text,
                           std::string& compressed) const {
    compressed.clear();
    // Text always opens with a parenthesis; a zlib stream never does.
    if (M_compression_seen && !raw.empty() && raw[0] != '(' &&
        inflateDatagram(raw, INFLATE_LIMIT, text)) {
        compressed = raw;
        return;
    }
    text = raw;
}

bool RecordSession::fromCoach(const std::string& raw, const UdpAddress& from, bool to_init_port) {
    // The coach is whoever sends the first init to the coach port; one coach per session.
    if (!M_coach.valid() && to_init_port && startsWith(raw, "(init")) M_coach = from;
    if (from != M_coach) {
        ++M_ignored;
        return false;
    }
    const UdpAddress& server =
        to_init_port || !M_server_session.valid() ? M_server_init : M_server_session;
    M_upstream.sendTo(server, raw);
    ++M_from_coach;
    std::string text, compressed;
    decode(raw, text, compressed);
    M_writer.write(seconds(Clock::now() - M_start), false, text, compressed);
    const std::string command = text.substr(0, text.find('\0'));
    ++M_commands[commandKind(command)];
    M_bye = command.compare(0, 5, "(bye)") == 0;
    return true;
}

bool RecordSession::fromServer(const std::string& raw, const UdpAddress& from) {
    // Only the server may speak to the coach through us, and only once a coach is there. Until
    // it admits the coach, any port of its host may answer the init (it answers from a fresh
    // port, a repeated init perhaps from another one); after that, only the port it admitted
    // the coach from. Nothing else is read, let alone inflated.
    const bool server_host = from.addr.sin_addr.s_addr == M_server_init.addr.sin_addr.s_addr;
    const bool init_reply = startsWith(raw, "(init ") || startsWith(raw, "(error ");
    if (!M_coach.valid() || !server_host ||
        (M_server_peer.valid() ? from != M_server_peer : !init_reply)) {
        ++M_ignored;
        return false;
    }
    if (!M_server_peer.valid() && startsWith(raw, "(init ")) M_server_peer = from;
    // Answers from the server's coach port go back through ours; the rest through the
    // session port, whose peer the coach will then follow.
    if (from == M_server_init) {
        M_listen.sendTo(M_coach, raw);
    } else {
        M_server_session = from;
        M_session.sendTo(M_coach, raw);
    }
    ++M_from_server;
    std::string text, compressed;
    decode(raw, text, compressed);
    if (text.compare(0, 16, "(ok compression ") == 0) M_compression_seen = true;
    M_writer.write(seconds(Clock::now() - M_start), true, text, compressed);
    return true;
}

int RecordSession::run() {
    if (!setUp()) return STATUS_SETUP_FAILED;
    int status = STATUS_TIMED_OUT;
    const char* reason = "timeout";
    Clock::time_point last = Clock::now();
    bool running = true;
    while (running) {
        if (M_options.stop != nullptr && *M_options.stop != 0) {
            status = STATUS_INTERRUPTED;
            reason = "interrupted";
            break;
        }
        if (M_options.timeout > 0.0 && seconds(Clock::now() - last) >= M_options.timeout) break;
        pollfd fds[3] = {
            {M_listen.fd(), POLLIN, 0}, {M_session.fd(), POLLIN, 0}, {M_upstream.fd(), POLLIN, 0}};
        if (::poll(fds, 3, POLL_SLICE_MS) <= 0) continue;
        std::string raw;
        UdpAddress from;
        for (int i = 0; i < 3 && running; ++i) {
            if (fds[i].revents == 0) continue;
            UdpEndpoint& socket = i == 0 ? M_listen : i == 1 ? M_session : M_upstream;
            while (running && socket.receive(raw, from, RECEIVE_LIMIT) > 0) {
                // Other peers' datagrams do not keep the session alive.
                if (i == 2 ? fromServer(raw, from) : fromCoach(raw, from, i == 0)) {
                    last = Clock::now();
                }
                if (M_bye) {
                    status = STATUS_BYE;
                    reason = "bye";
                    running = false;
                }
            }
        }
    }
    M_out << "kestro_replay: session ended: " << reason << std::endl;
    for (const auto& kind : M_commands) {
        M_out << "kestro_replay: received " << kind.first << " " << kind.second << std::endl;
    }
    M_out << "kestro_replay: forwarded " << M_from_coach << " datagrams from the coach, "
          << M_from_server << " from the server";
    if (M_ignored > 0) M_out << ", ignored " << M_ignored << " from other peers";
    M_out << std::endl;
    if (!M_writer.close()) {
        M_err << "kestro_replay: writing " << M_options.out_path << " failed" << std::endl;
    }
    return status;
}

}  // namespace

int runRecord(const RecordOptions& options, std::ostream& out, std::ostream& err) {
    RecordSession session(options, out, err);
    return session.run();
}

}  // namespace vesk
