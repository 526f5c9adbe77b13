#pragma once

// The socket base of the transport: owns one descriptor and the target address that datagrams
// go to. The client loop talks to the server through the datagram socket built on it
// (udp_socket.h); nothing here knows what the bytes mean.

#include <cstddef>
#include <memory>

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

    // Receives one datagram of at most len bytes from the target host. Returns its size, 0 when
    // nothing is waiting or the datagram came from another address (it is dropped), -1 on error.
    // With overwrite_dst_addr, later sends go to the port the datagram came from.
    int receiveDatagramPacket(char* buf, size_t len, bool overwrite_dst_addr);

    int writeToStream(const char* data, size_t len);

    // Returns the number of bytes, 0 when nothing is waiting, -1 on error.
    int readFromStream(char* buf, size_t len);

    virtual int send(const char* data, size_t len) = 0;
    virtual int receive(char* buf, size_t len) = 0;

  private:
    int M_fd;
    std::unique_ptr<AddrImpl> M_addr;
};

}  // namespace vesk
