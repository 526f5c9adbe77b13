/*
 * Computes lengths, directions and turned or scaled vectors, leaving the angle work to AngleDeg;
 * rotatedVector and the free operators apply the in-place members to a copy.
 */
#include "vesk/geometry/vector_2d.h"

#include <cmath>

namespace vesk {

double Vector2D::r() const { return std::sqrt(r2()); }

AngleDeg Vector2D::th() const { return AngleDeg(AngleDeg::atan2_deg(y, x)); }

double Vector2D::dist(Vector2D const& p) const { return std::sqrt(dist2(p)); }

Vector2D& Vector2D::operator+=(Vector2D const& v) {
    x += v.x;
    y += v.y;
    return *this;
}

Vector2D& Vector2D::operator*=(double const& scalar) {
    x *= scalar;
    y *= scalar;
    return *this;
}

Vector2D& Vector2D::setLength(double const& len) {
    double length = r();
    // A zero vector has no direction to stretch, and dividing by its length would make both
    // coordinates NaN. Otherwise (3, 4) set to length 10 is multiplied by 2.
    if (length == 0.0) {
        return *this;
    }
    return *this *= len / length;
}

Vector2D& Vector2D::rotate(double const& deg) {
    // Length and direction are both taken before x is overwritten, since each depends on both
    // coordinates.
    double length = r();
    double dir = th().degree() + deg;
    x = length * AngleDeg::cos_deg(dir);
    y = length * AngleDeg::sin_deg(dir);
    return *this;
}

Vector2D Vector2D::rotatedVector(AngleDeg const& a) const {
    return Vector2D(*this).rotate(a.degree());
}

Vector2D Vector2D::polar2vector(double const& r, AngleDeg const& dir) {
    return Vector2D(r * dir.cos(), r * dir.sin());
}

std::ostream& Vector2D::print(std::ostream& os) const { return os << '(' << x << ", " << y << ')'; }

Vector2D operator+(Vector2D const& a, Vector2D const& b) { return Vector2D(a) += b; }

Vector2D operator*(Vector2D const& v, double const& scalar) { return Vector2D(v) *= scalar; }

std::ostream& operator<<(std::ostream& os, Vector2D const& v) { return v.print(os); }

}  // namespace vesk
