/*
 * Points the global dlog at a temporary file for the lifetime of one object, then silences it and
 * removes the file.
 */
#include "tests/support/debug_log_capture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "vesk/agent/logger.h"

namespace vesk {

namespace {

// A fresh file in the temporary directory, unique to this process and capture.
std::string makeLogPath() {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/vesk-dlog-XXXXXX";
    // mkstemp writes the unique name over the X characters in place, so it needs the string's own
    // writable buffer.
    const int fd = ::mkstemp(&path[0]);
    if (fd >= 0) {
        ::close(fd);
    }
    return path;
}

}  // namespace

DebugLogCapture::DebugLogCapture(int levels) : M_path(makeLogPath()) {
    dlog.open(M_path.c_str());
    // Clearing all levels first leaves just the requested ones on, whatever was enabled before.
    dlog.setLogFlag(&time(), Logger::LEVEL_ANY, false);
    dlog.setLogFlag(&time(), levels, true);
}

DebugLogCapture::~DebugLogCapture() {
    dlog.setLogFlag(&time(), Logger::LEVEL_ANY, false);
    dlog.clear();
    std::remove(M_path.c_str());
}

GameTime& DebugLogCapture::time() {
    static GameTime S_time;
    return S_time;
}

std::vector<std::string> DebugLogCapture::lines() {
    // Buffered records must reach the file before it is read back.
    dlog.flush();
    std::vector<std::string> result;
    std::ifstream in(M_path);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

}  // namespace vesk
