#include "vesk/network/udp_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/network/loopback_peer.h"

namespace vesk {
namespace {

using test::LoopbackPeer;
using test::waitReadable;

// Receives one datagram on the client socket, waiting for it to arrive first.
std::string receiveOn(UDPSocket& socket, int* result = nullptr) {
    char buf[8192];
    waitReadable(socket.fd());
    const int n = socket.receive(buf, sizeof(buf));
    if (result != nullptr) {
        *result = n;
    }
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

int sendText(UDPSocket& socket, const std::string& text) {
    return socket.send(text.data(), text.size());
}

TEST(UDPSocket, FollowsTheServerToItsReplyPortAndIgnoresStrangers) {
    LoopbackPeer coach_port;      // where the first datagram must go
    LoopbackPeer dedicated_port;  // where the server answers from
    LoopbackPeer stranger("127.0.0.2");
    ASSERT_TRUE(coach_port.ok() && dedicated_port.ok() && stranger.ok());

    UDPSocket client("localhost", coach_port.port());
    ASSERT_NE(client.fd(), -1);

    std::string got;
    ASSERT_EQ(sendText(client, std::string("(init X)\0", 9)), 9);
    ASSERT_TRUE(coach_port.receive(got));
    EXPECT_EQ(got, std::string("(init X)\0", 9));
    // The client speaks from the loopback address.
    EXPECT_EQ(coach_port.lastSender().sin_addr.s_addr, htonl(INADDR_LOOPBACK));

    ASSERT_TRUE(dedicated_port.sendTo("(init l ok)", coach_port.lastSender()));
    EXPECT_EQ(receiveOn(client), "(init l ok)");

    ASSERT_EQ(sendText(client, "(eye on)"), 8);
    ASSERT_TRUE(dedicated_port.receive(got));
    EXPECT_EQ(got, "(eye on)");

    // A datagram from another address is dropped silently and does not move the target.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(stranger.sendTo("(hijack)", coach_port.lastSender()));
    int result = -9;
    EXPECT_EQ(receiveOn(client, &result), "");
    EXPECT_EQ(result, 0);
    char buf[16];
    EXPECT_EQ(client.receive(buf, sizeof(buf)), 0);  // nothing left behind
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    ASSERT_EQ(sendText(client, "(done)"), 6);
    ASSERT_TRUE(dedicated_port.receive(got));
    EXPECT_EQ(got, "(done)");
    EXPECT_FALSE(stranger.receive(got, 200));
    EXPECT_FALSE(coach_port.receive(got, 200));
}

// The server answers the init from a fresh port, a repeated init perhaps from another one, and
// keeps the port that admitted the client. Until that port is fixed only replies may come from a
// new port, and each moves the target; after it, nobody else is heard. Strangers are only counted.
TEST(UDPSocket, HearsRepliesFromAnyPortOfTheHostUntilThePeersPortIsFixedAndThenOnlyThatPort) {
    LoopbackPeer coach_port;  // where the first datagram goes
    LoopbackPeer first;       // the server's port for a refused init
    LoopbackPeer admitting;   // its port for the admitted one
    LoopbackPeer neighbour;   // another process on the server's host
    LoopbackPeer stranger("127.0.0.2");
    ASSERT_TRUE(coach_port.ok() && first.ok() && admitting.ok() && neighbour.ok() && stranger.ok());

    UDPSocket client("127.0.0.1", coach_port.port());
    ASSERT_NE(client.fd(), -1);
    client.setReplyPrefixes({"(init ", "(error "});
    std::string got;
    ASSERT_EQ(sendText(client, "(init X)"), 8);
    ASSERT_TRUE(coach_port.receive(got));
    const sockaddr_in me = coach_port.lastSender();

    struct Step {
        LoopbackPeer* from;
        const char* text;
        bool fix_before;       // fix the peer's port before this datagram
        bool read;             // the datagram is delivered
        LoopbackPeer* target;  // where the next send goes
    } const steps[] = {
        {&neighbour, "(think)", false, false, &coach_port},
        {&coach_port, "(error no_such_team)", false, true, &coach_port},
        // Before the port is fixed the port sent to may speak freely.
        {&coach_port, "(see_global 0)", false, true, &coach_port},
        {&first, "(see_global 0)", false, false, &coach_port},
        {&first, "(error no_such_team)", false, true, &first},
        {&admitting, "(init l ok)", false, true, &admitting},
        {&first, "(init r ok)", true, false, &admitting},
        {&coach_port, "(error no_such_team)", false, false, &admitting},
        {&neighbour, "(init l ok)", false, false, &admitting},
        {&stranger, "(init l ok)", false, false, &admitting},
        {&admitting, "(think)", false, true, &admitting},
    };
    testing::internal::CaptureStderr();
    long dropped = 0;
    for (const Step& step : steps) {
        const std::string where =
            std::string(step.text) + " from " + std::to_string(step.from->port());
        if (step.fix_before) client.fixPeerPort();
        ASSERT_TRUE(step.from->sendTo(step.text, me));
        int result = -9;
        EXPECT_EQ(receiveOn(client, &result), step.read ? step.text : "") << where;
        EXPECT_EQ(result, step.read ? static_cast<int>(std::strlen(step.text)) : 0) << where;
        dropped += step.read ? 0 : 1;
        EXPECT_EQ(client.strangerCount(), dropped) << where;

        ASSERT_EQ(sendText(client, "(look)"), 6);
        EXPECT_TRUE(step.target->receive(got)) << where;
        for (LoopbackPeer* other : {&coach_port, &first, &admitting, &neighbour}) {
            if (other != step.target) {
                EXPECT_FALSE(other->receive(got, 0)) << where;
            }
        }
    }
    EXPECT_TRUE(client.peerPortFixed());
    EXPECT_EQ(client.firstStranger(), "127.0.0.1:" + std::to_string(neighbour.port()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(UDPSocket, DeliversTheLargestDatagramWholeAndNeverWritesPastTheBuffer) {
    LoopbackPeer server;
    UDPSocket client("127.0.0.1", server.port());
    ASSERT_NE(client.fd(), -1);
    ASSERT_EQ(sendText(client, "(hello)"), 7);
    std::string got;
    ASSERT_TRUE(server.receive(got));

    std::string big(8192, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>('a' + i % 26);
    }
    ASSERT_TRUE(server.reply(big));
    EXPECT_EQ(receiveOn(client), big);

    // A datagram longer than the buffer is cut at the buffer's end; an exact-size heap block lets
    // the address sanitizer see any write beyond it.
    ASSERT_TRUE(server.reply(big));
    ASSERT_TRUE(waitReadable(client.fd()));
    std::vector<char> small(16);
    EXPECT_EQ(client.receive(small.data(), small.size()), 16);
    EXPECT_EQ(std::string(small.data(), 16), big.substr(0, 16));
}

TEST(UDPSocket, EmptySocketReceivesNothingQuietly) {
    LoopbackPeer server;
    UDPSocket client("127.0.0.1", server.port());
    ASSERT_NE(client.fd(), -1);
    char buf[64];
    testing::internal::CaptureStderr();
    EXPECT_EQ(client.receive(buf, sizeof(buf)), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(UDPSocket, IsNonBlockingAndCloseOnExec) {
    LoopbackPeer server;
    UDPSocket client("127.0.0.1", server.port());
    UDPSocket listener(0);
    for (int fd : {client.fd(), listener.fd()}) {
        ASSERT_NE(fd, -1);
        EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    }
}

TEST(UDPSocket, UnresolvableHostLeavesAClosedSocketAndTwoErrorLines) {
    const char* host = "no-such-host.invalid";
    // The resolver's code and text are the platform's; ask it the same question to know them.
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    const int code = ::getaddrinfo(host, nullptr, &hints, &res);
    ASSERT_NE(code, 0) << "the test host name resolved";

    testing::internal::CaptureStderr();
    UDPSocket client(host, 6002);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(client.fd(), -1);
    EXPECT_EQ(err, std::string("***ERROR*** BasicSocket::setAddr() failed to find host [") + host +
                       "]\nBasicSocket. error " + std::to_string(code) + ::gai_strerror(code) +
                       "\n");

    // Nothing can be sent through it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(client.send("(init)", 7), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("sendto: ") + std::strerror(EBADF) + "\n");
}

TEST(UDPSocket, ListenerOnATakenPortReportsTheBindFailure) {
    LoopbackPeer holder("0.0.0.0");
    ASSERT_TRUE(holder.ok());
    testing::internal::CaptureStderr();
    UDPSocket listener(holder.port());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "***ERROR*** BasicSocket::bind() failed to bind.\n");
    EXPECT_EQ(listener.fd(), -1);
}

}  // namespace
}  // namespace vesk
