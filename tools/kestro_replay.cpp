// kestro_replay: a scripted server for coaches. "play" replays a recorded session to a live
// coach over UDP and answers its commands as the server would; "record" sits between a coach
// and a real server as a UDP proxy and writes the session in the same recording format.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/common/play_session.h"
#include "tools/common/record_proxy.h"
#include "tools/common/replay_script.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

extern "C" void onSignal(int) { g_stop = 1; }

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: poll returns at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

const char USAGE[] =
    "usage: kestro_replay play <recording> [options]\n"
    "       kestro_replay record --server-port P --out F [options]\n"
    "\n"
    "play: waits for a coach's init on the coach port, answers from a fresh port and plays\n"
    "the recorded server datagrams to it, answering its commands as the server would.\n"
    "  --port N                coach port to listen on (default 6002; 0 picks a free one)\n"
    "  --port-file F           also write the port to F\n"
    "  --bind H                local address to listen on (default 127.0.0.1)\n"
    "  --speed F               divide the recorded pacing by F (default 1)\n"
    "  --out F                 write the session in the recording format (.gz: gzipped)\n"
    "  --cycles A-B,C,...      play views and player messages of these cycles only and\n"
    "                          fast-forward the rest (0 is the whole cycle-0 phase)\n"
    "  --silent-after-cycle C  send nothing after cycle C, keep receiving\n"
    "  --garble SEED           interleave bad datagrams, chosen by SEED\n"
    "  --timeout S             end after S seconds without a coach datagram (default: none\n"
    "                          while playing, 10 once the recording has been sent)\n"
    "  --handshake N           play the N-th init exchange of a handshake recording\n"
    "  --no-such-team N        answer the first N inits with (error no_such_team), as a\n"
    "                          server before any player of the team has connected\n"
    "\n"
    "record: a UDP proxy on the coach port between a coach and a real server.\n"
    "  --port N, --port-file F, --bind H   as for play\n"
    "  --server-host H         the server's host (default 127.0.0.1)\n"
    "  --server-port P         the server's coach port (required)\n"
    "  --out F                 the recording to write (required)\n"
    "  --timeout S             end after S seconds with no datagram (default 30)\n"
    "\n"
    "exit status: 0 the coach said (bye); 1 bad options, unreadable recording or socket\n"
    "failure; 2 time-out; 3 the recorded init reply was a refusal and was sent;\n"
    "4 interrupted by SIGINT, SIGTERM or SIGHUP.\n";

int usageError(const std::string& message) {
    std::cerr << "kestro_replay: " << message << "\n" << USAGE;
    return vesk::STATUS_SETUP_FAILED;
}

bool parseLong(const std::string& text, long low, long high, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    value = v;
    return true;
}

bool parseDouble(const std::string& text, double low, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !(v >= low) || v > 1e9) return false;
    value = v;
    return true;
}

// Splits "--name=value" or "--name value"; returns false when the value is missing.
bool optionValue(int argc, char** argv, int& i, std::string& name, std::string& value) {
    name = argv[i];
    const size_t equals = name.find('=');
    if (equals != std::string::npos) {
        value = name.substr(equals + 1);
        name = name.substr(0, equals);
        return true;
    }
    if (i + 1 >= argc) return false;
    value = argv[++i];
    return true;
}

int play(int argc, char** argv) {
    vesk::PlayOptions options;
    options.stop = &g_stop;
    if (argc < 3 || argv[2][0] == '-') return usageError("play needs a recording");
    options.recording = argv[2];
    for (int i = 3; i < argc; ++i) {
        std::string name, value;
        if (!optionValue(argc, argv, i, name, value)) return usageError(name + " needs a value");
        long number = 0;
        if (name == "--port" && parseLong(value, 0, 65535, number)) {
            options.port = static_cast<int>(number);
        } else if (name == "--port-file") {
            options.port_file = value;
        } else if (name == "--bind") {
            options.bind_host = value;
        } else if (name == "--speed" && parseDouble(value, 1e-3, options.speed)) {
        } else if (name == "--out") {
            options.out_path = value;
        } else if (name == "--cycles" && vesk::parseCycleRanges(value, options.cycles)) {
        } else if (name == "--silent-after-cycle" && parseLong(value, 0, 1L << 30, number)) {
            options.silent_after_cycle = number;
        } else if (name == "--garble" && parseLong(value, 0, 4294967295L, number)) {
            options.garble = true;
            options.garble_seed = static_cast<uint32_t>(number);
        } else if (name == "--timeout" && parseDouble(value, 0.001, options.timeout)) {
        } else if (name == "--handshake" && parseLong(value, 1, 1000000, number)) {
            options.handshake = static_cast<int>(number);
        } else if (name == "--no-such-team" && parseLong(value, 0, 1000000, number)) {
            options.no_such_team = static_cast<int>(number);
        } else {
            return usageError("bad option " + name + " " + value);
        }
    }
    return vesk::runPlay(options, std::cout, std::cerr);
}

int record(int argc, char** argv) {
    vesk::RecordOptions options;
    options.stop = &g_stop;
    for (int i = 2; i < argc; ++i) {
        std::string name, value;
        if (!optionValue(argc, argv, i, name, value)) return usageError(name + " needs a value");
        long number = 0;
        if (name == "--port" && parseLong(value, 0, 65535, number)) {
            options.port = static_cast<int>(number);
        } else if (name == "--port-file") {
            options.port_file = value;
        } else if (name == "--bind") {
            options.bind_host = value;
        } else if (name == "--server-host") {
            options.server_host = value;
        } else if (name == "--server-port" && parseLong(value, 1, 65535, number)) {
            options.server_port = static_cast<int>(number);
        } else if (name == "--out") {
            options.out_path = value;
        } else if (name == "--timeout" && parseDouble(value, 0.001, options.timeout)) {
        } else {
            return usageError("bad option " + name + " " + value);
        }
    }
    if (options.server_port == 0) return usageError("record needs --server-port");
    if (options.out_path.empty()) return usageError("record needs --out");
    return vesk::runRecord(options, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--help" || mode == "-h" || mode == "help") {
        std::cout << USAGE;
        return 0;
    }
    installSignalHandlers();
    if (mode == "play") return play(argc, argv);
    if (mode == "record") return record(argc, argv);
    return usageError(mode.empty() ? "no mode given" : "unknown mode " + mode);
}
