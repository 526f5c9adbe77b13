#pragma once

// The global view parser as it stood before numbers were read by hand: a frozen copy of
// GlobalVisualSensor's parse (from_chars for every number, a name copied per entry), kept only
// so that tests and benchmarks can hold today's parser against it. Its reports are word for
// word those of GlobalVisualSensor, the unit's name included.

#include <string>
#include <vector>

#include "vesk/world/game_mode.h"
#include "vesk/world/global_object.h"

namespace vesk {

class ReferenceGlobalVisualSensor {
  public:
    ReferenceGlobalVisualSensor();

    // Reads one view (a NUL-terminated text) received at current. A malformed view is
    // reported on standard error; what was read before the fault stays.
    void parse(char const* msg, double const& version, GameTime const& current);

    GameTime const& time() const { return M_time; }
    std::string const& teamNameLeft() const { return M_team_name_left; }
    std::string const& teamNameRight() const { return M_team_name_right; }
    GlobalBallObject const& ball() const { return M_ball; }
    // The players of the last view, in the order of the message.
    std::vector<GlobalPlayerObject> const& players() const { return M_players; }
    // Views of protocol 13 and later mark every player who kicked in the last cycle.
    bool marksKickers() const { return M_marks_kickers; }

  private:
    void parseView(char const* msg, char const* end, bool version7);

    GameTime M_time;
    std::string M_team_name_left;
    std::string M_team_name_right;
    GlobalBallObject M_ball;
    std::vector<GlobalPlayerObject> M_players;
    bool M_marks_kickers;
};

}  // namespace vesk
