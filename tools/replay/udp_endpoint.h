#pragma once

// A non-blocking IPv4 UDP socket for the replay tool: bound to a local address and port
// (0 picks a free one), sending to and receiving from peers given as addresses.

#include <netinet/in.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vesk {

struct UdpAddress {
    sockaddr_in addr{};

    bool valid() const { return addr.sin_family == AF_INET; }
    int port() const { return ntohs(addr.sin_port); }
    std::string toString() const;
    bool operator==(const UdpAddress& other) const;
    bool operator!=(const UdpAddress& other) const { return !(*this == other); }
};

// Resolves an IPv4 host name or dotted address. Returns false when it cannot be resolved.
bool resolveUdpAddress(const std::string& host, int port, UdpAddress& out);

class UdpEndpoint {
  public:
    UdpEndpoint() = default;
    ~UdpEndpoint();
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    // Opens the socket bound to host:port. Returns false and sets error on failure.
    bool open(const std::string& host, int port, std::string& error);
    void close();
    bool isOpen() const { return M_fd >= 0; }
    int fd() const { return M_fd; }
    int port() const { return M_port; }

    bool sendTo(const UdpAddress& to, const std::string& bytes);

    // Takes one waiting datagram, cut to max_size bytes. Returns its size, 0 when none is
    // waiting (or it was empty), -1 on a socket error.
    int receive(std::string& out, UdpAddress& from, size_t max_size);

  private:
    int M_fd = -1;
    int M_port = 0;
    std::vector<char> M_buffer;
};

}  // namespace vesk
