#pragma once

// Catches what the code under test writes to standard error, with the source line numbers of
// the named units' reports ("audio_codec: 123 ...") replaced by '#', since they move whenever a
// unit is edited; every other character of a report is compared exactly.

#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <string>
#include <vector>

namespace vesk {

class StderrCapture {
  public:
    explicit StderrCapture(std::initializer_list<const char*> units = {"audio_codec:"})
        : M_units(units.begin(), units.end()) {
        testing::internal::CaptureStderr();
    }

    // Everything written since the capture began; call it once.
    std::string text() {
        std::string text = testing::internal::GetCapturedStderr();
        for (const std::string& unit : M_units) {
            for (std::size_t at = text.find(unit); at != std::string::npos;
                 at = text.find(unit, at + 1)) {
                std::size_t digits = at + unit.size();
                if (digits < text.size() && text[digits] == ' ') ++digits;
                std::size_t end = digits;
                while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
                    ++end;
                text.replace(digits, end - digits, "#");
            }
        }
        return text;
    }

  private:
    std::vector<std::string> M_units;
};

}  // namespace vesk
