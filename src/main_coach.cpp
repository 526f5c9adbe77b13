// Process entry of kestro_coach: one coach object for the whole life of the process, driven by
// the client loop. A signal only records itself; the loop ends, and the farewell is said here,
// outside the handler.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "kestro_coach.h"
#include "vesk/agent/basic_client.h"

namespace {

// Built during static initialisation; reads no option and opens no socket until main asks.
KestroCoach agent;

extern "C" void sigExitHandle(int signal) { vesk::BasicClient::requestExit(signal); }

bool installSignalHandler(int signal) {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = sigExitHandle;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the signal must interrupt the loop's select.
    action.sa_flags = 0;
    return sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Reports reach standard error a whole line at a time. Unbuffered, every piece of a line
    // was a system call of its own, made while the coach reads a cycle's messages (a malformed
    // say message of a teammate costs five); every report line ends with std::endl, so none
    // waits in the buffer.
    std::setvbuf(stderr, nullptr, _IOLBF, BUFSIZ);
    std::cerr.unsetf(std::ios_base::unitbuf);

    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (!installSignalHandler(signal)) {
            std::cerr << "main_coach: " << __LINE__
                      << ": could not set signal handler: " << std::strerror(errno) << std::endl;
            std::exit(1);
        }
    }

    bool initialized = false;
    {
        vesk::BasicClient client;
        initialized = agent.init(&client, argc, argv);
        if (initialized) client.run(&agent);

        if (vesk::BasicClient::exitRequested()) {
            std::cerr << "Killed. Exiting..." << std::endl;
            agent.finalize();
            // exit, not return: the static objects, the debug log among them, are destroyed.
            std::exit(1);
        }
    }
    return initialized || agent.printedVersion() ? 0 : 1;
}
