#pragma once

// Helpers shared by the fuzz targets: they silence what the code under test writes on the
// standard streams (reports of malformed input come by the thousand while fuzzing) and cut the
// fuzzer's bytes into the pieces a target feeds to the code.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vesk {
namespace fuzz {

// Points std::cout, std::cerr and std::clog at a buffer that drops everything, unless the
// environment sets VESK_FUZZ_VERBOSE (handy when replaying one input). The sanitizers and
// libFuzzer write their reports straight to the descriptor, so no finding is hidden.
void silenceStandardStreams();

// A stream that formats everything written to it and keeps nothing, for the targets' own calls
// of print operations.
std::ostream& sink();

// Takes the first byte off the input as a selector; 0 for an empty input.
uint8_t takeSelector(const uint8_t*& data, size_t& size);

// The bytes as one string, embedded NUL bytes kept.
std::string toString(const uint8_t* data, size_t size);

// Cuts at every separator, which no piece keeps. An empty text gives one empty piece.
std::vector<std::string> split(const std::string& text, char separator);

// A file that lives in memory (an anonymous memory file reached by its /proc path), for the
// targets whose input is a file the coach reads: no disk is hit. The first call makes it and
// every call replaces its content with the bytes; returns its path. Aborts when the file
// cannot be made or written.
const std::string& memoryFile(const uint8_t* data, size_t size);

}  // namespace fuzz
}  // namespace vesk
