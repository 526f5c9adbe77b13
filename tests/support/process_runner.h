#pragma once

// Runs a program as a child process for end-to-end tests: start it with arguments, capture
// its standard output and error into files (readable while it runs), send it signals, wait
// for it with a time-out (killing it after), read its exit status. Also starts the scripted
// server `kestro_replay play` on a free port and reads that port back.
//
//     vesk::ChildProcess replay;
//     const int port = vesk::startReplay(replay, data + "/match-v9.4-synch.cap", {"--speed",
//     "20"});
//     ... run the coach against 127.0.0.1:port ...
//     EXPECT_EQ(replay.wait(30), 0);           // 0: the coach said (bye)
//     EXPECT_NE(replay.stdoutText().find("received bye 1"), std::string::npos);

#include <sys/types.h>

#include <string>
#include <vector>

namespace vesk {

class ChildProcess {
  public:
    ChildProcess();
    // Kills (SIGKILL) and reaps a child that is still running, and removes the capture files.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program (a path, not searched in PATH) with args; standard input is /dev/null.
    // Returns false, with error set, when a child was already started or it cannot be
    // started (also when exec fails).
    bool start(const std::string& program, const std::vector<std::string>& args,
               std::string* error = nullptr);

    pid_t pid() const { return M_pid; }

    // True while the child has not ended.
    bool running();

    // Sends a signal to the running child. False when it has ended.
    bool sendSignal(int signal);

    // Waits up to timeout_seconds for the child to end; kills it with SIGKILL after that.
    // Returns its exit status (0..255), 128 + the signal when a signal ended it, -1 when it
    // was never started. Calling it again returns the same value.
    int wait(double timeout_seconds);

    // True when the last wait had to kill the child.
    bool timedOut() const { return M_timed_out; }

    // Everything the child has written so far.
    std::string stdoutText() const;
    std::string stderrText() const;
    const std::string& stdoutPath() const { return M_stdout_path; }
    const std::string& stderrPath() const { return M_stderr_path; }

    // Waits up to timeout_seconds for a whole line of standard output that starts with
    // prefix and returns it without the newline; empty when none came (or the child ended).
    std::string waitForLine(const std::string& prefix, double timeout_seconds);

  private:
    void reap(int raw_status);

    pid_t M_pid = -1;
    bool M_ended = false;
    bool M_timed_out = false;
    int M_status = -1;
    std::string M_directory;
    std::string M_stdout_path;
    std::string M_stderr_path;
};

// Where the build put kestro_replay (tests have VESK_BINARY_DIR defined).
#ifdef VESK_BINARY_DIR
inline std::string replayBinary() { return VESK_BINARY_DIR "/kestro_replay"; }
#endif

// Starts `<binary> play <recording> --port 0 <args...>` and reads the port it chose from
// its first line ("kestro_replay: listening on port N"). Returns the port, or -1 when it
// did not come within timeout_seconds (the process is then killed).
int startReplay(ChildProcess& process, const std::string& binary, const std::string& recording,
                const std::vector<std::string>& args, double timeout_seconds = 10.0);

#ifdef VESK_BINARY_DIR
inline int startReplay(ChildProcess& process, const std::string& recording,
                       const std::vector<std::string>& args, double timeout_seconds = 10.0) {
    return startReplay(process, replayBinary(), recording, args, timeout_seconds);
}
#endif

}  // namespace vesk
