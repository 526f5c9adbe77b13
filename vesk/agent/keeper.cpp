#include "vesk/agent/keeper.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>

namespace vesk {

namespace {

const char* const ENV_JOURNAL = "KESTRO_COACH_JOURNAL";
const char* const ENV_NOTE_FD = "KESTRO_COACH_NOTE_FD";
const char* const ENV_RESUME = "KESTRO_COACH_RESUME";
const char* const ENV_DIED_AT = "KESTRO_COACH_DIED_AT";

// The descriptors the child finds its socket and its note pipe at.
const int CHILD_SOCKET_FD = 3;
const int CHILD_NOTE_FD = 4;

// Written by the signal handler: the child it passes signals to, and the last signal it got.
volatile std::sig_atomic_t S_child = 0;
volatile std::sig_atomic_t S_signal = 0;

extern "C" void keeperSignal(int signal) {
    S_signal = signal;
    // kill() is async-signal-safe; between children there is nobody to pass it to.
    const pid_t child = static_cast<pid_t>(S_child);
    if (child > 0) ::kill(child, signal);
}

const int PASSED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

bool setHandler(int signal, void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    return ::sigaction(signal, &action, nullptr) == 0;
}

void blockPassedSignals(int how) {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : PASSED_SIGNALS) sigaddset(&set, s);
    ::sigprocmask(how, &set, nullptr);
}

// "(bye)" and its NUL byte to the server from the coach's own socket. With compression on, the
// server inflates each datagram as a stream of its own, as the coach deflates each.
void sayBye(int socket_fd, const KeeperNote& note) {
    if (note.port == 0) return;
    static const char BYE[] = "(bye)";
    std::string datagram(BYE, sizeof(BYE));
    if (note.compressed) {
        unsigned char deflated[64];
        uLongf size = sizeof(deflated);
        if (::compress2(deflated, &size, reinterpret_cast<const Bytef*>(BYE), sizeof(BYE),
                        Z_DEFAULT_COMPRESSION) != Z_OK) {
            return;
        }
        datagram.assign(reinterpret_cast<const char*>(deflated), size);
    }
    sockaddr_in to;
    std::memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = note.address;
    to.sin_port = note.port;
    if (::sendto(socket_fd, datagram.data(), datagram.size(), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof(to)) < 0) {
        std::perror("sendto");
    }
}

// The last whole note waiting in the pipe, or note unchanged.
void readNotes(int fd, KeeperNote& note) {
    KeeperNote read_note;
    while (::read(fd, &read_note, sizeof(read_note)) == static_cast<ssize_t>(sizeof(read_note))) {
        note = read_note;
    }
}

void startChild(char** argv, int socket_fd, int note_fd, const std::string& journal,
                int resume_signal, std::int64_t died_at) {
    for (const int s : PASSED_SIGNALS) setHandler(s, SIG_DFL);
    blockPassedSignals(SIG_UNBLOCK);
    // The coach ends, saying "(bye)", when the keeper is gone: nothing would hold the socket.
    const pid_t keeper = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != keeper) _exit(1);

    // dup2 onto itself keeps close-on-exec: clear it explicitly.
    if ((socket_fd != CHILD_SOCKET_FD && ::dup2(socket_fd, CHILD_SOCKET_FD) < 0) ||
        (note_fd != CHILD_NOTE_FD && ::dup2(note_fd, CHILD_NOTE_FD) < 0)) {
        std::perror("dup2");
        _exit(127);
    }
    ::fcntl(CHILD_SOCKET_FD, F_SETFD, 0);
    ::fcntl(CHILD_NOTE_FD, F_SETFD, 0);

    const std::string pid = std::to_string(::getpid());
    ::setenv("LISTEN_FDS", "1", 1);
    ::setenv("LISTEN_PID", pid.c_str(), 1);
    ::setenv(ENV_JOURNAL, journal.c_str(), 1);
    ::setenv(ENV_NOTE_FD, std::to_string(CHILD_NOTE_FD).c_str(), 1);
    if (resume_signal != 0) {
        ::setenv(ENV_RESUME, std::to_string(resume_signal).c_str(), 1);
        ::setenv(ENV_DIED_AT, std::to_string(died_at).c_str(), 1);
    } else {
        ::unsetenv(ENV_RESUME);
        ::unsetenv(ENV_DIED_AT);
    }
    ::execv("/proc/self/exe", argv);
    std::perror("execv");
    _exit(127);
}

}  // namespace

std::int64_t Keeper::monotonicNs() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

KeeperLink KeeperLink::fromEnvironment() {
    KeeperLink link;
    const char* const fds = std::getenv("LISTEN_FDS");
    const char* const pid = std::getenv("LISTEN_PID");
    const char* const journal = std::getenv(ENV_JOURNAL);
    const char* const note = std::getenv(ENV_NOTE_FD);
    const char* const resume = std::getenv(ENV_RESUME);
    const char* const died = std::getenv(ENV_DIED_AT);
    const bool ours = fds && pid && journal && std::strcmp(fds, "1") == 0 &&
                      std::strtol(pid, nullptr, 10) == static_cast<long>(::getpid());
    if (ours) {
        link.socket_fd = CHILD_SOCKET_FD;
        link.journal = journal;
        link.note_fd = note ? static_cast<int>(std::strtol(note, nullptr, 10)) : -1;
        link.resume_signal = resume ? static_cast<int>(std::strtol(resume, nullptr, 10)) : 0;
        link.died_at_ns = died ? std::strtoll(died, nullptr, 10) : 0;
        ::fcntl(link.socket_fd, F_SETFD, FD_CLOEXEC);
        if (link.note_fd >= 0) {
            ::fcntl(link.note_fd, F_SETFD, FD_CLOEXEC);
            // A full pipe must never stop the coach.
            ::fcntl(link.note_fd, F_SETFL, ::fcntl(link.note_fd, F_GETFL) | O_NONBLOCK);
        }
    }
    for (const char* name :
         {"LISTEN_FDS", "LISTEN_PID", ENV_JOURNAL, ENV_NOTE_FD, ENV_RESUME, ENV_DIED_AT}) {
        ::unsetenv(name);
    }
    return link;
}

int Keeper::run(char** argv) {
    const int socket_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_fd < 0) {
        std::perror("socket");
        return 1;
    }
    sockaddr_in local;
    std::memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = 0;
    if (::bind(socket_fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) < 0) {
        std::perror("bind");
        return 1;
    }

    int notes[2];
    if (::pipe2(notes, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        return 1;
    }
    ::fcntl(notes[0], F_SETFL, O_NONBLOCK);

    // One journal per keeper: mkstemp creates it with O_EXCL and mode 0600.
    const char* const tmpdir = std::getenv("TMPDIR");
    std::string journal =
        std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/kestro_coach-journal-XXXXXX";
    const int journal_fd = ::mkstemp(&journal[0]);
    if (journal_fd < 0) {
        std::perror("mkstemp");
        return 1;
    }
    ::close(journal_fd);

    for (const int s : PASSED_SIGNALS) setHandler(s, keeperSignal);

    KeeperNote note;
    std::deque<std::int64_t> restarts;
    int resume_signal = 0;
    std::int64_t died_at = 0;
    int result = 1;
    for (;;) {
        blockPassedSignals(SIG_BLOCK);
        if (S_signal != 0) {
            // A signal between two children ends the match for the coach: nobody else will say
            // goodbye.
            blockPassedSignals(SIG_UNBLOCK);
            readNotes(notes[0], note);
            sayBye(socket_fd, note);
            result = 1;
            break;
        }
        const pid_t child = ::fork();
        if (child == 0) startChild(argv, socket_fd, notes[1], journal, resume_signal, died_at);
        if (child < 0) {
            blockPassedSignals(SIG_UNBLOCK);
            std::perror("fork");
            readNotes(notes[0], note);
            sayBye(socket_fd, note);
            break;
        }
        S_child = child;
        blockPassedSignals(SIG_UNBLOCK);

        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        S_child = 0;
        if (WIFEXITED(status)) {
            result = WEXITSTATUS(status);
            break;
        }
        const int signal = WTERMSIG(status);
        readNotes(notes[0], note);
        if (S_signal != 0) {
            // The coach died by a signal the keeper passed on, or while one was on its way: it
            // ends, and it had no chance to say goodbye.
            sayBye(socket_fd, note);
            result = 128 + signal;
            break;
        }
        const std::int64_t now = monotonicNs();
        while (!restarts.empty() &&
               now - restarts.front() >= std::int64_t(RESTART_WINDOW_SEC) * 1000000000) {
            restarts.pop_front();
        }
        if (static_cast<int>(restarts.size()) >= MAX_RESTARTS) {
            sayBye(socket_fd, note);
            std::fprintf(stderr,
                         "kestro_coach: ***ERROR*** the coach died %d times within %d seconds "
                         "(last by signal %d): said (bye) to the server and gave up\n",
                         MAX_RESTARTS + 1, RESTART_WINDOW_SEC, signal);
            result = 1;
            break;
        }
        restarts.push_back(now);
        resume_signal = signal;
        died_at = now;
    }
    ::unlink(journal.c_str());
    return result;
}

}  // namespace vesk
