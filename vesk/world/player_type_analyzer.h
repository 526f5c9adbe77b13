#pragma once

// Finds out the player types of substituted opponents, whose new type the server does not
// tell. Every type starts as possible; a kick from farther than a type's kickable area, or a
// slow-down after a turn that a type's decay does not explain, rules that type out. One type
// left is the answer; none left starts the analysis over. The world model runs it after every
// merged view and copies its conclusions.

#include <vector>

#include "vesk/geometry/vector_2d.h"
#include "vesk/world/game_mode.h"
#include "vesk/world/global_object.h"

namespace vesk {

class GlobalWorldModel;

class PlayerTypeAnalyzer {
  public:
    // What is known of one player: his state in the previous view, the flags of the last
    // analysed view and the types ruled out.
    struct Data {
        bool turned;    // body direction changed by more than 0.5 degrees
        bool referee;   // the referee may have moved him
        bool collided;  // he may have hit the ball, another player or a post
        bool kicker;    // within the largest kickable area of a ball that was kicked
        Vector2D pos;   // INVALIDATED until seen
        Vector2D vel;
        double body;                // degrees; -360.0 until seen
        std::vector<int> excluded;  // by type id: non-zero where ruled out
        int type;                   // 0 assumed default, -1 under analysis, else the conclusion

        Data();
        // Every type possible again, and the type open.
        void setUnknownType();
    };

    explicit PlayerTypeAnalyzer(GlobalWorldModel const& world);

    // Analyses the world model's latest view, once per view.
    void update();
    // The opponent's type: 0 assumed, -1 under analysis, else determined. -1 with a report for
    // a number outside 1 to 11.
    int heteroID(int unum) const;
    // Starts the analysis of a substituted opponent.
    void reset(int unum);

    // The records by uniform number 1 to 11; null for any other number.
    Data const* teammate(int unum) const;
    Data const* opponent(int unum) const;

  private:
    void analyze();
    void checkTurn();
    void checkReferee();
    void checkCollisions();
    void checkKick();
    void checkPlayerDecay();
    void conclude();
    void updateLastData();

    // The players of the current view on each side, without those sent off.
    std::vector<GlobalPlayerObject const*> const& teammates() const { return M_teammates; }
    std::vector<GlobalPlayerObject const*> const& opponents() const { return M_opponents; }
    void takePlayersOnTheField();

    GlobalWorldModel const& M_world;
    GameTime M_updated_time;
    int M_playmode;  // the server's number of the last view's play mode
    GlobalBallObject M_prev_ball;
    Data M_teammate_data[11];
    Data M_opponent_data[11];
    std::vector<GlobalPlayerObject const*> M_teammates;
    std::vector<GlobalPlayerObject const*> M_opponents;
};

}  // namespace vesk
