/*
 * Translates between game values and short strings over a 74-character alphabet. Values are
 * clamped and scaled to whole steps, then written directly as one or two digits, or packed as bit
 * fields into an integer that encodeInt64ToStr spells out. The decoders undo the same steps, so
 * factors, shifts and digit order must change in pairs. Two orders exist: a coordinate pair puts
 * the low digit first, an integer string the high digit. The lookup tables are filled in the
 * constructor and only read afterwards.
 */
#include "vesk/codec/audio_codec.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iostream>

#include "vesk/param/server_param.h"

namespace vesk {

namespace {

// The argument order settles NaN: std::max keeps its first argument when the comparison fails, so
// NaN becomes low.
double clamp(const double& value, const double& low, const double& high) {
    return std::min(std::max(low, value), high);
}

// The nearest integer, ties to even (the floating-point unit's default rounding). A value that
// no int can hold, NaN included, gives 0 instead of an undefined conversion.
int nearestInt(const double& value) {
    const double rounded = std::nearbyint(value);
    // Written as a negated test because both comparisons are false for NaN. In range, 2.5 gives 2
    // and 3.5 gives 4.
    if (!(rounded >= INT_MIN && rounded <= INT_MAX)) {
        return 0;
    }
    return static_cast<int>(rounded);
}

// A 6-bit velocity component scaled to [-max_speed, max_speed].
int velToBit6(const double& value, const double& max_speed) {
    // Shifts the range to start at 0 and stretches it over 0 to 63. Zero speed has no exact code:
    // with max_speed 3 it lands on 31.5, rounds to 32 and decodes to about 0.048.
    return nearestInt((clamp(value, -max_speed, max_speed) + max_speed) *
                      (63.0 / (2.0 * max_speed)));
}

}  // namespace

// The two tables are inverses only while CHAR_SET repeats no character; with a duplicate the map
// would keep the later index.
AudioCodec::AudioCodec() {
    M_int_to_char_map.reserve(CHAR_SIZE);
    for (int k = 0; k < CHAR_SIZE; ++k) {
        M_char_to_int_map[CHAR_SET[k]] = k;
        M_int_to_char_map.push_back(CHAR_SET[k]);
    }
}

const AudioCodec& AudioCodec::i() {
    static const AudioCodec S_instance;
    return S_instance;
}

// Case matters: 'a' is 10, 'A' is 36, and the last character '_' is 73.
int AudioCodec::digitOf(char c) const {
    const auto it = M_char_to_int_map.find(c);
    return it == M_char_to_int_map.end() ? -1 : it->second;
}

bool AudioCodec::encodeInt64ToStr(const long long& value, int length, std::string& to) const {
    std::vector<long long> digits;  // least significant first
    long long rest = value;
    // Splits off length - 1 digits; what remains must itself be a single digit. With length 2,
    // 5475 leaves 73 and gives "__", while 5476 leaves 74 and is refused. A length below 1 acts as
    // 1.
    for (int k = 1; k < length; ++k) {
        digits.push_back(rest % CHAR_SIZE);
        rest /= CHAR_SIZE;
    }
    if (rest >= CHAR_SIZE) {
        std::cerr << "audio_codec:" << __LINE__ << " ***ERROR*** AudioCodec::encodeInt64ToStr."
                  << " Illegal value. " << std::endl;
        return false;
    }
    digits.push_back(rest);

    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        // A negative value passes the size test above, but its remainders are negative too; this
        // test keeps them from indexing the table.
        if (*it < 0 || *it >= CHAR_SIZE) {
            std::cerr << "audio_codec:" << __LINE__ << " ***ERROR*** AudioCodec::encodeInt64ToStr."
                      << " Exception caught: digit " << *it << " is outside the alphabet"
                      << std::endl;
            return false;
        }
        to += M_int_to_char_map[static_cast<std::size_t>(*it)];
    }
    return true;
}

bool AudioCodec::decodeStrToInt64(const std::string& from, long long* value) const {
    if (from.empty()) {
        return false;
    }
    // Unsigned, so that a string longer than any message field wraps instead of overflowing.
    unsigned long long result = 0;
    for (const char c : from) {
        const int digit = digitOf(c);
        if (digit < 0) {
            std::cerr << "audio_codec: " << __LINE__ << " ***ERROR*** AudioCodec::decodeStrToInt64."
                      << " Unexpected communication message. [" << from << "]" << std::endl;
            return false;
        }
        // The first character weighs most: "10" is 1 * 74 + 0 = 74.
        result = result * CHAR_SIZE + static_cast<unsigned long long>(digit);
    }
    // Reached only when the whole string was valid, so a failed decode leaves the caller's value
    // as it was.
    if (value) {
        *value = static_cast<long long>(result);
    }
    return true;
}

// Counts steps of 0.1 from -norm_factor. An x of 0 with norm_factor 57.5 is 575 steps, or 7 * 74 +
// 57, written "V7".
std::string AudioCodec::encodeCoordToStr2(const double& value, const double& norm_factor) const {
    const double steps =
        std::nearbyint((clamp(value, -norm_factor, norm_factor) + norm_factor) / COORD_STEP_L2);
    // Two digits count up to 5475. The class's own factors need at most 1150 and 780 steps, so
    // only a norm_factor above about 273 fails here. The negated form refuses NaN as well.
    if (!(steps < CHAR_SIZE * CHAR_SIZE)) {
        std::cerr << "audio_codec: " << __LINE__ << " ***ERROR*** AudioCodec::encodeCoordToStr2."
                  << " range over. value = " << value << " norm_factor = " << norm_factor
                  << std::endl;
        return std::string();
    }
    // Only a negative norm_factor leads here: the clamp then returns it, and the sum falls below
    // zero.
    if (steps < 0.0) {
        std::cerr << "audio_codec: " << __LINE__ << " ***ERROR*** AudioCodec::encodeCoordToStr2."
                  << " Exception caught! " << std::endl;
        return std::string();
    }
    const int i = static_cast<int>(steps);
    std::string result;
    result += M_int_to_char_map[i % CHAR_SIZE];  // the low digit comes first
    result += M_int_to_char_map[i / CHAR_SIZE];
    return result;
}

double AudioCodec::decodeStr2ToCoord(char first, char second, const double& norm_factor) const {
    const int low = digitOf(first);
    const int high = digitOf(second);
    if (low < 0 || high < 0) {
        std::cerr << "audio_codec: " << __LINE__ << " ***ERROR*** AudioCodec::decodeStr2ToCoord()."
                  << " Unsupported character [" << (low < 0 ? first : second) << "]" << std::endl;
        return ERROR_VALUE;
    }
    // The result is not limited to norm_factor: "__" with 57.5 decodes to 490.
    return (CHAR_SIZE * high + low) * COORD_STEP_L2 - norm_factor;
}

std::string AudioCodec::encodePosToStr4(const Vector2D& pos) const {
    const std::string result =
        encodeCoordToStr2(pos.x, X_NORM_FACTOR) + encodeCoordToStr2(pos.y, Y_NORM_FACTOR);
    // A half that failed comes back empty, so any length but 4 means that a coordinate is missing.
    if (result.size() != 4) {
        std::cerr << "AudioCodec::encodePosToStr4(). "
                  << "Failed to encode " << pos << std::endl;
        return std::string();
    }
    return result;
}

Vector2D AudioCodec::decodeStr4ToPos(const std::string& msg) const {
    if (msg.size() < 4) {
        std::cerr << "AudioCodec::decodeStr4ToPos(). "
                  << "message length is too short " << msg << std::endl;
        return Vector2D::INVALIDATED;
    }
    const double x = decodeStr2ToCoord(msg[0], msg[1], X_NORM_FACTOR);
    // An exact comparison works because the error value is passed on unchanged and no two
    // characters decode to anything near the largest double.
    if (x == ERROR_VALUE) {
        std::cerr << "AudioCodec::decodeStr4ToPos(). "
                  << "Unexpected x value " << msg << std::endl;
        return Vector2D::INVALIDATED;
    }
    const double y = decodeStr2ToCoord(msg[2], msg[3], Y_NORM_FACTOR);
    if (y == ERROR_VALUE) {
        return Vector2D::INVALIDATED;
    }
    return Vector2D(x, y);
}

// Speeds from -3 to 3 take the digits 0 to 60: 1.2 gives 42, the character 'G'. The outer limits
// keep the index inside the table.
char AudioCodec::encodeSpeedToChar(const double& speed) const {
    const int digit = nearestInt(
        (clamp(speed, -SPEED_NORM_FACTOR, SPEED_NORM_FACTOR) + SPEED_NORM_FACTOR) / SPEED_STEP_L1);
    return M_int_to_char_map[std::min(std::max(digit, 0), CHAR_SIZE - 1)];
}

double AudioCodec::decodeCharToSpeed(char c) const {
    const int digit = digitOf(c);
    if (digit < 0) {
        std::cerr << "audio_codec: " << __LINE__ << " ***ERROR*** AudioCodec::decodeSpeedL1."
                  << " Unsupported character [" << c << "]" << std::endl;
        return ERROR_VALUE;
    }
    return digit * SPEED_STEP_L1 - SPEED_NORM_FACTOR;
}

char AudioCodec::encodePercentageToChar(const double& value) const {
    // The small margin lets through values that rounding has pushed just past 0 or 1. A value of
    // 0.5 scales to 36.5, becomes digit 36 and decodes to about 0.493.
    if (!(value >= -1.0e-6 && value <= 1.000001)) {
        std::cerr << "audio_codec:" << __LINE__ << " ***ERROR*** illegal value range = " << value
                  << std::endl;
        return '\0';
    }
    const int digit = nearestInt(value * (CHAR_SIZE - 1));
    return M_int_to_char_map[std::min(std::max(digit, 0), CHAR_SIZE - 1)];
}

double AudioCodec::decodeCharToPercentage(char c) const {
    const int digit = digitOf(c);
    if (digit < 0) {
        std::cerr << "audio_codec: " << __LINE__
                  << " ***ERROR*** AudioCodec::decodeCharToPercentage."
                  << " Unsupported character [" << c << "]" << std::endl;
        return ERROR_VALUE;
    }
    return static_cast<double>(digit) / (CHAR_SIZE - 1);
}

// x gets 10 bits and y the low 9. Positions beyond the limits are moved to the edge, so the corner
// (52.5, 34) gives 1023 and 511, packed as 524287, the largest 19-bit value.
int AudioCodec::posToBit19(const Vector2D& pos) const {
    const int x = nearestInt((clamp(pos.x, -52.5, 52.5) + 52.5) * (1023.0 / 105.0));
    const int y = nearestInt((clamp(pos.y, -34.0, 34.0) + 34.0) * (511.0 / 68.0));
    return (x << 9) | y;
}

void AudioCodec::bit19ToPos(const int& bits, Vector2D* pos) const {
    if (pos) {
        // The masks discard any bits above the 19, so a larger number still yields a position
        // within the limits.
        pos->assign(((bits >> 9) & 0x3ff) * (105.0 / 1023.0) - 52.5,
                    (bits & 0x1ff) * (68.0 / 511.0) - 34.0);
    }
}

// One bit less for x than in posToBit19, so that the result fits three characters: 74^3 is 405224,
// which covers 2^18 = 262144 but not 2^19 = 524288.
int AudioCodec::posToBit18(const Vector2D& pos) const {
    const int x = nearestInt((clamp(pos.x, -52.0, 52.0) + 52.0) * (511.0 / 104.0));
    const int y = nearestInt((clamp(pos.y, -34.0, 34.0) + 34.0) * (511.0 / 68.0));
    return (x << 9) | y;
}

void AudioCodec::bit18ToPos(const int& bits, Vector2D* pos) const {
    if (pos) {
        pos->assign(((bits >> 9) & 0x1ff) * (104.0 / 511.0) - 52.0,
                    (bits & 0x1ff) * (68.0 / 511.0) - 34.0);
    }
}

// The 19 + 6 + 6 bits stay below 2^31, so an int holds them without reaching the sign bit.
int AudioCodec::posVelToBit31(const Vector2D& pos, const Vector2D& vel) const {
    const double max_speed = ServerParam::i().ballSpeedMax();
    int bits = posToBit19(pos);
    bits = (bits << 6) | velToBit6(vel.x, max_speed);
    bits = (bits << 6) | velToBit6(vel.y, max_speed);
    return bits;
}

void AudioCodec::bit31ToPosVel(const int& bits, Vector2D* pos, Vector2D* vel) const {
    // The scale is not part of the message, so sender and receiver must use the same maximum ball
    // speed.
    const double max_speed = ServerParam::i().ballSpeedMax();
    const double unit = 2.0 * max_speed / 63.0;
    bit19ToPos(bits >> 12, pos);
    if (vel) {
        vel->assign(((bits >> 6) & 0x3f) * unit - max_speed, (bits & 0x3f) * unit - max_speed);
    }
}

bool AudioCodec::encodeUnumPosToStr4(int unum, const Vector2D& pos, std::string& to) const {
    if (unum < 1 || 11 < unum) {
        return false;
    }
    // The number sits in the low 4 bits under the position. These 23 bits reach at most 8388607,
    // well within the 29986576 values of four characters.
    const long long value = (static_cast<long long>(posToBit19(pos)) << 4) | unum;
    return encodeInt64ToStr(value, 4, to);
}

bool AudioCodec::decodeStr4ToUnumPos(const std::string& from, int* unum, Vector2D* pos) const {
    long long value = 0;
    if (from.size() != 4 || !decodeStrToInt64(from, &value)) {
        return false;
    }
    // Four bits can also carry 0 or 12 to 15; the raw value is handed over.
    if (unum) {
        *unum = static_cast<int>(value & 0xf);
    }
    bit19ToPos(static_cast<int>(value >> 4), pos);
    return true;
}

bool AudioCodec::encodePosToStr3(const Vector2D& pos, std::string& to) const {
    return encodeInt64ToStr(posToBit18(pos), 3, to);
}

bool AudioCodec::decodeStr3ToPos(const std::string& from, Vector2D* pos) const {
    long long value = 0;
    if (from.size() != 3 || !decodeStrToInt64(from, &value)) {
        return false;
    }
    bit18ToPos(static_cast<int>(value), pos);
    return true;
}

bool AudioCodec::encodePosVelToStr5(const Vector2D& pos, const Vector2D& vel,
                                    std::string& to) const {
    // Five characters give 2219006624 values, just enough for the 2147483648 of 31 bits.
    return encodeInt64ToStr(posVelToBit31(pos, vel), 5, to);
}

bool AudioCodec::decodeStr5ToPosVel(const std::string& from, Vector2D* pos, Vector2D* vel) const {
    long long value = 0;
    if (from.size() != 5 || !decodeStrToInt64(from, &value)) {
        return false;
    }
    // Five characters can hold more than 31 bits; only the low 32 are taken.
    const int bits = static_cast<int>(static_cast<std::uint32_t>(value));
    // Bit 31 may be set and make bits negative; the masks in the unpacking drop it.
    bit31ToPosVel(bits, pos, vel);
    return true;
}

char AudioCodec::unum2hex(int unum) {
    if (1 <= unum && unum <= 9) {
        return static_cast<char>('0' + unum);
    }
    if (unum == 10) {
        return 'A';
    }
    if (unum == 11) {
        return 'B';
    }
    return '\0';
}

// '0' and the lowercase letters 'a' and 'b' also give -1.
int AudioCodec::hex2unum(char c) {
    if ('1' <= c && c <= '9') {
        return c - '0';
    }
    if (c == 'A') {
        return 10;
    }
    if (c == 'B') {
        return 11;
    }
    return -1;
}

}  // namespace vesk
