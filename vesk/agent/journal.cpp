#include "vesk/agent/journal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vesk {

namespace {

void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void putU32(char* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xff);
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

bool readFile(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

Journal::~Journal() { close(); }

bool Journal::open(const std::string& path, bool fresh) {
    close();
    // Going on, the new entries follow the last whole one: a cut or garbled tail is written over.
    std::size_t end = 0;
    if (!fresh) {
        std::string bytes;
        std::vector<Entry> entries;
        if (readFile(path, bytes)) end = parse(bytes.data(), bytes.size(), entries);
    }
    // Without O_CREAT: the keeper made the file, with mkstemp, for this run alone.
    M_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (fresh ? O_TRUNC : 0));
    if (M_fd < 0) {
        std::perror("open");
        return false;
    }
    struct stat st;
    if (::fstat(M_fd, &st) != 0) {
        std::perror("fstat");
        close();
        return false;
    }
    M_end = end;
    M_file_size = static_cast<std::size_t>(st.st_size);
    M_failure_reported = false;
    if (!reserve(HEADER_SIZE + MAX_PAYLOAD)) {
        close();
        return false;
    }
    // No remnant of a cut entry may follow the new ones.
    std::memset(M_map + (M_end - M_map_offset), 0, HEADER_SIZE + MAX_PAYLOAD);
    return true;
}

void Journal::close() {
    if (M_map != nullptr) ::munmap(M_map, M_mapped);
    // The file keeps its entries and nothing after them.
    if (M_fd >= 0 && ::ftruncate(M_fd, static_cast<off_t>(M_end)) != 0) std::perror("ftruncate");
    if (M_fd >= 0) ::close(M_fd);
    M_fd = -1;
    M_map = nullptr;
    M_mapped = 0;
    M_map_offset = 0;
    M_end = 0;
}

bool Journal::reserve(std::size_t size) {
    if (M_map != nullptr && M_end + size <= M_map_offset + M_mapped) return true;
    // A window from the page of the end on: what lies before it is written, and pages left
    // behind no longer count to the process's memory.
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t offset = M_end / page * page;
    const std::size_t length = (M_end - offset + size + CHUNK + page - 1) / page * page;
    if (offset + length > M_file_size) {
        if (::ftruncate(M_fd, static_cast<off_t>(offset + length)) != 0) {
            std::perror("ftruncate");
            return false;
        }
        M_file_size = offset + length;
    }
    if (M_map != nullptr) ::munmap(M_map, M_mapped);
    M_map = nullptr;
    void* const map = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, M_fd,
                             static_cast<off_t>(offset));
    if (map == MAP_FAILED) {
        std::perror("mmap");
        return false;
    }
    M_map = static_cast<char*>(map);
    M_map_offset = offset;
    M_mapped = length;
    return true;
}

std::string Journal::frame(Kind kind, const char* data, std::size_t size) {
    std::string out;
    frameInto(out, kind, data, size);
    return out;
}

bool Journal::append(Kind kind, const char* data, std::size_t size) {
    if (M_fd < 0 || size > MAX_PAYLOAD) return false;
    if (!reserve(HEADER_SIZE + size)) {
        if (!M_failure_reported) {
            M_failure_reported = true;
            std::fprintf(stderr, "journal: %d: cannot grow the journal\n", __LINE__);
        }
        return false;
    }
    // Straight into the shared mapping: the page cache holds the entry the moment it is
    // copied, so a process death loses nothing, and no system call is made.
    char* const at = M_map + (M_end - M_map_offset);
    putU32(at, static_cast<std::uint32_t>(size));
    at[4] = static_cast<char>(kind);
    putU32(at + 5, checksum(static_cast<char>(kind), data, size));
    if (size > 0) std::memcpy(at + HEADER_SIZE, data, size);
    M_end += HEADER_SIZE + size;
    return true;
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
    std::string bytes;
    if (!readFile(path, bytes)) return false;
    parse(bytes.data(), bytes.size(), entries);
    return true;
}

}  // namespace vesk
