// kestro_echo_coach: the least a synchronous coach can do. It introduces itself, switches the
// eye on, answers every "(think)" with "(done)" as soon as all waiting datagrams are read, and
// says "(bye)" when the match is over; it reads nothing else. Played against the scripted
// server beside the real coach, it shows what the "(think)" to "(done)" latency costs on this
// machine without any of the coach's own work: the floor the coach's figure stands on.
//
//   kestro_echo_coach [--host H] [--port N] [--team T]

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/replay/udp_endpoint.h"

namespace {

const int WAIT_MS = 10000;  // a server silent this long is gone

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1";
    std::string team = "ALPHA";
    int port = 6002;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--host") {
            host = argv[i + 1];
        } else if (option == "--port") {
            port = std::atoi(argv[i + 1]);
        } else if (option == "--team") {
            team = argv[i + 1];
        } else {
            std::cerr << "usage: kestro_echo_coach [--host H] [--port N] [--team T]" << std::endl;
            return 1;
        }
    }

    vesk::UdpAddress server;
    vesk::UdpEndpoint socket;
    std::string error;
    if (!vesk::resolveUdpAddress(host, port, server) || !socket.open("0.0.0.0", 0, error)) {
        std::cerr << "kestro_echo_coach: cannot reach " << host << ":" << port << " " << error
                  << std::endl;
        return 1;
    }
    const std::string init = "(init " + team + " (version 9.4))";
    socket.sendTo(server, std::string(init.c_str(), init.size() + 1));

    bool admitted = false;
    std::string text;
    vesk::UdpAddress from;
    for (;;) {
        pollfd fds = {socket.fd(), POLLIN, 0};
        if (::poll(&fds, 1, WAIT_MS) <= 0) {
            std::cerr << "kestro_echo_coach: the server went silent" << std::endl;
            return 1;
        }
        bool think = false;
        while (socket.receive(text, from, 8192) > 0) {
            // The server answers the init from the port the session goes on with.
            server = from;
            if (!admitted) {
                admitted = true;
                socket.sendTo(server, std::string("(eye on)", 9));
            }
            if (startsWith(text, "(think)")) think = true;
            if (text.find(" referee time_over") != std::string::npos) {
                socket.sendTo(server, std::string("(bye)", 6));
                return 0;
            }
        }
        if (think) socket.sendTo(server, std::string("(done)", 7));
    }
}
