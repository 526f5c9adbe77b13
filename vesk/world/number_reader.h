#pragma once

// Reads a number from a NUL-terminated text exactly as std::from_chars does (the same value to
// the bit, the same end, the same failures), about twice as fast for the short decimals a
// global view is made of ("-12.3456", "0.35", "2.23193e-09"). The visual sensor reads every
// number of a view with it.
//
// A decimal of at most 19 digits whose digits make an integer m <= 2^53, scaled by a power of
// ten 10^k with |k| <= 22, is m * 10^k or m / 10^-k in double arithmetic: both operands are
// exact and IEEE multiplication and division round correctly, so the result is the correctly
// rounded value from_chars gives. Smaller scales down to 10^-60 are taken in extended precision
// where that is sure to round the same (see scaledDown). Anything else (more digits, other
// scales, "inf", "nan", a lone sign or point) goes to from_chars itself. The fast path stops at the
// terminating NUL as at any other character that cannot continue a number, so it needs no bound
// check per character.

#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace vesk {

namespace number_reader_detail {

inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// Reads the digits at p into *mantissa; returns the end of the digits.
inline char const* digits(char const* p, std::uint64_t* mantissa) {
    std::uint64_t m = *mantissa;
    for (; isDigit(*p); ++p) m = m * 10 + static_cast<unsigned char>(*p - '0');
    *mantissa = m;
    return p;
}

// The value of eight digits, each byte holding one (0 to 9), the first in the lowest byte: pairs,
// then fours, then the eight, each step one multiplication.
inline std::uint64_t eightDigits(std::uint64_t bytes) {
    bytes = bytes * 10 + (bytes >> 8);
    std::uint64_t const pairs = 0x000000ff000000ff;
    return static_cast<std::uint32_t>((((bytes & pairs) * (100 + (1000000ull << 32))) +
                                       (((bytes >> 16) & pairs) * (1 + (10000ull << 32)))) >>
                                      32);
}

// The same as digits for the fraction of a number, which in a view has one to seven digits:
// where eight bytes remain, they are looked at together, without a branch per digit.
inline char const* fractionDigits(char const* p, char const* last, std::uint64_t* mantissa) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    static std::uint64_t const POWERS_OF_TEN[] = {1,     10,     100,     1000,
                                                  10000, 100000, 1000000, 10000000};
    if (last - p >= 8) {
        std::uint64_t bytes;
        std::memcpy(&bytes, p, 8);
        // A digit byte becomes its value; any other byte has a value above 9, which sets its
        // top bit in the sum (no carry crosses into the next byte).
        std::uint64_t const values = bytes ^ 0x3030303030303030;
        std::uint64_t const others =
            (values | ((values & 0x7f7f7f7f7f7f7f7f) + 0x7676767676767676)) & 0x8080808080808080;
        // Eight digits or more are left to the loop.
        int const count = others == 0 ? 0 : __builtin_ctzll(others) / 8;
        if (count > 0) {
            // The bytes after the digits are shifted out; zeros come in as leading digits.
            *mantissa = *mantissa * POWERS_OF_TEN[count] + eightDigits(values << (64 - 8 * count));
            return p + count;
        }
    }
#endif
    return digits(p, mantissa);
}

// The exponent after the 'e' or 'E' at p added to *scale: the end of it, or null when it is not
// of the short plain form ("e-05", "E+3", "e7") that the fast path takes.
inline char const* exponent(char const* p, int* scale) {
    ++p;
    bool const negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int e = 0;
    int count = 0;
    for (; isDigit(*p) && count < 3; ++p, ++count) e = e * 10 + (*p - '0');
    if (count == 0 || isDigit(*p)) return nullptr;
    *scale += negative ? -e : e;
    return p;
}

#if (defined(__x86_64__) || defined(__i386__)) && __LDBL_MANT_DIG__ == 64
// m * 10^-k for 22 < k <= 60 (the views' tiny velocities, "-1.00129e-39") in the x87's 64-bit
// precision: 10^-k is the literal correctly rounded, and the product rounds once more, so the
// result lies within 2 units of its last bit of the exact value. Rounding it to 53 bits gives
// the correctly rounded double unless the 11 bits dropped lie within those 2 units of half of
// their range; then false, and from_chars decides.
inline bool scaledDown(std::uint64_t m, int k, double* value) {
    static long double const POWERS[] = {
        1e-23L, 1e-24L, 1e-25L, 1e-26L, 1e-27L, 1e-28L, 1e-29L, 1e-30L, 1e-31L, 1e-32L,
        1e-33L, 1e-34L, 1e-35L, 1e-36L, 1e-37L, 1e-38L, 1e-39L, 1e-40L, 1e-41L, 1e-42L,
        1e-43L, 1e-44L, 1e-45L, 1e-46L, 1e-47L, 1e-48L, 1e-49L, 1e-50L, 1e-51L, 1e-52L,
        1e-53L, 1e-54L, 1e-55L, 1e-56L, 1e-57L, 1e-58L, 1e-59L, 1e-60L};
    constexpr int FIRST = 23;
    constexpr int LAST = FIRST + sizeof(POWERS) / sizeof(POWERS[0]) - 1;
    if (k < FIRST || k > LAST) return false;
    long double const x = static_cast<long double>(m) * POWERS[k - FIRST];
    std::uint64_t significand;
    std::memcpy(&significand, &x, sizeof(significand));  // the low 8 of the 10 bytes
    int const dropped = static_cast<int>(significand & 0x7ff);
    if (dropped >= 0x400 - 4 && dropped <= 0x400 + 4) return false;
    *value = static_cast<double>(x);
    return true;
}
#else
inline bool scaledDown(std::uint64_t, int, double*) { return false; }
#endif

}  // namespace number_reader_detail

// The text from first to last, where *last is the terminating NUL. Always inline: a view has
// some 140 numbers, and the call would cost a fifth of reading one.
__attribute__((always_inline)) inline std::from_chars_result readNumber(char const* first,
                                                                        char const* last,
                                                                        double& value) {
    using namespace number_reader_detail;
    static double const POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    bool const negative = *first == '-';
    char const* const integer = first + (negative ? 1 : 0);
    std::uint64_t mantissa = 0;
    char const* p = digits(integer, &mantissa);
    int count = static_cast<int>(p - integer);
    int scale = 0;
    if (*p == '.') {
        char const* const fraction = p + 1;
        p = fractionDigits(fraction, last, &mantissa);
        scale = -static_cast<int>(p - fraction);
        count -= scale;
    }
    if (*p == 'e' || *p == 'E') p = exponent(p, &scale);
    if (count == 0 || count > 19 || p == nullptr) return std::from_chars(first, last, value);
    if (mantissa > (std::uint64_t(1) << 53) || scale < -22 || scale > 22) {
        double x = 0.0;
        if (!scaledDown(mantissa, -scale, &x)) return std::from_chars(first, last, value);
        value = negative ? -x : x;
        return {p, std::errc()};
    }
    double const m = static_cast<double>(mantissa);
    double const x = scale < 0 ? m / POWERS_OF_TEN[-scale] : m * POWERS_OF_TEN[scale];
    // The sign as a bit, not as a branch that the views' mix of signs would often mislead.
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    bits |= static_cast<std::uint64_t>(negative) << 63;
    std::memcpy(&value, &bits, sizeof(bits));
    return {p, std::errc()};
}

// The same for an int.
inline std::from_chars_result readNumber(char const* first, char const* last, int& value) {
    using namespace number_reader_detail;
    bool const negative = *first == '-';
    char const* const integer = first + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    char const* const p = digits(integer, &magnitude);
    // Nine digits always fit an int; longer texts may not, and from_chars says which.
    if (p == integer || p - integer > 9) return std::from_chars(first, last, value);
    value = static_cast<int>(negative ? -static_cast<std::int64_t>(magnitude)
                                      : static_cast<std::int64_t>(magnitude));
    return {p, std::errc()};
}

}  // namespace vesk
