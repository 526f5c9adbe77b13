#pragma once

// The character codec of the players' say messages: the 74-character alphabet, base-74
// integers, quantised coordinates, speeds and fractions, and the bit packings of positions
// and velocities. The say-message parsers decode with it; the encoding side completes the
// format for the players that speak. One process-wide instance, unchanged after it is built.

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "vesk/geometry/vector_2d.h"

namespace vesk {

class AudioCodec {
  public:
    static constexpr char CHAR_SET[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ().+-*/?<>_";
    static constexpr int CHAR_SIZE = static_cast<int>(sizeof(CHAR_SET) - 1);
    static constexpr double ERROR_VALUE = std::numeric_limits<double>::max();
    static constexpr double X_NORM_FACTOR = 57.5;
    static constexpr double Y_NORM_FACTOR = 39.0;
    static constexpr double SPEED_NORM_FACTOR = 3.0;
    static constexpr double COORD_STEP_L2 = 0.1;
    static constexpr double SPEED_STEP_L1 = 0.1;

    // The one instance, built on first use and kept until the process ends.
    static const AudioCodec& i();

    const std::map<char, int>& charToIntMap() const { return M_char_to_int_map; }
    const std::vector<char>& intToCharMap() const { return M_int_to_char_map; }
    // The digit value of c, or -1 (not reported) when c is outside the alphabet.
    int digitOf(char c) const;

    // Appends value as exactly length base-74 characters. False (to untouched) when the value
    // needs more characters.
    bool encodeInt64ToStr(const long long& value, int length, std::string& to) const;
    // False for an empty string or a character outside the alphabet; value may be null.
    bool decodeStrToInt64(const std::string& from, long long* value) const;

    // Empty string when the coordinate cannot be written in two characters.
    std::string encodeCoordToStr2(const double& value, const double& norm_factor) const;
    double decodeStr2ToCoord(char first, char second, const double& norm_factor) const;

    std::string encodePosToStr4(const Vector2D& pos) const;
    // Reads the first four characters; Vector2D::INVALIDATED on failure.
    Vector2D decodeStr4ToPos(const std::string& msg) const;

    char encodeSpeedToChar(const double& speed) const;
    double decodeCharToSpeed(char c) const;

    // The character with code 0 for a value outside [0, 1].
    char encodePercentageToChar(const double& value) const;
    double decodeCharToPercentage(char c) const;

    int posToBit19(const Vector2D& pos) const;
    void bit19ToPos(const int& bits, Vector2D* pos) const;
    int posToBit18(const Vector2D& pos) const;
    void bit18ToPos(const int& bits, Vector2D* pos) const;
    // 19 position bits, then 6 bits each of the x and y velocity, scaled by the server's
    // maximum ball speed.
    int posVelToBit31(const Vector2D& pos, const Vector2D& vel) const;
    void bit31ToPosVel(const int& bits, Vector2D* pos, Vector2D* vel) const;

    // False (no report) for a uniform number outside 1 to 11.
    bool encodeUnumPosToStr4(int unum, const Vector2D& pos, std::string& to) const;
    // The string must hold exactly 4 characters; unum and pos may be null.
    bool decodeStr4ToUnumPos(const std::string& from, int* unum, Vector2D* pos) const;
    bool encodePosToStr3(const Vector2D& pos, std::string& to) const;
    // The string must hold exactly 3 characters; pos may be null.
    bool decodeStr3ToPos(const std::string& from, Vector2D* pos) const;
    bool encodePosVelToStr5(const Vector2D& pos, const Vector2D& vel, std::string& to) const;
    // The string must hold exactly 5 characters; pos and vel may be null.
    bool decodeStr5ToPosVel(const std::string& from, Vector2D* pos, Vector2D* vel) const;

    // 1 to 9 as '1' to '9', 10 as 'A', 11 as 'B'; the character with code 0 otherwise.
    static char unum2hex(int unum);
    // The inverse of unum2hex; -1 for any other character.
    static int hex2unum(char c);

  private:
    AudioCodec();
    AudioCodec(const AudioCodec&) = delete;
    AudioCodec& operator=(const AudioCodec&) = delete;

    std::map<char, int> M_char_to_int_map;
    std::vector<char> M_int_to_char_map;
};

}  // namespace vesk
