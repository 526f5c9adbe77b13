/*
 * Holds a UDP conversation that starts at the server's known address and moves to M_peer once
 * receive has seen the first reply from another port of that host.
 */
#include "tools/live/player_link.h"

namespace vesk {

bool PlayerLink::open(const std::string& host, int port, std::string& error) {
    // Forgets an earlier peer, so that a reopened link can be admitted afresh.
    M_peer = UdpAddress();
    if (!resolveUdpAddress(host, port, M_server)) {
        error = "cannot resolve " + host;
        return false;
    }
    return M_socket.open("0.0.0.0", 0, error);
}

bool PlayerLink::sendInit(const std::string& team, bool goalie) {
    const std::string init = "(init " + team + " (version 19)" + (goalie ? " (goalie)" : "") + ")";
    return M_socket.sendTo(M_server, init + '\0');
}

bool PlayerLink::receive(std::string& text) {
    UdpAddress from;
    while (true) {
        const int size = M_socket.receive(text, from, MAX_DATAGRAM);
        if (size <= 0) return false;
        if (M_peer.valid()) {
            if (from == M_peer) return true;
            continue;
        }
        // Only the host is compared, as the port of an admitting reply is not known beforehand.
        if (from.addr.sin_addr.s_addr != M_server.addr.sin_addr.s_addr) continue;
        // Refusals come from the player port itself; only an admitting reply comes from the
        // player's own port.
        if (from != M_server) M_peer = from;
        return true;
    }
}

bool PlayerLink::send(const std::string& command) {
    // Fails without sending until receive has set the peer.
    return M_peer.valid() && M_socket.sendTo(M_peer, command + '\0');
}

}  // namespace vesk
