#pragma once

// The abstract agent the client loop drives: one start hook, a message hook whenever datagrams
// are waiting, a time-out hook whenever the interval passed in silence, and one exit hook. The
// coach agent implements them; the loop itself knows nothing about soccer.

#include <string>

namespace vesk {

class BasicClient;
class CmdLineParser;

class SoccerAgent {
  public:
    SoccerAgent() = default;
    virtual ~SoccerAgent() = default;

    SoccerAgent(const SoccerAgent&) = delete;
    SoccerAgent& operator=(const SoccerAgent&) = delete;

    // Remembers the client and reads the options from the program arguments (through a parser
    // that lives for this call only). Returns what initImpl returns.
    bool init(BasicClient* client, int argc, const char* const* argv);

    // Reads the options. False stops the process before any network traffic.
    virtual bool initImpl(CmdLineParser& cmd_parser) = 0;

    // Connects and introduces the agent. False skips the loop: only handleExit follows.
    virtual bool handleStart() = 0;

    // Datagrams are waiting: drain them with BasicClient::recvMessage until it returns 0 or less,
    // since the loop itself reads nothing.
    virtual void handleMessage() = 0;

    // Nothing arrived within the interval: timeout_count consecutive time-outs, waited_msec
    // milliseconds (in multiples of the interval) since the last datagram.
    virtual void handleTimeout(int timeout_count, int waited_msec) = 0;

    // The loop has ended (not called when it ended on an exit request; see BasicClient).
    virtual void handleExit() = 0;

    // A journal replay reached a point where the time-out hook had run the action.
    virtual void handleTimedAction() {}

    // A resumed agent has handled its first live datagrams or time-out: signal is the one the
    // previous process died by, msec the time from that death to now, skipped the text of a
    // datagram the replay left out (empty when none was). A replay also calls it, with output
    // swallowed and msec negative, where the journal shows an earlier resume.
    virtual void handleResumed(int /*signal*/, double /*msec*/, const std::string& /*skipped*/) {}

  protected:
    BasicClient* M_client = nullptr;  // not owned; null until init
};

}  // namespace vesk
