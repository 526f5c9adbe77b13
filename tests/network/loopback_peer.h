#pragma once

// The far end of a test conversation: a plain blocking UDP socket on a loopback address that
// plays the server (or a stranger) against the client sockets under test. Header-only so that
// the agent tests can script their server with it too.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace vesk {
namespace test {

// Generous: the machine may be loaded by several builds at once.
constexpr int WAIT_MSEC = 5000;

// True once fd is readable within timeout_msec.
inline bool waitReadable(int fd, int timeout_msec = WAIT_MSEC) {
    pollfd p;
    p.fd = fd;
    p.events = POLLIN;
    p.revents = 0;
    return ::poll(&p, 1, timeout_msec) == 1 && (p.revents & POLLIN) != 0;
}

inline sockaddr_in loopbackAddress(int port, const char* ip = "127.0.0.1") {
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

class LoopbackPeer {
  public:
    // Binds to ip:port; port 0 lets the system choose.
    explicit LoopbackPeer(const char* ip = "127.0.0.1", int port = 0)
        : M_fd(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in a = loopbackAddress(port, ip);
        if (M_fd >= 0 && ::bind(M_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            ::close(M_fd);
            M_fd = -1;
        }
    }
    ~LoopbackPeer() {
        if (M_fd >= 0) {
            ::close(M_fd);
        }
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool ok() const { return M_fd >= 0; }
    int fd() const { return M_fd; }

    int port() const {
        sockaddr_in a;
        socklen_t len = sizeof(a);
        if (::getsockname(M_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            return -1;
        }
        return ntohs(a.sin_port);
    }

    // Waits for one datagram; false when none came within timeout_msec. The last sender is kept
    // so that reply() can answer it.
    bool receive(std::string& data, int timeout_msec = WAIT_MSEC) {
        if (!waitReadable(M_fd, timeout_msec)) {
            return false;
        }
        char buf[65536];
        socklen_t len = sizeof(M_last_sender);
        const ssize_t n = ::recvfrom(M_fd, buf, sizeof(buf), 0,
                                     reinterpret_cast<sockaddr*>(&M_last_sender), &len);
        if (n < 0) {
            return false;
        }
        data.assign(buf, static_cast<size_t>(n));
        return true;
    }

    bool sendTo(const std::string& data, const sockaddr_in& to) {
        return ::sendto(M_fd, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                        sizeof(to)) == static_cast<ssize_t>(data.size());
    }

    // Sends to whoever sent the last datagram this peer received.
    bool reply(const std::string& data) { return sendTo(data, M_last_sender); }

    const sockaddr_in& lastSender() const { return M_last_sender; }

  private:
    int M_fd;
    sockaddr_in M_last_sender{};
};

}  // namespace test
}  // namespace vesk
