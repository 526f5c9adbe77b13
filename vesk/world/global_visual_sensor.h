#pragma once

// Parses the coach's global view of the field, in the grammar of protocol version 7 and later
// ("(see_global T ((g r) ..) ((g l) ..) ((b) ..) ((p "NAME" N goalie) ..) ..)") or of the older
// version 6 ("(see T ((goal r) ..) ((goal l) ..) ((ball) ..) ((player NAME N) ..) ..)"), into
// the ball and the list of players, and learns the two team names on the way. The message
// dispatcher feeds it every view; the world model merges what it read.

#include <ostream>
#include <string>
#include <vector>

#include "vesk/world/game_mode.h"
#include "vesk/world/global_object.h"

namespace vesk {

class GlobalVisualSensor {
  public:
    GlobalVisualSensor();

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

    std::ostream& print(std::ostream& os) const;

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
