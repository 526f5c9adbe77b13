#pragma once

// Per-datagram zlib compression of the traffic with the server. Every message is one zlib
// stream of its own, ended by a sync flush (no final block, no checksum trailer), so each
// wrapper resets its stream after every call. The client loop owns one of each while
// compression is on. Each wrapper keeps one output buffer for its whole life, sized from the
// first message and only ever enlarged, so that the steady state allocates nothing.

#include <memory>
#include <string>

namespace vesk {

class GZCompressor {
  public:
    // The output buffer never grows past this; a message that would need more fails with -4.
    static constexpr int MAX_BUFFER_SIZE = 1 << 20;

    // The level is clamped to 1..9.
    explicit GZCompressor(int level);
    ~GZCompressor();

    GZCompressor(const GZCompressor&) = delete;
    GZCompressor& operator=(const GZCompressor&) = delete;

    // Deflates len bytes into dest (emptied first) as one self-contained stream. Returns zlib's
    // status of the last step: -5 (no further progress) after a complete message, -4 when the
    // buffer cannot be obtained (dest then stays empty).
    int compress(const char* src, int len, std::string& dest);

    // Clamps to 1..9 and sets the stream's level with the default strategy. Returns zlib's status.
    int setLevel(int level);

    // The capacity of the output buffer; 0 before the first call.
    int bufferSize() const;

  private:
    struct GZCompressorImpl;
    std::unique_ptr<GZCompressorImpl> M_impl;
};

class GZDecompressor {
  public:
    // The output buffer never grows past this: a datagram can inflate a thousandfold, and no
    // server message is anywhere near this size. Inflation stops there with -4.
    static constexpr int MAX_BUFFER_SIZE = 1 << 20;

    GZDecompressor();
    ~GZDecompressor();

    GZDecompressor(const GZDecompressor&) = delete;
    GZDecompressor& operator=(const GZDecompressor&) = delete;

    // Inflates len bytes (one stream) into dest (emptied first). Returns zlib's status of the
    // last step: -5 after a complete message, -3 on corrupt input, -4 when the buffer cannot be
    // obtained or would pass MAX_BUFFER_SIZE. On failure dest holds what was inflated before it.
    int decompress(const char* src, int len, std::string& dest);

    // The capacity of the output buffer; 0 before the first call.
    int bufferSize() const;

  private:
    struct GZDecompressorImpl;
    std::unique_ptr<GZDecompressorImpl> M_impl;
};

}  // namespace vesk
