/*
 * Runs the client's loop against a scripted server on the loopback interface and compares the
 * whole sequence of hook calls with an expected list; further tests call the sending, receiving
 * and interval methods directly. Each loop test fills the agent's hooks with lambdas, and run()
 * calls them while the agent logs each call in events. The server can answer only after it has
 * heard from the client, so a greeting comes before any reply. A loop ends when a hook clears the
 * server-alive flag or requests an exit. That request is static, shared by all clients, and must
 * be cleared before another loop can run.
 */
#include "vesk/agent/basic_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "tests/network/loopback_peer.h"
#include "vesk/agent/soccer_agent.h"

namespace vesk {
namespace {

using test::LoopbackPeer;

// An agent whose hooks are set by each test; it records every call it gets.
class ScriptedAgent : public SoccerAgent {
  public:
    // Sets the client directly, so the tests need no init() call with a command line. The client
    // must outlive the agent.
    explicit ScriptedAgent(BasicClient& client) { M_client = &client; }

    // This hook is called unchecked and so needs a default. The other two may stay empty, because
    // they are tested first: calling an empty std::function throws.
    std::function<bool()> on_start = [] { return true; };
    std::function<void()> on_message;
    std::function<void(int, int)> on_timeout;
    std::vector<std::string> events;

    BasicClient& client() { return *M_client; }

    bool initImpl(CmdLineParser&) override { return true; }
    bool handleStart() override {
        events.push_back("start");
        return on_start();
    }
    void handleMessage() override {
        // Logged before the hook runs, so texts the hook adds to events follow their "message"
        // entry.
        events.push_back("message");
        if (on_message) {
            on_message();
        }
    }
    void handleTimeout(int count, int waited) override {
        // Holds the count and the total wait: the third time-out at 50 ms reads "timeout 3 150".
        events.push_back("timeout " + std::to_string(count) + " " + std::to_string(waited));
        if (on_timeout) {
            on_timeout(count, waited);
        }
    }
    void handleExit() override { events.push_back("exit"); }
};

// Connects the client to the scripted server and waits for the first command, so that the
// server knows where to answer.
bool connectAndGreet(BasicClient& client, LoopbackPeer& server, long interval_msec = 50) {
    if (!client.connectTo("127.0.0.1", server.port(), interval_msec)) {
        return false;
    }
    std::string init;
    // The result is 7 because the six characters of "(init)" leave with a NUL byte. Receiving it
    // gives the server the client's address.
    return client.sendMessage("(init)") == 7 && server.receive(init);
}

bool connectAndGreet(ScriptedAgent& agent, LoopbackPeer& server, long interval_msec) {
    return connectAndGreet(agent.client(), server, interval_msec);
}

// Receives the next datagram, waiting up to five seconds for it to arrive.
int receiveWaiting(BasicClient& client) {
    int n = 0;
    for (int tries = 0; tries < 500 && n == 0; ++tries) {
        // A result of 0 means that nothing was waiting. Any other value ends the loop, and 0 is
        // returned if all 500 tries find nothing.
        n = client.recvMessage();
        if (n == 0) {
            ::usleep(10000);
        }
    }
    return n;
}

TEST(BasicClient, TimeOutsCountUpInIntervalsAndADatagramResetsThem) {
    LoopbackPeer server;
    BasicClient client;
    ScriptedAgent agent(client);
    agent.on_start = [&] { return connectAndGreet(agent, server, 50); };
    bool answered = false;
    agent.on_timeout = [&](int count, int) {
        // The flag separates two phases, since count 2 occurs in both: before the answer it must
        // pass, after it the loop ends. A count of 2 in the second phase shows that the datagram
        // reset the counter.
        if (!answered && count == 3) {
            answered = server.reply("(hello)");
        } else if (answered && count == 2) {
            client.setServerAlive(false);
        }
    };
    agent.on_message = [&] {
        while (client.recvMessage() > 0) {
            agent.events.push_back(client.message());
        }
    };
    client.run(&agent);
    const std::vector<std::string> expected = {"start",         "timeout 1 50",  "timeout 2 100",
                                               "timeout 3 150", "message",       "(hello)",
                                               "timeout 1 50",  "timeout 2 100", "exit"};
    EXPECT_EQ(agent.events, expected);
}

// A stranger's datagram wakes the loop, but the time-outs count on as if it had not come.
TEST(BasicClient, AStrangersDatagramDoesNotPassForTheServer) {
    LoopbackPeer server;
    LoopbackPeer neighbour;  // another process on the server's host
    BasicClient client;
    ScriptedAgent agent(client);
    // Sets the prefix a handshake reply has to begin with. The neighbour's "(think)" lacks it and
    // is dropped, while "(hello)" lacks it too but comes from the port the client was connected
    // to.
    client.setHandshakeReplies({"(init "});
    agent.on_start = [&] { return connectAndGreet(agent, server, 50); };
    bool spoken = false;
    bool answered = false;
    agent.on_timeout = [&](int count, int) {
        // Count 1 comes round again after the server's answer, so the flag keeps the neighbour to
        // one datagram.
        if (count == 1 && !spoken) {
            spoken = neighbour.sendTo("(think)", server.lastSender());
        } else if (count == 3 && !answered) {
            answered = server.reply("(hello)");
        } else if (count == 2 && answered) {
            client.setServerAlive(false);
        }
    };
    agent.on_message = [&] {
        while (client.recvMessage() > 0) {
            agent.events.push_back(client.message());
        }
    };
    client.run(&agent);
    // The first "message" has no text after it: the hook was called, but recvMessage() gave 0. The
    // next time-out is 2 at 100 ms, not 1 at 50; only the server's "(hello)" starts the count
    // again.
    const std::vector<std::string> expected = {
        "start",   "timeout 1 50", "message",      "timeout 2 100", "timeout 3 150",
        "message", "(hello)",      "timeout 1 50", "timeout 2 100", "exit"};
    EXPECT_EQ(agent.events, expected);
    EXPECT_EQ(client.strangerCount(), 1);
    EXPECT_EQ(client.firstStranger(), "127.0.0.1:" + std::to_string(neighbour.port()));
}

// In each case run() calls the start hook, finds it cannot go on, and calls the exit hook with no
// message or time-out between.
TEST(BasicClient, EndsWithTheExitHookAloneWhenItCannotStart) {
    struct Case {
        const char* name;
        std::function<bool(ScriptedAgent&)> start;
        std::string err;
    } const cases[] = {
        {"start hook refuses", [](ScriptedAgent&) { return false; }, ""},
        {"start hook has no connection", [](ScriptedAgent&) { return true; }, ""},
        {"host does not resolve",
         [](ScriptedAgent& a) {
             // The top-level name "invalid" is reserved and does not resolve, so the failure does
             // not depend on the network.
             EXPECT_FALSE(a.client().connectTo("no-such-host.invalid", 6002, 50));
             EXPECT_FALSE(a.client().isServerAlive());
             // Returning true despite the failure shows that run() checks the connection itself
             // and does not rely on the hook's answer.
             return true;
         },
         "BasicClinet::connectTo() Failed to create connection.\n"},
    };
    for (const Case& c : cases) {
        BasicClient client;
        ScriptedAgent agent(client);
        agent.on_start = [&] { return c.start(agent); };
        testing::internal::CaptureStderr();
        client.run(&agent);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(agent.events, (std::vector<std::string>{"start", "exit"})) << c.name;
        // The resolver's own two lines come first.
        EXPECT_EQ(err.substr(err.size() - c.err.size()), c.err) << c.name;
    }
}

TEST(BasicClient, ClearingTheLoopFlagInAHookEndsTheLoopAtOnce) {
    LoopbackPeer server;
    BasicClient client;
    ScriptedAgent agent(client);
    agent.on_start = [&] {
        // Two datagrams wait, but the hook reads only one and stops the loop.
        return connectAndGreet(agent, server, 50) && server.reply("(one)") && server.reply("(two)");
    };
    agent.on_message = [&] {
        // A single read leaves "(two)" in the socket. Were the flag checked later than right after
        // the hook, a second "message" event would appear.
        client.recvMessage();
        client.setServerAlive(false);
    };
    client.run(&agent);
    EXPECT_EQ(agent.events, (std::vector<std::string>{"start", "message", "exit"}));
    EXPECT_STREQ(client.message(), "(one)");

    BasicClient quiet_client;
    ScriptedAgent quiet(quiet_client);
    // The second client has its own socket, so the unread "(two)" cannot reach it, and its first
    // event after the start is a time-out.
    quiet.on_start = [&] { return connectAndGreet(quiet, server, 10); };
    quiet.on_timeout = [&](int, int) { quiet_client.setServerAlive(false); };
    quiet_client.run(&quiet);
    EXPECT_EQ(quiet.events, (std::vector<std::string>{"start", "timeout 1 10", "exit"}));
}

TEST(BasicClient, AnExitRequestEndsTheLoopWithoutTheExitHook) {
    LoopbackPeer server;
    {
        BasicClient client;
        ScriptedAgent agent(client);
        agent.on_start = [&] { return connectAndGreet(agent, server, 10); };
        // Calls the function directly, as a signal handler would, but from inside a hook, so the
        // moment of the request is fixed.
        agent.on_timeout = [&](int, int) { BasicClient::requestExit(SIGTERM); };
        client.run(&agent);
        // There is no "exit" event: after a request, the farewell is left to whoever called run().
        EXPECT_EQ(agent.events, (std::vector<std::string>{"start", "timeout 1 10"}));
        EXPECT_TRUE(BasicClient::exitRequested());
        EXPECT_EQ(BasicClient::exitSignal(), SIGTERM);
    }
    {
        // Already requested: nothing runs at all.
        BasicClient client;
        // The request from the block above is still set, although that client is gone, so not even
        // the start hook is called.
        ScriptedAgent agent(client);
        client.run(&agent);
        EXPECT_TRUE(agent.events.empty());
    }
    // Without this, loops of later tests in the same process would end before they start.
    BasicClient::clearExitRequest();
    EXPECT_FALSE(BasicClient::exitRequested());
}

// A refused value leaves the interval as it was, so the 10 in the first three rows is what a new
// client starts with. Zero and negative values get one message, 1 to 9 another.
TEST(BasicClient, RefusesIntervalsBelowTenMilliseconds) {
    struct Case {
        long value;
        long interval;
        std::string err;
    } const cases[] = {
        {0, 10, "***ERROR*** interval msec must be positive value. [0]\n"},
        {-5, 10, "***ERROR*** interval msec must be positive value. [-5]\n"},
        {9, 10, "***ERROR*** interval msec should be more than or equal 10. [9]\n"},
        {10, 10, ""},
        {1500, 1500, ""},
    };
    for (const Case& c : cases) {
        BasicClient client;
        testing::internal::CaptureStderr();
        client.setIntervalMSec(c.value);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.value;
        EXPECT_EQ(client.intervalMSec(), c.interval) << c.value;
    }
    BasicClient client;
    // Starting from 70 tells keeping the last value apart from falling back to 10, which the table
    // above cannot do.
    client.setIntervalMSec(70);
    testing::internal::CaptureStderr();
    client.setIntervalMSec(9);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(client.intervalMSec(), 70);  // the last accepted value stays
}

TEST(BasicClient, CommandsLeaveAsOneDatagramWithTheirNulByte) {
    LoopbackPeer server;
    BasicClient client;
    // Without a socket, sending and receiving report 0 bytes rather than an error.
    EXPECT_EQ(client.sendMessage("(look)"), 0);  // no socket yet
    EXPECT_EQ(client.recvMessage(), 0);
    ASSERT_TRUE(client.connectTo("localhost", server.port(), 50));
    EXPECT_TRUE(client.isServerAlive());
    EXPECT_EQ(client.intervalMSec(), 50);
    EXPECT_EQ(client.sendMessage("(look)"), 7);
    std::string got;
    ASSERT_TRUE(server.receive(got));
    EXPECT_EQ(got, std::string("(look)\0", 7));
}

TEST(BasicClient, ReceivedTextIsBoundedAndEndsAtTheFirstNulByte) {
    LoopbackPeer server;
    BasicClient client;
    ASSERT_TRUE(connectAndGreet(client, server));

    // The result counts the bytes received, while the text stops at the first NUL byte: "(ok)",
    // NUL and "junk" give 9 bytes but four characters. Beyond 8192 bytes the rest of a datagram is
    // lost.
    struct Case {
        const char* name;
        std::string datagram;
        int result;
        std::string text;
    } const cases[] = {
        {"largest datagram", std::string(8192, 'x'), 8192, std::string(8192, 'x')},
        {"longer datagram is cut", std::string(9000, 'y'), 8192, std::string(8192, 'y')},
        {"text ends at its NUL byte", std::string("(ok)\0junk", 9), 9, "(ok)"},
        {"empty text", std::string("\0", 1), 1, ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(server.reply(c.datagram));
        EXPECT_EQ(receiveWaiting(client), c.result) << c.name;
        EXPECT_EQ(std::string(client.message()), c.text) << c.name;
    }
    // Nothing waiting: the last text stays.
    EXPECT_EQ(client.recvMessage(), 0);
    // This is the text of the last case in the table, so a case added after it changes what is
    // expected here.
    EXPECT_EQ(std::string(client.message()), "");
}

// Queued datagrams are read like received ones, before anything on the socket; without a
// socket they are all there is.
TEST(BasicClient, QueuedDatagramsComeFirstAndAreReadLikeReceivedOnes) {
    // This client is never connected, so what it reads can come from the queue alone.
    BasicClient alone;
    alone.queueDatagram(std::string("(ok)\0junk", 9));
    alone.queueDatagram(std::string(9000, 'y'));
    EXPECT_EQ(alone.recvMessage(), 9);
    EXPECT_EQ(std::string(alone.message()), "(ok)");
    EXPECT_EQ(alone.recvMessage(), 8192);
    EXPECT_EQ(std::string(alone.message()), std::string(8192, 'y'));
    EXPECT_EQ(alone.recvMessage(), 0);

    LoopbackPeer server;
    BasicClient client;
    ASSERT_TRUE(connectAndGreet(client, server));
    // A loopback datagram is in the socket's queue once the send returns.
    ASSERT_TRUE(server.reply(std::string("(sent)\0", 7)));
    // Queued after "(sent)" has reached the socket, yet expected first: the queue goes before the
    // socket whatever the order of arrival.
    client.queueDatagram(std::string("(queued)\0", 9));
    EXPECT_EQ(client.recvMessage(), 9);
    EXPECT_EQ(std::string(client.message()), "(queued)");
    EXPECT_EQ(receiveWaiting(client), 7);
    EXPECT_EQ(std::string(client.message()), "(sent)");
}

}  // namespace
}  // namespace vesk
