#include "vesk/agent/journal.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vesk {

namespace {

void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::uint32_t getU32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

std::uint32_t checksum(char kind, const char* data, std::size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const Bytef k = static_cast<Bytef>(kind);
    crc = crc32(crc, &k, 1);
    // zlib takes the length as uInt: a payload is far below its limit (MAX_PAYLOAD).
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size));
    return static_cast<std::uint32_t>(crc);
}

bool knownKind(char kind) {
    switch (kind) {
        case Journal::RECEIVED_FIRST:
        case Journal::RECEIVED:
        case Journal::SENT:
        case Journal::SENT_UNREPLAYED:
        case Journal::PEER:
        case Journal::TIMED_ACTION:
        case Journal::RESUMED:
            return true;
        default:
            return false;
    }
}

void frameInto(std::string& out, Journal::Kind kind, const char* data, std::size_t size) {
    putU32(out, static_cast<std::uint32_t>(size));
    out.push_back(static_cast<char>(kind));
    putU32(out, checksum(static_cast<char>(kind), data, size));
    out.append(data, size);
}

}  // namespace

Journal::~Journal() { close(); }

bool Journal::open(const std::string& path, bool fresh) {
    close();
    // Without O_CREAT: the keeper made the file, with mkstemp, for this run alone.
    M_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | (fresh ? O_TRUNC : 0));
    if (M_fd < 0) {
        std::perror("open");
        return false;
    }
    M_failure_reported = false;
    return true;
}

void Journal::close() {
    if (M_fd >= 0) ::close(M_fd);
    M_fd = -1;
}

std::string Journal::frame(Kind kind, const char* data, std::size_t size) {
    std::string out;
    frameInto(out, kind, data, size);
    return out;
}

bool Journal::append(Kind kind, const char* data, std::size_t size) {
    if (M_fd < 0 || size > MAX_PAYLOAD) return false;
    // Framed in a buffer kept between calls: no allocation once it has grown to a datagram.
    M_buffer.clear();
    frameInto(M_buffer, kind, data, size);
    ssize_t written = 0;
    do {
        written = ::write(M_fd, M_buffer.data(), M_buffer.size());
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(M_buffer.size())) return true;
    if (!M_failure_reported) {
        M_failure_reported = true;
        std::perror("write");
    }
    return false;
}

std::size_t Journal::parse(const char* bytes, std::size_t size, std::vector<Entry>& entries) {
    std::size_t pos = 0;
    while (size - pos >= HEADER_SIZE) {
        const std::uint32_t length = getU32(bytes + pos);
        const char kind = bytes[pos + 4];
        if (length > MAX_PAYLOAD || !knownKind(kind)) break;
        if (size - pos - HEADER_SIZE < length) break;
        const char* const payload = bytes + pos + HEADER_SIZE;
        if (getU32(bytes + pos + 5) != checksum(kind, payload, length)) break;
        Entry entry;
        entry.kind = kind;
        entry.data.assign(payload, length);
        entries.push_back(std::move(entry));
        pos += HEADER_SIZE + length;
    }
    return pos;
}

bool Journal::load(const std::string& path, std::vector<Entry>& entries) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            if (n < 0) return false;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    parse(bytes.data(), bytes.size(), entries);
    return true;
}

}  // namespace vesk
