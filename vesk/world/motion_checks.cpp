#include "vesk/world/motion_checks.h"

#include <cmath>

#include "vesk/param/server_param.h"
#include "vesk/world/global_world_model.h"

namespace vesk {

namespace {

// The server separates two overlapping objects until they touch, so a player who collided in
// the last step is seen touching what he hit.
constexpr double CONTACT_MARGIN = 0.05;

// The referee keeps the players out of the way of a restart at 9.15 from the ball; a player
// farther than this from it cannot have been moved, even after a step towards the ball.
constexpr double CLEARANCE_RADIUS = 12.0;

// How far outside the lines a player can run before the server may hold him back.
constexpr double OUTSIDE_MARGIN = 3.0;

// How near a goal post a player or the ball may have hit it.
constexpr double POST_CONTACT = 1.0;

}  // namespace

bool nearPost(Vector2D const& p) {
    ServerParam const& sp = ServerParam::i();
    Vector2D const post(sp.pitchHalfLength(), sp.goalHalfWidth());
    return Vector2D(p.absX(), p.absY()).dist2(post) < POST_CONTACT * POST_CONTACT;
}

bool freeOfContact(GlobalWorldModel const& world, GlobalPlayerObject const& p, double max_size) {
    ServerParam const& sp = ServerParam::i();
    double const player_r = 2.0 * max_size + CONTACT_MARGIN;
    double const ball_r = max_size + sp.ballSize() + CONTACT_MARGIN;
    if (p.pos().dist2(world.ball().pos()) < ball_r * ball_r) return false;
    if (nearPost(p.pos())) return false;
    for (GlobalPlayerObject const& other : world.players()) {
        if (&other != &p && other.pos().dist2(p.pos()) < player_r * player_r) return false;
    }
    return true;
}

bool refereeMayMove(GlobalWorldModel const& world, GlobalPlayerObject const& p,
                    Vector2D const& last) {
    ServerParam const& sp = ServerParam::i();
    double const half_length = sp.pitchHalfLength() + OUTSIDE_MARGIN;
    double const half_width = sp.pitchHalfWidth() + OUTSIDE_MARGIN;
    for (Vector2D const* pos : {&p.pos(), &last}) {
        if (pos->absX() > half_length || pos->absY() > half_width) return true;
    }

    GameMode const& mode = world.gameMode();
    double const penalty_x = sp.pitchHalfLength() - sp.penaltyAreaLength() - 2.0;
    double const penalty_y = sp.penaltyAreaWidth() * 0.5 + 2.0;
    auto const inPenaltyArea = [&](Vector2D const& pos) {
        return pos.absX() > penalty_x && pos.absY() < penalty_y;
    };
    // At a penalty kick the referee keeps everybody but the kicker and the goalie out of the
    // area, whichever side kicks.
    if (mode.type() == GameMode::PenaltyKick && (inPenaltyArea(p.pos()) || inPenaltyArea(last))) {
        return true;
    }
    SideID const other_side = p.side() == LEFT ? RIGHT : LEFT;
    if (!mode.isOurSetPlay(other_side)) return false;
    // The referee keeps the players away from the other team's restarts, and out of the penalty
    // area at its goal kicks and at the free kicks of its goalie.
    Vector2D const& ball = world.ball().pos();
    bool const area_cleared = mode.type() == GameMode::GoalKick ||
                              (mode.type() == GameMode::FreeKick && inPenaltyArea(ball));
    for (Vector2D const* pos : {&p.pos(), &last}) {
        if (pos->dist2(ball) < CLEARANCE_RADIUS * CLEARANCE_RADIUS) return true;
        if (area_cleared && inPenaltyArea(*pos)) return true;
    }
    return false;
}

}  // namespace vesk
