#pragma once

// A point or a velocity in the simulator's field coordinates. INVALIDATED stands for "no
// position"; it is a compile-time constant so that objects built during static
// initialisation can start with it whatever the order of initialisation.

#include <cmath>
#include <limits>
#include <ostream>

#include "vesk/geometry/angle_deg.h"

namespace vesk {

class Vector2D {
  public:
    // Marks a coordinate that holds no value.
    static constexpr double ERROR_VALUE = std::numeric_limits<double>::max();
    static const Vector2D INVALIDATED;

    double x;
    double y;

    constexpr Vector2D() : x(0.0), y(0.0) {}
    constexpr Vector2D(double const& x_, double const& y_) : x(x_), y(y_) {}

    Vector2D& assign(double const& x_, double const& y_) {
        x = x_;
        y = y_;
        return *this;
    }

    double r2() const { return x * x + y * y; }
    double r() const;
    // 0 for the zero vector.
    AngleDeg th() const;

    // Inline: the analyses measure distances between every pair of nearby players per view.
    double absX() const { return std::fabs(x); }
    double absY() const { return std::fabs(y); }

    double dist2(Vector2D const& p) const {
        double const dx = x - p.x;
        double const dy = y - p.y;
        return dx * dx + dy * dy;
    }
    double dist(Vector2D const& p) const;

    // False when either coordinate equals ERROR_VALUE.
    constexpr bool valid() const { return x != ERROR_VALUE && y != ERROR_VALUE; }

    Vector2D& operator+=(Vector2D const& v);
    Vector2D& operator*=(double const& scalar);

    // A vector of length exactly 0 is left unchanged.
    Vector2D& setLength(double const& len);
    // Keeps the length and turns the direction by deg degrees.
    Vector2D& rotate(double const& deg);
    Vector2D rotatedVector(AngleDeg const& a) const;

    static Vector2D polar2vector(double const& r, AngleDeg const& dir);

    // "(x, y)" in the stream's current number format.
    std::ostream& print(std::ostream& os) const;
};

inline constexpr Vector2D Vector2D::INVALIDATED{Vector2D::ERROR_VALUE, Vector2D::ERROR_VALUE};

Vector2D operator+(Vector2D const& a, Vector2D const& b);
Vector2D operator*(Vector2D const& v, double const& scalar);
std::ostream& operator<<(std::ostream& os, Vector2D const& v);

}  // namespace vesk
