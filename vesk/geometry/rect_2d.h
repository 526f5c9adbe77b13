#pragma once

// An axis-aligned rectangle given by its top-left corner (smallest x, smallest y) and its size.
// All four edges belong to it. Used for the pitch and the goal areas.

#include "vesk/geometry/size_2d.h"
#include "vesk/geometry/vector_2d.h"

namespace vesk {

class Rect2D {
  public:
    Rect2D(Vector2D const& top_left, Size2D const& size) : M_top_left(top_left), M_size(size) {}

    double left() const { return M_top_left.x; }
    double top() const { return M_top_left.y; }
    double right() const { return M_top_left.x + M_size.length(); }
    double bottom() const { return M_top_left.y + M_size.width(); }
    Size2D const& size() const { return M_size; }

    bool contains(Vector2D const& p) const {
        return left() <= p.x && p.x <= right() && top() <= p.y && p.y <= bottom();
    }

  private:
    Vector2D M_top_left;
    Size2D M_size;
};

}  // namespace vesk
