#pragma once

// Places the labels of marks on a drawing so that no label covers another label or another
// mark. A mark that stands apart carries its label on itself; where marks crowd (the pressers
// of both teams around the ball), each label moves out to the nearest free place on rings
// around its mark, away from the crowd, and the drawing links it to its mark with a line. The
// formation pitches of the match page use it.

#include <vector>

namespace vesk {

// An upright rectangle by its top left corner.
struct Box {
    double x;
    double y;
    double width;
    double height;

    double centreX() const { return x + width / 2; }
    double centreY() const { return y + height / 2; }
    // Whether the two share more than their edges, the given margin included.
    bool overlaps(const Box& other, double margin = 0) const;
    bool inside(const Box& bounds) const;
};

struct LabelPlace {
    Box box;
    bool on_mark;  // the label is drawn on its mark: no line to it
};

// One place per mark, in the marks' order. Off-mark labels have the given size and lie within
// bounds; where no free place is left, a label takes the place that covers the fewest others.
std::vector<LabelPlace> placeLabels(const std::vector<Box>& marks, double label_width,
                                    double label_height, const Box& bounds);

}  // namespace vesk
