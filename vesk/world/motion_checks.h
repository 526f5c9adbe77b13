#pragma once

// The checks that tell whether two views of a player show one step of the server's motion model
// undisturbed: how far a printed number can be from the server's own value, whether the player
// touched something he may have collided with, and whether the referee may have moved him. The
// analyses that read the motion model between views (the opponents' types, every player's
// fitness) share them, so that they agree on which steps they trust.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "vesk/geometry/vector_2d.h"
#include "vesk/world/global_object.h"

namespace vesk {

class GlobalWorldModel;

// Half a unit in the sixth significant digit of x: how far a number the server printed can be
// from its own value. The server prints zero as "0" only when it is zero. Inline, as the
// analyses ask it of several numbers of every moving player in every view.
inline double printedError(double x) {
    static constexpr double POW10[] = {1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,
                                       1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,
                                       1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5};
    constexpr int FIRST = -15;
    constexpr int SIZE = sizeof(POW10) / sizeof(POW10[0]);
    double const a = std::fabs(x);
    if (!(a >= POW10[0] && a < POW10[SIZE - 1])) {
        // With a in [10^d, 10^(d+1)) the error is 5e-6 * 10^d: 5e-6 * a is never less.
        return a * 5.0e-6;
    }
    // a is in [2^(e-1), 2^e), read from its bits, so log10(a) is floor((e - 1) log10(2)) or
    // one more; (e - 1) log10(2) is never within 1e-3 of an integer but at 0, so adding 100
    // before truncating floors it exactly.
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof(bits));
    int const e = static_cast<int>(bits >> 52) - 1022;
    int d = static_cast<int>((e - 1) * 0.30102999566398120 + 100.0) - 100;
    if (a >= POW10[d + 1 - FIRST]) ++d;
    return POW10[d - FIRST] * 5.0e-6 * (1.0 + 1.0e-9);
}

inline double printedError(Vector2D const& v) { return printedError(v.x) + printedError(v.y); }

inline bool finite(Vector2D const& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Near enough to a goal post to have hit it.
bool nearPost(Vector2D const& p);

// Whether the player, now at his place in the world model's latest view, touches nothing he can
// have collided with in the last step: another player, the ball or a post. max_size is the
// largest player size of the match's types.
bool freeOfContact(GlobalWorldModel const& world, GlobalPlayerObject const& p, double max_size);

// Whether the referee may have moved the player between his previous place last and the latest
// view: outside the lines, out of the way of the restart of the coach's own team, or out of the
// penalty area at a penalty kick. An opponent of the coach's team is held back at its restarts;
// the coach's own players are held back at the restarts of the other team.
bool refereeMayMove(GlobalWorldModel const& world, GlobalPlayerObject const& p,
                    Vector2D const& last);

}  // namespace vesk
