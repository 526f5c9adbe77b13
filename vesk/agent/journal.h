#pragma once

// The journal a kept-alive client writes as it goes, so that a client started again after a
// death can rebuild its state by replaying it: every datagram received (raw, before inflation),
// every command sent (before deflation), the moments the time-out hook acted, the server's
// address once it is known and the resumes themselves. Entries are copied into a shared
// mapping of the file, so that the page cache holds each whole the moment it is written and a
// process death loses nothing written, without a system call per entry (a write() per datagram
// cost the think-to-done path several microseconds); a death mid-copy leaves a cut entry, and a
// cut or garbled entry ends the reading at the entry before it. The file grows in chunks; its
// unused tail is zeros, which end the reading too, and closing cuts it off.
//
// An entry is framed as: payload length (4 bytes, little-endian), kind (1 byte), CRC-32 of the
// kind and the payload (4 bytes, little-endian), payload.

#include <cstddef>
#include <string>
#include <vector>

namespace vesk {

class Journal {
  public:
    enum Kind : char {
        RECEIVED_FIRST = 'R',   // a datagram, the first of a batch the message hook drained
        RECEIVED = 'r',         // a later datagram of the same batch
        SENT = 'S',             // a command as given to the client, its NUL byte included
        SENT_UNREPLAYED = 'U',  // the same, sent where a replay does not come: the start hook
                                // or the time-out hook outside the action
        PEER = 'P',             // the server's address: 4 address bytes, 2 port bytes, big-endian
        TIMED_ACTION = 'T',     // the time-out hook ran the agent's action
        RESUMED = 'X',          // a resume began: "<signal> <received entries replayed>"
    };

    struct Entry {
        char kind = 0;
        std::string data;
    };

    // No payload is longer: a datagram is at most a few kilobytes.
    static constexpr std::size_t MAX_PAYLOAD = 1 << 20;
    static constexpr std::size_t HEADER_SIZE = 9;

    Journal() = default;
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Opens the file for appending after its last whole entry; with fresh, empties it first.
    // The file must exist (the keeper creates it). Reports with perror and returns false on
    // failure.
    bool open(const std::string& path, bool fresh);
    bool isOpen() const { return M_fd >= 0; }
    void close();

    // Writes one entry. False when the journal is closed or cannot grow (reported once).
    bool append(Kind kind, const char* data, std::size_t size);
    bool append(Kind kind, const std::string& data) {
        return append(kind, data.data(), data.size());
    }

    // The bytes of one framed entry.
    static std::string frame(Kind kind, const char* data, std::size_t size);

    // The whole entries at the front of bytes, in order: the reading ends at the first entry
    // that is cut, garbled (its checksum does not match), too long or of an unknown kind.
    // Returns the number of bytes those whole entries take.
    static std::size_t parse(const char* bytes, std::size_t size, std::vector<Entry>& entries);

    // Reads the file at path with parse(). False when it cannot be read.
    static bool load(const std::string& path, std::vector<Entry>& entries);

  private:
    // The file grows, and the mapped window moves, by this much beyond what an entry needs.
    static constexpr std::size_t CHUNK = 256 << 10;

    // Maps a window of at least size bytes from the end on, growing the file. False on
    // failure.
    bool reserve(std::size_t size);

    int M_fd = -1;
    bool M_failure_reported = false;
    char* M_map = nullptr;
    std::size_t M_mapped = 0;      // bytes mapped
    std::size_t M_map_offset = 0;  // the file offset the window starts at
    std::size_t M_file_size = 0;   // the file's length
    std::size_t M_end = 0;         // where the next entry goes
};

}  // namespace vesk
