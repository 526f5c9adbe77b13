#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/network/loopback_peer.h"
#include "tests/network/zlib_reference.h"
#include "tools/replay/capture_file.h"
#include "vesk/agent/basic_client.h"

namespace vesk {
namespace {

using test::LoopbackPeer;

const std::string DATA = VESK_TEST_DATA_DIR;

// A client connected to the scripted server, which knows where to answer.
struct Connection {
    LoopbackPeer server;
    BasicClient client;

    bool open() {
        std::string init;
        return client.connectTo("127.0.0.1", server.port(), 50) &&
               client.sendMessage("(init)") > 0 && server.receive(init);
    }

    // Waits for the next datagram on the client side; returns recvMessage's result.
    int receive() {
        for (int tries = 0; tries < 500; ++tries) {
            const int n = client.recvMessage();
            if (n != 0) {
                return n;
            }
            ::usleep(10000);
        }
        return 0;
    }
};

TEST(BasicClientCompression, FollowsTheLevelsTheServerConfirms) {
    struct Step {
        int level;
        int returned;
        int in_force;
        std::string err;
    } const steps[] = {
        {9, BasicClient::NO_COMPRESSION, 9, ""},
        {10, 9, 9, "***ERROR*** unsupported compression level 10\n"},
        {3, 9, 3, ""},
        {0, 3, 0, ""},  // the server keeps compressing at level 0
        {-1, 0, BasicClient::NO_COMPRESSION, ""},
        {-1, BasicClient::NO_COMPRESSION, BasicClient::NO_COMPRESSION, ""},
        {12, BasicClient::NO_COMPRESSION, BasicClient::NO_COMPRESSION,
         "***ERROR*** unsupported compression level 12\n"},
    };
    BasicClient client;
    EXPECT_EQ(client.compressionLevel(), BasicClient::NO_COMPRESSION);
    for (const Step& s : steps) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(client.setCompressionLevel(s.level), s.returned) << s.level;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), s.err) << s.level;
        EXPECT_EQ(client.compressionLevel(), s.in_force) << s.level;
    }
}

TEST(BasicClientCompression, RoundTripCarriesTextsUnchangedBothWays) {
    std::vector<CapturedDatagram> records;
    std::string error;
    ASSERT_TRUE(readCaptureFile(DATA + "/compression.cap", records, error)) << error;
    std::vector<std::string> from_server;
    for (const CapturedDatagram& d : records) {
        if (d.from_server && from_server.size() < 40) {
            from_server.push_back(d.text);  // the parameters, views, hear messages, ...
        }
    }
    const std::vector<std::string> commands = {
        "(init KESTRO_base (version 9.4))",
        "(eye on)",
        "(team_graphic (7 2 \"8 8 2 1\" \".\tc #FFFFFF\" \"#\tc #000000\" \"########\"))",
        "(say (freeform \"(player_types (1 0)(2 8)(3 16)(4 3)(5 6)(6 9)(7 10)(8 12)(9 15)))\"))",
        "(done)",
    };
    struct Case {
        int level;  // confirmed by the server
        bool compressed;
    } const cases[] = {{1, true}, {6, true}, {9, true}, {0, true}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Connection link;
        ASSERT_TRUE(link.open());
        link.client.setCompressionLevel(c.level);
        for (const std::string& command : commands) {
            ASSERT_GT(link.client.sendMessage(command.c_str()), 0);
            std::string datagram;
            ASSERT_TRUE(link.server.receive(datagram));
            std::string text = datagram;
            if (c.compressed) {
                EXPECT_EQ(test::referenceInflate(datagram, text), Z_OK);
            }
            EXPECT_EQ(text, command + '\0');
        }
        for (const std::string& text : from_server) {
            const std::string plain = text + '\0';
            const int level = (c.level < 0 ? 6 : c.level);
            const std::string datagram =
                c.compressed ? test::referenceDeflate(plain, level) : plain;
            ASSERT_TRUE(link.server.reply(datagram));
            EXPECT_EQ(link.receive(), static_cast<int>(datagram.size()));
            EXPECT_EQ(std::string(link.client.message()), text);
        }
    }
}

// Plays the server's side of a recording to the client, datagram by datagram, switching the
// client's compression whenever the server confirms a level, as the coach does. The levels
// session shows that the server goes on compressing after confirming level 0 and stops after
// confirming a negative level.
TEST(BasicClientCompression, ReadsEveryServerDatagramOfTheRecordedSessions) {
    struct Case {
        const char* file;
        size_t datagrams;
    } const cases[] = {{"compression.cap", 1201}, {"compression-levels.cap", 813}};
    for (const Case& c : cases) {
        const char* file = c.file;
        SCOPED_TRACE(file);
        std::vector<CapturedDatagram> records;
        std::string error;
        ASSERT_TRUE(readCaptureFile(DATA + "/" + file, records, error)) << error;
        Connection link;
        ASSERT_TRUE(link.open());
        size_t played = 0;
        for (const CapturedDatagram& d : records) {
            if (!d.from_server) {
                continue;
            }
            const std::string datagram = d.compressed.empty() ? d.text + '\0' : d.compressed;
            ASSERT_TRUE(link.server.reply(datagram));
            ASSERT_EQ(link.receive(), static_cast<int>(datagram.size())) << d.time;
            ASSERT_EQ(std::string(link.client.message()), d.text) << d.time;
            int level = 0;
            if (std::sscanf(d.text.c_str(), "(ok compression %d)", &level) == 1) {
                link.client.setCompressionLevel(level);
            }
            ++played;
        }
        EXPECT_EQ(played, c.datagrams);
    }
}

// Once the server's port is fixed, the datagrams of any other port are dropped before they are
// inflated; the server's are read as before.
TEST(BasicClientCompression, StrangersAreDroppedBeforeTheyAreInflated) {
    Connection link;
    LoopbackPeer dedicated;  // the port the server admits the client from
    LoopbackPeer neighbour;  // another process on the server's host
    link.client.setHandshakeReplies({"(init "});
    ASSERT_TRUE(link.open());
    const sockaddr_in client = link.server.lastSender();
    ASSERT_TRUE(dedicated.sendTo(std::string("(init l ok)") + '\0', client));
    EXPECT_EQ(link.receive(), 12);
    link.client.fixServerPort();
    link.client.setCompressionLevel(6);

    const std::string think = test::referenceDeflate(std::string("(think)") + '\0', 6);
    const std::string view = test::referenceDeflate("(see_global 12 ((g r) 52.5 0))", 6);
    ASSERT_TRUE(neighbour.sendTo(think, client));
    ASSERT_TRUE(link.server.sendTo(think, client));  // the port the init went to, no more
    ASSERT_TRUE(neighbour.sendTo("\x78\x5e\xff\xff garbage", client));
    // Loopback datagrams of different senders need not arrive in the order they were sent.
    for (int tries = 0; tries < 500 && link.client.strangerCount() < 3; ++tries) {
        EXPECT_EQ(link.client.recvMessage(), 0);
        ::usleep(10000);
    }
    EXPECT_EQ(link.client.strangerCount(), 3);
    EXPECT_EQ(std::string(link.client.message()), "(init l ok)");
    ASSERT_TRUE(dedicated.sendTo(view, client));
    EXPECT_EQ(link.receive(), static_cast<int>(view.size()));
    EXPECT_EQ(std::string(link.client.message()), "(see_global 12 ((g r) 52.5 0))");
    EXPECT_EQ(link.client.firstStranger(), "127.0.0.1:" + std::to_string(neighbour.port()));
}

TEST(BasicClientCompression, CorruptDatagramGivesTheTextBeforeTheFault) {
    Connection link;
    ASSERT_TRUE(link.open());
    link.client.setCompressionLevel(6);
    const std::string view = test::referenceDeflate("(see_global 12 ((g r) 52.5 0))", 6);
    struct Case {
        const char* name;
        std::string datagram;
        std::string text;
    } const cases[] = {
        {"plain text while compressed", std::string("(think)\0", 8), ""},
        {"cut short", view.substr(0, view.size() - 6), ""},  // a prefix; checked below
        {"whole", view, "(see_global 12 ((g r) 52.5 0))"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(link.server.reply(c.datagram));
        EXPECT_EQ(link.receive(), static_cast<int>(c.datagram.size())) << c.name;
        const std::string text = link.client.message();
        if (c.text.empty()) {
            EXPECT_EQ(std::string("(see_global 12 ((g r) 52.5 0))").compare(0, text.size(), text),
                      0)
                << c.name << ": " << text;
        } else {
            EXPECT_EQ(text, c.text) << c.name;
        }
    }
}

}  // namespace
}  // namespace vesk
