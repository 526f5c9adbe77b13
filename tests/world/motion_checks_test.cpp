#include "vesk/world/motion_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace vesk {
namespace {

// The double nearest 10^d, as a literal gives it.
double powerOfTen(int d) { return std::strtod(("1e" + std::to_string(d)).c_str(), nullptr); }

// Half a unit in the sixth significant digit: the decade read from the exact decimal printing,
// then measured against the doubles nearest the powers of ten (some lie below the power).
double halfUnitInSixthDigit(double x) {
    double const a = std::fabs(x);
    if (!(a >= 1e-15 && a < 1e5)) return a * 5.0e-6;
    char text[64];
    std::snprintf(text, sizeof(text), "%.17e", a);
    int decade = std::atoi(std::strchr(text, 'e') + 1);
    if (a >= powerOfTen(decade + 1)) ++decade;
    if (a < powerOfTen(decade)) --decade;
    return powerOfTen(decade) * 5.0e-6 * (1.0 + 1.0e-9);
}

TEST(MotionChecksTest, PrintedErrorIsHalfAUnitInTheSixthSignificantDigit) {
    const struct {
        double x;
        double error;
    } cases[] = {
        {0.0, 0.0},          {1.0, 5e-6},
        {-1.0, 5e-6},        {9.99999, 5e-6},
        {10.0, 5e-5},        {0.35, 5e-7},
        {-52.5, 5e-5},       {0.001, 5e-9},
        {0.000999, 5e-10},   {1e-15, 5e-21},
        {2.3e-39, 1.15e-44}, {1e5, 0.5},
        {123456.0, 0.61728}, {std::ldexp(1.0, -20), 5e-13},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(printedError(c.x), c.error, c.error * 1e-6) << c.x;
    }
    // At random, and at and beside every power of ten and of two in range.
    std::vector<double> values;
    std::mt19937_64 random(5150);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(unit(random) * std::pow(10.0, static_cast<int>(random() % 24) - 17));
    }
    for (int d = -16; d <= 5; ++d) {
        double const p = powerOfTen(d);
        values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 1e9)});
    }
    for (int e = -52; e <= 17; ++e) {
        double const p = std::ldexp(1.0, e);
        values.insert(values.end(), {p, std::nextafter(p, 0.0)});
    }
    for (double x : values) {
        ASSERT_EQ(printedError(x), halfUnitInSixthDigit(x)) << x;
    }
}

}  // namespace
}  // namespace vesk
