#pragma once

// The client loop: owns the UDP socket to the server, waits on it with select and a time-out,
// and turns what happens into calls of the agent's hooks. One thread, no locks.
//
// Signals. The loop also ends on a process-wide exit request, which a signal handler raises with
// requestExit() (that call only stores the signal number, so it is async-signal-safe). All the
// work a signal causes happens afterwards in ordinary code. The entry must:
//
//   1. install, with sigaction, sa_flags 0 (no SA_RESTART, so that the signal interrupts the
//      loop's select) and an empty sa_mask, for SIGINT, then SIGTERM, then SIGHUP, a handler
//      whose only statement is  vesk::BasicClient::requestExit(signal);  (when an installation
//      fails, it writes its report line and exits with status 1);
//   2. build the client and call the agent's init;
//   3. call client.run(&agent) when init succeeded (run returns at once when an exit was
//      requested before it);
//   4. afterwards, whatever init returned, when BasicClient::exitRequested() is true: write
//      "Killed. Exiting..." and a line end to standard error, call the agent's farewell (the
//      coach's finalize: "(bye)" while the server is still taken to be alive, then its farewell
//      line), and leave through std::exit(1) so that static objects (the debug log) are
//      destroyed;
//   5. otherwise return 1 when init failed and 0 after the run.
//
// run() leaves at once on an exit request: it checks the request before every wait and right
// after it (a signal during the wait interrupts select, one during a hook is seen when the hook
// returns), and it does not call handleExit then, so the farewell runs only once, from step 4.
// A signal that lands just before select is seen when that wait ends, one interval later.

#include <csignal>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "vesk/agent/journal.h"
#include "vesk/agent/keeper.h"

namespace vesk {

class GZCompressor;
class GZDecompressor;
class SoccerAgent;
class UDPSocket;

class BasicClient {
  public:
    // The largest datagram the loop receives; longer ones are cut.
    static constexpr int MAX_MESG = 8192;

    BasicClient();
    virtual ~BasicClient();

    BasicClient(const BasicClient&) = delete;
    BasicClient& operator=(const BasicClient&) = delete;

    // Records a request to end the loop. Async-signal-safe; meant to be the whole body of the
    // entry's signal handler.
    static void requestExit(int signal);

    // True once requestExit has been called; exitSignal() is the signal it was given.
    static bool exitRequested();
    static int exitSignal();

    // Forgets a recorded request (for a process that has dealt with it and goes on).
    static void clearExitRequest();

    // Creates the socket to host:port and switches the loop on. Reports and returns false, with
    // the loop off, when the socket cannot be set up.
    bool connectTo(const char* host, int port, const long& interval_msec);

    // Runs the loop until a hook clears the loop flag, select fails, or an exit is requested.
    // The agent must not be null.
    void run(SoccerAgent* agent);

    // Sends the text and its terminating NUL byte as one datagram, deflated while compression is
    // on. Returns the bytes sent, 0 without a socket or when the compressor produced nothing,
    // -1 when the send failed.
    int sendMessage(const char* msg);

    // Reads one waiting datagram from the server, dropping (uninflated) those of strangers on the
    // way. Returns its size, 0 when nothing is waiting or there is no socket, -1 on a receive
    // error; message() changes only when the result is positive.
    int recvMessage();

    // Who counts as the server. Until fixServerPort(), the port the last command went to may
    // send anything, and another port of the server's host only a datagram that opens with one
    // of these prefixes, the replies to the agent's introduction; each such reply moves later
    // commands to its port. Without prefixes (the default) any port of the host may speak and
    // be followed. Kept for every later connection.
    void setHandshakeReplies(const std::vector<std::string>& prefixes);
    // The server has admitted the agent: from now on only the port it answered from may speak.
    void fixServerPort();

    // The datagrams dropped because they did not come from the server, and the sender of the
    // first ("address:port", empty while there was none).
    long strangerCount() const;
    std::string firstStranger() const;

    // Hands recvMessage a datagram as if the server had sent it: queued datagrams come first,
    // in order, before the socket is read. Lets an agent run without a network (the dispatcher
    // fuzz target feeds the coach this way).
    void queueDatagram(const std::string& datagram) { M_queued.push_back(datagram); }

    // The text of the last datagram received (inflated while compression is on), up to its
    // first NUL byte.
    const char* message() const { return M_received_message.c_str(); }

    void setServerAlive(bool alive) { M_server_alive = alive; }
    bool isServerAlive() const { return M_server_alive; }

    // Refuses, with a report, values below 10 and keeps the old interval.
    void setIntervalMSec(const long& interval_msec);
    long intervalMSec() const { return M_interval_msec; }

    // Follows the level the server confirmed: 0 to 9 switch compression on with a fresh pair of
    // streams (the server keeps compressing at 0, with stored blocks), a negative level switches
    // it off, a level above 9 is refused with a report. Returns the level in force before
    // (NO_COMPRESSION while off).
    int setCompressionLevel(int level);
    int compressionLevel() const { return M_compression_level; }
    static constexpr int NO_COMPRESSION = -1;

    // Kept alive by a keeper (keeper.h): connectTo takes over the inherited socket instead of
    // opening one, and the client journals everything it receives and sends. Call before
    // connectTo.
    void keepAlive(const KeeperLink& link);
    bool kept() const { return M_link.kept(); }
    // Started again by the keeper after a death: replayJournal() is due.
    bool resuming() const { return M_link.kept() && M_link.resume_signal != 0; }

    // Rebuilds the agent's state from the journal: feeds every journaled datagram, batch by
    // batch, through the agent's message hook as the loop did (inflated as they were), runs
    // the action wherever the time-out hook had run it, and aims the socket at the server's
    // journaled address. Nothing is written to standard output or error meanwhile, and no
    // command the journal shows is sent again: a journaled command counts as sent. The
    // commands the replay makes beyond those (the dead process decided on them but died before
    // it could journal them) go out. A datagram that was the last one being handled at two
    // deaths is skipped. Returns the datagrams replayed.
    long replayJournal(SoccerAgent* agent);
    bool replaying() const { return M_replaying; }

    // The time-out hook is about to run the agent's action: journaled, so that a replay runs
    // it at the same point.
    void markTimedAction();

  private:
    // Writes the server's address and the compression state for the keeper.
    void noteToKeeper();
    // Hands the replayed journal's next datagram of the current batch to M_buffer; applies
    // the commands and addresses on the way. Returns its size, 0 at the batch's end.
    int nextReplayedDatagram();
    // Aims the socket at a journaled address; other entries need nothing.
    void applyReplayed(const Journal::Entry& entry);

    std::shared_ptr<UDPSocket> M_socket;
    bool M_server_alive;
    long M_interval_msec;
    char M_buffer[MAX_MESG];
    std::shared_ptr<GZCompressor> M_compressor;
    std::shared_ptr<GZDecompressor> M_decompressor;
    int M_compression_level;
    std::string M_compressed_message;
    std::string M_received_message;
    std::deque<std::string> M_queued;
    std::vector<std::string> M_handshake_replies;
    // Datagrams recvMessage has handed out: the loop tells the server's from strangers' by it.
    unsigned long M_received_count;

    KeeperLink M_link;
    Journal M_journal;
    // The next datagram received opens a batch of the message hook.
    bool M_batch_start;
    bool M_replaying;
    bool M_replay_batch_open;
    std::vector<Journal::Entry> M_replay;
    std::size_t M_replay_pos;
    long M_replay_received;  // received entries passed so far
    long M_replay_skip;      // the received entry to skip; -1: none
    // The commands the journal shows sent from the hooks a replay runs, and those the replay
    // has made so far.
    long M_replay_journaled_sends;
    long M_replay_sends;
    // Within the start hook or the time-out hook before its action: what is sent there, a
    // replay does not send again.
    bool M_unreplayed;
    // After a resume, reported to the agent once the first live hook has run.
    bool M_resume_report_due;
    std::string M_skipped_datagram;
};

}  // namespace vesk
