#pragma once

// What the tests that play against the real simulator server share: finding it as
// scripts/live_match.sh does, the line a skipped test gives, and reading a run folder's files.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vesk {
namespace live_test {

inline const std::string ROOT = std::string(VESK_TEST_DATA_DIR) + "/../..";
inline const std::string SCRIPT = ROOT + "/scripts/live_match.sh";

inline bool executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// As the script finds the server: on the PATH, $RCSSSERVER, ../shared/peer beside the project.
// Empty when there is none.
inline std::string serverPath() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && executable(dir + "/rcssserver")) return dir + "/rcssserver";
    const char* named = std::getenv("RCSSSERVER");
    if (named != nullptr && *named != '\0' && executable(named)) return named;
    if (executable(ROOT + "/../shared/peer/rcssserver")) return ROOT + "/../shared/peer/rcssserver";
    return "";
}

inline bool serverFound() { return !serverPath().empty(); }

inline const char* const NO_SERVER =
    "no rcssserver: put rcssserver 19 on the PATH, set RCSSSERVER, or lay the shared folder "
    "beside the project (../shared/peer/rcssserver)";

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace live_test
}  // namespace vesk
