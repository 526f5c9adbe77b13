#pragma once

// The other end's zlib, written with plain zlib calls and nothing of ours: one fresh stream per
// datagram, ended by a sync flush, as the server writes and reads them.

#include <zlib.h>

#include <cstring>
#include <string>

namespace vesk {
namespace test {

// Deflates text as one datagram: zlib header, deflate data, sync flush, no final block.
inline std::string referenceDeflate(const std::string& text, int level) {
    z_stream s;
    std::memset(&s, 0, sizeof(s));
    if (deflateInit(&s, level) != Z_OK) {
        return std::string();
    }
    std::string out(deflateBound(&s, text.size()) + 64, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s.avail_in = static_cast<uInt>(text.size());
    s.next_out = reinterpret_cast<Bytef*>(&out[0]);
    s.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&s, Z_SYNC_FLUSH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return (result == Z_OK && s.avail_in == 0) ? out : std::string();
}

// Inflates one datagram with a fresh stream. Returns zlib's status of the last call: Z_OK when
// all of it was read and the stream ended without a final block, as it should; Z_STREAM_END
// when a final block came; an error status otherwise.
inline int referenceInflate(const std::string& datagram, std::string& text) {
    z_stream s;
    std::memset(&s, 0, sizeof(s));
    text.clear();
    if (inflateInit(&s) != Z_OK) {
        return Z_STREAM_ERROR;
    }
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(datagram.data()));
    s.avail_in = static_cast<uInt>(datagram.size());
    char buf[4096];
    int result;
    do {
        s.next_out = reinterpret_cast<Bytef*>(buf);
        s.avail_out = sizeof(buf);
        result = inflate(&s, Z_SYNC_FLUSH);
        text.append(buf, sizeof(buf) - s.avail_out);
    } while (result == Z_OK && (s.avail_in > 0 || s.avail_out == 0));
    inflateEnd(&s);
    return result;
}

}  // namespace test
}  // namespace vesk
