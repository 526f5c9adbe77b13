#include "tools/report/label_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk {
namespace {

// Crowds against the edges too: a label must stay within the drawing, clear of every other
// label and of every mark but its own (on which it may sit only when that mark stands apart).
TEST(LabelLayout, KeepsEveryLabelClearAndWithinTheDrawing) {
    const Box bounds{0, 0, 440, 292};
    auto crowd = [](int n, double x, double y, double step) {
        std::vector<Box> marks;
        for (int i = 0; i < n; ++i) marks.push_back({x + i * step, y + i * step, 14, 14});
        return marks;
    };
    const struct {
        const char* name;
        std::vector<Box> marks;
    } cases[] = {
        {"22 on one spot", crowd(22, 213, 139, 0)},
        {"22 in a corner", crowd(22, 0, 0, 0.5)},
        {"two on the bottom edge", crowd(2, 300, 278, 1)},
        {"a diagonal line", crowd(11, 100, 100, 6)},
    };
    for (const auto& c : cases) {
        const std::vector<LabelPlace> places = placeLabels(c.marks, 17, 14, bounds);
        ASSERT_EQ(places.size(), c.marks.size()) << c.name;
        for (size_t i = 0; i < places.size(); ++i) {
            EXPECT_TRUE(places[i].box.inside(bounds)) << c.name << ": label " << i;
            for (size_t j = 0; j < places.size(); ++j) {
                if (i == j) continue;
                EXPECT_FALSE(places[i].box.overlaps(places[j].box)) << c.name << ": " << i << j;
                EXPECT_FALSE(places[i].box.overlaps(c.marks[j])) << c.name << ": " << i << j;
            }
            EXPECT_FALSE(!places[i].on_mark && places[i].box.overlaps(c.marks[i])) << c.name;
        }
    }
    // One standing apart keeps its label on itself.
    const std::vector<LabelPlace> alone = placeLabels({{50, 50, 14, 14}}, 17, 14, bounds);
    EXPECT_TRUE(alone[0].on_mark);
}

}  // namespace
}  // namespace vesk
