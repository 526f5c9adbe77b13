/*
 * Wraps one IPv4 socket descriptor together with the address of its peer, for datagram or stream
 * traffic. A socket is created or taken over first, and the peer is set after that, because both
 * of those steps begin with a close that wipes the stored address. Datagrams are sent to that
 * address and incoming ones are checked against it; a reply may move its port. Stream calls rely
 * on a connection made to the same address. Failures are printed to standard error and returned as
 * false or -1.
 */
#include "vesk/network/basic_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace vesk {

// The address and port stay in network byte order. The type is -1 until a socket is first opened
// or adopted, and it outlives a close.
struct BasicSocket::AddrImpl {
    sockaddr_in addr;
    int type = -1;

    AddrImpl() { std::memset(&addr, 0, sizeof(addr)); }
};

BasicSocket::BasicSocket()
    : M_fd(-1), M_addr(new AddrImpl), M_peer_port_fixed(false), M_stranger_count(0) {}

BasicSocket::~BasicSocket() { close(); }

bool BasicSocket::open(SocketType type) {
    close();
    M_addr->type = (type == STREAM ? SOCK_STREAM : SOCK_DGRAM);
    M_fd = ::socket(AF_INET, M_addr->type, 0);
    if (M_fd == -1) {
        const int err = errno;
        std::cerr << "***ERROR*** BasicSocket::open() failed to open a socket." << std::endl;
        // Stream output may change errno, so the saved value is put back for perror.
        errno = err;
        std::perror("socket");
        std::cerr << err << std::endl;
        return false;
    }
    ::fcntl(M_fd, F_SETFD, FD_CLOEXEC);
    return true;
}

// On success this object owns fd and will close it. On failure fd is left open for the caller, but
// the socket held before is already gone.
bool BasicSocket::adopt(int fd, SocketType type) {
    close();
    M_addr->type = (type == STREAM ? SOCK_STREAM : SOCK_DGRAM);
    int kind = -1;
    socklen_t len = sizeof(kind);
    // getsockopt fails for a descriptor that is not a socket, so files and pipes are refused here
    // too.
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &kind, &len) != 0 || kind != M_addr->type) {
        std::cerr << "***ERROR*** BasicSocket::adopt() descriptor " << fd
                  << " is not a socket of the kind asked for." << std::endl;
        return false;
    }
    M_fd = fd;
    ::fcntl(M_fd, F_SETFD, FD_CLOEXEC);
    return true;
}

void BasicSocket::target(std::uint32_t* address, std::uint16_t* port) const {
    *address = M_addr->addr.sin_addr.s_addr;
    *port = M_addr->addr.sin_port;
}

// Takes both values in network byte order, as target() gives them, so no conversion is made.
void BasicSocket::setTarget(std::uint32_t address, std::uint16_t port) {
    M_addr->addr.sin_family = AF_INET;
    M_addr->addr.sin_addr.s_addr = address;
    M_addr->addr.sin_port = port;
}

bool BasicSocket::bind(int port) {
    if (M_fd == -1) {
        return false;
    }
    sockaddr_in local;
    std::memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system pick a free port.
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(M_fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) < 0) {
        std::cerr << "***ERROR*** BasicSocket::bind() failed to bind." << std::endl;
        // A failed bind also gives up the descriptor and the peer address, so the caller has to
        // open again.
        close();
        return false;
    }
    return true;
}

bool BasicSocket::setAddr(const char* host, int port) {
    const char* name = (host != nullptr ? host : "");
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = (M_addr->type < 0 ? 0 : M_addr->type);
    hints.ai_protocol = 0;

    addrinfo* result = nullptr;
    const int err = ::getaddrinfo(name, nullptr, &hints, &result);
    if (err != 0 || result == nullptr) {
        std::cerr << "***ERROR*** BasicSocket::setAddr() failed to find host [" << name << "]"
                  << std::endl;
        std::cerr << "BasicSocket. error " << err << ::gai_strerror(err) << std::endl;
        if (result != nullptr) {
            ::freeaddrinfo(result);
        }
        close();
        return false;
    }

    // The AF_INET hint limits the results to IPv4, which makes this cast valid; only the first
    // result is used.
    const sockaddr_in* found = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    M_addr->addr.sin_addr = found->sin_addr;
    M_addr->addr.sin_family = AF_INET;
    M_addr->addr.sin_port = htons(static_cast<uint16_t>(port));
    ::freeaddrinfo(result);
    return true;
}

int BasicSocket::setNonBlocking() {
    const int flags = ::fcntl(M_fd, F_GETFL, 0);
    if (flags == -1) {
        return -1;
    }
    return ::fcntl(M_fd, F_SETFL, flags | O_NONBLOCK);
}

int BasicSocket::connectToPresetAddr() {
    const int result =
        ::connect(M_fd, reinterpret_cast<const sockaddr*>(&M_addr->addr), sizeof(M_addr->addr));
    if (result == -1) {
        std::perror("connect");
    }
    return result;
}

int BasicSocket::close() {
    if (M_fd == -1) {
        return 0;
    }
    const int result = ::close(M_fd);
    // Marked closed even if ::close failed, so a later call cannot close a reused descriptor
    // number.
    M_fd = -1;
    std::memset(&M_addr->addr, 0, sizeof(M_addr->addr));
    return result;
}

int BasicSocket::sendDatagramPacket(const char* data, size_t len) {
    const ssize_t sent = ::sendto(
        M_fd, data, len, 0, reinterpret_cast<const sockaddr*>(&M_addr->addr), sizeof(M_addr->addr));
    if (sent < 0 || static_cast<size_t>(sent) != len) {
        std::perror("sendto");
        return -1;
    }
    return static_cast<int>(len);
}

// Returns the byte count, -1 on an error, or 0 when nothing is waiting, the datagram is empty or
// its sender is refused.
int BasicSocket::receiveDatagramPacket(char* buf, size_t len, bool overwrite_dst_addr) {
    sockaddr_in from;
    std::memset(&from, 0, sizeof(from));
    socklen_t from_len = sizeof(from);
    const ssize_t n = ::recvfrom(M_fd, buf, len, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        std::perror("recvfrom");
        return -1;
    }

    // Only the peer may talk to us; anything else is dropped as if nothing had come.
    const bool peer_host =
        from.sin_family == AF_INET && from.sin_addr.s_addr == M_addr->addr.sin_addr.s_addr;
    const bool peer_port = from.sin_port == M_addr->addr.sin_port;
    // With the target at port 7000, a datagram from port 7045 of the same host passes only while
    // the port is not fixed and its text opens with a reply prefix. The target port then becomes
    // 7045 if overwriting was asked for.
    if (!peer_host ||
        (!peer_port && (M_peer_port_fixed || !opensWithReplyPrefix(buf, static_cast<size_t>(n))))) {
        // Every refused datagram is counted, but only the first sender's address is kept.
        if (M_stranger_count++ == 0) {
            char host[INET_ADDRSTRLEN] = "?";
            ::inet_ntop(AF_INET, &from.sin_addr, host, sizeof(host));
            M_first_stranger = std::string(host) + ":" + std::to_string(ntohs(from.sin_port));
        }
        return 0;
    }

    // The server answers from a port of its own for this client; later sends must go there.
    if (overwrite_dst_addr && !M_peer_port_fixed && from.sin_port != 0) {
        M_addr->addr.sin_port = from.sin_port;
    }
    return static_cast<int>(n);
}

bool BasicSocket::opensWithReplyPrefix(const char* buf, size_t len) const {
    // With no prefixes set, any text is accepted.
    if (M_reply_prefixes.empty()) {
        return true;
    }
    for (const std::string& prefix : M_reply_prefixes) {
        // The length test comes first so that memcmp stays within the bytes received.
        if (len >= prefix.size() && std::memcmp(buf, prefix.data(), prefix.size()) == 0) {
            return true;
        }
    }
    return false;
}

// May return less than len when the system takes only part of the data.
int BasicSocket::writeToStream(const char* data, size_t len) {
    const ssize_t n = ::send(M_fd, data, len, 0);
    if (n == -1) {
        std::perror("send");
    }
    return static_cast<int>(n);
}

int BasicSocket::readFromStream(char* buf, size_t len) {
    const ssize_t n = ::recv(M_fd, buf, len, 0);
    if (n == -1) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        std::perror("recv");
        return -1;
    }
    return static_cast<int>(n);
}

}  // namespace vesk
