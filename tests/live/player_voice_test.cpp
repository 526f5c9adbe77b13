// What our live-match players say: the stamina report decodes, with the coach's own parser, to
// the stamina within half a step of the say codec.

#include "tools/live/player_voice.h"

#include <gtest/gtest.h>

#include <string>

#include "vesk/codec/audio_codec.h"
#include "vesk/codec/say_message_parser.h"

namespace vesk {
namespace {

TEST(PlayerVoice, DeclaresTheClangVersionsThatCarryFreeformMessages) {
    EXPECT_STREQ(CLANG_VERSION_COMMAND, "(clang (ver 7 8))");
}

TEST(PlayerVoice, ReportsTheStaminaAsTheCoachReadsIt) {
    const double half_step = 8000.0 / (AudioCodec::CHAR_SIZE - 1) / 2;
    const struct {
        double stamina;
        std::string say;  // empty: only what the coach decodes is checked
        double heard;
    } cases[] = {
        {8000, "(say \"s_\")", 8000},
        {0, "(say \"s0\")", 0},
        {-5, "(say \"s0\")", 0},  // outside the range: its nearest end
        {9000, "(say \"s_\")", 8000},
        {2400, "", 2400},
        {4321, "", 4321},
    };
    for (const auto& c : cases) {
        const std::string say = staminaReport(c.stamina, 8000);
        if (!c.say.empty()) {
            EXPECT_EQ(say, c.say) << c.stamina;
        }
        ASSERT_EQ(say.size(), 10u) << say;
        ASSERT_EQ(say.compare(0, 7, "(say \"s"), 0) << say;
        const double heard = AudioCodec::i().decodeCharToPercentage(say[7]) * 8000;
        EXPECT_NEAR(heard, c.heard, half_step + 1e-9) << say;
    }
    EXPECT_EQ(staminaReport(4000, 0), "");
}

}  // namespace
}  // namespace vesk
