/*
 * Checks Vector2D as a value type: its invalid marker, lengths, directions, scaling, rotation,
 * operators and printing. Much rests on INVALIDATED, whose coordinates are ERROR_VALUE; it is
 * tested at compile time, during static initialisation through a global object, and at run time.
 * Results that go through trigonometry or a square root are mostly compared with a tolerance, the
 * plain arithmetic exactly.
 */
#include "vesk/geometry/vector_2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace vesk {
namespace {

// Proves that INVALIDATED is a constant: this must compile.
static_assert(!Vector2D::INVALIDATED.valid(), "INVALIDATED must be invalid at compile time");
static_assert(Vector2D::INVALIDATED.x == Vector2D::ERROR_VALUE, "constant coordinates");

// An object built during static initialisation, possibly before anything of the geometry
// unit ran, must already see the invalid position.
struct StartsInvalid {
    // pos must stay declared before valid_at_construction: members are initialised in the order of
    // declaration, and the flag is computed from pos.
    Vector2D pos;
    bool valid_at_construction;
    StartsInvalid() : pos(Vector2D::INVALIDATED), valid_at_construction(pos.valid()) {}
};
// Constructed before main runs; the flag keeps what valid() said at that moment, so a later look
// at pos could not hide a wrong early answer.
StartsInvalid const g_starts_invalid;

TEST(Vector2DTest, InvalidatedIsUsableDuringStaticInitialisation) {
    EXPECT_FALSE(g_starts_invalid.valid_at_construction);
    EXPECT_EQ(g_starts_invalid.pos.x, Vector2D::ERROR_VALUE);
    EXPECT_EQ(g_starts_invalid.pos.y, Vector2D::ERROR_VALUE);
}

// One coordinate equal to ERROR_VALUE is enough to make a position invalid. Only the positive
// maximum counts: its negative is an ordinary coordinate.
TEST(Vector2DTest, ValidityLooksAtEachCoordinate) {
    EXPECT_EQ(Vector2D::ERROR_VALUE, std::numeric_limits<double>::max());
    EXPECT_TRUE(Vector2D().valid());
    EXPECT_FALSE(Vector2D(Vector2D::ERROR_VALUE, 0.0).valid());
    EXPECT_FALSE(Vector2D(0.0, Vector2D::ERROR_VALUE).valid());
    EXPECT_TRUE(Vector2D(-Vector2D::ERROR_VALUE, 0.0).valid());
}

TEST(Vector2DTest, LengthsAndDistances) {
    Vector2D v(3.0, -4.0);
    EXPECT_DOUBLE_EQ(v.r2(), 25.0);
    EXPECT_DOUBLE_EQ(v.r(), 5.0);
    EXPECT_DOUBLE_EQ(v.absX(), 3.0);
    EXPECT_DOUBLE_EQ(v.absY(), 4.0);
    EXPECT_DOUBLE_EQ(v.dist2(Vector2D(0.0, 0.0)), 25.0);
    EXPECT_DOUBLE_EQ(v.dist(Vector2D(6.0, 0.0)), 5.0);
    // assign returns the vector, so a call can be chained.
    EXPECT_DOUBLE_EQ(Vector2D().assign(1.0, 2.0).y, 2.0);
}

TEST(Vector2DTest, DirectionOfVectors) {
    struct Case {
        double x;
        double y;
        double th;
    } const cases[] = {
        {0.0, 0.0, 0.0},    {0.0, 1.0, 90.0},   {-1.0, 0.0, 180.0},
        {1.0, -1.0, -45.0}, {0.0, -2.0, -90.0},
    };
    for (Case const& c : cases) {
        EXPECT_DOUBLE_EQ(Vector2D(c.x, c.y).th().degree(), c.th) << c.x << ", " << c.y;
    }
}

// A zero vector has no direction to scale along and stays zero, even when length 5 is asked for.
// Otherwise both coordinates are scaled by new length over old: (3, 4) to 10 is a factor of 2 and
// gives (6, 8).
TEST(Vector2DTest, SetLengthScalesButLeavesZeroAlone) {
    struct Case {
        Vector2D in;
        double len;
        Vector2D out;
    } const cases[] = {
        {{3.0, 4.0}, 5.0, {3.0, 4.0}},  {{0.0, 0.0}, 5.0, {0.0, 0.0}},
        {{0.0, 2.0}, 5.0, {0.0, 5.0}},  {{3.0, 4.0}, 10.0, {6.0, 8.0}},
        {{-3.0, 4.0}, 0.0, {0.0, 0.0}},
    };
    for (Case const& c : cases) {
        Vector2D v = c.in;
        v.setLength(c.len);
        EXPECT_NEAR(v.x, c.out.x, 1e-12) << c.in << " to " << c.len;
        EXPECT_NEAR(v.y, c.out.y, 1e-12) << c.in << " to " << c.len;
    }
}

TEST(Vector2DTest, RotationKeepsLength) {
    Vector2D v(2.0, 0.0);
    v.rotate(90.0);
    // The cosine of 90 degrees comes out as a tiny non-zero number in floating point, hence the
    // tolerance.
    EXPECT_NEAR(v.x, 0.0, 1e-12);
    EXPECT_NEAR(v.y, 2.0, 1e-12);
    Vector2D w = Vector2D(1.0, 1.0).rotatedVector(AngleDeg(180.0));
    EXPECT_NEAR(w.x, -1.0, 1e-12);
    EXPECT_NEAR(w.y, -1.0, 1e-12);
    Vector2D p = Vector2D::polar2vector(2.0, AngleDeg(-90.0));
    EXPECT_NEAR(p.x, 0.0, 1e-12);
    EXPECT_NEAR(p.y, -2.0, 1e-12);
}

TEST(Vector2DTest, ArithmeticOperators) {
    Vector2D v(1.0, 2.0);
    v += Vector2D(0.5, -1.0);
    EXPECT_EQ(v.x, 1.5);
    EXPECT_EQ(v.y, 1.0);
    v *= 2.0;
    EXPECT_EQ(v.x, 3.0);
    Vector2D s = Vector2D(1.0, 1.0) + Vector2D(2.0, 3.0);
    EXPECT_EQ(s.y, 4.0);
    Vector2D m = Vector2D(1.0, -2.0) * -0.5;
    EXPECT_EQ(m.x, -0.5);
    EXPECT_EQ(m.y, 1.0);
}

TEST(Vector2DTest, PrintsInStreamFormat) {
    std::ostringstream os;
    os << Vector2D(-49.0, 2.23193e-09) << ' ';
    os.precision(2);
    os << std::fixed << Vector2D(1.0, -0.125);
    // -0.125 is exact in binary and lies halfway between two results, so it rounds to the even
    // digit: -0.12.
    EXPECT_EQ(os.str(), "(-49, 2.23193e-09) (1.00, -0.12)");
}

}  // namespace
}  // namespace vesk
