#pragma once

// Helpers shared by the benchmarks: the server's side of a recording, and a way to keep the
// coach's report lines off the terminal while it is timed.

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "tools/replay/capture_file.h"

namespace vesk_bench {

// The texts the server sent in a recording of tests/data/, in order; empty (with a report)
// when the file cannot be read.
inline std::vector<std::string> serverTexts(char const* file) {
    std::vector<vesk::CapturedDatagram> records;
    std::string error;
    if (!vesk::readCaptureFile(std::string(VESK_TEST_DATA_DIR) + "/" + file, records, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return {};
    }
    std::vector<std::string> texts;
    for (vesk::CapturedDatagram const& d : records) {
        if (d.from_server) texts.push_back(d.text);
    }
    return texts;
}

// Takes every character and keeps none: the lines are still formatted, as in the coach, but
// no write reaches the system.
class DiscardBuffer : public std::streambuf {
  protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(char const*, std::streamsize n) override { return n; }
};

// While alive, std::cout and std::cerr write into a DiscardBuffer.
class SilenceStandardStreams {
  public:
    SilenceStandardStreams()
        : M_out(std::cout.rdbuf(&M_discard)), M_err(std::cerr.rdbuf(&M_discard)) {}
    ~SilenceStandardStreams() {
        std::cout.rdbuf(M_out);
        std::cerr.rdbuf(M_err);
    }
    SilenceStandardStreams(SilenceStandardStreams const&) = delete;
    SilenceStandardStreams& operator=(SilenceStandardStreams const&) = delete;

  private:
    DiscardBuffer M_discard;
    std::streambuf* M_out;
    std::streambuf* M_err;
};

}  // namespace vesk_bench
