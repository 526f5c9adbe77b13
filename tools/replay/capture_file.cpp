/*
 * Turns the lines of a recording into datagram records and holds the text and base64 codecs that
 * the format needs. readCaptureFile takes each line from readCaptureLine, splits it at its first
 * two blanks and decodes the rest according to the direction. The bytes of a compressed line wait
 * in a local buffer until the next plain line completes the record. Both decoders clear their
 * output first and may leave a partial result in it when they return false.
 */
#include "tools/replay/capture_file.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>

namespace vesk {

namespace {

const char BASE64_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool readCaptureLine(gzFile file, std::string& line) {
    line.clear();
    char chunk[4096];
    // gzgets stores at most 4095 characters a call, so a longer line arrives in pieces and only a
    // newline ends it. An empty line still returns true, and so does a last line without a
    // newline.
    while (gzgets(file, chunk, sizeof(chunk)) != nullptr) {
        line += chunk;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            return true;
        }
    }
    return !line.empty();
}

bool decodeBase64(const std::string& in, std::string& out) {
    out.clear();
    unsigned int bits = 0;
    int count = 0;
    for (const char c : in) {
        if (c == '=') break;
        const int v = base64Value(c);
        if (v < 0) return false;
        // Unread bits sit at the low end, and used ones shift out at the top. For "QUI=" the
        // values 16 and 20 give 12 bits: the upper 8 are 65, 'A', and the other 4 wait for the
        // next byte.
        bits = (bits << 6) | static_cast<unsigned int>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return true;
}

std::string encodeBase64(const std::string& in) {
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned int v = (static_cast<unsigned char>(in[i]) << 16) |
                               (static_cast<unsigned char>(in[i + 1]) << 8) |
                               static_cast<unsigned char>(in[i + 2]);
        out += BASE64_CHARS[(v >> 18) & 63];
        out += BASE64_CHARS[(v >> 12) & 63];
        out += BASE64_CHARS[(v >> 6) & 63];
        out += BASE64_CHARS[v & 63];
    }
    const size_t rest = in.size() - i;
    // One or two leftover bytes are filled up with zero bits, and '=' completes the group of four:
    // the single byte 0x41 gives the values 16 and 16, so "QQ==".
    if (rest > 0) {
        unsigned int v = static_cast<unsigned char>(in[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        out += BASE64_CHARS[(v >> 18) & 63];
        out += BASE64_CHARS[(v >> 12) & 63];
        out += rest == 2 ? BASE64_CHARS[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool unescapeCaptureText(const std::string& escaped, std::string& out) {
    out.clear();
    out.reserve(escaped.size());
    for (size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (i + 1 >= escaped.size()) return false;
        const char e = escaped[++i];
        if (e == '\\') {
            out.push_back('\\');
        } else if (e == 'n') {
            out.push_back('\n');
        } else if (e == 'x' && i + 2 < escaped.size() && hexValue(escaped[i + 1]) >= 0 &&
                   hexValue(escaped[i + 2]) >= 0) {
            // The index stands on the 'x' here, so the digits are the next two characters: "\x41"
            // gives 4 * 16 + 1 = 65.
            out.push_back(
                static_cast<char>(hexValue(escaped[i + 1]) * 16 + hexValue(escaped[i + 2])));
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

std::string escapeCaptureText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, a byte such as 0x80 would be negative and print as more than two
        // hex digits.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20 || u >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02x", u);
            out += hex;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool readCaptureFile(const std::string& path, std::vector<CapturedDatagram>& out,
                     std::string& error) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": cannot open";
        return false;
    }
    // zlib takes a new buffer size only before the first read.
    gzbuffer(file, 1 << 16);

    std::string line;
    std::string pending_compressed;  // the raw bytes of an SZ/CZ line, for the next line
    bool pending = false;
    int line_number = 0;
    bool ok = true;
    while (readCaptureLine(file, line)) {
        ++line_number;
        const size_t first_blank = line.find(' ');
        if (first_blank == std::string::npos) {
            error = path + ":" + std::to_string(line_number) + ": no direction";
            ok = false;
            break;
        }
        // An empty text leaves no blank after the direction.
        size_t second_blank = line.find(' ', first_blank + 1);
        // For "12.5 S" the blank is at 4 and the size is 6, so the direction gets 6 - 4 - 1 = 1
        // character and the body stays empty.
        if (second_blank == std::string::npos) second_blank = line.size();
        const std::string stamp = line.substr(0, first_blank);
        const std::string direction = line.substr(first_blank + 1, second_blank - first_blank - 1);
        const std::string body =
            second_blank < line.size() ? line.substr(second_blank + 1) : std::string();

        char* stamp_end = nullptr;
        const double time = std::strtod(stamp.c_str(), &stamp_end);
        // The number must fill the whole stamp. A line that starts with a blank has an empty stamp
        // and fails the first test.
        if (stamp_end == stamp.c_str() || *stamp_end != '\0') {
            error = path + ":" + std::to_string(line_number) + ": bad time stamp";
            ok = false;
            break;
        }

        if (direction == "SZ" || direction == "CZ") {
            if (!decodeBase64(body, pending_compressed)) {
                error = path + ":" + std::to_string(line_number) + ": bad base64";
                ok = false;
                break;
            }
            // The time on this line is only checked: the record takes its time and direction from
            // the plain line that follows.
            pending = true;
            continue;
        }
        if (direction != "S" && direction != "C") {
            error = path + ":" + std::to_string(line_number) + ": unknown direction " + direction;
            ok = false;
            break;
        }

        CapturedDatagram datagram;
        datagram.time = time;
        datagram.from_server = direction == "S";
        if (!unescapeCaptureText(body, datagram.text)) {
            error = path + ":" + std::to_string(line_number) + ": bad escape";
            ok = false;
            break;
        }
        if (pending) {
            datagram.compressed.swap(pending_compressed);
            pending = false;
        }
        out.push_back(std::move(datagram));
    }
    // Errors in the loop break out to here instead of returning, so the file is closed on every
    // path.
    gzclose(file);
    return ok;
}

}  // namespace vesk
