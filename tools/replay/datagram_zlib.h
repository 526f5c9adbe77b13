#pragma once

// The zlib framing of compressed datagrams between a coach and the server: every datagram is
// one zlib stream of its own, started fresh and ended by a sync flush (no final block, no
// Adler-32 trailer). Used by the replay tool on both directions and by its tests.

#include <cstddef>
#include <string>

namespace vesk {

// Compresses one datagram (the text with its terminating NUL) at level 0 to 9.
// Returns false for a level outside 0..9 or a zlib failure.
bool deflateDatagram(const std::string& in, int level, std::string& out);

// Inflates one datagram with a fresh stream. Returns false when the bytes are not a zlib
// stream, are corrupt, inflate to nothing, or would inflate to more than max_out bytes.
bool inflateDatagram(const std::string& in, size_t max_out, std::string& out);

}  // namespace vesk
