/*
 * Pins down how AngleDeg keeps a degree value between -180 and 180 and what follows from that for
 * the operations built on it. The tables go from normalization and arithmetic to trigonometry,
 * then to comparisons, arcs and bisectors that have to work across the seam where 180 meets -180.
 * The last tests cover the bounds of sine and cosine over a range, the report for a range that is
 * out of bounds, and printing.
 */
#include "vesk/geometry/angle_deg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace vesk {
namespace {

// Both ends of the range are kept as they are, so 180 and -180 stay distinct, and whole turns are
// taken off without changing the sign at the ends: 540 gives 180, -540 gives -180. For 1e6 the
// remainder is 280, which becomes -80. Construction and assignment from a double must agree.
TEST(AngleDegTest, NormalizesIntoClosedHalfCircle) {
    struct Case {
        double in;
        double out;
    } const cases[] = {
        {0.0, 0.0},
        {180.0, 180.0},
        {-180.0, -180.0},
        {360.0, 0.0},
        {-360.0, 0.0},
        {-190.0, 170.0},
        {190.0, -170.0},
        {540.0, 180.0},
        {725.0, 5.0},
        {-725.0, -5.0},
        {359.0, -1.0},
        {-540.0, -180.0},
        {1e6, std::fmod(1e6, 360.0) - 360.0},
    };
    for (Case const& c : cases) {
        EXPECT_DOUBLE_EQ(AngleDeg(c.in).degree(), c.out) << "in " << c.in;
        AngleDeg assigned;
        assigned = c.in;
        EXPECT_DOUBLE_EQ(assigned.degree(), c.out) << "assigned " << c.in;
    }
}

TEST(AngleDegTest, ArithmeticStaysNormalized) {
    AngleDeg a(170.0);
    // 170 + 20 = 190, which wraps to -170; taking away -30 then gives -140.
    a += 20.0;
    EXPECT_DOUBLE_EQ(a.degree(), -170.0);
    a -= AngleDeg(-30.0);
    EXPECT_DOUBLE_EQ(a.degree(), -140.0);
    // Negation moves from one end of the range to the other instead of folding both into one
    // value.
    EXPECT_DOUBLE_EQ((-AngleDeg(-180.0)).degree(), 180.0);
    // The raw difference is -340, one turn short of 20.
    EXPECT_DOUBLE_EQ((AngleDeg(-170.0) - AngleDeg(170.0)).degree(), 20.0);
}

TEST(AngleDegTest, TrigonometryAndConversions) {
    EXPECT_NEAR(AngleDeg(60.0).cos(), 0.5, 1e-12);
    EXPECT_NEAR(AngleDeg(30.0).sin(), 0.5, 1e-12);
    EXPECT_NEAR(AngleDeg::cos_deg(180.0), -1.0, 1e-12);
    EXPECT_NEAR(AngleDeg::sin_deg(-90.0), -1.0, 1e-12);
    EXPECT_DOUBLE_EQ(AngleDeg::rad2deg(M_PI), 180.0);
    EXPECT_DOUBLE_EQ(AngleDeg::deg2rad(90.0), M_PI / 2.0);
    EXPECT_EQ(AngleDeg::atan2_deg(0.0, 0.0), 0.0);
    // The arguments come in the order y, x, as in std::atan2: (1, 0) points along the y axis.
    EXPECT_DOUBLE_EQ(AngleDeg::atan2_deg(1.0, 0.0), 90.0);
    EXPECT_DOUBLE_EQ(AngleDeg::atan2_deg(0.0, -1.0), 180.0);
}

// With d = other - self, self is left of other when d lies between 0 and 180 or is below -180. So
// 170 against -170 has d = -340 and is left, while 0 against 180 has d = 180 and is not. The
// "equal" form differs only for d = 0 here.
TEST(AngleDegTest, LeftOfComparesTheShorterWayRound) {
    struct Case {
        double self;
        double other;
        bool left;
        bool left_equal;
    } const cases[] = {
        {10.0, 20.0, true, true},
        {20.0, 10.0, false, false},
        {170.0, -170.0, true, true},
        {-170.0, 170.0, false, false},
        {30.0, 30.0, false, true},
        {0.0, 180.0, false, false},
        {-90.0, 89.0, true, true},
        // d = -360: the two ends of the range count as left of each other.
        {180.0, -180.0, true, true},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(AngleDeg(c.self).isLeftOf(AngleDeg(c.other)), c.left)
            << c.self << " vs " << c.other;
        EXPECT_EQ(AngleDeg(c.self).isLeftEqualOf(AngleDeg(c.other)), c.left_equal)
            << c.self << " vs " << c.other;
    }
}

// The arc runs from left to right in the direction of growing degrees and includes both ends. From
// 170 to -170 it is the 20 degrees through 180, so -175 is within and 0 is not.
TEST(AngleDegTest, WithinArcIncludingArcsThatCrossTheBack) {
    struct Case {
        double self;
        double left;
        double right;
        bool within;
    } const cases[] = {
        {15.0, 10.0, 20.0, true},      {25.0, 10.0, 20.0, false},    {10.0, 10.0, 20.0, true},
        {20.0, 10.0, 20.0, true},      {180.0, 170.0, -170.0, true}, {0.0, 170.0, -170.0, false},
        {-175.0, 170.0, -170.0, true},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(AngleDeg(c.self).isWithin(AngleDeg(c.left), AngleDeg(c.right)), c.within)
            << c.self << " in [" << c.left << ", " << c.right << "]";
    }
}

TEST(AngleDegTest, BisectTakesTheArcFromLeftToRight) {
    EXPECT_DOUBLE_EQ(AngleDeg::bisect(AngleDeg(10.0), AngleDeg(20.0)).degree(), 15.0);
    EXPECT_DOUBLE_EQ(AngleDeg::bisect(AngleDeg(170.0), AngleDeg(-170.0)).degree(), 180.0);
    // Not left of: the long way round, opposite the short bisector.
    EXPECT_DOUBLE_EQ(AngleDeg::bisect(AngleDeg(20.0), AngleDeg(10.0)).degree(), -165.0);
}

// The range is a half-width: 170 with 20 covers 150 to 190. That span holds 180, so the cosine's
// minimum is -1 and not the value at either end; its maximum is at 150. Where no peak lies inside,
// as for 90 with 10, both bounds come from the ends.
TEST(AngleDegTest, MinMaxOverRanges) {
    struct Case {
        bool cosine;
        double degree;
        double range;
        double min;
        double max;
    } const cases[] = {
        {true, 170.0, 20.0, -1.0, AngleDeg::cos_deg(150.0)},
        {true, 0.0, 10.0, AngleDeg::cos_deg(10.0), 1.0},
        {true, 90.0, 10.0, AngleDeg::cos_deg(100.0), AngleDeg::cos_deg(80.0)},
        {true, 0.0, 180.0, -1.0, 1.0},
        {true, 45.0, 0.0, AngleDeg::cos_deg(45.0), AngleDeg::cos_deg(45.0)},
        {false, 90.0, 10.0, AngleDeg::sin_deg(80.0), 1.0},
        {false, -90.0, 10.0, -1.0, AngleDeg::sin_deg(-80.0)},
        {false, 180.0, 100.0, -1.0, 1.0},   // [80, 280] holds 90 and 270
        {false, -180.0, 100.0, -1.0, 1.0},  // [-280, -80] holds -270 and -90
        {false, 180.0, 50.0, AngleDeg::sin_deg(230.0), AngleDeg::sin_deg(130.0)},
        {false, 0.0, 30.0, AngleDeg::sin_deg(-30.0), AngleDeg::sin_deg(30.0)},
    };
    for (Case const& c : cases) {
        double min = 0.0;
        double max = 0.0;
        AngleDeg a(c.degree);
        if (c.cosine) {
            a.cosMinMax(c.range, &min, &max);
        } else {
            a.sinMinMax(c.range, &min, &max);
        }
        EXPECT_NEAR(min, c.min, 1e-12)
            << (c.cosine ? "cos " : "sin ") << c.degree << " " << c.range;
        EXPECT_NEAR(max, c.max, 1e-12)
            << (c.cosine ? "cos " : "sin ") << c.degree << " " << c.range;
    }
}

// A range below 0 or above 180 is reported on standard error, yet the outputs are still set, to
// the widest bounds -1 and 1.
TEST(AngleDegTest, InvalidRangeIsReportedAndGivesFullSpan) {
    double min = 0.0;
    double max = 0.0;
    testing::internal::CaptureStderr();
    AngleDeg(10.0).cosMinMax(-1.0, &min, &max);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "AngleDeg::cosMinMax() invalid error range. -1\n");
    EXPECT_EQ(min, -1.0);
    EXPECT_EQ(max, 1.0);

    // Cleared so that the results of the cosine call cannot pass for those of the sine call.
    min = max = 0.0;
    testing::internal::CaptureStderr();
    AngleDeg(10.0).sinMinMax(180.5, &min, &max);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "AngleDeg::sinMinMax() invalid error range. 180.5\n");
    EXPECT_EQ(min, -1.0);
    EXPECT_EQ(max, 1.0);
}

// The number follows the stream's own settings: -725 is stored as -5 and printed without decimals,
// then precision 3 with fixed gives 12.346.
TEST(AngleDegTest, PrintsTheDegreeInTheStreamFormat) {
    std::ostringstream os;
    os << AngleDeg(-725.0) << ' ';
    os.precision(3);
    os << std::fixed << AngleDeg(12.34567);
    EXPECT_EQ(os.str(), "-5 12.346");
}

}  // namespace
}  // namespace vesk
