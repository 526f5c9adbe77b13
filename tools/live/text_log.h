#pragma once

// Reads from the server's text log (the .rcl) the substitutions a team's online coach asked
// for, each at the server's time when it arrived: the line
// "CYCLE,STOPPED<tab>Recv TEAM_Coach: (change_player_type UNUM TYPE)". That time places the
// request exactly among the game log's steps: the step logged at it is the state the server was
// in (its play mode), and the next logged step is the first that can show the new type.

#include <string>
#include <vector>

namespace vesk {

struct CoachRequest {
    long cycle = 0;
    long stopped = 0;
    int unum = 0;
    int type = 0;
};

// False with error when the file cannot be opened; lines of any other kind are passed over.
bool readCoachRequests(const std::string& path, const std::string& team,
                       std::vector<CoachRequest>& out, std::string& error);

// The cycles at which the referee resumed play, "CYCLE,STOPPED<tab>(referee play_on)", in the
// order of the log. The game log cannot tell them all: a goalie's catch and his free kick taken
// at once change the mode and back within one step, which its play modes never show, but the
// server counts its freeform windows from there. False with error when the file cannot be
// opened.
bool readPlayOnStarts(const std::string& path, std::vector<long>& out, std::string& error);

}  // namespace vesk
