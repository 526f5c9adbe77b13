/*
 * Pins down the codec that packs numbers, positions, speeds and fractions into short texts over a
 * 74-character alphabet. Table tests fix exact characters, results and stderr reports, including
 * those for clamped, foreign and oversized input. Grid tests encode, decode and encode again,
 * allowing an error of half a quantisation step and asking for the same text the second time. In
 * the packed forms a position becomes an integer of 18 or 19 bits, further fields may join it, and
 * the integer is written in base 74.
 */
#include "vesk/codec/audio_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "tests/support/stderr_capture.h"
#include "vesk/param/server_param.h"

namespace vesk {
namespace {

const AudioCodec& codec() { return AudioCodec::i(); }

// Digits run 0 to 9 for the numerals, 10 to 35 for small letters, 36 to 61 for capitals and 62 to
// 73 for the twelve signs. The two maps must be inverses, or a text would not decode to what was
// encoded.
TEST(AudioCodecTest, AlphabetGivesEveryCharacterItsDigitValue) {
    const struct {
        char c;
        int digit;
    } cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'z', 35}, {'A', 36}, {'Z', 61},
                 {' ', 62}, {'(', 63}, {')', 64}, {'.', 65}, {'+', 66}, {'-', 67},
                 {'*', 68}, {'/', 69}, {'?', 70}, {'<', 71}, {'>', 72}, {'_', 73}};
    ASSERT_EQ(AudioCodec::CHAR_SIZE, 74);
    ASSERT_EQ(codec().charToIntMap().size(), 74u);
    ASSERT_EQ(codec().intToCharMap().size(), 74u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(codec().charToIntMap().at(c.c), c.digit);
        EXPECT_EQ(codec().intToCharMap()[c.digit], c.c);
    }
    // Comma and double quote lie outside the alphabet, so the tests below use them as foreign
    // characters.
    EXPECT_EQ(codec().charToIntMap().count(','), 0u);
    EXPECT_EQ(codec().charToIntMap().count('"'), 0u);
}

// For cnPd the digits 12, 23, 51 and 13 give ((12 * 74 + 23) * 74 + 51) * 74 + 13 = 4992423. Ten
// underscores give 74^10 - 1, which still fits a signed 64-bit integer.
TEST(AudioCodecTest, DecodesBase74NumbersMostSignificantFirst) {
    const struct {
        const char* text;
        long long value;
    } cases[] = {{"10", 74},  {"_", 73},         {"00", 0},
                 {"0001", 1}, {"cnPd", 4992423}, {"__________", 4923990397355877375LL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        long long value = -1;
        EXPECT_TRUE(codec().decodeStrToInt64(c.text, &value));
        EXPECT_EQ(value, c.value);
    }
    EXPECT_TRUE(codec().decodeStrToInt64("12", nullptr));
}

TEST(AudioCodecTest, DecodeRefusesEmptyTextSilentlyAndForeignCharactersWithReport) {
    long long value = 5;
    StderrCapture empty;
    EXPECT_FALSE(codec().decodeStrToInt64("", &value));
    EXPECT_EQ(empty.text(), "");

    StderrCapture foreign;
    EXPECT_FALSE(codec().decodeStrToInt64("1,2", &value));
    EXPECT_EQ(foreign.text(),
              "audio_codec: # ***ERROR*** AudioCodec::decodeStrToInt64. Unexpected "
              "communication message. [1,2]\n");
    // Neither refusal may touch the caller's value.
    EXPECT_EQ(value, 5);
}

// A number is padded with leading zeros to the length asked for and appended. A value of 74^length
// or more does not fit: 74 in one character and 405224 = 74^3 in three are refused, and the text
// keeps its old content.
TEST(AudioCodecTest, EncodesBase74NumbersOfExactLengthAppendingToTheText) {
    const struct {
        long long value;
        int length;
        bool ok;
        const char* result;
    } cases[] = {{74, 2, true, "xy10"},        {73, 1, true, "xy_"}, {0, 3, true, "xy000"},
                 {4992423, 4, true, "xycnPd"}, {74, 1, false, "xy"}, {405224, 3, false, "xy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::string to = "xy";
        StderrCapture err;
        EXPECT_EQ(codec().encodeInt64ToStr(c.value, c.length, to), c.ok);
        EXPECT_EQ(to, c.result);
        EXPECT_EQ(err.text(), c.ok ? ""
                                   : "audio_codec:# ***ERROR*** AudioCodec::encodeInt64ToStr. "
                                     "Illegal value. \n");
    }
}

// Integer division rounds towards zero, so -5 / 5476 and -5 / 74 both give digit 0, and two zeros
// are appended before the last digit, -5, is refused. Unlike with a value that is too large, the
// text has changed although the call returns false.
TEST(AudioCodecTest, EncodeOfNegativeValueKeepsOnlyTheDigitsBeforeTheFirstNegativeOne) {
    std::string to;
    StderrCapture err;
    EXPECT_FALSE(codec().encodeInt64ToStr(-5, 3, to));
    EXPECT_EQ(to, "00");
    EXPECT_EQ(err.text(),
              "audio_codec:# ***ERROR*** AudioCodec::encodeInt64ToStr. Exception caught: digit -5 "
              "is outside the alphabet\n");
}

TEST(AudioCodecTest, Base74NumbersRoundTripAtEveryLengthEdge) {
    long long limit = 1;
    // Length 10 is the last that works here: 74^10 is below 2^63, while 74^11 would overflow
    // limit.
    for (int length = 1; length <= 10; ++length) {
        limit *= AudioCodec::CHAR_SIZE;
        for (const long long value : {0LL, 1LL, 73LL, limit / 2, limit - 1}) {
            SCOPED_TRACE(value);
            std::string text;
            ASSERT_TRUE(codec().encodeInt64ToStr(value, length, text));
            ASSERT_EQ(text.size(), static_cast<std::size_t>(length));
            long long decoded = -1;
            ASSERT_TRUE(codec().decodeStrToInt64(text, &decoded));
            EXPECT_EQ(decoded, value);
        }
    }
}

// The value is clamped to plus or minus the norm, shifted up by the norm and counted in steps of
// 0.1. For -5.0 with norm 39.0 that is 340 = 4 * 74 + 44, written low digit first as I4. The order
// is the reverse of the base-74 integers above.
TEST(AudioCodecTest, CoordinatesTakeTwoCharactersLowDigitFirst) {
    const struct {
        double value;
        double norm;
        const char* text;
    } cases[] = {{-57.5, 57.5, "00"}, {57.5, 57.5, "Ef"}, {70.0, 57.5, "Ef"}, {-90.0, 57.5, "00"},
                 {10.0, 57.5, "99"},  {-5.0, 39.0, "I4"}, {39.0, 39.0, "Ea"}, {0.0, 39.0, "k5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(codec().encodeCoordToStr2(c.value, c.norm), c.text);
    }
    EXPECT_NEAR(codec().decodeStr2ToCoord('9', '9', 57.5), 10.0, 1e-9);
    EXPECT_NEAR(codec().decodeStr2ToCoord('E', 'f', 57.5), 57.5, 1e-9);
    EXPECT_NEAR(codec().decodeStr2ToCoord('0', '0', 39.0), -39.0, 1e-9);
}

// Two characters hold at most 74 * 74 - 1 = 5475 steps, and 300 with norm 300 needs 6000. Both
// failures give an empty string, so a caller can tell them from a real result by its length.
TEST(AudioCodecTest, CoordinateEncodingReportsWhatTwoCharactersCannotHold) {
    StderrCapture range;
    EXPECT_EQ(codec().encodeCoordToStr2(300.0, 300.0), "");
    EXPECT_EQ(range.text(),
              "audio_codec: # ***ERROR*** AudioCodec::encodeCoordToStr2. range over. value = 300 "
              "norm_factor = 300\n");

    StderrCapture negative;
    EXPECT_EQ(codec().encodeCoordToStr2(0.0, -1.0), "");
    EXPECT_EQ(negative.text(),
              "audio_codec: # ***ERROR*** AudioCodec::encodeCoordToStr2. Exception caught! \n");
}

TEST(AudioCodecTest, CoordinateDecodingReportsTheFirstForeignCharacter) {
    const struct {
        char first;
        char second;
        const char* report;
    } cases[] = {{',', '"', ","}, {'9', '"', "\""}};
    for (const auto& c : cases) {
        StderrCapture err;
        EXPECT_EQ(codec().decodeStr2ToCoord(c.first, c.second, 57.5), AudioCodec::ERROR_VALUE);
        EXPECT_EQ(err.text(),
                  std::string("audio_codec: # ***ERROR*** AudioCodec::decodeStr2ToCoord(). "
                              "Unsupported character [") +
                      c.report + "]\n");
    }
}

TEST(AudioCodecTest, PositionOfTheWorkedExampleIs99I4) {
    EXPECT_EQ(codec().encodePosToStr4(Vector2D(10.0, -5.0)), "99I4");
    const Vector2D pos = codec().decodeStr4ToPos("99I4");
    EXPECT_NEAR(pos.x, 10.0, 1e-9);
    EXPECT_NEAR(pos.y, -5.0, 1e-9);
    // Characters after the fourth are not read.
    const Vector2D longer = codec().decodeStr4ToPos("99I4(");
    EXPECT_NEAR(longer.x, 10.0, 1e-9);
    EXPECT_NEAR(longer.y, -5.0, 1e-9);
}

// Failure shows as a vector whose valid() is false, which callers must check before using it. A
// foreign character in the x half adds a second line with the whole text; one in the y half leaves
// just the report on the character.
TEST(AudioCodecTest, PositionDecodingRefusesShortAndForeignTexts) {
    const struct {
        const char* text;
        const char* report;
    } cases[] = {
        {"99I", "AudioCodec::decodeStr4ToPos(). message length is too short 99I\n"},
        {",9I4",
         "audio_codec: # ***ERROR*** AudioCodec::decodeStr2ToCoord(). Unsupported character [,]\n"
         "AudioCodec::decodeStr4ToPos(). Unexpected x value ,9I4\n"},
        {"99I,",
         "audio_codec: # ***ERROR*** AudioCodec::decodeStr2ToCoord(). Unsupported character "
         "[,]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        StderrCapture err;
        EXPECT_FALSE(codec().decodeStr4ToPos(c.text).valid());
        EXPECT_EQ(err.text(), c.report);
    }
}

// Speeds are clamped to -3.0 to 3.0 and counted in tenths from the lower end, which uses digits 0
// to 60. For 1.04 that is 40.4, rounded to 40, the letter E.
TEST(AudioCodecTest, SpeedsTakeOneCharacterInTenthSteps) {
    const struct {
        double speed;
        char c;
    } cases[] = {{0.0, 'u'}, {3.0, 'Y'}, {5.0, 'Y'}, {-3.0, '0'}, {-9.0, '0'}, {1.04, 'E'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        EXPECT_EQ(codec().encodeSpeedToChar(c.speed), c.c);
    }
    EXPECT_NEAR(codec().decodeCharToSpeed('0'), -3.0, 1e-9);
    EXPECT_NEAR(codec().decodeCharToSpeed('u'), 0.0, 1e-9);
    EXPECT_NEAR(codec().decodeCharToSpeed('Y'), 3.0, 1e-9);

    StderrCapture err;
    EXPECT_EQ(codec().decodeCharToSpeed(','), AudioCodec::ERROR_VALUE);
    EXPECT_EQ(err.text(),
              "audio_codec: # ***ERROR*** AudioCodec::decodeSpeedL1. Unsupported character [,]\n");
}

// The fraction is scaled by 73, the highest digit. 0.5 gives 36.5, a tie that goes to the even 36,
// the letter A, and so decodes to 36/73. Values that miss the range by a rounding error, such as
// -1e-7, are accepted and pulled to the nearest end.
TEST(AudioCodecTest, FractionsTakeOneCharacterRoundingTiesToEven) {
    const struct {
        double value;
        char c;
    } cases[] = {{0.5, 'A'}, {1.0, '_'}, {0.0, '0'}, {-1e-7, '0'}, {1.0000005, '_'}, {0.25, 'i'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(codec().encodePercentageToChar(c.value), c.c);
    }
    EXPECT_DOUBLE_EQ(codec().decodeCharToPercentage('_'), 1.0);
    EXPECT_DOUBLE_EQ(codec().decodeCharToPercentage('A'), 36.0 / 73.0);
    EXPECT_DOUBLE_EQ(codec().decodeCharToPercentage('0'), 0.0);
}

// NaN needs care because every ordered comparison with it is false, so a test for below 0 or above
// 1 would let it pass. The null character marks a refusal, as it is not in the alphabet.
TEST(AudioCodecTest, FractionsOutsideTheRangeAreRefused) {
    const struct {
        double value;
        const char* shown;
    } cases[] = {{1.5, "1.5"}, {-0.01, "-0.01"}, {std::nan(""), "nan"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        StderrCapture err;
        EXPECT_EQ(codec().encodePercentageToChar(c.value), '\0');
        EXPECT_EQ(err.text(),
                  std::string("audio_codec:# ***ERROR*** illegal value range = ") + c.shown + "\n");
    }
    StderrCapture err;
    EXPECT_EQ(codec().decodeCharToPercentage('"'), AudioCodec::ERROR_VALUE);
    EXPECT_EQ(err.text(),
              "audio_codec: # ***ERROR*** AudioCodec::decodeCharToPercentage. Unsupported "
              "character [\"]\n");
}

// x takes the high bits and y the low nine, each scaled so that the edges fall on the first and
// last step. The 19-bit form gives x ten bits over -52.5 to 52.5, the 18-bit form nine bits over
// -52.0 to 52.0. Positions beyond are clamped.
TEST(AudioCodecTest, BitPackingsCoverTheFieldCornerToCorner) {
    EXPECT_EQ(codec().posToBit19(Vector2D(-52.5, -34.0)), 0);
    EXPECT_EQ(codec().posToBit19(Vector2D(52.5, 34.0)), (1023 << 9) | 511);
    EXPECT_EQ(codec().posToBit19(Vector2D(99.0, 99.0)), (1023 << 9) | 511);
    EXPECT_EQ(codec().posToBit18(Vector2D(-99.0, -99.0)), 0);
    EXPECT_EQ(codec().posToBit18(Vector2D(52.0, 34.0)), (511 << 9) | 511);
    // The worked example: x bits 609, y bits 218.
    EXPECT_EQ(codec().posToBit19(Vector2D(10.0, -5.0)), 609 * 512 + 218);

    Vector2D pos;
    codec().bit19ToPos((1023 << 9) | 511, &pos);
    EXPECT_NEAR(pos.x, 52.5, 1e-9);
    EXPECT_NEAR(pos.y, 34.0, 1e-9);
    codec().bit18ToPos(0, &pos);
    EXPECT_NEAR(pos.x, -52.0, 1e-9);
    EXPECT_NEAR(pos.y, -34.0, 1e-9);
}

// The position bits sit above four bits for the number: 609 * 512 + 218 = 312026, and 312026 * 16
// + 7 = 4992423, which is cnPd in base 74. The position comes back to the nearest step, about
// 10.007 and -4.990, hence the 0.01 margins.
TEST(AudioCodecTest, UniformNumberWithPositionOfTheWorkedExampleIsCnPd) {
    std::string text;
    ASSERT_TRUE(codec().encodeUnumPosToStr4(7, Vector2D(10.0, -5.0), text));
    EXPECT_EQ(text, "cnPd");

    int unum = 0;
    Vector2D pos;
    ASSERT_TRUE(codec().decodeStr4ToUnumPos("cnPd", &unum, &pos));
    EXPECT_EQ(unum, 7);
    EXPECT_LT(std::fabs(pos.x - 10.0), 0.01);
    EXPECT_LT(std::fabs(pos.y + 5.0), 0.01);
}

// A wrong length fails without a report, while a foreign character in a text of the right length
// is reported by the integer decoder. The null outputs are harmless only if each refusal comes
// before anything is stored.
TEST(AudioCodecTest, CompositeDecodingsNeedTheirExactLength) {
    StderrCapture err;
    EXPECT_FALSE(codec().decodeStr4ToUnumPos("cnP", nullptr, nullptr));
    EXPECT_FALSE(codec().decodeStr4ToUnumPos("cnPdd", nullptr, nullptr));
    EXPECT_FALSE(codec().decodeStr3ToPos("00", nullptr));
    EXPECT_FALSE(codec().decodeStr3ToPos("0000", nullptr));
    EXPECT_FALSE(codec().decodeStr5ToPosVel("0000", nullptr, nullptr));
    EXPECT_FALSE(codec().decodeStr5ToPosVel("000000", nullptr, nullptr));
    EXPECT_EQ(err.text(), "");

    StderrCapture foreign;
    EXPECT_FALSE(codec().decodeStr4ToUnumPos("cn,d", nullptr, nullptr));
    EXPECT_EQ(foreign.text(),
              "audio_codec: # ***ERROR*** AudioCodec::decodeStrToInt64. Unexpected "
              "communication message. [cn,d]\n");
}

// The number is refused before anything is appended and without a report, unlike the failures of
// the integer encoder.
TEST(AudioCodecTest, UniformNumbersOutsideTheTeamAreNotEncoded) {
    for (const int unum : {0, 12, -1}) {
        std::string text = "x";
        StderrCapture err;
        EXPECT_FALSE(codec().encodeUnumPosToStr4(unum, Vector2D(0.0, 0.0), text));
        EXPECT_EQ(text, "x");
        EXPECT_EQ(err.text(), "");
    }
}

// 10 and 11 become the capitals A and B; small letters are not read back. Callers must test for
// the null character and for -1, which mark a number or a character that names no player.
TEST(AudioCodecTest, UniformNumbersAsOneHexCharacter) {
    const struct {
        int unum;
        char c;
    } cases[] = {{1, '1'}, {9, '9'}, {10, 'A'}, {11, 'B'}, {0, '\0'}, {12, '\0'}, {-3, '\0'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unum);
        EXPECT_EQ(AudioCodec::unum2hex(c.unum), c.c);
        if (c.c != '\0') {
            EXPECT_EQ(AudioCodec::hex2unum(c.c), c.unum);
        }
    }
    for (const char c : {'a', 'b', '0', 'C', '\0'}) {
        EXPECT_EQ(AudioCodec::hex2unum(c), -1) << c;
    }
}

// Encoding then decoding over a grid of the field and beyond gives the clamped value back
// within half a quantisation step, and encoding the decoded value again gives the same
// characters.
class AudioCodecGridTest : public testing::Test {
  protected:
    static double clampTo(double v, double limit) { return std::min(std::max(-limit, v), limit); }
};

TEST_F(AudioCodecGridTest, FourCharacterPositionsRoundTrip) {
    // Steps of 0.37 and 0.53 do not line up with the 0.1 steps of the encoding, so values land
    // between them. The grid also runs past 57.5 and 39.0 to reach the clamps.
    for (double x = -60.0; x <= 60.0; x += 0.37) {
        for (double y = -42.0; y <= 42.0; y += 0.53) {
            const std::string text = codec().encodePosToStr4(Vector2D(x, y));
            ASSERT_EQ(text.size(), 4u);
            const Vector2D pos = codec().decodeStr4ToPos(text);
            ASSERT_NEAR(pos.x, clampTo(x, 57.5), 0.05 + 1e-9) << x;
            ASSERT_NEAR(pos.y, clampTo(y, 39.0), 0.05 + 1e-9) << y;
            ASSERT_EQ(codec().encodePosToStr4(pos), text);
        }
    }
}

TEST_F(AudioCodecGridTest, UniformNumberAndPositionRoundTrip) {
    for (int unum = 1; unum <= 11; ++unum) {
        for (double x = -55.0; x <= 55.0; x += 0.71) {
            for (double y = -36.0; y <= 36.0; y += 0.67) {
                std::string text;
                ASSERT_TRUE(codec().encodeUnumPosToStr4(unum, Vector2D(x, y), text));
                int decoded_unum = 0;
                Vector2D pos;
                ASSERT_TRUE(codec().decodeStr4ToUnumPos(text, &decoded_unum, &pos));
                ASSERT_EQ(decoded_unum, unum);
                // The x range of 105 is split into 2^10 - 1 = 1023 steps and the y range of 68
                // into 2^9 - 1 = 511, so half a step is about 0.051 and 0.067.
                ASSERT_NEAR(pos.x, clampTo(x, 52.5), 105.0 / 1023.0 / 2 + 1e-9);
                ASSERT_NEAR(pos.y, clampTo(y, 34.0), 68.0 / 511.0 / 2 + 1e-9);
                std::string again;
                ASSERT_TRUE(codec().encodeUnumPosToStr4(decoded_unum, pos, again));
                ASSERT_EQ(again, text);
            }
        }
    }
}

TEST_F(AudioCodecGridTest, ThreeCharacterPositionsRoundTrip) {
    for (double x = -55.0; x <= 55.0; x += 0.23) {
        for (double y = -36.0; y <= 36.0; y += 0.31) {
            std::string text;
            ASSERT_TRUE(codec().encodePosToStr3(Vector2D(x, y), text));
            ASSERT_EQ(text.size(), 3u);
            Vector2D pos;
            ASSERT_TRUE(codec().decodeStr3ToPos(text, &pos));
            // With one bit less for x, half a step grows to about 0.102. In return 18 bits fit
            // three characters, as 2^18 = 262144 is below 74^3 = 405224.
            ASSERT_NEAR(pos.x, clampTo(x, 52.0), 104.0 / 511.0 / 2 + 1e-9);
            ASSERT_NEAR(pos.y, clampTo(y, 34.0), 68.0 / 511.0 / 2 + 1e-9);
            std::string again;
            ASSERT_TRUE(codec().encodePosToStr3(pos, again));
            ASSERT_EQ(again, text);
        }
    }
}

TEST_F(AudioCodecGridTest, PositionsWithVelocitiesRoundTrip) {
    const double m = ServerParam::i().ballSpeedMax();
    // Each velocity component has six bits, 63 steps over -m to m, so half a step is m / 63.
    // Position and velocity make 19 + 12 = 31 bits, and 2^31 = 2147483648 is below 74^5 =
    // 2219006624, so five characters are enough.
    const double half_step = m / 63.0 + 1e-9;
    for (double x = -55.0; x <= 55.0; x += 7.3) {
        for (double y = -36.0; y <= 36.0; y += 6.1) {
            for (double vx = -1.2 * m; vx <= 1.2 * m; vx += 0.23) {
                for (double vy = -1.2 * m; vy <= 1.2 * m; vy += 0.29) {
                    std::string text;
                    ASSERT_TRUE(codec().encodePosVelToStr5(Vector2D(x, y), Vector2D(vx, vy), text));
                    ASSERT_EQ(text.size(), 5u);
                    Vector2D pos, vel;
                    ASSERT_TRUE(codec().decodeStr5ToPosVel(text, &pos, &vel));
                    ASSERT_NEAR(pos.x, clampTo(x, 52.5), 105.0 / 1023.0 / 2 + 1e-9);
                    ASSERT_NEAR(pos.y, clampTo(y, 34.0), 68.0 / 511.0 / 2 + 1e-9);
                    ASSERT_NEAR(vel.x, clampTo(vx, m), half_step);
                    ASSERT_NEAR(vel.y, clampTo(vy, m), half_step);
                    std::string again;
                    ASSERT_TRUE(codec().encodePosVelToStr5(pos, vel, again));
                    ASSERT_EQ(again, text);
                }
            }
        }
    }
}

TEST_F(AudioCodecGridTest, SpeedsAndFractionsRoundTrip) {
    for (double speed = -4.0; speed <= 4.0; speed += 0.013) {
        const char c = codec().encodeSpeedToChar(speed);
        const double decoded = codec().decodeCharToSpeed(c);
        ASSERT_NEAR(decoded, clampTo(speed, 3.0), 0.05 + 1e-9) << speed;
        ASSERT_EQ(codec().encodeSpeedToChar(decoded), c);
    }
    for (double value = 0.0; value <= 1.0; value += 0.001) {
        const char c = codec().encodePercentageToChar(value);
        const double decoded = codec().decodeCharToPercentage(c);
        // 74 characters leave 73 steps between 0 and 1, so half a step is about 0.0068.
        ASSERT_NEAR(decoded, value, 0.5 / 73.0 + 1e-9) << value;
        ASSERT_EQ(codec().encodePercentageToChar(decoded), c);
    }
}

TEST_F(AudioCodecGridTest, EveryFiveCharacterTextDecodesInsideTheField) {
    // Five characters hold more than 31 bits; whatever a player sends, the decoded ball stays on
    // the field and within the speed limit.
    const double m = ServerParam::i().ballSpeedMax();
    const char samples[] = "09azAZ ().+-*/?<>_";
    for (const char a : samples) {
        for (const char b : samples) {
            // The loops also visit the terminating null of the array, which is not in the
            // alphabet.
            if (a == '\0' || b == '\0') continue;
            // Starting from a string matters, since a + b alone would add character codes. With
            // both set to an underscore the text is the largest possible, 74^5 - 1 = 2219006623,
            // which is above 2^31.
            const std::string text = std::string(1, a) + b + "_" + b + a;
            Vector2D pos, vel;
            ASSERT_TRUE(codec().decodeStr5ToPosVel(text, &pos, &vel));
            ASSERT_LE(std::fabs(pos.x), 52.5 + 1e-9) << text;
            ASSERT_LE(std::fabs(pos.y), 34.0 + 1e-9) << text;
            ASSERT_LE(std::fabs(vel.x), m + 1e-9) << text;
            ASSERT_LE(std::fabs(vel.y), m + 1e-9) << text;
        }
    }
}

}  // namespace
}  // namespace vesk
