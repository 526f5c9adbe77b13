#include "vesk/world/number_reader.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <type_traits>

namespace vesk {
namespace {

std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof(b));
    return b;
}

// The reader and from_chars on text, and on every prefix of it, each NUL-terminated: the same
// end, the same error, the same value to the bit.
template <typename Number>
void expectAsFromChars(std::string const& text) {
    for (std::size_t length = 0; length <= text.size(); ++length) {
        // A buffer of exactly the text and its NUL, so that the sanitizer build catches a read
        // past it.
        std::unique_ptr<char[]> buffer(new char[length + 1]);
        std::memcpy(buffer.get(), text.data(), length);
        buffer[length] = '\0';
        char const* const first = buffer.get();
        Number want = 7;
        Number got = 7;
        std::from_chars_result const w = std::from_chars(first, first + length, want);
        std::from_chars_result const g = readNumber(first, first + length, got);
        std::string const what = "\"" + text.substr(0, length) + "\"";
        ASSERT_EQ(g.ptr - first, w.ptr - first) << what;
        ASSERT_EQ(g.ec, w.ec) << what;
        if constexpr (std::is_same_v<Number, double>) {
            ASSERT_EQ(bits(got), bits(want)) << what << " read " << got << ", not " << want;
        } else {
            ASSERT_EQ(got, want) << what;
        }
    }
}

TEST(NumberReaderTest, DoublesAsFromChars) {
    char const* const cases[] = {
        // The forms of the views.
        "0",
        "-0",
        "0.0",
        "-0.0",
        "52.5",
        "-52.5",
        "0.35",
        "-12.3456",
        "49",
        "-170",
        "2.23193e-09",
        "-1.52505e-05",
        "8.43253e-05",
        "1e-5",
        "-4.5)",
        "33.3197 ",
        "0.1 0.2",
        // Points and signs alone or misplaced.
        ".5",
        "-.5",
        "5.",
        "-5.",
        ".",
        "-.",
        "-",
        "--5",
        "+5",
        "-+5",
        " 5",
        "",
        "..5",
        "5..",
        "1.5.3",
        "0.-1",
        // Exponents of every form, taken or left.
        "1e5",
        "1E5",
        "1e+5",
        "1e-5",
        "1e",
        "1e+",
        "1e-",
        "1ex",
        "1e+x",
        "1.e3",
        ".1e3",
        "e5",
        "1e022",
        "1e22",
        "1e23",
        "1e-22",
        "1e-23",
        "1e0000000005",
        "1e999",
        "1e-999",
        "12e-3x",
        "1.5E-3",
        "9007199254740993e-22",
        // Many digits: the fast path's limits and beyond.
        "9007199254740992",
        "9007199254740993",
        "9007199254740992.5",
        "0.9007199254740993",
        "1234567890123456789",
        "12345678901234567890",
        "0.0000000000000000000001",
        "00000000000000000000000000001.5",
        "3.14159265358979323846264338327950288",
        "1.7976931348623157e308",
        "2.2250738585072014e-308",
        "4.9e-324",
        "2e-324",
        "1e400",
        "123456789012345678901234567890e-10",
        // Words and trailing text.
        "inf",
        "-inf",
        "INF",
        "infinity",
        "nan",
        "-nan",
        "nan(123)",
        "NaN",
        "0x1p3",
        "0x10",
        "1x",
        "1,5",
        "1 2",
        "12)",
        "7\t",
        "5e5e5",
    };
    for (char const* text : cases) {
        expectAsFromChars<double>(text);
        if (HasFatalFailure()) return;
    }
}

TEST(NumberReaderTest, IntsAsFromChars) {
    char const* const cases[] = {
        "0",
        "-0",
        "1",
        "11",
        "-7",
        "+7",
        "-",
        "",
        " 1",
        "12)",
        "1.5",
        "1e3",
        "999999999",
        "-999999999",
        "2147483647",
        "-2147483648",
        "2147483648",
        "-2147483649",
        "0000000001",
        "99999999999",
        "00000000000000000000000012",
        "x",
        "goalie",
    };
    for (char const* text : cases) {
        expectAsFromChars<int>(text);
        if (HasFatalFailure()) return;
    }
}

// Decimals as a server or any program may print them: every precision of printf's %g and %f
// for random values of every magnitude, and random digit strings with a point anywhere.
TEST(NumberReaderTest, RandomDecimalsAsFromChars) {
    std::mt19937_64 random(20261215);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> magnitude(-30, 30);
    char text[64];
    for (int i = 0; i < 20000; ++i) {
        double const x = unit(random) * std::pow(10.0, magnitude(random));
        int const precision = 1 + i % 20;
        std::snprintf(text, sizeof(text), i % 2 == 0 ? "%.*g" : "%.*f", precision, x);
        expectAsFromChars<double>(text);
        if (HasFatalFailure()) return;
    }
    for (int i = 0; i < 20000; ++i) {
        std::string digits;
        int const length = 1 + static_cast<int>(random() % 22);
        for (int d = 0; d < length; ++d) digits += static_cast<char>('0' + random() % 10);
        digits.insert(random() % (digits.size() + 1), ".");
        if (random() % 2 == 0) digits.insert(0, "-");
        if (random() % 4 == 0) digits += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
        expectAsFromChars<double>(digits);
        if (HasFatalFailure()) return;
    }
}

// The views' tiny velocities ("-1.00129e-39") and any mantissa of up to 19 digits scaled down
// far: the extended-precision path and its hand-over to from_chars near a rounding tie.
TEST(NumberReaderTest, TinyDecimalsAsFromChars) {
    std::mt19937_64 random(843129);
    char text[64];
    for (int i = 0; i < 100000; ++i) {
        int const digits = 1 + static_cast<int>(random() % 19);
        std::string mantissa;
        for (int d = 0; d < digits; ++d) mantissa += static_cast<char>('0' + random() % 10);
        int const exponent = -(15 + static_cast<int>(random() % 55));
        std::snprintf(text, sizeof(text), "%s%c.%se%d", random() % 2 == 0 ? "-" : "", mantissa[0],
                      mantissa.c_str() + 1, exponent);
        expectAsFromChars<double>(text);
        if (HasFatalFailure()) return;
    }
    // Halfway cases: a double's exact midpoint to its neighbour, printed in full, then cut.
    for (int i = 0; i < 2000; ++i) {
        double const x = std::ldexp(1.0 + static_cast<double>(random() % (1u << 30)) / (1u << 30),
                                    -80 - static_cast<int>(random() % 100));
        std::snprintf(text, sizeof(text), "%.18e", std::nextafter(x, 1.0) / 2 + x / 2);
        expectAsFromChars<double>(text);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace vesk
