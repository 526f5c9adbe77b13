#include "tools/replay/garbler.h"

namespace vesk {

namespace {

// Unknown kinds of message: the dispatcher of a coach knows none of them.
const char* const UNKNOWN_MESSAGES[] = {
    "(sense_body x (view_mode high normal))",
    "(fullstate x (pmode play_on))",
    "(foo)",
    "(unknown_message_kind with some words)",
    "()",
};

// One or more broken versions of every message a coach gets from the server (but the init
// reply, which ends a coach's connection whatever its form).
const char* const MALFORMED_MESSAGES[] = {
    "(see_global x ((g r) 52.5 0) ((b) 0 0 0 0))",
    "(see_global ((b) 0 0 0 0))",
    "(see_global",
    "(see x ((goal r) 52.5 0) ((ball) 0 0 0 0))",
    "(hear x referee play_on)",
    "(hear referee)",
    "(hear x (p \"ALPHA\" 2) \"abc\")",
    "(hear )",
    "(think x)",
    "(change_player_type x 3)",
    "(change_player_type )",
    "(change_player_type",
    "(player_type x)",
    "(player_type (id x)(player_speed_max y))",
    "(player_param x)",
    "(player_param (player_types x)",
    "(server_param x)",
    "(server_param (ball_speed_max x)",
    "(ok team_graphic x y)",
    "(ok compression x)",
    "(ok change_player_type x y)",
    "(ok eye x)",
    "(ok",
    "(error",
    "(warning",
    "(score x)",
    "(clang",
    "(include",
};

template <size_t N>
std::string pick(const char* const (&table)[N], uint32_t index) {
    return table[index % N];
}

}  // namespace

Garbler::Garbler(uint32_t seed, unsigned every) : M_random(seed), M_every(every > 0 ? every : 1) {}

bool Garbler::shouldInsert() { return below(M_every) == 0; }

unsigned Garbler::total() const {
    unsigned sum = 0;
    for (const unsigned c : M_counts) sum += c;
    return sum;
}

const char* Garbler::kindName(Kind kind) {
    static const char* const NAMES[KIND_COUNT] = {"random", "truncated", "oversized", "unknown",
                                                  "malformed"};
    return NAMES[kind];
}

std::string Garbler::next(const std::string& recorded) {
    Kind kind = static_cast<Kind>(below(KIND_COUNT));
    // Only a message with a leading word longer than one letter can be cut inside it.
    const size_t word_end = recorded.find_first_of(" )");
    if (kind == TRUNCATED &&
        (recorded.empty() || recorded[0] != '(' || word_end == std::string::npos || word_end < 3)) {
        kind = MALFORMED;
    }
    ++M_counts[kind];
    std::string bytes;
    switch (kind) {
        case RANDOM_BYTES: {
            const uint32_t length = 1 + below(200);
            for (uint32_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>(below(256)));
            // Never an opening parenthesis first: random bytes must not pose as a message.
            if (bytes[0] == '(') bytes[0] = '#';
            break;
        }
        case TRUNCATED:
            // Cut after 2 .. word_end-1 characters, without the NUL byte.
            return recorded.substr(0, 2 + below(static_cast<uint32_t>(word_end - 2)));
        case OVERSIZED: {
            bytes = pick(MALFORMED_MESSAGES, below(1000));
            if (!bytes.empty() && bytes.back() == ')') bytes.pop_back();
            bytes.push_back(' ');
            bytes.resize(OVERSIZED_BYTES, 'x');
            return bytes;  // fills the datagram: no room for the NUL byte
        }
        case UNKNOWN:
            bytes = pick(UNKNOWN_MESSAGES, below(1000));
            break;
        default:
            bytes = pick(MALFORMED_MESSAGES, below(1000));
            break;
    }
    bytes.push_back('\0');
    return bytes;
}

}  // namespace vesk
