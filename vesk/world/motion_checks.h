#pragma once

// The checks that tell whether two views of a player show one step of the server's motion model
// undisturbed: how far a printed number can be from the server's own value, whether the player
// touched something he may have collided with, and whether the referee may have moved him. The
// analyses that read the motion model between views (the opponents' types, every player's
// fitness) share them, so that they agree on which steps they trust.

#include "vesk/geometry/vector_2d.h"
#include "vesk/world/global_object.h"

namespace vesk {

class GlobalWorldModel;

// Half a unit in the sixth significant digit of x: how far a number the server printed can be
// from its own value. The server prints zero as "0" only when it is zero.
double printedError(double x);
double printedError(Vector2D const& v);

bool finite(Vector2D const& v);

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
