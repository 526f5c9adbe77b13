/*
 * Checks the ball and player objects that hold what one global view shows, and how a player is
 * carried from view to view. Setters fill an object for a single view; update then copies that
 * view into a held player and turns its pointing and tackling into counts of consecutive views.
 * The held object must therefore be updated once per view, in order, or the counts lose their
 * meaning. Printing is checked against exact strings.
 */
#include "vesk/world/global_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace vesk {
namespace {

std::string printed(GlobalPlayerObject const& p) {
    std::ostringstream os;
    p.print(os);
    return os.str();
}

// An unset position is marked invalid, whereas unset velocity and angles are plain zeros. Whether
// a player was placed can thus be read from pos().valid() but not from the other values.
TEST(GlobalObjectTest, FreshObjectsHoldNothingYet) {
    GlobalBallObject ball;
    EXPECT_EQ(ball.pos().x, 0.0);
    EXPECT_EQ(ball.vel().y, 0.0);

    GlobalPlayerObject p;
    EXPECT_EQ(p.side(), NEUTRAL);
    EXPECT_EQ(p.unum(), -1);
    EXPECT_FALSE(p.goalie());
    EXPECT_FALSE(p.pos().valid());
    EXPECT_EQ(p.vel().x, 0.0);
    EXPECT_EQ(p.vel().y, 0.0);
    EXPECT_EQ(p.body().degree(), 0.0);
    EXPECT_EQ(p.face().degree(), 0.0);
    EXPECT_FALSE(p.isPointing());
    EXPECT_FALSE(p.isTackling());
    EXPECT_EQ(p.pointtoCycle(), 0);
    EXPECT_EQ(p.tackleCycle(), 0);
}

TEST(GlobalObjectTest, SettersStoreAndNormalise) {
    GlobalBallObject ball;
    ball.setPos(1.5, -2.0);
    ball.setVel(0.25, 2.23193e-09);
    EXPECT_EQ(ball.pos().x, 1.5);
    EXPECT_EQ(ball.pos().y, -2.0);
    EXPECT_EQ(ball.vel().x, 0.25);
    EXPECT_EQ(ball.vel().y, 2.23193e-09);

    GlobalPlayerObject p;
    p.setTeam(RIGHT, 7, true);
    p.setPos(-3.0, 4.0);
    p.setVel(0.5, -0.5);
    // The second angle is relative to the first: 170 + 20 = 190 degrees, which is normalised to
    // -170 for the face. The arm's 370 likewise becomes 10.
    p.setAngle(170.0, 20.0);
    p.setArm(370.0);
    p.setTackle();
    EXPECT_EQ(p.side(), RIGHT);
    EXPECT_EQ(p.unum(), 7);
    EXPECT_TRUE(p.goalie());
    EXPECT_EQ(p.pos().y, 4.0);
    EXPECT_EQ(p.vel().x, 0.5);
    EXPECT_DOUBLE_EQ(p.body().degree(), 170.0);
    EXPECT_DOUBLE_EQ(p.face().degree(), -170.0);
    // One setArm or setTackle already counts as the first view, so both cycles are 1 before any
    // update.
    EXPECT_EQ(p.pointtoCycle(), 1);
    EXPECT_DOUBLE_EQ(p.pointtoAngle().degree(), 10.0);
    EXPECT_EQ(p.tackleCycle(), 1);
}

// A view that shows the action raises its count by one, and a view without it sets the count to 0.
// The two counts are independent: from 0 and 5, a view with only a tackle gives 0 and 6.
TEST(GlobalObjectTest, UpdateCountsConsecutivePointingAndTackling) {
    struct Case {
        int held_pointing;  // consecutive views so far
        int held_tackling;
        bool seen_pointing;
        bool seen_tackling;
        int pointing;
        int tackling;
    } const cases[] = {
        {3, 0, true, false, 4, 0}, {3, 2, false, false, 0, 0}, {0, 0, true, true, 1, 1},
        {0, 5, false, true, 0, 6}, {1, 1, true, true, 2, 2},
    };
    for (auto const& c : cases) {
        // The last held_pointing views showed pointing, the last held_tackling tackling.
        GlobalPlayerObject held;
        // With 3 pointing and 2 tackling views there are 3 rounds: the arm is set from i = 0 on
        // and the tackle from i = 1 on, so both runs end at the last view.
        int const views = std::max(c.held_pointing, c.held_tackling);
        for (int i = 0; i < views; ++i) {
            GlobalPlayerObject s;
            if (i >= views - c.held_pointing) s.setArm(90.0);
            if (i >= views - c.held_tackling) s.setTackle();
            held.update(s);
        }
        // Confirms the starting counts first, so that a failure further down can be blamed on the
        // one update under test.
        ASSERT_EQ(held.pointtoCycle(), c.held_pointing);
        ASSERT_EQ(held.tackleCycle(), c.held_tackling);

        GlobalPlayerObject seen;
        seen.setTeam(LEFT, 9, false);
        seen.setPos(10.0, -5.0);
        seen.setVel(0.1, 0.2);
        seen.setAngle(30.0, -60.0);
        if (c.seen_pointing) seen.setArm(-45.0);
        if (c.seen_tackling) seen.setTackle();
        held.update(seen);

        EXPECT_EQ(held.pointtoCycle(), c.pointing);
        EXPECT_EQ(held.tackleCycle(), c.tackling);
        if (c.seen_pointing) {
            EXPECT_DOUBLE_EQ(held.pointtoAngle().degree(), -45.0);
        }
        EXPECT_EQ(held.side(), LEFT);
        EXPECT_EQ(held.unum(), 9);
        EXPECT_EQ(held.pos().x, 10.0);
        EXPECT_EQ(held.vel().y, 0.2);
        EXPECT_DOUBLE_EQ(held.body().degree(), 30.0);
        EXPECT_DOUBLE_EQ(held.face().degree(), -30.0);
    }
}

// The kick, foul and card flags say what the last view showed; they are not counted.
TEST(GlobalObjectTest, UpdateTakesTheFlagsOfTheSeenView) {
    GlobalPlayerObject held;
    EXPECT_FALSE(held.kicked() || held.foulCharged() || held.yellowCard() || held.redCard());
    GlobalPlayerObject flagged;
    flagged.setKicked();
    flagged.setFoulCharged();
    flagged.setYellowCard();
    flagged.setRedCard();
    held.update(flagged);
    EXPECT_TRUE(held.kicked());
    EXPECT_TRUE(held.foulCharged());
    EXPECT_TRUE(held.yellowCard());
    EXPECT_TRUE(held.redCard());
    EXPECT_FALSE(held.isTackling());
    EXPECT_FALSE(held.isPointing());
    // A view without flags clears all four at once.
    held.update(GlobalPlayerObject());
    EXPECT_FALSE(held.kicked() || held.foulCharged() || held.yellowCard() || held.redCard());
}

TEST(GlobalObjectTest, PrintsOneLine) {
    GlobalPlayerObject goalie;
    goalie.setTeam(LEFT, 1, true);
    goalie.setPos(-49.0, 0.0);
    EXPECT_EQ(printed(goalie), "Player (l 1 g) (-49, 0) (0, 0) 0 0");

    GlobalPlayerObject p;
    p.setTeam(RIGHT, 7, false);
    p.setPos(1.5, -2.0);
    p.setVel(0.1, 0.0);
    p.setAngle(45.0, 45.0);
    p.setArm(10.0);
    // The copy brings along p's arm count of 1, and the update still yields 2: the count grows
    // from the held one by one and isn't the sum of both.
    GlobalPlayerObject seen = p;
    seen.setArm(-30.0);
    seen.setTackle();
    p.update(seen);
    // The face is printed as an absolute angle, 45 + 45 = 90. The arm and tackle parts appear only
    // while their counts are above 0, as the goalie's line above shows.
    EXPECT_EQ(printed(p), "Player (r 7) (1.5, -2) (0.1, 0) 45 90 arm:cycle=2dir=-30 tackle=1");

    GlobalPlayerObject neutral;  // any side but LEFT prints as r
    neutral.setTeam(NEUTRAL, 3, false);
    neutral.setPos(0.0, 0.0);
    neutral.setTackle();
    EXPECT_EQ(printed(neutral), "Player (r 3) (0, 0) (0, 0) 0 0 tackle=1");
}

}  // namespace
}  // namespace vesk
