/*
 * Packs a stamina share into one codec character inside a ready say command, beside a fixed
 * version command.
 */
#include "tools/live/player_voice.h"

#include <algorithm>

#include "vesk/codec/audio_codec.h"
#include "vesk/codec/say_message_parser.h"

namespace vesk {

const char CLANG_VERSION_COMMAND[] = "(clang (ver 7 8))";

std::string staminaReport(double stamina, double stamina_max) {
    // Negated so that a NaN maximum also gives the empty text.
    if (!(stamina_max > 0.0)) return "";
    const double share = std::clamp(stamina / stamina_max, 0.0, 1.0);
    const char c = AudioCodec::i().encodePercentageToChar(share);
    return std::string("(say \"") + StaminaMessageParser::sheader() + c + "\")";
}

}  // namespace vesk
