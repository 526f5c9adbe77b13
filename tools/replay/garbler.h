#pragma once

// Bad datagrams for the replay tool's --garble option, drawn deterministically from a seed:
// random bytes, datagrams cut short inside their leading word, 8192-byte datagrams,
// messages of unknown kinds, and malformed versions of every kind of message the server
// sends a coach. None of them carries a well-formed leading number (a cycle, a uniform
// number, a level) and none is an init reply, so a coach that rejects them changes nothing:
// each one should cost it one error line and no decision.

#include <cstdint>
#include <random>
#include <string>

namespace vesk {

class Garbler {
  public:
    enum Kind { RANDOM_BYTES, TRUNCATED, OVERSIZED, UNKNOWN, MALFORMED, KIND_COUNT };

    // One bad datagram in every `every` recorded ones on average.
    explicit Garbler(uint32_t seed, unsigned every = 8);

    // Decides, before each recorded datagram, whether a bad one goes out first.
    bool shouldInsert();

    // The next bad datagram (the exact bytes to send), given the recorded text that follows
    // it (cut short for TRUNCATED). Counts it under its kind.
    std::string next(const std::string& recorded);

    unsigned count(Kind kind) const { return M_counts[kind]; }
    unsigned total() const;
    static const char* kindName(Kind kind);

    static const size_t OVERSIZED_BYTES = 8192;

  private:
    uint32_t below(uint32_t bound) { return static_cast<uint32_t>(M_random() % bound); }

    std::mt19937 M_random;
    unsigned M_every;
    unsigned M_counts[KIND_COUNT] = {};
};

}  // namespace vesk
