/*
 * Gives the fuzz targets a place to drop output and ways to turn raw input into strings, pieces or
 * a file. One discarding buffer serves both the silenced standard streams and the sink. The
 * buffer, the sink and the memory file are function-local statics, made at first use and kept
 * across inputs.
 */
#include "fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>

namespace vesk {
namespace fuzz {

namespace {

// Accepts every character, so the stream stays good and every formatting path still runs.
class NullBuffer : public std::streambuf {
  protected:
    // not_eof turns the end-of-file value into another one, so the result never signals a failure.
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

NullBuffer& nullBuffer() {
    static NullBuffer buffer;
    return buffer;
}

}  // namespace

void silenceStandardStreams() {
    if (std::getenv("VESK_FUZZ_VERBOSE") != nullptr) {
        return;
    }
    std::cout.rdbuf(&nullBuffer());
    std::cerr.rdbuf(&nullBuffer());
    std::clog.rdbuf(&nullBuffer());
}

std::ostream& sink() {
    static std::ostream stream(&nullBuffer());
    return stream;
}

uint8_t takeSelector(const uint8_t*& data, size_t& size) {
    if (size == 0) {
        return 0;
    }
    // Both arguments are references: the caller is left with the input after the selector.
    const uint8_t selector = data[0];
    ++data;
    --size;
    return selector;
}

std::string toString(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::string::size_type begin = 0;
    while (true) {
        const std::string::size_type end = text.find(separator, begin);
        if (end == std::string::npos) {
            // The rest is kept even when empty: "a" followed by a separator gives "a" and "".
            pieces.push_back(text.substr(begin));
            return pieces;
        }
        pieces.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
}

const std::string& memoryFile(const uint8_t* data, size_t size) {
    static const int S_fd = memfd_create("vesk-fuzz-file", 0);
    static const std::string S_path = "/proc/self/fd/" + std::to_string(S_fd);
    // Emptying the file first keeps a shorter input from leaving the tail of a longer one behind;
    // a short write counts as a failure.
    if (S_fd < 0 || ftruncate(S_fd, 0) != 0 ||
        pwrite(S_fd, data, size, 0) != static_cast<ssize_t>(size)) {
        std::perror(S_path.c_str());
        std::abort();
    }
    return S_path;
}

}  // namespace fuzz
}  // namespace vesk
