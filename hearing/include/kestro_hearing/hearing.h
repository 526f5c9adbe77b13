#pragma once

// kestro_hearing: what a player hears from the online coach of kestro_coach. Hand hear() every
// heard line, the whole "(hear ...)" text as the server sent it; it tells whether the line is
// a coach message at all, and decodes the two the coach says: the fitness message
// "(kfit1 ...)" with the stamina, capacity, recovery and effort of all 22 players, and the
// opponents' player types "(player_types (1 0)(2 1)...(11 10))". Malformed input is an error
// with a text saying what is wrong, never a guess; nothing is read outside the text given.
// C++17 and the standard library only. The format: docs/fitness-message.md of kestro_coach.
//
//     // after the init reply, once, or the server hides the coach's messages:
//     send("(clang (ver 7 8))");
//     ...
//     const kestro_hearing::Heard heard = kestro_hearing::hear(buffer, length);
//     if (heard.kind == kestro_hearing::Kind::FITNESS) {
//         for (const kestro_hearing::Entry& e : heard.players) {
//             if (e.known && e.stamina) use(e.side, e.unum, *e.stamina);
//         }
//     }

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestro_hearing {

enum class Kind {
    NOT_COACH,     // not something an online coach said: skip it
    OTHER_COACH,   // a coach message of another kind (or one the server hid from a player
                   // without a clang version): skip it
    FITNESS,       // a fitness message: players and for_cycle are set
    PLAYER_TYPES,  // the opponents' types: types is set
    ERROR,         // malformed: error says why
};

// One player of a fitness message. A value the message does not give is empty: all four when
// the coach did not know him well enough, the capacity when the server has none.
struct Entry {
    char side = 'l';  // the side of the field, 'l' or 'r'
    int unum = 0;     // 1 to 11
    bool known = false;
    std::optional<double> stamina;   // 0 to stamina_max
    std::optional<double> capacity;  // what is left, as a share of stamina_capacity, 0 to 1
    std::optional<double> recovery;
    std::optional<double> effort;
};

struct Heard {
    Kind kind = Kind::NOT_COACH;
    std::string error;           // ERROR: what is wrong
    long heard_cycle = -1;       // the hear line's cycle (unless NOT_COACH or no cycle)
    char coach_side = '?';       // the side of the coach who said it, 'l' or 'r'
    long for_cycle = -1;         // FITNESS: the cycle the values are for
    std::vector<Entry> players;  // FITNESS: field order, left 1-11 then right 1-11; a message
                                 // of one side carries only its 11
    double stamina_max = 0.0;    // FITNESS: the stamina the message is scaled to
    // PLAYER_TYPES: the type of each opponent, by unum - 1; -1 where it is not known. The
    // opponents are the side other than coach_side.
    std::array<int, 11> types{};
};

// One heard line: a trailing line end, carriage return or NUL bytes are allowed. Accepts the
// coach's freeform as every protocol version delivers it: (hear T online_coach_left
// (freeform "TEXT")), (hear T online_coach_left "TEXT") and (hear T online_coach_left TEXT).
Heard hear(const char* text, std::size_t length);
Heard hear(std::string_view line);

// The text the coach said (without the hear line around it), as hear() reads it; heard_cycle
// and coach_side stay unset.
Heard readCoachText(std::string_view text);

// A fitness message as one line of JSON, {"heard": T, "for": C, "side": "l", "players":
// [{"side": "l", "unum": 1, "stamina": 8000, "capacity": 0.87, "recovery": 1.0,
// "effort": 1.0, "known": true}, ...]}, null for a value not given, no line end. Empty for a
// Heard of another kind.
std::string toJson(const Heard& heard);

}  // namespace kestro_hearing
