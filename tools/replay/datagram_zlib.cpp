/*
 * Compresses and inflates single datagrams, with a zlib stream set up and ended inside each call,
 * so no state passes from one datagram to the next. Both functions leave out empty when they
 * return false.
 */
#include "tools/replay/datagram_zlib.h"

#include <zlib.h>

namespace vesk {

bool deflateDatagram(const std::string& in, int level, std::string& out) {
    out.clear();
    if (level < 0 || level > 9) return false;
    z_stream stream{};
    if (deflateInit(&stream, level) != Z_OK) return false;
    // A sync flush of n bytes never needs more than the bound plus a few bytes of framing.
    out.resize(deflateBound(&stream, static_cast<uLong>(in.size())) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_SYNC_FLUSH);
    // Output space left over shows that the flush is complete; a full buffer could mean that zlib
    // still holds bytes back.
    const bool ok = rc == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
    out.resize(ok ? out.size() - stream.avail_out : 0);
    deflateEnd(&stream);
    return ok;
}

bool inflateDatagram(const std::string& in, size_t max_out, std::string& out) {
    out.clear();
    if (in.empty()) return false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    bool ok = true;
    char chunk[4096];
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof(chunk);
        const int rc = inflate(&stream, Z_SYNC_FLUSH);
        const size_t produced = sizeof(chunk) - stream.avail_out;
        // Checked before appending, so out never grows past max_out: with 4096 bytes held and a
        // limit of 5000, another 1000 are refused.
        if (out.size() + produced > max_out) {
            ok = false;
            break;
        }
        out.append(chunk, produced);
        if (rc == Z_STREAM_END) break;
        // When the output exactly filled the last chunk, one more call is needed; with nothing
        // left to give it returns Z_BUF_ERROR, which is no failure here.
        if (rc == Z_BUF_ERROR || (rc == Z_OK && stream.avail_in == 0 && stream.avail_out > 0)) {
            break;  // all input used: the sync flush ended the datagram
        }
        if (rc != Z_OK) {
            ok = false;
            break;
        }
    }
    inflateEnd(&stream);
    if (!ok || out.empty()) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace vesk
