#pragma once

// The socket base of the transport: owns one descriptor and the target address that datagrams
// go to. The client loop talks to the server through the datagram socket built on it
// (udp_socket.h); nothing here knows what the bytes mean.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vesk {

class BasicSocket {
  public:
    enum SocketType {
        DATAGRAM = 0,
        STREAM = 1,
    };

    // The target address and the system socket type chosen by open().
    struct AddrImpl;

    BasicSocket();
    virtual ~BasicSocket();  // closes the descriptor

    BasicSocket(const BasicSocket&) = delete;
    BasicSocket& operator=(const BasicSocket&) = delete;

    // The descriptor; -1 while the socket is closed or was never opened.
    int fd() const { return M_fd; }

    // Creates a close-on-exec IPv4 socket of the given kind. Reports and returns false on failure.
    bool open(SocketType type);

    // Takes over an open, bound socket of the given kind (one a parent process handed down).
    // Returns false, leaving the socket closed, when fd is not a socket of that kind.
    bool adopt(int fd, SocketType type);

    // The target address, both in network byte order; and a target set again, e.g. the
    // server's port as a journal kept it.
    void target(std::uint32_t* address, std::uint16_t* port) const;
    void setTarget(std::uint32_t address, std::uint16_t port);

    // Binds to the port on every local address (0 lets the system choose). On failure reports,
    // closes the socket and returns false.
    bool bind(int port);

    // Resolves host (IPv4 only) and aims the socket at host:port. On failure reports, closes
    // the socket and returns false.
    bool setAddr(const char* host, int port);

    // Returns the system result; -1 on failure.
    int setNonBlocking();

    int connectToPresetAddr();

    // Returns the system result, or 0 when the socket was already closed.
    int close();

    // Sends one datagram to the target. Returns len, or -1 when not every byte went out.
    int sendDatagramPacket(const char* data, size_t len);

    // Receives one datagram of at most len bytes from the peer (below). Returns its size, 0 when
    // nothing is waiting or the datagram came from a stranger (it is dropped and counted), -1 on
    // error. With overwrite_dst_addr, later sends go to the port the datagram came from, until
    // the peer's port is fixed.
    int receiveDatagramPacket(char* buf, size_t len, bool overwrite_dst_addr);

    // The peer is the target host. Until its port is fixed, the target port may send anything
    // and another port of that host a datagram that opens with one of the reply prefixes (any
    // datagram while there are none). Once fixed, only the target port may speak. Every other
    // sender is a stranger.
    void setReplyPrefixes(const std::vector<std::string>& prefixes) { M_reply_prefixes = prefixes; }
    void fixPeerPort() { M_peer_port_fixed = true; }
    bool peerPortFixed() const { return M_peer_port_fixed; }

    // The datagrams dropped as strangers', and the sender of the first ("address:port", empty
    // while there was none).
    long strangerCount() const { return M_stranger_count; }
    const std::string& firstStranger() const { return M_first_stranger; }

    int writeToStream(const char* data, size_t len);

    // Returns the number of bytes, 0 when nothing is waiting, -1 on error.
    int readFromStream(char* buf, size_t len);

    virtual int send(const char* data, size_t len) = 0;
    virtual int receive(char* buf, size_t len) = 0;

  private:
    bool opensWithReplyPrefix(const char* buf, size_t len) const;

    int M_fd;
    std::unique_ptr<AddrImpl> M_addr;
    std::vector<std::string> M_reply_prefixes;
    bool M_peer_port_fixed;
    long M_stranger_count;
    std::string M_first_stranger;
};

}  // namespace vesk
