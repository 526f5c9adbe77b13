// A received datagram as the client loop inflates it while compression is on: one decompressor
// for the whole run, as the loop keeps one, so that its buffer and the reset after every
// datagram are exercised too. Then the input itself must survive deflating and inflating, as
// every datagram the coach sends must.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "vesk/network/gzcompressor.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk::fuzz::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vesk::GZDecompressor decompressor;
    static vesk::GZCompressor compressor(6);
    const char* const src = reinterpret_cast<const char*>(data);
    const int len = static_cast<int>(size);

    std::string inflated;
    decompressor.decompress(src, len, inflated);
    if (inflated.size() > static_cast<size_t>(vesk::GZDecompressor::MAX_BUFFER_SIZE)) {
        std::abort();
    }

    std::string deflated;
    const int level = size > 0 ? 1 + data[0] % 9 : 6;
    compressor.setLevel(level);
    compressor.compress(src, len, deflated);
    std::string restored;
    decompressor.decompress(deflated.data(), static_cast<int>(deflated.size()), restored);
    if (restored.size() != size || std::memcmp(restored.data(), data, size) != 0) {
        std::abort();
    }
    return 0;
}
