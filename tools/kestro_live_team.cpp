// kestro_live_team: the eleven simple players of one team for a live match against the real
// simulator server (scripts/live_match.sh starts two of them). The goalie connects first and
// gets number 1; each player then talks to its own port at the server. With --free-ports N
// it prints N free UDP ports on one line instead and exits, for the script to start the
// server on.
//
//   kestro_live_team [--team NAME] [--host H] [--port N] [--style press|steady] [--seed S]
//                    [--silence SECONDS] [--messages on|off] [--hear-log F] [--heard-lines F]
//
// --messages on: the players decode what the coach says and play on what he tells of the
// opponents; each fitness message heard goes to --hear-log F as a JSON line, and every coach
// message heard, whole, to --heard-lines F.
//   kestro_live_team --free-ports N
//
// Exit status: 0 when the referee called time over; 1 otherwise (bad options, refused, the
// server silent for --silence seconds, SIGINT or SIGTERM; every connected player says
// "(bye)" first).

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/live/free_udp_ports.h"
#include "tools/live/live_team.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

const char* const USAGE =
    "usage: kestro_live_team [--team NAME] [--host H] [--port N] [--style press|steady]\n"
    "                        [--seed S] [--silence SECONDS] [--messages on|off]\n"
    "                        [--hear-log F] [--heard-lines F]\n"
    "       kestro_live_team --free-ports N\n";

// The whole text as a number in [low, high].
bool readNumber(const std::string& text, double low, double high, double& out) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !(value >= low && value <= high))
        return false;
    out = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    vesk::LiveTeamOptions options;
    int free_ports = 0;
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            std::cerr << "kestro_live_team: " << name << " needs a value\n" << USAGE;
            return 1;
        }
        const std::string value = argv[i + 1];
        double number = 0;
        bool ok = true;
        if (name == "--team") {
            options.team = value;
            ok = !value.empty() && value.size() <= 15;
        } else if (name == "--host") {
            options.host = value;
        } else if (name == "--port") {
            ok = readNumber(value, 1, 65535, number) && number == static_cast<int>(number);
            options.port = static_cast<int>(number);
        } else if (name == "--style") {
            ok = vesk::parsePlayStyle(value, options.style);
        } else if (name == "--seed") {
            ok = readNumber(value, 0, 4294967295.0, number) &&
                 number == static_cast<unsigned>(number);
            options.seed = static_cast<unsigned>(number);
        } else if (name == "--silence") {
            ok = readNumber(value, 0.1, 3600, options.silence_seconds);
        } else if (name == "--messages") {
            ok = value == "on" || value == "off";
            options.messages = value == "on";
        } else if (name == "--hear-log") {
            options.hear_log = value;
        } else if (name == "--heard-lines") {
            options.heard_lines = value;
        } else if (name == "--free-ports") {
            ok = readNumber(value, 1, 16, number) && number == static_cast<int>(number);
            free_ports = static_cast<int>(number);
        } else {
            ok = false;
        }
        if (!ok) {
            std::cerr << "kestro_live_team: bad option " << name << " " << value << "\n" << USAGE;
            return 1;
        }
    }

    if (free_ports > 0) {
        std::vector<int> ports;
        std::string error;
        if (!vesk::findFreeUdpPorts(free_ports, ports, error)) {
            std::cerr << "kestro_live_team: no free port: " << error << std::endl;
            return 1;
        }
        for (size_t i = 0; i < ports.size(); ++i) std::cout << (i ? " " : "") << ports[i];
        std::cout << std::endl;
        return 0;
    }

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return vesk::runLiveTeam(options, &g_stop, std::cout, std::cerr);
}
