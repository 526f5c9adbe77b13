#include "tools/report/label_layout.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

const double GAP = 1.5;  // between a label and anything else
const int RINGS = 16;
const int ANGLES = 24;  // tried on each ring, nearest the preferred direction first
const double PI = 3.14159265358979323846;

Box around(double cx, double cy, double width, double height) {
    return {cx - width / 2, cy - height / 2, width, height};
}

// How many of the boxes the candidate would cover.
int covered(const Box& candidate, const std::vector<Box>& boxes) {
    int n = 0;
    for (const Box& b : boxes) n += candidate.overlaps(b, GAP) ? 1 : 0;
    return n;
}

}  // namespace

bool Box::overlaps(const Box& other, double margin) const {
    return x < other.x + other.width + margin && other.x < x + width + margin &&
           y < other.y + other.height + margin && other.y < y + height + margin;
}

bool Box::inside(const Box& bounds) const {
    return x >= bounds.x && y >= bounds.y && x + width <= bounds.x + bounds.width &&
           y + height <= bounds.y + bounds.height;
}

std::vector<LabelPlace> placeLabels(const std::vector<Box>& marks, double label_width,
                                    double label_height, const Box& bounds) {
    std::vector<LabelPlace> places(marks.size());
    // Everything a label placed off its mark must keep clear of: every mark, and the labels
    // placed so far.
    std::vector<Box> taken = marks;
    std::vector<size_t> crowded;
    for (size_t i = 0; i < marks.size(); ++i) {
        bool apart = true;
        for (size_t j = 0; j < marks.size() && apart; ++j) {
            apart = i == j || !marks[i].overlaps(marks[j], GAP);
        }
        places[i] = {marks[i], apart};
        if (!apart) crowded.push_back(i);
    }
    for (const size_t i : crowded) {
        const Box& mark = marks[i];
        // Away from the middle of the marks near it; up when it stands right on it.
        double sx = 0, sy = 0;
        int near = 0;
        for (const Box& other : marks) {
            if (std::hypot(other.centreX() - mark.centreX(), other.centreY() - mark.centreY()) <
                4 * std::max(mark.width, mark.height)) {
                sx += other.centreX();
                sy += other.centreY();
                ++near;
            }
        }
        const double dx = mark.centreX() - sx / near, dy = mark.centreY() - sy / near;
        const double preferred = std::hypot(dx, dy) > 0.1 ? std::atan2(dy, dx) : -PI / 2;

        Box best = around(mark.centreX(), mark.centreY() - mark.height, label_width, label_height);
        int best_covered = -1;
        const double first = std::hypot(mark.width + label_width, mark.height + label_height) / 2;
        for (int ring = 0; ring < RINGS && best_covered != 0; ++ring) {
            const double r = first + GAP + ring * label_height * 0.8;
            for (int k = 0; k < ANGLES && best_covered != 0; ++k) {
                // 0, +1, -1, +2, -2, ... steps away from the preferred direction.
                const int step = (k + 1) / 2 * (k % 2 == 1 ? 1 : -1);
                const double a = preferred + step * 2 * PI / ANGLES;
                const Box candidate =
                    around(mark.centreX() + r * std::cos(a), mark.centreY() + r * std::sin(a),
                           label_width, label_height);
                if (!candidate.inside(bounds)) continue;
                const int n = covered(candidate, taken);
                if (best_covered < 0 || n < best_covered) {
                    best = candidate;
                    best_covered = n;
                }
            }
        }
        places[i].box = best;
        taken.push_back(best);
    }
    return places;
}

}  // namespace vesk
