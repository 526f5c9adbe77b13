#pragma once

// Reads the recordings of server traffic kept in tests/data/ (plain or gzipped): one datagram
// per line, "<seconds> <S|C> <text>", with the text escaped ("\\", "\n", "\xHH"). A compressed
// datagram is written as "<seconds> SZ|CZ <base64>" followed by its inflated text as a plain
// line; the reader folds the pair into one record. Used by the tests and by our own tools.

#include <zlib.h>

#include <string>
#include <vector>

namespace vesk {

struct CapturedDatagram {
    double time = 0.0;         // seconds since the recorder started
    bool from_server = false;  // 'S' lines; 'C' lines are the coach's
    std::string text;          // the datagram's text, unescaped, without the trailing NUL
    std::string compressed;    // the raw datagram when it travelled compressed, else empty
};

// Reads a whole recording. Returns false and sets error (with the line number) when the file
// cannot be opened or a line does not follow the format; records read so far stay in out.
bool readCaptureFile(const std::string& path, std::vector<CapturedDatagram>& out,
                     std::string& error);

// Reads one line of any length (without its '\n') from a gz stream, which also reads plain
// files. Returns false at the end of the file.
bool readCaptureLine(gzFile file, std::string& line);

// Undoes the escaping of one recorded text. Returns false on a broken escape.
bool unescapeCaptureText(const std::string& escaped, std::string& out);

// Writes a text in the escaped form of the recordings.
std::string escapeCaptureText(const std::string& text);

// Decodes standard base64 (with '=' padding). Returns false on a character outside the set.
bool decodeBase64(const std::string& in, std::string& out);

// Encodes standard base64 with '=' padding.
std::string encodeBase64(const std::string& in);

}  // namespace vesk
