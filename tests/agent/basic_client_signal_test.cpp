// A child process runs the client loop the way the entry does, with the entry's signal handling,
// against a scripted server in the test; the test signals it and reads what it wrote.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tests/network/loopback_peer.h"
#include "vesk/agent/basic_client.h"
#include "vesk/agent/soccer_agent.h"
#include "vesk/param/cmd_line_parser.h"
#include "vesk/param/param_map.h"

namespace vesk {
namespace {

using test::LoopbackPeer;

// The handler only passes the signal number to a static function, so it needs no pointer to the
// client. The loop acts on the request later, once the interrupted wait or the running hook has
// returned.
extern "C" void sigExitHandle(int signal) { BasicClient::requestExit(signal); }

// SIGUSR1 gets an empty handler because its default action would end the process, and SIG_IGN
// would not interrupt a blocking call at all.
extern "C" void ignoreSignal(int) {}

// Shows that the process left through exit(), which destroys static objects.
struct ExitWitness {
    // The line goes to the same pipe as the "Killed" notice, so the expected text also fixes their
    // order.
    ~ExitWitness() { std::fputs("static objects destroyed\n", stderr); }
};

// Says goodbye the way the coach does.
class FarewellAgent : public SoccerAgent {
  public:
    bool initImpl(CmdLineParser& cmd_parser) override {
        ParamMap options("Test options");
        options.add()("port", "", &M_port);
        return cmd_parser.parse(options);
    }
    // The test waits for this "(init ALPHA)" before it runs its steps. It also tells the scripted
    // server the address to answer.
    bool handleStart() override {
        M_client->connectTo("127.0.0.1", M_port, 100);
        M_client->sendMessage("(init ALPHA)");
        return true;
    }
    // Reads on until nothing is left, so one call handles all waiting datagrams.
    void handleMessage() override {
        while (M_client->recvMessage() > 0) {
            const std::string text = M_client->message();
            if (text == "(ping)") {
                M_client->sendMessage("(pong)");
            } else if (text == "(raise)") {
                // raise() returns after the handler has run, so the exit request is already set
                // when "(after-raise)" is sent. Its arrival proves that a request does not cut a
                // running hook short.
                std::raise(SIGTERM);
                M_client->sendMessage("(after-raise)");
            } else if (text == "(end)") {
                // Ends the loop by the ordinary way. finalize() then finds the server gone and
                // sends no "(bye)", but still prints its line.
                M_client->setServerAlive(false);
            }
        }
    }
    void handleTimeout(int, int) override {}
    void handleExit() override { finalize(); }

    // Reached by one of two ways: from handleExit() when the loop ends by itself, or from
    // runLikeTheEntry() after an exit request, which skips the exit hook. That is why the farewell
    // line appears once in either case.
    void finalize() {
        if (M_client->isServerAlive()) {
            M_client->sendMessage("(bye)");
            M_client->setServerAlive(false);
        }
        std::cout << "ALPHA coach: finished." << std::endl;
    }

  private:
    int M_port = 0;
};

bool installHandler(int signal, void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART, a blocking call such as poll() fails with EINTR instead of resuming,
    // which lets the loop notice the signal.
    action.sa_flags = 0;
    return ::sigaction(signal, &action, nullptr) == 0;
}

// The entry's sequence; never returns.
[[noreturn]] void runLikeTheEntry(int server_port) {
    // It has to be static: exit() destroys static objects but not the automatic ones in this
    // function, such as client and agent.
    static ExitWitness witness;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (!installHandler(signal, sigExitHandle)) {
            // Status 3 matches no expected status, and _Exit() skips the static destructors, so a
            // failed set-up cannot pass for a normal end.
            std::_Exit(3);
        }
    }
    installHandler(SIGUSR1, ignoreSignal);
    const std::string port = std::to_string(server_port);
    const char* const argv[] = {"kestro_coach", "--port", port.c_str()};
    BasicClient client;
    FarewellAgent agent;
    const bool ok = agent.init(&client, 3, argv);
    if (ok) {
        client.run(&agent);
    }
    // The notice is written before the farewell and before exit(), which gives the order "Killed"
    // and then "static objects destroyed" on stderr.
    if (BasicClient::exitRequested()) {
        std::cerr << "Killed. Exiting..." << std::endl;
        agent.finalize();
        std::exit(1);
    }
    std::exit(ok ? 0 : 1);
}

// SIGNAL uses the signal field, the other two kinds use text. SEND texts go out without a NUL
// byte, while EXPECT texts include the one the client adds.
struct Step {
    enum Kind { SIGNAL, SEND, EXPECT } kind;
    int signal;
    std::string text;
};

struct ChildResult {
    std::string out;
    std::string err;
    int status = -1;
};

// Reads to end of file, which comes once no process holds the write end. The parent must therefore
// have closed its own copy, and the child must have ended. The child's few lines fit in the pipe,
// so it does not block before they are read.
std::string drain(int fd) {
    std::string text;
    char buf[1024];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof(buf))) > 0) {
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

// Waits (generously) for the child to end; kills it when it hangs.
int reap(pid_t pid) {
    // Polls 1000 times at 10 ms, about ten seconds. The result is the raw wait status, to be taken
    // apart with WIFEXITED and WEXITSTATUS.
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

TEST(BasicClientSignal, ASignalEndsTheProcessWithTheFarewellAndStatusOne) {
    const std::string killed = "Killed. Exiting...\n";
    const std::string destroyed = "static objects destroyed\n";
    const std::string farewell = "ALPHA coach: finished.\n";
    // The explicit length of 6 keeps the NUL byte, which a plain literal conversion would drop.
    const std::string bye("(bye)\0", 6);
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int status;
        std::string err;
    } const cases[] = {
        {"SIGTERM while waiting",
         {{Step::SIGNAL, SIGTERM, ""}, {Step::EXPECT, 0, bye}},
         1,
         killed + destroyed},
        {"SIGINT while waiting",
         {{Step::SIGNAL, SIGINT, ""}, {Step::EXPECT, 0, bye}},
         1,
         killed + destroyed},
        {"SIGHUP while waiting",
         {{Step::SIGNAL, SIGHUP, ""}, {Step::EXPECT, 0, bye}},
         1,
         killed + destroyed},
        {"another signal interrupts the wait and the loop goes on",
         {{Step::SIGNAL, SIGUSR1, ""},
          {Step::SEND, 0, "(ping)"},
          {Step::EXPECT, 0, std::string("(pong)\0", 7)},
          {Step::SIGNAL, SIGTERM, ""},
          {Step::EXPECT, 0, bye}},
         1,
         killed + destroyed},
        {"SIGTERM inside a hook lets the hook finish",
         {{Step::SEND, 0, "(raise)"},
          {Step::EXPECT, 0, std::string("(after-raise)\0", 14)},
          {Step::EXPECT, 0, bye}},
         1,
         killed + destroyed},
        {"the server ends the match", {{Step::SEND, 0, "(end)"}}, 0, destroyed},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPeer server;
        ASSERT_TRUE(server.ok());
        int out_pipe[2];
        int err_pipe[2];
        ASSERT_EQ(::pipe(out_pipe), 0);
        ASSERT_EQ(::pipe(err_pipe), 0);
        // Nothing buffered may be written twice, once by each process.
        std::cout.flush();
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(out_pipe[1], STDOUT_FILENO);
            ::dup2(err_pipe[1], STDERR_FILENO);
            // Once duplicated, the originals must go: a write end left open elsewhere would keep
            // drain() from seeing the end of file.
            for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
                ::close(fd);
            }
            // This does not return, so the child never runs the parent's checks below.
            runLikeTheEntry(server.port());
        }
        ::close(out_pipe[1]);
        ::close(err_pipe[1]);

        std::string got;
        // The child is in its loop once its first command has arrived.
        ASSERT_TRUE(server.receive(got));
        EXPECT_EQ(got, std::string("(init ALPHA)\0", 13));
        // EXPECT steps also pace the script. In the SIGUSR1 case the "(pong)" must be back before
        // SIGTERM is sent, which proves that the loop outlived the first signal.
        for (const Step& step : c.steps) {
            if (step.kind == Step::SIGNAL) {
                ASSERT_EQ(::kill(pid, step.signal), 0);
            } else if (step.kind == Step::SEND) {
                ASSERT_TRUE(server.reply(step.text));
            } else {
                ASSERT_TRUE(server.receive(got));
                EXPECT_EQ(got, step.text);
            }
        }
        const int status = reap(pid);
        ChildResult result;
        result.out = drain(out_pipe[0]);
        result.err = drain(err_pipe[0]);
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);

        // A child killed by the signal's default action, or by reap() after hanging, fails here
        // rather than at the status check.
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status << ", stderr: " << result.err;
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, farewell);  // exactly once
        // Catches a second "(bye)", or a first one in the case where the server ended the match.
        EXPECT_FALSE(server.receive(got, 200)) << "unexpected datagram " << got;
    }
}

}  // namespace
}  // namespace vesk
