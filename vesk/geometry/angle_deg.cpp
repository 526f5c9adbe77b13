/*
 * Does the arithmetic of directions in degrees: wrapping, telling sides, halving an arc and
 * bounding sine and cosine over an error range. The side tests rely on both values lying in [-180,
 * 180], which normalize keeps up after each change made here.
 */
#include "vesk/geometry/angle_deg.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace vesk {

namespace {

// Collects the extremes of a function over [lo, hi] from its values at both ends and the
// points inside the open interval where it reaches -1 or +1.
void minMaxOver(double (*f)(double const&), double const& lo, double const& hi,
                double const (&minus_points)[2], double const (&plus_points)[2], double* min,
                double* max) {
    double lo_value = f(lo);
    double hi_value = f(hi);
    double least = std::min(lo_value, hi_value);
    double greatest = std::max(lo_value, hi_value);
    for (double p : minus_points) {
        if (lo < p && p < hi) least = -1.0;
    }
    for (double p : plus_points) {
        if (lo < p && p < hi) greatest = 1.0;
    }
    *min = least;
    *max = greatest;
}

}  // namespace

double AngleDeg::normalize() {
    if (M_degree < -360.0 || 360.0 < M_degree) {
        // fmod keeps the sign and leaves less than a full turn, so one step of 360 is then enough:
        // -560 gives -200, then 160.
        M_degree = std::fmod(M_degree, 360.0);
    }
    if (M_degree < -180.0) {
        M_degree += 360.0;
    }
    if (M_degree > 180.0) {
        M_degree -= 360.0;
    }
    return M_degree;
}

double AngleDeg::cos() const { return std::cos(M_degree * DEG2RAD); }

double AngleDeg::sin() const { return std::sin(M_degree * DEG2RAD); }

AngleDeg& AngleDeg::operator+=(double const& deg) {
    M_degree += deg;
    normalize();
    return *this;
}

AngleDeg& AngleDeg::operator-=(AngleDeg const& a) {
    M_degree -= a.M_degree;
    normalize();
    return *this;
}

double AngleDeg::cos_deg(double const& deg) { return std::cos(deg * DEG2RAD); }

double AngleDeg::sin_deg(double const& deg) { return std::sin(deg * DEG2RAD); }

double AngleDeg::atan2_deg(double const& y, double const& x) {
    // std::atan2 tells negative zeros apart and could answer 180 degrees here; == does not.
    if (x == 0.0 && y == 0.0) {
        return 0.0;
    }
    return rad2deg(std::atan2(y, x));
}

std::ostream& AngleDeg::print(std::ostream& os) const { return os << M_degree; }

bool AngleDeg::isLeftOf(AngleDeg const& a) const {
    double d = a.M_degree - M_degree;
    // A d below -180 means the way to a crosses the jump at 180: from 170 to -170, d is -340, a
    // turn of +20.
    return (0.0 < d && d < 180.0) || d < -180.0;
}

bool AngleDeg::isLeftEqualOf(AngleDeg const& a) const {
    double d = a.M_degree - M_degree;
    return (0.0 <= d && d < 180.0) || d < -180.0;
}

bool AngleDeg::isWithin(AngleDeg const& left, AngleDeg const& right) const {
    // An arc under 180 degrees needs both tests to hold; a longer one is what a short arc leaves
    // over, so either test is enough.
    if (left.isLeftEqualOf(right)) {
        return left.isLeftEqualOf(*this) && isLeftEqualOf(right);
    }
    return isLeftEqualOf(right) || left.isLeftEqualOf(*this);
}

AngleDeg AngleDeg::bisect(AngleDeg const& left, AngleDeg const& right) {
    AngleDeg result(left.degree() + 0.5 * (right - left).degree());
    // The wrapped difference takes the shorter way round, so the middle of a longer arc lies
    // opposite: left 90 and right 0 give 45, turned to -135.
    if (!left.isLeftOf(right)) {
        result += 180.0;
    }
    return result;
}

void AngleDeg::cosMinMax(double const& range, double* min, double* max) const {
    if (range < 0.0 || 180.0 < range) {
        std::cerr << "AngleDeg::cosMinMax() invalid error range. " << range << std::endl;
        *min = -1.0;
        *max = 1.0;
        return;
    }
    // The ends can reach -360 and 360, hence a low point on either side of 0. For 170 and a range
    // of 20, 180 lies inside: the minimum is -1, the maximum cos 150.
    minMaxOver(&AngleDeg::cos_deg, M_degree - range, M_degree + range, {-180.0, 180.0}, {0.0, 0.0},
               min, max);
}

void AngleDeg::sinMinMax(double const& range, double* min, double* max) const {
    if (range < 0.0 || 180.0 < range) {
        std::cerr << "AngleDeg::sinMinMax() invalid error range. " << range << std::endl;
        *min = -1.0;
        *max = 1.0;
        return;
    }
    minMaxOver(&AngleDeg::sin_deg, M_degree - range, M_degree + range, {-90.0, 270.0},
               {90.0, -270.0}, min, max);
}

AngleDeg operator-(AngleDeg const& a, AngleDeg const& b) {
    return AngleDeg(a.degree() - b.degree());
}

std::ostream& operator<<(std::ostream& os, AngleDeg const& a) { return a.print(os); }

}  // namespace vesk
