#pragma once

// The fitness message: one freeform text with the stamina, the capacity left, the recovery and
// the effort of every player of both teams, "(kfit1 ...)", for the coach to tell its players.
// A compact header in plain decimals carries the cycle the values are for and the ranges the
// values are scaled to (so that a player decodes it without the server's parameters), then one
// mixed-radix number of all the players in the 74 characters the server passes in a freeform
// message, then a check of two characters. The grammar, the rounding and a worked example are
// in docs/fitness-message.md; the players decode it with the kestro_hearing library.

#include <cstddef>
#include <string>
#include <vector>

namespace vesk {

// What the coach tells of one player.
struct FitnessMessageEntry {
    bool known = false;      // false: not known well enough to say anything
    double stamina = 0.0;    // 0 to stamina_max
    double capacity = -1.0;  // what is left of his stamina capacity, absolute
    double recovery = 1.0;
    double effort = 1.0;
};

// The ranges the values are scaled to, from the server's parameters of the match.
struct FitnessMessageScale {
    double stamina_max = 8000.0;
    double stamina_capacity = -1.0;  // negative: the server has no capacity
    double recovery_min = 0.5;       // recover_min
    double recovery_max = 1.0;       // recover_init
    double effort_min = 0.6;         // the lowest effort_min of the player types
    double effort_max = 1.0;         // the highest effort_max of the player types

    // From ServerParam::i() and the types of PlayerTypeSet::i() as they stand (the default
    // type included). Below protocol 13 the server does not send stamina_capacity: the caller
    // then puts in the value its estimate uses.
    static FitnessMessageScale fromParams();
};

// Which players a message carries: all 22, or the 11 of one side of the field.
enum class FitnessMessageSides { BOTH, LEFT, RIGHT };

// The word that opens the message, with its format version.
extern const char* const FITNESS_MESSAGE_WORD;  // "kfit1"

// The fitness message for the values at cycle (0 to 999999). entries holds all 22 players in
// field order, the left team's 1 to 11 then the right team's 1 to 11, whatever sides says.
// Values are clamped into the scale's ranges and rounded to the nearest step: stamina to
// stamina_max / ceil(stamina_max / 200), capacity to 1% of stamina_capacity, recovery and
// effort to 0.02 of their ranges or finer. A known entry with a value that is not a finite
// number (or a negative capacity while the server has one) goes out as not known, never as
// a tired player. Returns an empty text when entries is not 22 long, the cycle or the scale
// is out of range, or the text would be longer than max_size.
std::string encodeFitnessMessage(long cycle, const std::vector<FitnessMessageEntry>& entries,
                                 const FitnessMessageScale& scale, std::size_t max_size,
                                 FitnessMessageSides sides = FitnessMessageSides::BOTH);

// True when text is not empty and uses only the characters the server passes in a freeform
// message: 0-9 a-z A-Z ( ) . + - * / ? < > _ and the blank.
bool isFreeformPassable(const std::string& text);

}  // namespace vesk
