#pragma once

// Catches what the code under test writes to the debug log dlog: opens it on a file of the
// test's own, enables the given levels, and reads the records back as lines.

#include <string>
#include <vector>

#include "vesk/world/game_mode.h"

namespace vesk {

class DebugLogCapture {
  public:
    // Opens dlog on a fresh file with the levels enabled; records are stamped with the cycle of
    // time().
    explicit DebugLogCapture(int levels);
    // Disables every level again; later records are dropped.
    ~DebugLogCapture();

    DebugLogCapture(const DebugLogCapture&) = delete;
    DebugLogCapture& operator=(const DebugLogCapture&) = delete;

    // The time whose cycle stamps the records; it outlives every capture.
    static GameTime& time();

    // Every record written since the capture began, one line each, without the newline.
    std::vector<std::string> lines();

  private:
    std::string M_path;
};

}  // namespace vesk
