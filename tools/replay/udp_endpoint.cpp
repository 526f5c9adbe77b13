/*
 * Wraps one non-blocking IPv4 datagram socket and the addresses it works with. The resolver turns
 * a host and port into an address, which open() binds to and sendTo() takes as a peer. Sending and
 * receiving need a successful open() first and report failure without one. A failed open()
 * explains itself in a string, while the later calls answer by return value alone.
 */
#include "tools/replay/udp_endpoint.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vesk {

std::string UdpAddress::toString() const {
    char host[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &addr.sin_addr, host, sizeof(host));
    return std::string(host) + ":" + std::to_string(port());
}

bool UdpAddress::operator==(const UdpAddress& other) const {
    return addr.sin_family == other.addr.sin_family && addr.sin_port == other.addr.sin_port &&
           addr.sin_addr.s_addr == other.addr.sin_addr.s_addr;
}

bool resolveUdpAddress(const std::string& host, int port, UdpAddress& out) {
    // Port 0 passes, since open() needs it to let the system choose.
    if (port < 0 || port > 65535) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    // The hints admit AF_INET results only, so the first one found has the size of a sockaddr_in.
    std::memcpy(&out.addr, found->ai_addr, sizeof(out.addr));
    out.addr.sin_port = htons(static_cast<uint16_t>(port));
    freeaddrinfo(found);
    return true;
}

UdpEndpoint::~UdpEndpoint() { close(); }

bool UdpEndpoint::open(const std::string& host, int port, std::string& error) {
    // Reopening drops the earlier socket first, even if the new open then fails.
    close();
    UdpAddress local;
    if (!resolveUdpAddress(host, port, local)) {
        error = "cannot resolve " + host;
        return false;
    }
    M_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (M_fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    if (::bind(M_fd, reinterpret_cast<const sockaddr*>(&local.addr), sizeof(local.addr)) != 0) {
        // The message is built before close(), which could overwrite errno.
        error = "bind " + local.toString() + ": " + std::strerror(errno);
        close();
        return false;
    }
    // After binding to port 0 only the system knows the port, so it is asked for the real one.
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    if (::getsockname(M_fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        error = std::string("getsockname: ") + std::strerror(errno);
        close();
        return false;
    }
    M_port = ntohs(bound.sin_port);
    return true;
}

void UdpEndpoint::close() {
    if (M_fd >= 0) ::close(M_fd);
    // The reset lets the destructor run after an explicit close() without closing a descriptor
    // twice.
    M_fd = -1;
    M_port = 0;
}

bool UdpEndpoint::sendTo(const UdpAddress& to, const std::string& bytes) {
    if (M_fd < 0 || !to.valid()) return false;
    const ssize_t sent = ::sendto(M_fd, bytes.data(), bytes.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&to.addr), sizeof(to.addr));
    return sent == static_cast<ssize_t>(bytes.size());
}

int UdpEndpoint::receive(std::string& out, UdpAddress& from, size_t max_size) {
    out.clear();
    if (M_fd < 0) return -1;
    // The buffer only grows and is reused between calls; it holds at least one byte even for a
    // max_size of 0.
    if (M_buffer.size() < max_size || M_buffer.empty())
        M_buffer.resize(max_size > 0 ? max_size : 1);
    socklen_t length = sizeof(from.addr);
    const ssize_t got = ::recvfrom(M_fd, M_buffer.data(), max_size > 0 ? max_size : 1, 0,
                                   reinterpret_cast<sockaddr*>(&from.addr), &length);
    if (got < 0) {
        // Nothing waiting and a call interrupted by a signal both count as 0, so the caller simply
        // tries again.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
        // A peer's ICMP "port unreachable" surfaces here; the socket stays usable.
        if (errno == ECONNREFUSED) return 0;
        return -1;
    }
    // An empty datagram carries nothing to answer; it is dropped like "none waiting".
    out.assign(M_buffer.data(), static_cast<size_t>(got));
    return static_cast<int>(got);
}

}  // namespace vesk
