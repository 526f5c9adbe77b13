#pragma once

// The keeper: a small parent process that holds the client's UDP socket for the whole match and
// runs the client itself as its child, so that a client that dies never closes the port the
// server talks to (the server fails on a port that disappears). The child gets the socket the
// way systemd passes sockets (LISTEN_FDS=1, LISTEN_PID its own id, descriptor 3) and the name
// of a journal that the keeper creates for its run; a child that dies by a signal the keeper
// did not pass on is started again with the resume variables set, and resumes from the
// journal. The keeper reads nothing of the match but the notes the child writes to descriptor
// 4: the server's address and whether compression is on, which let it say "(bye)" itself when
// it must leave the match with no child running.
//
// The child reads its side of this with KeeperLink::fromEnvironment().

#include <cstdint>
#include <string>

namespace vesk {

// What a child started by the keeper is handed. Everything is empty / -1 for a process that
// no keeper started (or one whose LISTEN_PID is not its own).
struct KeeperLink {
    int socket_fd = -1;           // the inherited, bound UDP socket
    int note_fd = -1;             // where the server's address and compression state go
    std::string journal;          // the journal's path
    int resume_signal = 0;        // the signal the previous child died by; 0: a fresh start
    std::int64_t died_at_ns = 0;  // CLOCK_MONOTONIC when the keeper saw that death

    bool kept() const { return socket_fd >= 0; }

    // Reads the variables the keeper sets and removes them from the environment, so that
    // nothing this process starts mistakes itself for the keeper's child.
    static KeeperLink fromEnvironment();
};

// The note the child writes whenever the server's address or the compression changes: 8 bytes,
// written with one write() (atomic on a pipe).
struct KeeperNote {
    std::uint32_t address = 0;  // network byte order
    std::uint16_t port = 0;     // network byte order
    std::uint8_t compressed = 0;
    std::uint8_t unused = 0;
};

class Keeper {
  public:
    // Restarts allowed in any RESTART_WINDOW_SEC seconds.
    static constexpr int MAX_RESTARTS = 5;
    static constexpr int RESTART_WINDOW_SEC = 60;

    // Runs the client program (argv, started again from /proc/self/exe) under the keeper until
    // it ends; returns the status the process must exit with: the child's, 128 + the signal it
    // died by when it is not started again, 1 when the keeper gives up or cannot start it.
    static int run(char** argv);

    // CLOCK_MONOTONIC in nanoseconds.
    static std::int64_t monotonicNs();
};

}  // namespace vesk
