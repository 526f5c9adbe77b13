#pragma once

// What our live-match players say besides their body commands, as league players do: the clang
// version, sent once after the init reply (without it the server hands a player every freeform
// message of his coach as "(unsupported_clang)"), and each cycle the player's own stamina in the
// say kind 's' the coach reads stamina reports from (a fraction of stamina_max, one character of
// the say codec).

#include <string>

namespace vesk {

// The versions of the coach language our players take: every freeform message included.
extern const char CLANG_VERSION_COMMAND[];

// "(say \"sX\")" with X the stamina as a share of stamina_max; empty for a stamina_max not
// above 0.
std::string staminaReport(double stamina, double stamina_max);

}  // namespace vesk
