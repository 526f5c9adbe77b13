#pragma once

// The decoder of the fitness message text "(kfit1 ...)" and of the opponents' types
// "(player_types ...)", as the coach says them. Internal to the library.

#include <string_view>

#include "kestro_hearing/hearing.h"

namespace kestro_hearing {

// The 74 characters of the message's digits, in digit order: exactly those the server passes
// in a freeform message.
extern const char ALPHABET[];
constexpr int ALPHABET_SIZE = 74;

// The digit of c, or -1 for a character outside the alphabet.
int digitOf(char c);

// Fills out's kind, for_cycle, players and stamina_max, or sets kind ERROR with the reason.
// text starts with "(kfit1 ".
void readFitness(std::string_view text, Heard& out);

// Fills out's kind and types, or sets kind ERROR. text starts with "(player_types ".
void readPlayerTypes(std::string_view text, Heard& out);

}  // namespace kestro_hearing
