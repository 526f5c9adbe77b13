/*
 * Deflates or inflates one message per call through a zlib stream that lives as long as its
 * wrapper. Both directions share one routine, which takes the zlib step and reset functions as
 * parameters, fills the wrapper's own buffer and copies the result into the caller's string.
 * Between calls the stream's output fields must describe the whole of that buffer; the first
 * allocation and the end of each run see to it. If zlib could not be initialised, calls that need
 * the stream return Z_STREAM_ERROR.
 */
#include "vesk/network/gzcompressor.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vesk {

namespace {

using StepFn = int (*)(z_streamp, int);
using ResetFn = int (*)(z_streamp);

// Level 0 becomes 1 and 12 becomes 9, so zlib's "no compression" (0) and "default" (-1) cannot be
// chosen.
int clampLevel(int level) { return std::min(9, std::max(1, level)); }

void clearStream(z_stream& stream) {
    std::memset(&stream, 0, sizeof(stream));
    // Must be set before the init call: null hooks make zlib use its own default allocator.
    stream.zalloc = Z_NULL;
    stream.zfree = Z_NULL;
    stream.opaque = Z_NULL;
}

// Adds half the capacity to a full output buffer and points the stream at the new space.
bool growBuffer(z_stream& stream, unsigned char*& buffer, int& size, int max_size) {
    const long step = size / 2;
    const long new_size = static_cast<long>(size) + step;
    // A size of 0 or 1 has no half to add and is refused, which keeps the caller's loop from
    // spinning.
    if (step <= 0 || new_size > max_size) {
        return false;
    }
    void* grown = std::realloc(buffer, static_cast<size_t>(new_size));
    // A failed realloc() leaves the old block in place, still owned by the wrapper and freed by
    // its destructor.
    if (grown == nullptr) {
        return false;
    }
    buffer = static_cast<unsigned char*>(grown);
    // The block may have moved, so the pointer is rebuilt from the new base. The old space was
    // full, so writing goes on at offset size.
    stream.next_out = buffer + size;
    stream.avail_out = static_cast<uInt>(step);
    size = static_cast<int>(new_size);
    return true;
}

// Runs one message through the stream with sync flushes until zlib makes no more progress, then
// resets the stream so that the next message starts a stream of its own.
int runStream(z_stream& stream, unsigned char*& buffer, int& size, int max_size, long first_size,
              const char* src, int len, StepFn step, ResetFn reset, bool keep_partial,
              std::string& dest) {
    dest.clear();
    if (src == nullptr || len < 0) {
        return Z_STREAM_ERROR;
    }
    if (buffer == nullptr) {
        // The suggested size counts only while there is no buffer; later messages start with the
        // capacity reached so far.
        first_size = std::min<long>(first_size, max_size);
        if (first_size <= 0) {
            return Z_MEM_ERROR;
        }
        buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(first_size)));
        if (buffer == nullptr) {
            return Z_MEM_ERROR;
        }
        size = static_cast<int>(first_size);
        stream.next_out = buffer;
        stream.avail_out = static_cast<uInt>(size);
    }

    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(src));
    stream.avail_in = static_cast<uInt>(len);
    const uLong start = stream.total_out;
    int result = Z_OK;
    // A step returns Z_OK while it makes progress, also when it stops because the output is full;
    // the buffer then grows before the next step. With all input used and flushed, the next step
    // returns Z_BUF_ERROR, the normal end of a message.
    do {
        if (stream.avail_out == 0 && !growBuffer(stream, buffer, size, max_size)) {
            result = Z_MEM_ERROR;
            break;
        }
        result = step(&stream, Z_SYNC_FLUSH);
    } while (result == Z_OK);

    // compress() passes false, so a message cut short by lack of space yields nothing.
    // decompress() passes true and keeps the bytes inflated so far.
    if (result != Z_MEM_ERROR || keep_partial) {
        dest.assign(reinterpret_cast<const char*>(buffer),
                    static_cast<size_t>(stream.total_out - start));
    }
    // Done after failures too, so a bad message does not affect the next one. The buffer keeps its
    // capacity and is written from its start again.
    reset(&stream);
    stream.next_in = Z_NULL;
    stream.avail_in = 0;
    stream.next_out = buffer;
    stream.avail_out = static_cast<uInt>(size);
    return result;
}

}  // namespace

struct GZCompressor::GZCompressorImpl {
    z_stream M_stream;
    unsigned char* M_out_buffer = nullptr;
    int M_out_size = 0;
    bool M_ready = false;

    explicit GZCompressorImpl(int level) {
        clearStream(M_stream);
        M_ready = (deflateInit(&M_stream, level) == Z_OK);
    }
    ~GZCompressorImpl() {
        if (M_ready) {
            deflateEnd(&M_stream);
        }
        // The buffer comes from malloc() and realloc(), so it must go back through free().
        std::free(M_out_buffer);
    }
};

GZCompressor::GZCompressor(int level) : M_impl(new GZCompressorImpl(clampLevel(level))) {
    setLevel(level);
}

GZCompressor::~GZCompressor() = default;

int GZCompressor::setLevel(int level) {
    if (!M_impl->M_ready) {
        return Z_STREAM_ERROR;
    }
    // Each run ends with a reset, so a change made here falls between two messages.
    return deflateParams(&M_impl->M_stream, clampLevel(level), Z_DEFAULT_STRATEGY);
}

int GZCompressor::compress(const char* src, int len, std::string& dest) {
    if (!M_impl->M_ready) {
        dest.clear();
        return Z_STREAM_ERROR;
    }
    // A little above the input: what deflate needs at worst for one message.
    const long first_size = static_cast<long>(len * 1.01 + 12);
    // For a first message of 1000 bytes the estimate is 1022. A null src or negative len is turned
    // away in runStream().
    return runStream(M_impl->M_stream, M_impl->M_out_buffer, M_impl->M_out_size, MAX_BUFFER_SIZE,
                     first_size, src, len, deflate, deflateReset, false, dest);
}

int GZCompressor::bufferSize() const { return M_impl->M_out_size; }

struct GZDecompressor::GZDecompressorImpl {
    z_stream M_stream;
    unsigned char* M_out_buffer = nullptr;
    int M_out_size = 0;
    bool M_ready = false;

    GZDecompressorImpl() {
        clearStream(M_stream);
        M_ready = (inflateInit(&M_stream) == Z_OK);
    }
    ~GZDecompressorImpl() {
        if (M_ready) {
            inflateEnd(&M_stream);
        }
        std::free(M_out_buffer);
    }
};

GZDecompressor::GZDecompressor() : M_impl(new GZDecompressorImpl) {}

GZDecompressor::~GZDecompressor() = default;

int GZDecompressor::decompress(const char* src, int len, std::string& dest) {
    if (!M_impl->M_ready) {
        dest.clear();
        return Z_STREAM_ERROR;
    }
    // Without this test a first call with no input would ask for a buffer of 0 bytes and return
    // Z_MEM_ERROR.
    if (len == 0) {
        dest.clear();
        return Z_BUF_ERROR;  // nothing to inflate: no progress possible
    }
    // A first message of 100 bytes gets 200, which grows to 300, 450 and 675 as needed. The long
    // factor keeps the doubling out of int arithmetic.
    const long first_size = 2L * len;
    return runStream(M_impl->M_stream, M_impl->M_out_buffer, M_impl->M_out_size, MAX_BUFFER_SIZE,
                     first_size, src, len, inflate, inflateReset, true, dest);
}

int GZDecompressor::bufferSize() const { return M_impl->M_out_size; }

}  // namespace vesk
