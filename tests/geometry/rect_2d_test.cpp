/*
 * Checks that Size2D drops the signs of its extents and that Rect2D, built from its top-left
 * corner and a size, counts its edges and corners as inside. The y axis grows downwards, so top is
 * -34 and bottom is -34 + 68 = 34.
 */
#include "vesk/geometry/rect_2d.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(Size2DTest, StoresAbsoluteExtents) {
    Size2D s(-3.0, 2.0);
    EXPECT_EQ(s.length(), 3.0);
    EXPECT_EQ(s.width(), 2.0);
    EXPECT_EQ(Size2D(1.0, -7.5).width(), 7.5);
}

TEST(Rect2DTest, EdgesBelongToThePitch) {
    Rect2D pitch(Vector2D(-52.5, -34.0), Size2D(105.0, 68.0));
    EXPECT_EQ(pitch.left(), -52.5);
    EXPECT_EQ(pitch.top(), -34.0);
    EXPECT_EQ(pitch.right(), 52.5);
    EXPECT_EQ(pitch.bottom(), 34.0);
    EXPECT_EQ(pitch.size().length(), 105.0);

    struct Case {
        Vector2D p;
        bool inside;
    } const cases[] = {
        {{52.5, 34.0}, true},           {{-52.5, 0.0}, true}, {{52.6, 0.0}, false},
        {{0.0, -34.01}, false},         {{0.0, 0.0}, true},   {{-52.5, -34.0}, true},
        {Vector2D::INVALIDATED, false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(pitch.contains(c.p), c.inside) << c.p;
    }
}

}  // namespace
}  // namespace vesk
