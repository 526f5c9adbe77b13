#pragma once

// A direction in degrees, always kept within [-180, 180] (both ends possible). Used for body,
// face and pointing directions of the players and wherever a vector's direction is needed.

#include <ostream>

namespace vesk {

class AngleDeg {
  public:
    static constexpr double DEG2RAD = 0.017453292519943295;
    static constexpr double RAD2DEG = 57.29577951308232;
    static constexpr double EPSILON = 1.0e-05;

    AngleDeg() : M_degree(0.0) {}
    AngleDeg(double const& deg) : M_degree(deg) {
        if (!(-180.0 <= deg && deg <= 180.0)) normalize();
    }  // implicit: a plain number is a direction

    // Every direction a view prints is already in range: only others pay for the call.
    AngleDeg& operator=(double const& deg) {
        M_degree = deg;
        if (!(-180.0 <= deg && deg <= 180.0)) normalize();
        return *this;
    }

    double degree() const { return M_degree; }

    // Brings the value into [-180, 180]; 180 and -180 both stay as they are.
    double normalize();

    double cos() const;
    double sin() const;

    AngleDeg operator-() const { return AngleDeg(-M_degree); }
    AngleDeg& operator+=(double const& deg);
    AngleDeg& operator-=(AngleDeg const& a);

    static double rad2deg(double const& rad) { return rad * RAD2DEG; }
    static double deg2rad(double const& deg) { return deg * DEG2RAD; }
    static double cos_deg(double const& deg);
    static double sin_deg(double const& deg);
    // 0 when both arguments are exactly 0.
    static double atan2_deg(double const& y, double const& x);

    std::ostream& print(std::ostream& os) const;

    // True when a lies less than 180 degrees counter-clockwise from this angle.
    bool isLeftOf(AngleDeg const& a) const;
    bool isLeftEqualOf(AngleDeg const& a) const;
    // True when this angle lies on the arc that runs counter-clockwise from left to right.
    bool isWithin(AngleDeg const& left, AngleDeg const& right) const;

    // The angle halfway along the arc from left to right.
    static AngleDeg bisect(AngleDeg const& left, AngleDeg const& right);

    // The least and greatest cosine (sine) over [degree - range, degree + range]. A range below
    // 0 or above 180 is reported on standard error and gives -1 and +1.
    void cosMinMax(double const& range, double* min, double* max) const;
    void sinMinMax(double const& range, double* min, double* max) const;

  private:
    double M_degree;
};

AngleDeg operator-(AngleDeg const& a, AngleDeg const& b);
std::ostream& operator<<(std::ostream& os, AngleDeg const& a);

}  // namespace vesk
