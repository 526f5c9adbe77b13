#pragma once

// The ball and the players as the coach's global view shows them. The visual sensor fills
// fresh objects from each view; the world model keeps long-lived copies and merges every new
// view into them with GlobalPlayerObject::update, which counts consecutive views of pointing
// and tackling and takes the other flags of the view as they are.

#include <ostream>

#include "vesk/geometry/angle_deg.h"
#include "vesk/geometry/vector_2d.h"
#include "vesk/world/game_mode.h"

namespace vesk {

class GlobalBallObject {
  public:
    GlobalBallObject() = default;

    Vector2D const& pos() const { return M_pos; }
    Vector2D const& vel() const { return M_vel; }

    void setPos(double const& x, double const& y) { M_pos.assign(x, y); }
    void setVel(double const& vx, double const& vy) { M_vel.assign(vx, vy); }

  private:
    Vector2D M_pos;
    Vector2D M_vel;
};

class GlobalPlayerObject {
  public:
    GlobalPlayerObject();

    SideID side() const { return M_side; }
    int unum() const { return M_unum; }
    bool goalie() const { return M_goalie; }
    Vector2D const& pos() const { return M_pos; }
    Vector2D const& vel() const { return M_vel; }
    AngleDeg const& body() const { return M_body; }
    // Body direction plus neck angle.
    AngleDeg const& face() const { return M_face; }
    // Consecutive views in which the player was pointing; 0 when not pointing.
    int pointtoCycle() const { return M_pointto_cycle; }
    // Meaningful while pointtoCycle() > 0.
    AngleDeg const& pointtoAngle() const { return M_pointto_angle; }
    // Consecutive views in which the player was tackling; 0 when not tackling.
    int tackleCycle() const { return M_tackle_cycle; }
    bool isPointing() const { return M_pointto_cycle > 0; }
    bool isTackling() const { return M_tackle_cycle > 0; }
    // The flags of the last view (protocol 13 and later): the player kicked the ball in the
    // last cycle, was charged with a foul, has been shown a yellow or a red card.
    bool kicked() const { return M_kicked; }
    bool foulCharged() const { return M_foul_charged; }
    bool yellowCard() const { return M_yellow_card; }
    bool redCard() const { return M_red_card; }

    // Inline, as the view parser fills every player with them.
    void setTeam(SideID side, int unum, bool goalie) {
        M_side = side;
        M_unum = unum;
        M_goalie = goalie;
    }
    void setPos(double const& x, double const& y) { M_pos.assign(x, y); }
    void setVel(double const& vx, double const& vy) { M_vel.assign(vx, vy); }
    void setAngle(double const& body, double const& neck) {
        M_body = body;
        M_face = body + neck;
    }
    // Marks the player as pointing at dir in this view.
    void setArm(double const& dir);
    // Marks the player as tackling in this view.
    void setTackle() { M_tackle_cycle = 1; }
    void setKicked() { M_kicked = true; }
    void setFoulCharged() { M_foul_charged = true; }
    void setYellowCard() { M_yellow_card = true; }
    void setRedCard() { M_red_card = true; }

    // Takes over what seen shows and counts on the pointing and tackling views.
    void update(GlobalPlayerObject const& seen);

    // One line without its line end.
    std::ostream& print(std::ostream& os) const;

  private:
    SideID M_side;
    int M_unum;
    bool M_goalie;
    Vector2D M_pos;
    Vector2D M_vel;
    AngleDeg M_body;
    AngleDeg M_face;
    int M_pointto_cycle;
    AngleDeg M_pointto_angle;
    int M_tackle_cycle;
    bool M_kicked;
    bool M_foul_charged;
    bool M_yellow_card;
    bool M_red_card;
};

}  // namespace vesk
