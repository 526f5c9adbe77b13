/*
 * Runs a player link against three UDP endpoints on the loopback address, acting as the server's
 * player port, the player's own port and a stranger. Each test sends an init, reads it at the
 * player port to learn the link's address, and then answers from a chosen endpoint. The checks
 * cover which answers connect the link, whom it listens to afterwards and where its commands go.
 */
#include "tools/live/player_link.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <string>

#include "tools/replay/udp_endpoint.h"

namespace vesk {
namespace {

// Waits up to a second for a datagram on the endpoint.
bool receiveWithin(UdpEndpoint& endpoint, std::string& text, UdpAddress& from) {
    pollfd fd{endpoint.fd(), POLLIN, 0};
    if (::poll(&fd, 1, 1000) <= 0) return false;
    return endpoint.receive(text, from, 4096) > 0;
}

bool linkReceiveWithin(PlayerLink& link, std::string& text) {
    // Up to 100 rounds of at most 10 ms, about a second. Receiving comes before waiting, so a
    // queued datagram is returned at once, and a wake-up that yields no text is simply tried
    // again.
    for (int i = 0; i < 100; ++i) {
        if (link.receive(text)) return true;
        pollfd fd{link.fd(), POLLIN, 0};
        ::poll(&fd, 1, 10);
    }
    return false;
}

// A scripted server: the player port, the player's own port at the server, and a stranger.
class PlayerLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        // Port 0 lets the system pick a free port, so the link can be opened only after
        // player_port has one.
        ASSERT_TRUE(player_port.open("127.0.0.1", 0, error)) << error;
        ASSERT_TRUE(own_port.open("127.0.0.1", 0, error)) << error;
        ASSERT_TRUE(stranger.open("127.0.0.1", 0, error)) << error;
        ASSERT_TRUE(link.open("127.0.0.1", player_port.port(), error)) << error;
    }

    UdpEndpoint player_port, own_port, stranger;
    PlayerLink link;
};

TEST_F(PlayerLinkTest, SendsTheInitAndThenTalksToThePortTheReplyCameFrom) {
    ASSERT_TRUE(link.sendInit("ALPHA", true));
    std::string text;
    UdpAddress player;
    ASSERT_TRUE(receiveWithin(player_port, text, player));
    EXPECT_EQ(text, std::string("(init ALPHA (version 19) (goalie))") + '\0');

    EXPECT_FALSE(link.connected());
    EXPECT_FALSE(link.send("(done)")) << "nowhere to send before the reply";
    ASSERT_TRUE(own_port.sendTo(player, "(init l 1 before_kick_off)"));
    ASSERT_TRUE(linkReceiveWithin(link, text));
    EXPECT_EQ(text, "(init l 1 before_kick_off)");
    EXPECT_TRUE(link.connected());

    // From now on only the player's own port is heard, and commands go there, NUL-ended.
    ASSERT_TRUE(stranger.sendTo(player, "(think)"));
    // Both unwanted datagrams go out before the wanted one, so a link that let either through
    // would return "(think)" first.
    ASSERT_TRUE(player_port.sendTo(player, "(think)"));
    ASSERT_TRUE(own_port.sendTo(player, "(fullstate 1)"));
    ASSERT_TRUE(linkReceiveWithin(link, text));
    EXPECT_EQ(text, "(fullstate 1)");
    EXPECT_FALSE(link.receive(text));

    ASSERT_TRUE(link.send("(dash 100 0)"));
    UdpAddress from;
    ASSERT_TRUE(receiveWithin(own_port, text, from));
    EXPECT_EQ(text, std::string("(dash 100 0)") + '\0');
}

TEST_F(PlayerLinkTest, AFieldPlayerSaysNoGoalieAndARefusalFromThePlayerPortConnectsNothing) {
    ASSERT_TRUE(link.sendInit("BETA", false));
    std::string text;
    UdpAddress player;
    ASSERT_TRUE(receiveWithin(player_port, text, player));
    EXPECT_EQ(text, std::string("(init BETA (version 19))") + '\0');

    ASSERT_TRUE(player_port.sendTo(player, "(error no_more_team)"));
    ASSERT_TRUE(linkReceiveWithin(link, text));
    EXPECT_EQ(text, "(error no_more_team)");
    EXPECT_FALSE(link.connected());
}

}  // namespace
}  // namespace vesk
