#pragma once

// Writes a session in the recording format that readCaptureFile reads (capture_file.h): one
// datagram per line, "<seconds> <S|C> <escaped text>", a compressed datagram as an SZ/CZ line
// with its raw bytes in base64 followed by the inflated text. A path ending in ".gz" is
// written gzipped. Used by the replay tool's play and record modes.

#include <zlib.h>

#include <string>

namespace vesk {

class CaptureWriter {
  public:
    CaptureWriter() = default;
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    // Returns false and sets error when the file cannot be created.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return M_file != nullptr; }

    // Writes one datagram. text is what it carried (inflated when compressed); one trailing
    // NUL byte is not written. compressed holds the raw bytes when it travelled compressed.
    void write(double seconds, bool from_server, const std::string& text,
               const std::string& compressed = std::string());

    // Flushes and closes. Returns false when any write failed.
    bool close();

  private:
    gzFile M_file = nullptr;
    bool M_failed = false;
};

}  // namespace vesk
