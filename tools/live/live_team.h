#pragma once

// The eleven players of one live-match team in one process: each with its own connection,
// connected one after the other (the goalie first, so that he gets number 1), all served by
// one loop. A player declares the clang version after the init reply, and acts on each full
// state of the pitch; in synchronous mode on each "(think)", which it answers with "(done)"
// after its command and its stamina report (player_voice). The run ends when the referee calls
// time over, when the server has been silent for a while, or when stop is set (by a signal);
// every connected player says "(bye)".
//
// Standard output: one line when the team is complete, one when a player's stamina capacity
// runs out or comes back, one at the end, and with the messages on one with what the team heard
// of the coach. Standard error: the server's refusals and warnings, and a coach message the
// hearing library could not decode.

#include <csignal>
#include <iosfwd>
#include <string>

#include "tools/live/play_style.h"

namespace vesk {

struct LiveTeamOptions {
    std::string team = "ALPHA";
    std::string host = "localhost";
    int port = 6000;
    PlayStyle style = PlayStyle::Press;
    unsigned seed = 1;
    double silence_seconds = 10;  // a server silent this long is gone
    // Listen to the coach: decode what he says with the hearing library and play on what he
    // tells of the opponents (play_style). Each fitness message heard goes once to hear_log as
    // the JSON line kestro_hear prints, and every coach message heard, whole, to heard_lines
    // (either may be empty).
    bool messages = false;
    std::string hear_log;
    std::string heard_lines;
};

// Plays the match. Returns 0 when the referee called time over, 1 otherwise (refused,
// server gone, stopped).
int runLiveTeam(const LiveTeamOptions& options, volatile std::sig_atomic_t* stop, std::ostream& out,
                std::ostream& err);

}  // namespace vesk
