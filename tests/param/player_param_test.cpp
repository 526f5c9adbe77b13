/*
 * Checks how PlayerParam takes over player_param messages, both recorded ones and hand-written
 * ones. The object is a process-wide singleton, so the fixture puts the standard values back
 * around each test, and loops over several messages reset it again themselves. Messages go through
 * one helper that pairs the parser's return value with what it wrote to stderr, because both are
 * part of the expected behaviour. The version argument goes with the message form: bare positional
 * values at 7.0, named pairs from 9.4 on.
 */
#include "vesk/param/player_param.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/param/recorded_messages.h"

namespace vesk {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

class PlayerParamTest : public ::testing::Test {
  protected:
    void SetUp() override { PlayerParam::instance().setDefaultParam(); }
    void TearDown() override { PlayerParam::instance().setDefaultParam(); }

    // Returns the stderr text and hands the parse result back through the pointer. Google Test
    // allows one stderr capture at a time, so the capture is opened and closed here around the
    // single parse call.
    static std::string parseCapturing(const std::string& msg, double version, bool* result) {
        CaptureStderr();
        *result = PlayerParam::instance().parse(msg.c_str(), version);
        return GetCapturedStderr();
    }
};

// These values are also the markers for "not changed" in the malformed cases further down, so a
// new default has to be carried over there.
TEST_F(PlayerParamTest, StartsWithTheStandardValues) {
    const PlayerParam& pp = PlayerParam::i();
    EXPECT_EQ(pp.playerTypes(), 7);
    EXPECT_EQ(pp.subsMax(), 3);
    EXPECT_EQ(pp.ptMax(), 3);
    // The server's own value: it announces the parameter only from protocol 12 on.
    EXPECT_FALSE(pp.allowMultDefaultType());
}

TEST_F(PlayerParamTest, TakesOverTheRecordedNamedMessages) {
    for (const std::string& file : testing_data::namedFormRecordings()) {
        SCOPED_TRACE(file);
        for (const std::string& msg : testing_data::serverMessages(file, "(player_param ")) {
            // Without this reset a message that set nothing would still pass on the values left by
            // the one before it.
            PlayerParam::instance().setDefaultParam();
            bool result = false;
            EXPECT_EQ(parseCapturing(msg, 9.4, &result), "");
            EXPECT_TRUE(result);
            EXPECT_EQ(PlayerParam::i().playerTypes(), 18);
            EXPECT_EQ(PlayerParam::i().subsMax(), 3);
            EXPECT_EQ(PlayerParam::i().ptMax(), 1);
            EXPECT_FALSE(PlayerParam::i().allowMultDefaultType());
        }
    }
}

TEST_F(PlayerParamTest, TakesOverTheProtocol18Messages) {
    // The reference stays bound to the singleton, so the later resets and parses show through it
    // without fetching it again.
    const PlayerParam& pp = PlayerParam::i();
    EXPECT_DOUBLE_EQ(pp.kickPowerRateDeltaMin(), 0.0);
    EXPECT_DOUBLE_EQ(pp.catchableAreaLStretchMin(), 1.0);
    EXPECT_DOUBLE_EQ(pp.catchableAreaLStretchMax(), 1.3);
    for (const std::string& file : testing_data::protocol18Recordings()) {
        SCOPED_TRACE(file);
        PlayerParam::instance().setDefaultParam();
        bool result = false;
        EXPECT_EQ(
            parseCapturing(testing_data::firstServerMessage(file, "(player_param "), 18.0, &result),
            "");
        EXPECT_TRUE(result);
        EXPECT_EQ(pp.playerTypes(), 18);
        EXPECT_FALSE(pp.allowMultDefaultType());
    }
    bool result = false;
    // An unknown name is reported, yet the five known pairs of the same message still take effect.
    // Each of their values differs from the standard one where that is checked above, such as 1.5
    // against 1.3.
    EXPECT_EQ(parseCapturing("(player_param (kick_power_rate_delta_min -0.001)"
                             "(kick_power_rate_delta_max 0.002)"
                             "(foul_detect_probability_delta_factor 0.5)"
                             "(catchable_area_l_stretch_min 1.1)(catchable_area_l_stretch_max 1.5)"
                             "(no_such_delta 1))",
                             18.0, &result),
              "***ERROR*** RCSSParamParser. unknown parameter name or invalid value. "
              "name=[no_such_delta] value=[1]\n");
    EXPECT_DOUBLE_EQ(pp.kickPowerRateDeltaMin(), -0.001);
    EXPECT_DOUBLE_EQ(pp.kickPowerRateDeltaMax(), 0.002);
    EXPECT_DOUBLE_EQ(pp.foulDetectProbabilityDeltaFactor(), 0.5);
    EXPECT_DOUBLE_EQ(pp.catchableAreaLStretchMin(), 1.1);
    EXPECT_DOUBLE_EQ(pp.catchableAreaLStretchMax(), 1.5);
}

TEST_F(PlayerParamTest, AServerThatAnnouncesMultipleDefaultTypesSetsIt) {
    bool result = false;
    EXPECT_EQ(parseCapturing("(player_param (allow_mult_default_type 1)(pt_max 2))", 12.0, &result),
              "");
    EXPECT_TRUE(result);
    EXPECT_TRUE(PlayerParam::i().allowMultDefaultType());
    EXPECT_EQ(PlayerParam::i().ptMax(), 2);
}

TEST_F(PlayerParamTest, TakesOverTheRecordedPositionalMessage) {
    const std::string msg =
        testing_data::firstServerMessage("old-protocols-v7.cap", "(player_param ");
    bool result = false;
    EXPECT_EQ(parseCapturing(msg, 7.0, &result), "");
    EXPECT_TRUE(result);
    EXPECT_EQ(PlayerParam::i().playerTypes(), 18);
    EXPECT_EQ(PlayerParam::i().subsMax(), 3);
    EXPECT_EQ(PlayerParam::i().ptMax(), 1);
    EXPECT_FALSE(PlayerParam::i().allowMultDefaultType());
}

// The two forms fail differently. Positional values are stored as they are read, so "18 4" leaves
// 18 and 4 and only pt_max at its standard 3, without any report. A named message that breaks off
// inside a pair stores nothing, not even the complete pairs before it. A named value of the wrong
// kind, 1.5 for an integer, is reported and skipped while subs_max still becomes 4 and the parse
// succeeds.
TEST_F(PlayerParamTest, MalformedMessagesChangeOnlyWhatWasReadBeforeTheFault) {
    struct Case {
        const char* msg;
        double version;
        bool result;
        const char* error;
        int player_types;
        int subs_max;
        int pt_max;
    } const cases[] = {
        {"(player_param 18 4", 7.0, false, "", 18, 4, 3},
        {"(player_param 18 x 1 0 0)", 7.0, false, "", 18, 3, 3},
        {"(player_param (player_types 18)(subs_max 4)(pt_max", 9.4, false,
         "***ERROR*** RCSSParamParser. Failed to parse parameter name. "
         "(player_param (player_types 18)(subs_max 4)(pt_max\n",
         7, 3, 3},
        {"(player_param (player_types 1.5)(subs_max 4))", 9.4, true,
         "bad lexical cast: source type value could not be interpreted as target  [1.5]\n"
         "***ERROR*** RCSSParamParser. unknown parameter name or invalid value. "
         "name=[player_types] value=[1.5]\n",
         7, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        PlayerParam::instance().setDefaultParam();
        // Starts as the opposite of the expected result, so an unwritten result cannot pass.
        bool result = !c.result;
        EXPECT_EQ(parseCapturing(c.msg, c.version, &result), c.error);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(PlayerParam::i().playerTypes(), c.player_types);
        EXPECT_EQ(PlayerParam::i().subsMax(), c.subs_max);
        EXPECT_EQ(PlayerParam::i().ptMax(), c.pt_max);
    }
}

}  // namespace
}  // namespace vesk
