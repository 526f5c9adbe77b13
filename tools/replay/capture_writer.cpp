/*
 * Formats each datagram as one or two complete lines and hands them to zlib in a single write. A
 * failed write sets a flag that lasts until the next successful open, so close reports it however
 * much later it is called.
 */
#include "tools/replay/capture_writer.h"

#include <cstdio>

#include "tools/replay/capture_file.h"

namespace vesk {

CaptureWriter::~CaptureWriter() { close(); }

bool CaptureWriter::open(const std::string& path, std::string& error) {
    close();
    const bool gzipped = path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
    // "T" writes the file transparently, without gzip framing.
    M_file = gzopen(path.c_str(), gzipped ? "wb" : "wbT");
    if (M_file == nullptr) {
        error = path + ": cannot create";
        return false;
    }
    M_failed = false;
    return true;
}

void CaptureWriter::write(double seconds, bool from_server, const std::string& text,
                          const std::string& compressed) {
    if (M_file == nullptr) return;
    char stamp[48];
    std::snprintf(stamp, sizeof(stamp), "%.3f ", seconds < 0.0 ? 0.0 : seconds);
    const char* direction = from_server ? "S" : "C";
    std::string line;
    // The raw bytes go first, because readCaptureFile attaches them to the next plain line.
    if (!compressed.empty()) {
        line += stamp;
        line += direction;
        line += "Z ";
        line += encodeBase64(compressed);
        line += '\n';
    }
    const size_t length = !text.empty() && text.back() == '\0' ? text.size() - 1 : text.size();
    const std::string escaped = escapeCaptureText(text.substr(0, length));
    line += stamp;
    line += direction;
    if (!escaped.empty()) {
        line += ' ';
        line += escaped;
    }
    line += '\n';
    if (gzwrite(M_file, line.data(), static_cast<unsigned>(line.size())) !=
        static_cast<int>(line.size())) {
        M_failed = true;
    }
}

bool CaptureWriter::close() {
    if (M_file == nullptr) return !M_failed;
    // gzclose writes out what zlib still buffers, so a full disk may show only here. Clearing the
    // handle lets close run again, as the destructor does, with the same result.
    if (gzclose(M_file) != Z_OK) M_failed = true;
    M_file = nullptr;
    return !M_failed;
}

}  // namespace vesk
