#pragma once

// The extent of an axis-aligned rectangle: length along x, width along y, both kept
// non-negative whatever signs they were given.

#include <cmath>

namespace vesk {

class Size2D {
  public:
    Size2D(double const& length, double const& width)
        : M_length(std::fabs(length)), M_width(std::fabs(width)) {}

    double length() const { return M_length; }
    double width() const { return M_width; }

  private:
    double M_length;
    double M_width;
};

}  // namespace vesk
