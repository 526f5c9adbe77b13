/*
 * Runs a program as a child process whose output goes to two files in a private temporary
 * directory, where it can be read while the child runs or after it ends. start() must come first
 * and works once per object. The other calls learn of the child's end through running(), which
 * collects the exit status by polling; M_ended then keeps the pid from being signalled or waited
 * for again. startReplay builds on this to launch a replay server and learn its port.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace vesk {

namespace {

using Clock = std::chrono::steady_clock;

const auto POLL_STEP = std::chrono::milliseconds(5);

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Clock::time_point after(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

// If the directory cannot be made, M_directory stays empty; start() then refuses to run and the
// destructor has nothing to remove.
ChildProcess::ChildProcess() {
    char pattern[] = "/tmp/vesk_child_XXXXXX";
    if (::mkdtemp(pattern) != nullptr) {
        M_directory = pattern;
        M_stdout_path = M_directory + "/stdout.txt";
        M_stderr_path = M_directory + "/stderr.txt";
    }
}

ChildProcess::~ChildProcess() {
    // A child already collected is left alone, since the system may have given its pid to another
    // process. One still running is killed and waited for, so that no zombie stays behind.
    if (M_pid > 0 && !M_ended) {
        ::kill(M_pid, SIGKILL);
        int raw = 0;
        ::waitpid(M_pid, &raw, 0);
    }
    if (!M_directory.empty()) {
        ::unlink(M_stdout_path.c_str());
        ::unlink(M_stderr_path.c_str());
        ::rmdir(M_directory.c_str());
    }
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                         std::string* error) {
    const auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    if (M_pid > 0) return fail("already started");
    if (M_directory.empty()) return fail("no temporary directory");

    // Everything the child needs is prepared before fork: after it, only exec-safe calls.
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of words, which must not change or go away before the
    // exec. execv needs the null at the end to find the end of the list.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    // With O_CLOEXEC these descriptors close at the exec, while the copies dup2 makes on 0, 1 and
    // 2 do not inherit the flag and stay open for the program.
    const int out = ::open(M_stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(M_stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int exec_report[2] = {-1, -1};  // closes on a successful exec; carries errno otherwise
    if (out < 0 || err < 0 || in < 0 || ::pipe2(exec_report, O_CLOEXEC) != 0) {
        for (const int fd : {out, err, in, exec_report[0], exec_report[1]}) {
            if (fd >= 0) ::close(fd);
        }
        return fail(std::string("cannot prepare the child: ") + std::strerror(errno));
    }

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        // Reached just when execv fails. The errno goes to the parent through the pipe, and _exit
        // ends the copy without running the parent's exit handlers or flushing its stdio buffers a
        // second time.
        const int code = errno;
        const ssize_t ignored = ::write(exec_report[1], &code, sizeof(code));
        (void)ignored;
        ::_exit(127);
    }
    ::close(out);
    ::close(err);
    ::close(in);
    ::close(exec_report[1]);
    if (pid < 0) {
        ::close(exec_report[0]);
        return fail(std::string("fork: ") + std::strerror(errno));
    }
    M_pid = pid;
    int code = 0;
    ssize_t got;
    // Blocks until the exec has succeeded or failed. Success closes the child's end of the pipe
    // and read returns 0; failure delivers an errno. The parent must have closed its own write end
    // by now, or the end of file would never come.
    do {
        got = ::read(exec_report[0], &code, sizeof(code));
    } while (got < 0 && errno == EINTR);
    ::close(exec_report[0]);
    if (got == static_cast<ssize_t>(sizeof(code))) {
        // Collects the child that is about to exit with 127. M_pid stays set, so the object cannot
        // be started again.
        wait(5.0);
        return fail("cannot run " + program + ": " + std::strerror(code));
    }
    return true;
}

// Follows the shell's convention for a death by signal: SIGKILL, number 9, gives 137.
void ChildProcess::reap(int raw_status) {
    M_ended = true;
    if (WIFEXITED(raw_status)) {
        M_status = WEXITSTATUS(raw_status);
    } else if (WIFSIGNALED(raw_status)) {
        M_status = 128 + WTERMSIG(raw_status);
    }
}

bool ChildProcess::running() {
    if (M_pid <= 0 || M_ended) return false;
    int raw = 0;
    // WNOHANG makes this return 0 at once while the child is alive. The status can be fetched a
    // single time, so it is stored by reap() on the spot.
    const pid_t got = ::waitpid(M_pid, &raw, WNOHANG);
    if (got == M_pid) reap(raw);
    return !M_ended;
}

bool ChildProcess::sendSignal(int signal) { return running() && ::kill(M_pid, signal) == 0; }

// Returns the exit status, or -1 when nothing was started. A child that has already ended is not
// counted as timed out, even with a timeout of 0, because running() is asked before the clock. One
// killed at the deadline normally gives 137.
int ChildProcess::wait(double timeout_seconds) {
    if (M_pid <= 0) return -1;
    const Clock::time_point deadline = after(timeout_seconds);
    while (running()) {
        if (Clock::now() >= deadline) {
            M_timed_out = true;
            ::kill(M_pid, SIGKILL);
            int raw = 0;
            if (::waitpid(M_pid, &raw, 0) == M_pid) reap(raw);
            break;
        }
        std::this_thread::sleep_for(POLL_STEP);
    }
    return M_status;
}

std::string ChildProcess::stdoutText() const { return readFile(M_stdout_path); }

std::string ChildProcess::stderrText() const { return readFile(M_stderr_path); }

std::string ChildProcess::waitForLine(const std::string& prefix, double timeout_seconds) {
    const Clock::time_point deadline = after(timeout_seconds);
    for (;;) {
        std::istringstream lines(stdoutText());
        std::string line;
        // Only whole lines count: the last one may still be being written.
        while (std::getline(lines, line)) {
            // getline sets eof when it runs out of text before finding a newline, which marks the
            // unfinished line.
            if (!lines.eof() && line.compare(0, prefix.size(), prefix) == 0) return line;
        }
        if (!running() || Clock::now() >= deadline) return std::string();
        std::this_thread::sleep_for(POLL_STEP);
    }
}

// Passes port 0 and reads the real port from the line the server prints, so "kestro_replay:
// listening on port 43127" gives 43127. Returns -1 on failure.
int startReplay(ChildProcess& process, const std::string& binary, const std::string& recording,
                const std::vector<std::string>& args, double timeout_seconds) {
    std::vector<std::string> all = {"play", recording, "--port", "0"};
    all.insert(all.end(), args.begin(), args.end());
    if (!process.start(binary, all)) return -1;
    static const std::string PREFIX = "kestro_replay: listening on port ";
    const std::string line = process.waitForLine(PREFIX, timeout_seconds);
    const int port = line.empty() ? -1 : std::atoi(line.c_str() + PREFIX.size());
    // Covers both a missing line and one without a number, for which atoi gives 0. The child is
    // killed and collected before returning, so a failed start leaves no server running.
    if (port <= 0) {
        process.sendSignal(SIGKILL);
        process.wait(5.0);
        return -1;
    }
    return port;
}

}  // namespace vesk
