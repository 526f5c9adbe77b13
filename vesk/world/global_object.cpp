/*
 * A fresh object carries 0 or 1 in its pointing and tackling counters; update reads these as yes
 * or no and advances the long-lived copy's own counters. It must therefore run once per view,
 * since a repeated merge would count that view twice.
 */
#include "vesk/world/global_object.h"

namespace vesk {

GlobalPlayerObject::GlobalPlayerObject()
    : M_side(NEUTRAL),
      M_unum(-1),
      M_goalie(false),
      M_pos(Vector2D::INVALIDATED),
      M_vel(0.0, 0.0),
      M_body(0.0),
      M_face(0.0),
      M_pointto_cycle(0),
      M_pointto_angle(0.0),
      M_tackle_cycle(0),
      M_kicked(false),
      M_foul_charged(false),
      M_yellow_card(false),
      M_red_card(false) {}

void GlobalPlayerObject::setArm(double const& dir) {
    // Set, not incremented, so a second direction in the same entry replaces the angle and still
    // counts as one view.
    M_pointto_cycle = 1;
    M_pointto_angle = dir;
}

void GlobalPlayerObject::update(GlobalPlayerObject const& seen) {
    M_side = seen.M_side;
    M_unum = seen.M_unum;
    M_goalie = seen.M_goalie;
    M_pos = seen.M_pos;
    M_vel = seen.M_vel;
    M_body = seen.M_body;
    M_face = seen.M_face;
    if (seen.isPointing()) {
        // Pointing views after a count of 2 give 3, 4; one view without pointing restarts at 0,
        // leaving the old angle in place.
        ++M_pointto_cycle;
        M_pointto_angle = seen.M_pointto_angle;
    } else {
        M_pointto_cycle = 0;
    }
    if (seen.isTackling()) {
        ++M_tackle_cycle;
    } else {
        M_tackle_cycle = 0;
    }
    M_kicked = seen.M_kicked;
    M_foul_charged = seen.M_foul_charged;
    M_yellow_card = seen.M_yellow_card;
    M_red_card = seen.M_red_card;
}

std::ostream& GlobalPlayerObject::print(std::ostream& os) const {
    os << "Player (" << (M_side == LEFT ? "l " : "r ") << M_unum << (M_goalie ? " g) " : ") ")
       << M_pos << ' ' << M_vel << ' ' << M_body << ' ' << M_face;
    if (isPointing()) {
        os << " arm:cycle=" << M_pointto_cycle << "dir=" << M_pointto_angle;
    }
    if (isTackling()) {
        os << " tackle=" << M_tackle_cycle;
    }
    return os;
}

}  // namespace vesk
