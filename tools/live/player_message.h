#pragma once

// The messages the simulator server sends one of our live-match players, read into plain
// values: the init reply, refusals and warnings, the parameters and player types, the full
// state of the pitch each cycle (every player's exact position and fitness, switched on with
// the server's fullstate_l/fullstate_r), the synchronous mode's "(think)" and what the player
// hears, whole. Everything else a player gets (see, sense_body, ...) is of no use to our simple
// players and is only recognised as such. A message that starts as a known kind but does not read
// whole is Garbled: the player acts on nothing from it.

#include <string>
#include <vector>

namespace vesk {

// The server parameters our players play by; each keeps the simulator's standard value
// until the server announces its own.
struct LiveServerParam {
    double half_time = 300;        // as sent: tenths of the simulator step, see halfCycles()
    double extra_half_time = 100;  // as sent, like half_time
    double simulator_step = 100;   // ms
    double stamina_max = 8000;
    double stamina_capacity = 130600;
    double recover_dec_thr = 0.3;
    double effort_dec_thr = 0.3;
    double player_size = 0.3;
    double ball_size = 0.085;
    double ball_decay = 0.94;
    double kickable_margin = 0.7;
    double catchable_area_l = 1.2;
    double catchable_area_w = 1.0;
    double catch_ban_cycle = 5;
    double goal_width = 14.02;
    bool synch_mode = false;

    // The cycles of a normal half and of an extra half (the server counts half_time in
    // seconds of 1000 / simulator_step cycles).
    int halfCycles() const;
    int extraHalfCycles() const;
};

// One heterogeneous player type: what the behaviour needs of it.
struct LivePlayerType {
    int id = 0;
    double stamina_inc_max = 45;
    double inertia_moment = 5;
    double player_decay = 0.4;
    double player_size = 0.3;
    double kickable_margin = 0.7;
    double catchable_area_l_stretch = 1;
};

// A player as the full state shows him, in the server's coordinates (the left team attacks
// towards positive x).
struct LivePlayerState {
    char side = 'l';
    int unum = 0;
    bool goalie = false;
    int type = 0;
    double x = 0, y = 0, vx = 0, vy = 0;
    double body = 0;  // degrees
    double stamina = 0, effort = 0, recovery = 0, capacity = 0;
    bool kicked = false;  // kicked (or tackled) in the last cycle
};

struct LiveFullState {
    int time = 0;
    std::string playmode;
    int our_score = 0, their_score = 0;  // from the receiving player's side
    double ball_x = 0, ball_y = 0, ball_vx = 0, ball_vy = 0;
    std::vector<LivePlayerState> players;
};

struct PlayerMessage {
    enum class Kind {
        Init,         // "(init l 3 before_kick_off)": side, unum, text = play mode
        Error,        // "(error ...)": text = the reason
        Warning,      // "(warning ...)": text = the reason
        ServerParam,  // "(server_param ...)": server_param
        PlayerType,   // "(player_type ...)": player_type
        FullState,    // "(fullstate ...)": full_state
        Think,        // "(think)"
        Hear,         // "(hear ...)": text = the whole message, for the hearing library
        Other,        // any other message (see, sense_body, hear, ok, player_param...)
        Garbled       // a known kind that does not read whole
    };
    Kind kind = Kind::Other;
    char side = 0;
    int unum = 0;
    std::string text;
    LiveServerParam server_param;
    LivePlayerType player_type;
    LiveFullState full_state;
};

// Reads one datagram (its trailing NUL bytes, if any, are ignored). Never reads past text.
// The server parameters start from base, so that a message that lacks a name keeps the
// value known before.
PlayerMessage readPlayerMessage(const std::string& text, const LiveServerParam& base = {});

}  // namespace vesk
