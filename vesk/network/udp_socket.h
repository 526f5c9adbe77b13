#pragma once

// The non-blocking datagram socket the client loop uses to talk to the server. Sends go first to
// the port given at construction and then to whatever port the server last answered from, until
// the caller fixes that port; datagrams from anyone but the server are dropped (basic_socket.h).
// Callers check fd() after construction: -1 means the socket could not be set up.

#include "vesk/network/basic_socket.h"

namespace vesk {

class UDPSocket : public BasicSocket {
  public:
    // A client socket on a system-chosen local port, aimed at host:port.
    UDPSocket(const char* host, int port);

    // A client socket on an inherited, already bound descriptor, aimed at host:port.
    UDPSocket(int fd, const char* host, int port);

    // A socket listening on a fixed local port.
    explicit UDPSocket(int port);

    int send(const char* data, size_t len) override;
    int receive(char* buf, size_t len) override;
};

}  // namespace vesk
