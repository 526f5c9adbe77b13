#pragma once

// How one of our simple live-match players plays: from the full state of the pitch it picks
// the cycle's one body command. Before each kick-off and after a goal it moves to its place
// in its own half; it takes its team's set pieces when it is the one to (the goalie after a
// catch and at goal kicks, else the field player nearest the ball; not before the set piece
// has lasted a few cycles), keeps clear of the opponents' set pieces, chases and kicks the
// ball towards the opponents' goal, and the goalie guards his goal and catches. Two styles:
//
//  - press: numbers 6 to 11 chase the ball all the time, at full power while their stamina is
//    comfortably above the level where recovery starts to drop, else at the power their
//    stamina recovers each step; so they draw their capacity at about their type's
//    stamina_inc_max a step and run it empty late in each half, and keep trying once empty.
//    Numbers 2 to 5 hold their places, jog, and go for the ball only when it comes near.
//  - steady: every field player jogs to his place and dashes hard only when the ball is near
//    or he is his team's nearest player to it; nobody runs empty.
//
// Seeded randomness varies the places before kick-offs and the kicks.
//
// Told by the coach (the live-match script's --messages on) which opponents are tired, a
// player on the ball in play, out of shooting range, plays at the most tired opponent near him:
// of the opponents within 20 m of the ball on the way to the opponents' goal whose stamina, as
// last told, is below effort_dec_thr * stamina_max (where his effort falls: he runs empty),
// the one with the lowest; the kick (its usual power, 60 to 100) goes to 3 m beside him, on his
// side nearer the middle of the pitch, past him. Only while the message is at most 300 cycles
// old; set pieces are taken as always. Untold, the style plays as above. (A soft dribble at
// him, tried first, lost the ball to the pressers around him: 2.5 goals a match worse over 20
// seeds; playing past anybody below half of stamina_max, 0.9 worse.)

#include <array>
#include <random>
#include <string>
#include <vector>

#include "tools/live/player_message.h"

namespace vesk {

enum class PlayStyle { Press, Steady };

// Reads "press" or "steady". False for anything else.
bool parsePlayStyle(const std::string& name, PlayStyle& style);

// What the coach last told of the opponents' stamina: by number, NaN where he did not tell it,
// for the cycle it was for (-1: nothing told).
struct ToldOpponents {
    long cycle = -1;
    std::array<double, 11> stamina{};
};

class PlayerBrain {
  public:
    PlayerBrain(char side, int unum, PlayStyle style, unsigned seed);

    // The body command for the cycle of state (empty when the player does nothing).
    std::string decide(const LiveFullState& state, const LiveServerParam& param,
                       const std::vector<LivePlayerType>& types);

    int unum() const { return M_unum; }

    void tell(const ToldOpponents& told) { M_told = told; }

    // True for the players of the style who chase the ball all the time.
    static bool presses(PlayStyle style, int unum) {
        return style == PlayStyle::Press && unum >= 6;
    }

  private:
    struct Point {
        double x = 0, y = 0;
    };
    struct Self {
        Point pos, vel;
        double body = 0;
        double stamina = 0, recovery = 1;
        LivePlayerType type;
    };
    struct Pitch {
        Self self;
        Point ball, ball_vel;
        std::vector<Point> mates;                      // our field players, us included
        std::vector<std::pair<int, Point>> opponents;  // by number
        int nearest_mate_unum = 0;                     // our field player nearest the ball
        double ball_dist = 0;
    };

    bool readPitch(const LiveFullState& state, const std::vector<LivePlayerType>& types,
                   Pitch& pitch) const;
    Point kickOffPlace() const;
    Point playPlace(const Pitch& pitch) const;

    std::string playOn(const Pitch& pitch, const LiveFullState& state,
                       const LiveServerParam& param);
    std::string goalieOn(const Pitch& pitch, const LiveFullState& state,
                         const LiveServerParam& param);
    std::string takeSetPiece(const Pitch& pitch, const LiveFullState& state,
                             const LiveServerParam& param, bool goalie_takes);
    std::string kick(const Pitch& pitch, const LiveServerParam& param);
    // Where to kick past the opponent to play at as told; false when there is none.
    bool tiredOpponentAhead(const Pitch& pitch, const LiveServerParam& param, Point& at) const;
    std::string kickTowards(const Pitch& pitch, Point target, double power) const;
    std::string goTo(const Pitch& pitch, Point target, double power, double tolerance) const;
    std::string faceBall(const Pitch& pitch) const;
    double chasePower(const Pitch& pitch, const LiveServerParam& param) const;
    double jogPower(const Pitch& pitch, const LiveServerParam& param) const;
    bool kickable(const Pitch& pitch, const LiveServerParam& param) const;

    char M_side;
    int M_unum;
    PlayStyle M_style;
    std::mt19937 M_random;
    Point M_jitter;                     // this kick-off's offset of the place
    std::string M_last_playmode;        // to notice a new play mode
    int M_mode_start_time = 0;          // when the play mode began
    int M_set_piece_kick_time = -1000;  // when this player last took a set piece
    int M_catch_time = -1000;
    char M_last_kicker_side = 0;  // 'l' or 'r': who touched the ball last, as the state shows
    int M_time = 0;               // the cycle being decided
    ToldOpponents M_told;
};

}  // namespace vesk
