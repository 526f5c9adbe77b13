/*
 * Builds the socket by short-circuit chains that stop at the first failed step, so errors show
 * only as fd() being -1.
 */
#include "vesk/network/udp_socket.h"

namespace vesk {

UDPSocket::UDPSocket(const char* host, int port) {
    // bind() and setAddr() close the socket themselves when they fail.
    if (!open(DATAGRAM) || !bind(0) || !setAddr(host, port)) {
        return;
    }
    // A blocking descriptor would hang callers that read until nothing is waiting.
    if (setNonBlocking() == -1) {
        close();
    }
}

UDPSocket::UDPSocket(int fd, const char* host, int port) {
    // No bind() here: the descriptor keeps the local port it already has.
    if (!adopt(fd, DATAGRAM) || !setAddr(host, port)) {
        return;
    }
    if (setNonBlocking() == -1) {
        close();
    }
}

UDPSocket::UDPSocket(int port) {
    if (!open(DATAGRAM) || !bind(port)) {
        return;
    }
    if (setNonBlocking() == -1) {
        close();
    }
}

int UDPSocket::send(const char* data, size_t len) { return sendDatagramPacket(data, len); }

// True lets the target follow the server to the port it answers from.
int UDPSocket::receive(char* buf, size_t len) { return receiveDatagramPacket(buf, len, true); }

}  // namespace vesk
