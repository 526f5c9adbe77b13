#pragma once

// Finds out the opponents' player types from the server's motion model. The server moves a
// player by his velocity and then multiplies that velocity by his type's decay, so between two
// views of consecutive cycles the new velocity is the decay times the displacement, whatever the
// player did, up to the six significant digits the server prints. Each such pair of views gives
// an interval of decays; a type whose decay lies outside it is ruled out, and so is a type too
// slow for the step, a type that cannot have reached a ball the player kicked and a type the
// team may not field once more. What a collision, the referee or a missing view explains rules
// nothing out. One type left is the conclusion. The type believed for every opponent (the
// default until a change is reported, or a conclusion) is checked the same way, and evidence
// against it starts his analysis again. The world model runs it after every merged view.

#include <vector>

#include "vesk/geometry/vector_2d.h"
#include "vesk/world/game_mode.h"
#include "vesk/world/global_object.h"

namespace vesk {

class GlobalWorldModel;

class MotionTypeAnalyzer {
  public:
    // A player as the previous view showed him.
    struct Seen {
        bool valid = false;  // the previous view showed him
        Vector2D pos;
        Vector2D vel;
        double body = 0.0;  // degrees, as printed
    };

    // What is known of one opponent.
    struct Data {
        int type;                    // -1 under analysis, else the type believed
        bool assumed;                // the default, believed while no change was reported
        std::vector<char> excluded;  // by type id: ruled out since the analysis (re)started
        Seen last;

        Data();
        // Every type possible again, and the type open.
        void restart();
    };

    explicit MotionTypeAnalyzer(GlobalWorldModel const& world);

    // Analyses the world model's latest view, once per view.
    void update();
    // The opponent's type: -1 under analysis, else the type believed. -1 with a report for a
    // number outside 1 to 11.
    int heteroID(int unum) const;
    // Starts the analysis of an opponent whose type the server reported as changed.
    void reset(int unum);

    // The record of the opponent with that number; null for a number outside 1 to 11.
    Data const* opponent(int unum) const;

  private:
    // The abilities of one type that the analysis compares with what it sees.
    struct TypeTraits {
        int id;
        double decay_low;  // the decay as printed, give or take its rounding
        double decay_high;
        double kickable_area;
        double speed_max;
    };

    // What one pair of views says about one player.
    struct Evidence {
        double decay_low = -1.0e9;
        double decay_high = 1.0e9;
        double speed = 0.0;  // the step was at least this long
        double rand = 0.0;   // the noise's bound per coordinate, as a share of the speed
        double reach = 0.0;  // he kicked a ball at least this far away
    };

    void refreshTypes();
    int certainKicker() const;
    bool observe(GlobalPlayerObject const& p, Seen const& last, bool kicked, bool no_dash,
                 Evidence& evidence) const;
    bool fits(TypeTraits const& type, Evidence const& evidence) const;
    void countKnownTypes();
    void conclude(GlobalPlayerObject const& p);
    bool teamHasNoRoomFor(int unum, int type) const;
    void remember();

    std::vector<GlobalPlayerObject const*> const& teammates() const;
    std::vector<GlobalPlayerObject const*> const& opponents() const;

    GlobalWorldModel const& M_world;
    GameTime M_updated_time;
    // The play mode at the previous view: a pair of views straddling a change is not analysed.
    GameMode M_mode;
    GlobalBallObject M_ball;  // of the previous view
    std::vector<TypeTraits> M_types;
    double M_max_kickable_area;
    double M_max_size;
    Seen M_teammates[11];
    Data M_opponents[11];
    // The types known of the opponents in this view: -1 where none is, and how many have each.
    int M_known[11];
    std::vector<int> M_known_count;
};

}  // namespace vesk
