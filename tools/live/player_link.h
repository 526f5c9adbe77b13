#pragma once

// One live-match player's connection to the simulator server: its own UDP socket, the init
// sent to the server's player port, and from the reply on the player's own port at the
// server (the port the reply came from), the only address whose datagrams it accepts.

#include <string>

#include "tools/replay/udp_endpoint.h"

namespace vesk {

class PlayerLink {
  public:
    // Binds a socket of its own and resolves the server. False, with error set, on failure.
    bool open(const std::string& host, int port, std::string& error);

    // Sends "(init TEAM (version 19))", with "(goalie)" for the goalie, to the player port.
    bool sendInit(const std::string& team, bool goalie);

    // Takes one waiting datagram from the server: before the reply to the init from any port
    // of the server's host (the reply's port becomes the player's), then only from that port.
    // Returns false when none is waiting; datagrams from elsewhere are dropped.
    bool receive(std::string& text);

    // Sends a command, ended by the NUL the server expects, to the player's own port.
    bool send(const std::string& command);

    bool connected() const { return M_peer.valid(); }
    int fd() const { return M_socket.fd(); }

    // The longest datagram read; anything longer is cut there.
    static constexpr size_t MAX_DATAGRAM = 8192;

  private:
    UdpEndpoint M_socket;
    UdpAddress M_server;  // the player port
    UdpAddress M_peer;    // the player's own port at the server, once known
};

}  // namespace vesk
