/*
 * Runs BasicSocket against real kernel sockets and compares return values, descriptors and the
 * exact text left on standard error. Two thin subclasses route send() and receive() to the base's
 * stream or datagram calls. The failure cases use sockets that were never opened, a forked child
 * without spare descriptors, and a port whose listener has gone. The stream test holds both ends
 * of a loopback connection in one thread, so its calls are ordered to keep a blocking call from
 * waiting for a later line.
 */
#include "vesk/network/basic_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "tests/network/loopback_peer.h"

namespace vesk {
namespace {

// The stream side of the base, which the coach itself never uses.
class StreamSocket : public BasicSocket {
  public:
    int send(const char* data, size_t len) override { return writeToStream(data, len); }
    int receive(char* buf, size_t len) override { return readFromStream(buf, len); }
};

// Opens the base to the tests below. The failure table also calls the base's stream functions
// through this class, since on a closed descriptor the socket type plays no part.
class DatagramSocket : public BasicSocket {
  public:
    int send(const char* data, size_t len) override { return sendDatagramPacket(data, len); }
    int receive(char* buf, size_t len) override { return receiveDatagramPacket(buf, len, true); }
};

// Rebuilds the line perror() prints, so perrorLine("sendto", EBADF) is "sendto: ", the system's
// text for EBADF and a newline. Taking that text from strerror() keeps the expectations
// independent of the platform's wording.
std::string perrorLine(const char* call, int err) {
    return std::string(call) + ": " + std::strerror(err) + "\n";
}

// Closing is expected to return 0 in all three states: never opened, open, and already closed. The
// descriptor must go back to -1, because a stale number could later belong to another file, which
// a second close would then shut.
TEST(BasicSocket, CloseTwiceClosesOnce) {
    DatagramSocket socket;
    EXPECT_EQ(socket.fd(), -1);
    EXPECT_EQ(socket.close(), 0);
    ASSERT_TRUE(socket.open(BasicSocket::DATAGRAM));
    EXPECT_GE(socket.fd(), 0);
    EXPECT_EQ(socket.close(), 0);
    EXPECT_EQ(socket.fd(), -1);
    EXPECT_EQ(socket.close(), 0);
    EXPECT_FALSE(socket.bind(0));  // a closed socket cannot bind, and says nothing about it
}

// The lambdas capture nothing, so they convert to plain function pointers and one table can hold
// calls with different arguments. Only setNonBlocking() is expected to fail without a message; the
// others must name the system call that failed.
TEST(BasicSocket, ReportsEveryFailedCallInItsOwnWords) {
    struct Case {
        const char* name;
        int (*call)(DatagramSocket&);
        int result;
        std::string err;
    } const cases[] = {
        {"send on a closed socket", [](DatagramSocket& s) { return s.sendDatagramPacket("x", 1); },
         -1, perrorLine("sendto", EBADF)},
        {"receive on a closed socket",
         [](DatagramSocket& s) {
             char buf[8];
             return s.receiveDatagramPacket(buf, sizeof(buf), true);
         },
         -1, perrorLine("recvfrom", EBADF)},
        {"non-blocking on a closed socket", [](DatagramSocket& s) { return s.setNonBlocking(); },
         -1, ""},
        {"stream write on a closed socket",
         [](DatagramSocket& s) { return s.writeToStream("x", 1); }, -1, perrorLine("send", EBADF)},
        {"stream read on a closed socket",
         [](DatagramSocket& s) {
             char buf[8];
             return s.readFromStream(buf, sizeof(buf));
         },
         -1, perrorLine("recv", EBADF)},
    };
    for (const Case& c : cases) {
        // A new socket for each case, never opened, so its descriptor is -1 and the kernel answers
        // EBADF.
        DatagramSocket socket;
        // Only one capture of standard error can be active at a time, so each pass has to fetch
        // its text before the next one starts.
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.call(socket), c.result) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.name;
    }
}

TEST(BasicSocket, ReportsASocketThatCannotBeCreated) {
    // Run out of descriptors in a child process and look at what it wrote.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // The descriptor limit applies to the whole process, so it is lowered in a child, leaving the
    // test runner with its own descriptors.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Each report is written once before the limit is lowered, into /dev/null: the
        // undefined-behaviour sanitizer needs a descriptor of its own the first time it checks
        // the type of an object.
        const int null_fd = ::open("/dev/null", O_WRONLY);
        ::dup2(null_fd, STDERR_FILENO);
        ::close(null_fd);
        std::cerr << "" << 0 << std::endl;
        DatagramSocket socket;
        socket.close();
        ::dup2(pipe_fds[1], STDERR_FILENO);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        // dup() returns the lowest free number, which is closed again at once and serves as the
        // new limit.
        const int next_free = ::dup(0);
        ::close(next_free);
        rlimit limit;
        ::getrlimit(RLIMIT_NOFILE, &limit);
        // The limit is one above the highest number allowed. If 0 to 5 are in use, next_free is 6
        // and a limit of 6 leaves no number for socket(), which then fails with EMFILE.
        limit.rlim_cur = static_cast<rlim_t>(next_free);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        const bool opened = socket.open(BasicSocket::DATAGRAM);
        ::_exit(!opened && socket.fd() == -1 ? 0 : 2);
    }
    ::close(pipe_fds[1]);
    std::string err;
    char buf[512];
    ssize_t n;
    // The loop ends when read() returns 0, which needs every write end closed: the parent's just
    // above and the child's when it exits. Draining the pipe before waitpid() also means the child
    // cannot hang on a full pipe.
    while ((n = ::read(pipe_fds[0], buf, sizeof(buf))) > 0) {
        err.append(buf, static_cast<size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(err, "***ERROR*** BasicSocket::open() failed to open a socket.\n" +
                       perrorLine("socket", EMFILE) + std::to_string(EMFILE) + "\n");
}

TEST(BasicSocket, StreamSocketConnectsWritesAndReads) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr = test::loopbackAddress(0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // Port 0 let the system choose, so getsockname() writes the real port back into addr for both
    // clients to use.
    socklen_t len = sizeof(addr);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);

    StreamSocket client;
    ASSERT_TRUE(client.open(BasicSocket::STREAM));
    ASSERT_TRUE(client.setAddr("127.0.0.1", ntohs(addr.sin_port)));
    ASSERT_EQ(client.connectToPresetAddr(), 0);
    // The kernel completes the connection from the listen queue, which is why connect could return
    // above before anything had called accept().
    const int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    EXPECT_EQ(client.send("(ping)", 6), 6);
    char buf[16];
    ASSERT_EQ(::recv(peer, buf, sizeof(buf), 0), 6);
    EXPECT_EQ(std::string(buf, 6), "(ping)");

    ASSERT_NE(client.setNonBlocking(), -1);
    testing::internal::CaptureStderr();
    // An empty non-blocking stream must read as 0 bytes and print nothing, unlike a real failure,
    // which gives -1 and a message.
    EXPECT_EQ(client.receive(buf, sizeof(buf)), 0);  // nothing yet
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(::send(peer, "(pong)", 6, 0), 6);
    // The client no longer blocks, so reading without this wait could come too early and return 0.
    ASSERT_TRUE(test::waitReadable(client.fd()));
    EXPECT_EQ(client.receive(buf, sizeof(buf)), 6);
    EXPECT_EQ(std::string(buf, 6), "(pong)");
    ::close(peer);
    ::close(listener);

    // Nobody listens on that port any more.
    StreamSocket refused;
    ASSERT_TRUE(refused.open(BasicSocket::STREAM));
    ASSERT_TRUE(refused.setAddr("127.0.0.1", ntohs(addr.sin_port)));
    testing::internal::CaptureStderr();
    EXPECT_EQ(refused.connectToPresetAddr(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), perrorLine("connect", ECONNREFUSED));
}

}  // namespace
}  // namespace vesk
