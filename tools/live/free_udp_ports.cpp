/*
 * Binds every socket to port 0, so the system picks the number, and holds them all until return; a
 * failure leaves ports partly filled.
 */
#include "tools/live/free_udp_ports.h"

#include <memory>

#include "tools/replay/udp_endpoint.h"

namespace vesk {

bool findFreeUdpPorts(int count, std::vector<int>& ports, std::string& error) {
    ports.clear();
    std::vector<std::unique_ptr<UdpEndpoint>> held;
    for (int i = 0; i < count; ++i) {
        held.push_back(std::make_unique<UdpEndpoint>());
        if (!held.back()->open("127.0.0.1", 0, error)) return false;
        ports.push_back(held.back()->port());
    }
    return true;
}

}  // namespace vesk
