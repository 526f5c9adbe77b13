#include "vesk/agent/basic_client.h"

#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <streambuf>

#include "vesk/agent/soccer_agent.h"
#include "vesk/network/gzcompressor.h"
#include "vesk/network/udp_socket.h"

namespace vesk {

namespace {

using Clock = std::chrono::steady_clock;

// Written by the signal handler, read by the loop: the only state shared with asynchronous code.
volatile std::sig_atomic_t S_exit_signal = 0;

// The microseconds left of an interval of msec milliseconds that began at start; 0 once it is
// over.
long long usecLeft(Clock::time_point start, long msec) {
    const long long spent =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    return std::max(0LL, msec * 1000LL - spent);
}

// Swallows what a replay would print: the dead process printed it already.
class NullBuffer : public std::streambuf {
  protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

bool isReceived(char kind) { return kind == Journal::RECEIVED_FIRST || kind == Journal::RECEIVED; }

}  // namespace

void BasicClient::requestExit(int signal) { S_exit_signal = (signal != 0 ? signal : -1); }

bool BasicClient::exitRequested() { return S_exit_signal != 0; }

int BasicClient::exitSignal() { return S_exit_signal; }

void BasicClient::clearExitRequest() { S_exit_signal = 0; }

BasicClient::BasicClient()
    : M_server_alive(false),
      M_interval_msec(10),
      M_buffer(),
      M_compression_level(NO_COMPRESSION),
      M_received_count(0),
      M_batch_start(true),
      M_replaying(false),
      M_replay_batch_open(false),
      M_replay_pos(0),
      M_replay_received(0),
      M_replay_skip(-1),
      M_replay_journaled_sends(0),
      M_replay_sends(0),
      M_unreplayed(false),
      M_resume_report_due(false) {}

BasicClient::~BasicClient() = default;

void BasicClient::keepAlive(const KeeperLink& link) { M_link = link; }

bool BasicClient::connectTo(const char* host, int port, const long& interval_msec) {
    if (M_link.kept()) {
        M_socket.reset(new (std::nothrow) UDPSocket(M_link.socket_fd, host, port));
        // A fresh start begins a fresh journal; a resume goes on with the old one.
        if (!M_journal.isOpen()) M_journal.open(M_link.journal, M_link.resume_signal == 0);
    } else {
        M_socket.reset(new (std::nothrow) UDPSocket(host, port));
    }
    if (!M_socket || M_socket->fd() == -1) {
        std::cerr << "BasicClinet::connectTo() Failed to create connection." << std::endl;
        M_server_alive = false;
        return false;
    }
    M_socket->setReplyPrefixes(M_handshake_replies);
    M_server_alive = true;
    setIntervalMSec(interval_msec);
    return true;
}

void BasicClient::setIntervalMSec(const long& interval_msec) {
    if (interval_msec <= 0) {
        std::cerr << "***ERROR*** interval msec must be positive value. [" << interval_msec << "]"
                  << std::endl;
        return;
    }
    if (interval_msec < 10) {
        std::cerr << "***ERROR*** interval msec should be more than or equal 10. [" << interval_msec
                  << "]" << std::endl;
        return;
    }
    M_interval_msec = interval_msec;
}

void BasicClient::run(SoccerAgent* agent) {
    if (exitRequested()) {
        return;
    }
    M_unreplayed = true;
    const bool started = agent->handleStart();
    M_unreplayed = false;
    if (exitRequested()) {
        return;
    }
    if (!started) {
        agent->handleExit();
        return;
    }

    int timeout_count = 0;
    long waited_msec = 0;
    // An interval counts from the last time-out or the last datagram of the server. A stranger's
    // datagram wakes select, but the wait then goes on for the rest of the interval: strangers
    // neither delay the time-out hook nor pass for a live server.
    Clock::time_point interval_start = Clock::now();
    while (M_server_alive && !exitRequested()) {
        const int fd = (M_socket ? M_socket->fd() : -1);
        if (fd < 0 || fd >= FD_SETSIZE) {
            break;
        }
        fd_set read_fds;
        FD_ZERO(&read_fds);
        FD_SET(fd, &read_fds);
        // Recomputed before every wait: a hook may have changed the interval.
        const long long usec = usecLeft(interval_start, M_interval_msec);
        timeval timeout;
        timeout.tv_sec = usec / 1000000;
        timeout.tv_usec = usec % 1000000;

        const int ready = ::select(fd + 1, &read_fds, nullptr, nullptr, &timeout);
        // Checked again after the wait: a signal that came just before select only shows as a
        // time-out, and no hook may run once the process has been told to end.
        if (exitRequested()) {
            break;
        }
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::perror("select");
            break;
        }
        if (ready == 0) {
            waited_msec += M_interval_msec;
            ++timeout_count;
            M_unreplayed = true;
            agent->handleTimeout(timeout_count,
                                 static_cast<int>(std::min<long>(waited_msec, INT_MAX)));
            M_unreplayed = false;
            interval_start = Clock::now();
        } else {
            const unsigned long received_before = M_received_count;
            M_batch_start = true;
            agent->handleMessage();
            if (M_received_count != received_before) {
                timeout_count = 0;
                waited_msec = 0;
                interval_start = Clock::now();
            }
        }
        if (M_resume_report_due) {
            M_resume_report_due = false;
            const double msec = (Keeper::monotonicNs() - M_link.died_at_ns) / 1.0e6;
            agent->handleResumed(M_link.resume_signal, msec, M_skipped_datagram);
        }
    }

    // On an exit request the entry says farewell itself (see the header).
    if (exitRequested()) {
        return;
    }
    agent->handleExit();
}

int BasicClient::sendMessage(const char* msg) {
    if (!M_socket || msg == nullptr) {
        return 0;
    }
    // Every command on the wire ends with its NUL byte, compressed or not.
    const size_t len = std::strlen(msg) + 1;
    // A replayed command went out before the death, as its journal entry shows; the replay
    // comes to the commands the dead process decided on but never journaled only at its end,
    // and those go out now.
    if (M_replaying && M_replay_sends++ < M_replay_journaled_sends) {
        return static_cast<int>(std::min<size_t>(len, INT_MAX));
    }
    // Journaled before it goes out: whatever the server may have got counts as sent.
    M_journal.append(M_unreplayed && !M_replaying ? Journal::SENT_UNREPLAYED : Journal::SENT, msg,
                     len);
    if (M_compression_level != NO_COMPRESSION && M_compressor) {
        if (len > static_cast<size_t>(INT_MAX)) {
            return 0;
        }
        M_compressor->compress(msg, static_cast<int>(len), M_compressed_message);
        if (M_compressed_message.empty()) {
            return 0;
        }
        return M_socket->send(M_compressed_message.data(), M_compressed_message.size());
    }
    return M_socket->send(msg, len);
}

int BasicClient::recvMessage() {
    int n = 0;
    if (M_replaying) {
        n = nextReplayedDatagram();
    } else if (!M_queued.empty()) {
        // Cut like a datagram that is longer than the buffer.
        const size_t size = std::min(M_queued.front().size(), sizeof(M_buffer));
        std::memcpy(M_buffer, M_queued.front().data(), size);
        M_queued.pop_front();
        n = static_cast<int>(size);
    } else if (M_socket) {
        // The socket drops strangers' datagrams before anything reads them; read on past them.
        long strangers = 0;
        do {
            strangers = M_socket->strangerCount();
            n = M_socket->receive(M_buffer, sizeof(M_buffer));
        } while (n == 0 && M_socket->strangerCount() != strangers);
    }
    if (n <= 0) {
        return n;
    }
    if (!M_replaying && M_journal.isOpen()) {
        // Marked before it is handled: a datagram the coach dies on shows as the last one.
        M_journal.append(M_batch_start ? Journal::RECEIVED_FIRST : Journal::RECEIVED, M_buffer,
                         static_cast<size_t>(n));
    }
    M_batch_start = false;
    ++M_received_count;
    if (M_compression_level != NO_COMPRESSION && M_decompressor) {
        // A corrupt datagram leaves what was inflated before the fault.
        M_decompressor->decompress(M_buffer, n, M_received_message);
        const size_t nul = M_received_message.find('\0');
        if (nul != std::string::npos) {
            M_received_message.resize(nul);
        }
    } else {
        M_received_message.assign(M_buffer, ::strnlen(M_buffer, static_cast<size_t>(n)));
    }
    return n;
}

void BasicClient::setHandshakeReplies(const std::vector<std::string>& prefixes) {
    M_handshake_replies = prefixes;
    if (M_socket) {
        M_socket->setReplyPrefixes(prefixes);
    }
}

void BasicClient::fixServerPort() {
    if (!M_socket) {
        return;
    }
    M_socket->fixPeerPort();
    if (M_replaying) {
        return;
    }
    if (M_journal.isOpen()) {
        std::uint32_t address = 0;
        std::uint16_t port = 0;
        M_socket->target(&address, &port);
        char peer[6];
        std::memcpy(peer, &address, 4);
        std::memcpy(peer + 4, &port, 2);
        M_journal.append(Journal::PEER, peer, sizeof(peer));
    }
    noteToKeeper();
}

void BasicClient::markTimedAction() {
    if (M_replaying) return;
    M_journal.append(Journal::TIMED_ACTION, "", 0);
    M_unreplayed = false;
}

void BasicClient::noteToKeeper() {
    if (M_link.note_fd < 0 || !M_socket || !M_socket->peerPortFixed()) {
        return;
    }
    KeeperNote note;
    M_socket->target(&note.address, &note.port);
    note.compressed = M_compression_level != NO_COMPRESSION ? 1 : 0;
    // Non-blocking: a keeper that reads no note must not stop the coach.
    if (::write(M_link.note_fd, &note, sizeof(note)) < 0) {
        // Nothing to do: the keeper then says no farewell of its own.
    }
}

long BasicClient::replayJournal(SoccerAgent* agent) {
    M_replay.clear();
    if (!Journal::load(M_link.journal, M_replay)) {
        std::perror("open");
    }
    long received = 0;
    M_replay_journaled_sends = 0;
    M_replay_sends = 0;
    for (const Journal::Entry& e : M_replay) {
        if (isReceived(e.kind)) ++received;
        if (e.kind == Journal::SENT) ++M_replay_journaled_sends;
    }
    // Each resume journals how many datagrams it found: one that was the last before two
    // resumes killed the coach twice, and a third try would only spend another restart.
    M_replay_skip = -1;
    const std::string mark = " " + std::to_string(received);
    for (const Journal::Entry& e : M_replay) {
        if (e.kind == Journal::RESUMED && received > 0 && e.data.size() >= mark.size() &&
            e.data.compare(e.data.size() - mark.size(), mark.size(), mark) == 0) {
            M_replay_skip = received - 1;
        }
    }
    M_journal.append(Journal::RESUMED, std::to_string(M_link.resume_signal) + mark);

    NullBuffer null_buffer;
    std::streambuf* const out = std::cout.rdbuf(&null_buffer);
    std::streambuf* const err = std::cerr.rdbuf(&null_buffer);
    M_replaying = true;
    M_replay_pos = 0;
    M_replay_received = 0;
    M_skipped_datagram.clear();
    while (M_replay_pos < M_replay.size()) {
        const char kind = M_replay[M_replay_pos].kind;
        if (isReceived(kind)) {
            M_replay_batch_open = false;
            agent->handleMessage();
        } else if (kind == Journal::TIMED_ACTION) {
            ++M_replay_pos;
            agent->handleTimedAction();
        } else if (kind == Journal::RESUMED) {
            // An earlier resume: the agent records it again where it happened.
            const int signal = std::atoi(M_replay[M_replay_pos++].data.c_str());
            agent->handleResumed(signal, -1.0, std::string());
        } else {
            // The commands and addresses before the first batch.
            applyReplayed(M_replay[M_replay_pos++]);
        }
    }
    M_replaying = false;
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    std::vector<Journal::Entry>().swap(M_replay);
    noteToKeeper();
    M_resume_report_due = true;
    return received;
}

int BasicClient::nextReplayedDatagram() {
    while (M_replay_pos < M_replay.size()) {
        const Journal::Entry& e = M_replay[M_replay_pos];
        if (e.kind == Journal::TIMED_ACTION || e.kind == Journal::RESUMED ||
            (e.kind == Journal::RECEIVED_FIRST && M_replay_batch_open)) {
            return 0;
        }
        ++M_replay_pos;
        if (!isReceived(e.kind)) {
            applyReplayed(e);
            continue;
        }
        if (M_replay_received++ == M_replay_skip) {
            M_skipped_datagram.assign(e.data, 0, ::strnlen(e.data.data(), e.data.size()));
            continue;
        }
        M_replay_batch_open = true;
        const size_t size = std::min(e.data.size(), sizeof(M_buffer));
        std::memcpy(M_buffer, e.data.data(), size);
        if (size > 0) return static_cast<int>(size);
    }
    return 0;
}

void BasicClient::applyReplayed(const Journal::Entry& e) {
    // A journaled command needs nothing: the compressor starts each datagram as a stream of its
    // own, as the server inflates each, so no stream state outlives a command.
    if (e.kind == Journal::PEER && e.data.size() == 6 && M_socket) {
        std::uint32_t address = 0;
        std::uint16_t port = 0;
        std::memcpy(&address, e.data.data(), 4);
        std::memcpy(&port, e.data.data() + 4, 2);
        M_socket->setTarget(address, port);
    }
}

long BasicClient::strangerCount() const { return M_socket ? M_socket->strangerCount() : 0; }

std::string BasicClient::firstStranger() const {
    return M_socket ? M_socket->firstStranger() : std::string();
}

int BasicClient::setCompressionLevel(int level) {
    if (level > 9) {
        std::cerr << "***ERROR*** unsupported compression level " << level << std::endl;
        return M_compression_level;
    }
    const int old_level = M_compression_level;
    if (level < 0) {
        M_compression_level = NO_COMPRESSION;
        M_compressor.reset();
        M_decompressor.reset();
        if (!M_replaying) noteToKeeper();
        return old_level;
    }
    // Both directions start fresh streams, as the server does when it switches.
    M_compression_level = level;
    M_compressor = std::make_shared<GZCompressor>(level);
    M_decompressor = std::make_shared<GZDecompressor>();
    if (!M_replaying) noteToKeeper();
    return old_level;
}

}  // namespace vesk
