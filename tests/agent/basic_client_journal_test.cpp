// The client's side of the keeper: journaling what it receives and sends, and the replay that
// rebuilds an agent from a journal, over a real UDP socket on 127.0.0.1.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/network/loopback_peer.h"
#include "tests/support/temp_dir.h"
#include "vesk/agent/basic_client.h"
#include "vesk/agent/journal.h"
#include "vesk/agent/soccer_agent.h"

namespace vesk {
namespace {

using test::loopbackAddress;
using test::LoopbackPeer;

// Writes down every hook call: "batch a b" for the datagrams one message hook drained, "timed"
// for a replayed action, "resumed <signal> [skipped]". It answers each "(think)" with
// "(done)", and ends the loop after its first live batch.
class RecordingAgent : public SoccerAgent {
  public:
    std::vector<std::string> calls;

    bool initImpl(CmdLineParser&) override { return true; }
    bool handleStart() override { return true; }
    void handleMessage() override {
        std::string batch = "batch";
        bool think = false;
        while (M_client->recvMessage() > 0) {
            batch += std::string(" ") + M_client->message();
            think = think || std::string(M_client->message()) == "(think)";
        }
        calls.push_back(batch);
        if (think) M_client->sendMessage("(done)");
        if (!M_client->replaying()) M_client->setServerAlive(false);
    }
    void handleTimeout(int, int) override {}
    void handleExit() override {}
    void handleTimedAction() override { calls.push_back("timed"); }
    void handleResumed(int signal, double msec, const std::string& skipped) override {
        calls.push_back("resumed " + std::to_string(signal) + (msec < 0 ? " replayed" : "") +
                        (skipped.empty() ? "" : " skipped " + skipped));
    }
    void attach(BasicClient* client) { M_client = client; }
};

std::string datagram(const std::string& text) { return text + '\0'; }

struct Fixture {
    TempDir dir;
    LoopbackPeer server;  // the server's coach port, where an init goes
    LoopbackPeer game;    // the port the server answers from
    int socket_fd = -1;   // the keeper's socket
    std::string path;

    Fixture() : path(dir.file("journal")) {
        ::close(::open(path.c_str(), O_CREAT | O_WRONLY, 0600));
        socket_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local = loopbackAddress(0);
        ::bind(socket_fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local));
    }

    void write(const std::vector<std::pair<Journal::Kind, std::string>>& entries) {
        Journal journal;
        ASSERT_TRUE(journal.open(path, true));
        for (const auto& e : entries) ASSERT_TRUE(journal.append(e.first, e.second));
    }

    std::string peer() const {
        const sockaddr_in a = loopbackAddress(game.port());
        std::string bytes(6, '\0');
        std::memcpy(&bytes[0], &a.sin_addr.s_addr, 4);
        std::memcpy(&bytes[4], &a.sin_port, 2);
        return bytes;
    }

    std::vector<Journal::Entry> journal() const {
        std::vector<Journal::Entry> entries;
        EXPECT_TRUE(Journal::load(path, entries));
        return entries;
    }
};

// The replay drains each journaled batch in one message hook, runs the action where the
// time-out hook ran it, records earlier resumes where they happened, sends nothing the journal
// shows sent but the answer the dead process still owed, and leaves the socket aimed at the
// server's journaled port; then the loop goes on live and reports the resume once.
TEST(BasicClientJournal, AReplayRebuildsTheBatchesAndGoesOnWhereTheJournalEnds) {
    Fixture f;
    f.write({{Journal::SENT_UNREPLAYED, datagram("(init ALPHA)")},
             {Journal::RECEIVED_FIRST, datagram("(init l ok)")},
             {Journal::PEER, f.peer()},
             {Journal::RECEIVED, datagram("(server_param)")},
             {Journal::RECEIVED_FIRST, datagram("(see_global 0)")},
             {Journal::TIMED_ACTION, ""},
             {Journal::RECEIVED_FIRST, datagram("(think)")},
             {Journal::SENT, datagram("(done)")},
             {Journal::RESUMED, "11 4"},
             {Journal::RECEIVED_FIRST, datagram("(see_global 1)")},
             {Journal::RECEIVED, datagram("(think)")}});
    KeeperLink link;
    link.socket_fd = f.socket_fd;
    link.journal = f.path;
    link.resume_signal = 9;
    BasicClient client;
    client.keepAlive(link);
    ASSERT_TRUE(client.connectTo("127.0.0.1", f.server.port(), 10));
    RecordingAgent agent;
    agent.attach(&client);
    EXPECT_EQ(client.replayJournal(&agent), 6);
    EXPECT_EQ(agent.calls,
              (std::vector<std::string>{"batch (init l ok) (server_param)", "batch (see_global 0)",
                                        "timed", "batch (think)", "resumed 11 replayed",
                                        "batch (see_global 1) (think)"}));
    std::string got;
    ASSERT_TRUE(f.game.receive(got));
    EXPECT_EQ(got, datagram("(done)"));
    EXPECT_FALSE(f.game.receive(got, 100));
    EXPECT_FALSE(f.server.receive(got, 0));
    std::vector<Journal::Entry> entries = f.journal();
    ASSERT_EQ(entries.size(), 13u);
    EXPECT_EQ(entries[11].kind, Journal::RESUMED);
    EXPECT_EQ(entries[11].data, "9 6");
    EXPECT_EQ(entries[12].kind, Journal::SENT);
    EXPECT_EQ(entries[12].data, datagram("(done)"));

    // Live again: what comes is journaled before it is handled, the answer before it goes to
    // the journaled port, and the resume is reported after the first batch.
    agent.calls.clear();
    ASSERT_TRUE(client.isServerAlive());
    sockaddr_in coach;
    socklen_t len = sizeof(coach);
    ASSERT_EQ(::getsockname(f.socket_fd, reinterpret_cast<sockaddr*>(&coach), &len), 0);
    coach.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_TRUE(f.game.sendTo(datagram("(think)"), coach));
    client.run(&agent);
    EXPECT_EQ(agent.calls, (std::vector<std::string>{"batch (think)", "resumed 9"}));
    ASSERT_TRUE(f.game.receive(got));
    EXPECT_EQ(got, datagram("(done)"));
    entries = f.journal();
    ASSERT_EQ(entries.size(), 15u);
    EXPECT_EQ(entries[13].kind, Journal::RECEIVED_FIRST);
    EXPECT_EQ(entries[13].data, datagram("(think)"));
    EXPECT_EQ(entries[14].kind, Journal::SENT);
    EXPECT_EQ(entries[14].data, datagram("(done)"));
}

// The last datagram before a resume that found no more than the one before it killed the
// coach twice: the next replay leaves it out and names it.
TEST(BasicClientJournal, ADatagramTheCoachDiedOnTwiceIsLeftOutAndReported) {
    struct Case {
        const char* resumes;  // the earlier resumes' marks
        bool skipped;
    };
    const Case cases[] = {{"", false}, {"9 1", false}, {"9 2", true}};
    for (const Case& c : cases) {
        Fixture f;
        std::vector<std::pair<Journal::Kind, std::string>> entries = {
            {Journal::RECEIVED_FIRST, datagram("(init l ok)")},
            {Journal::PEER, f.peer()},
            {Journal::RECEIVED_FIRST, datagram("(fatal)")}};
        if (*c.resumes) entries.push_back({Journal::RESUMED, c.resumes});
        f.write(entries);
        KeeperLink link;
        link.socket_fd = ::dup(f.socket_fd);
        link.journal = f.path;
        link.resume_signal = 11;
        BasicClient client;
        client.keepAlive(link);
        ASSERT_TRUE(client.connectTo("127.0.0.1", f.server.port(), 10));
        RecordingAgent agent;
        agent.attach(&client);
        client.replayJournal(&agent);
        sockaddr_in coach;
        socklen_t len = sizeof(coach);
        ASSERT_EQ(::getsockname(link.socket_fd, reinterpret_cast<sockaddr*>(&coach), &len), 0);
        coach.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_TRUE(f.game.sendTo(datagram("(see_global 1)"), coach));
        client.run(&agent);
        const std::string last = agent.calls.back();
        EXPECT_EQ(last, c.skipped ? "resumed 11 skipped (fatal)" : "resumed 11") << c.resumes;
        const bool fatal_replayed =
            std::find(agent.calls.begin(), agent.calls.end(), "batch (fatal)") != agent.calls.end();
        EXPECT_EQ(fatal_replayed, !c.skipped) << c.resumes;
    }
}

}  // namespace
}  // namespace vesk
