#pragma once

// Free UDP ports for a live match's server: bound on 127.0.0.1 all at once, so that they
// differ, and released. Another program may take one before the server does; whoever starts
// the server tries again then.

#include <string>
#include <vector>

namespace vesk {

// False, with error set, when count ports cannot be bound.
bool findFreeUdpPorts(int count, std::vector<int>& ports, std::string& error);

}  // namespace vesk
