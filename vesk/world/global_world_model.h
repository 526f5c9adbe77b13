#pragma once

// The coach's picture of the match: time, sides, team names, play mode, the ball and every
// player as last seen, the player type of each player of both teams and what is left of the
// freeform allowance. The message dispatcher feeds it; the coach agent and the strategy read
// it. It owns the analysis of the opponents' player types and copies its conclusions.

#include <list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "vesk/geometry/vector_2d.h"
#include "vesk/world/fitness_estimator.h"
#include "vesk/world/game_mode.h"
#include "vesk/world/global_object.h"
#include "vesk/world/motion_type_analyzer.h"
#include "vesk/world/player_type_analyzer.h"

namespace vesk {

class AudioMemory;
class GlobalVisualSensor;

class GlobalWorldModel {
  public:
    // Where the ball is, as getBallStatus() reports it.
    enum BallStatus {
        BALL_IN_FIELD = 1,
        BALL_GOAL_LEFT = 2,
        BALL_GOAL_RIGHT = 3,
        BALL_OUT_OF_FIELD = 4,
    };

    // Which analysis finds out the opponents' player types: the motion model's, or the one
    // that watches kicks and decays after turns.
    enum TypeInference {
        MOTION_INFERENCE,
        CLASSIC_INFERENCE,
    };

    static constexpr int MAX_UNUM = 11;

    GlobalWorldModel();
    // The analyzer refers to its model, so a copy would analyse the wrong one.
    GlobalWorldModel(GlobalWorldModel const&) = delete;
    GlobalWorldModel& operator=(GlobalWorldModel const&) = delete;

    void init(SideID side) { M_our_side = side; }
    // Chosen before the first view; the motion model's analysis unless told otherwise.
    void setTypeInference(TypeInference inference) { M_type_inference = inference; }
    // Whether the fitness of every player is estimated (the default); set before the first
    // view. A coach that neither substitutes tired players nor logs their fitness spares it.
    void setFitnessEstimate(bool on) { M_fitness_estimate = on; }
    void setAudioMemory(std::shared_ptr<AudioMemory> const& memory) { M_audio_memory = memory; }
    // What the coach heard its players say; may be null.
    AudioMemory const* audioMemory() const { return M_audio_memory.get(); }
    // An empty name is reported and stored all the same; a side other than LEFT or RIGHT is
    // reported and nothing is stored.
    void setTeamName(SideID side, std::string const& name);
    // type -1 marks an opponent whose new type the server did not tell; it restarts his
    // analysis. Bad arguments are reported and change nothing.
    void setPlayerType(SideID side, int unum, int type);
    void updatePlayMode(GameMode const& mode, GameTime const& current);
    // The referee ended the match at current; the last steps show in no view.
    void endMatch(GameTime const& current);
    // The referee showed the player a card; a red one sends him off the field. Bad arguments
    // are reported and change nothing.
    void setCard(SideID side, int unum, bool red);
    // Merges the sensor's view taken at current; a view whose time repeats is merged once.
    void updateAfterSeeGlobal(GlobalVisualSensor const& sensor, GameTime const& current);
    void initFreeformCount();
    void incFreeformSendCount() { ++M_freeform_send_count; }

    GameTime const& time() const { return M_time; }
    GameTime const& seeTime() const { return M_see_time; }
    SideID ourSide() const { return M_our_side; }
    SideID theirSide() const { return M_our_side == LEFT ? RIGHT : LEFT; }
    std::string const& teamNameLeft() const { return M_team_name_left; }
    std::string const& teamNameRight() const { return M_team_name_right; }
    std::string const& ourTeamName() const {
        return M_our_side == LEFT ? M_team_name_left : M_team_name_right;
    }
    GameMode const& gameMode() const { return M_game_mode; }
    GlobalBallObject const& ball() const { return M_ball; }
    // Every player of the last view, in the order of the view.
    std::list<GlobalPlayerObject> const& players() const { return M_players; }
    // Pointers into players(), valid until the next view is merged.
    std::vector<GlobalPlayerObject const*> const& playersLeft() const { return M_players_left; }
    std::vector<GlobalPlayerObject const*> const& playersRight() const { return M_players_right; }
    // The last view marked every player who kicked (protocol 13 and later).
    bool kickersMarked() const { return M_kickers_marked; }
    TypeInference typeInference() const { return M_type_inference; }
    PlayerTypeAnalyzer const& analyzer() const { return M_analyzer; }
    MotionTypeAnalyzer const& motionAnalyzer() const { return M_motion_analyzer; }
    // Every player's stamina, effort, recovery and capacity as the views show them.
    FitnessEstimator const& fitness() const { return M_fitness; }
    FitnessEstimator& fitness() { return M_fitness; }
    // What the running analysis holds of the opponent's type: -1 while it is open.
    int analyzedType(int unum) const;
    int freeformAllowance() const { return M_freeform_allowance; }
    int freeformSendCount() const { return M_freeform_send_count; }
    // The opponents' substitutions the server reported since the kick-off.
    int theirSubstitutions() const { return M_their_substitutions; }

    // The player's type id; -1 while an opponent's type is open, and -1 with a report for a
    // NEUTRAL side or a number outside 1 to 11.
    int heteroID(SideID side, int unum) const;
    // The cards the player has been shown, as the referee's words or the views' marks told;
    // false for a NEUTRAL side or a number outside 1 to 11.
    bool yellowCard(SideID side, int unum) const;
    bool redCard(SideID side, int unum) const;
    // Whether the server's freeform rules allow a message now.
    bool canSendFreeform() const;
    // Some player is closer to the ball than his kickable area.
    bool existKickablePlayer() const;
    // The nearest player within a distance of about 141 (squared 20000), the earliest of equally
    // near ones; null when there is none.
    GlobalPlayerObject const* getPlayerNearestTo(Vector2D const& point) const;
    BallStatus getBallStatus() const;

    std::ostream& print(std::ostream& os) const;

  private:
    void mergePlayers(std::vector<GlobalPlayerObject> const& seen);
    void awardFreeform(GameTime const& current);

    std::shared_ptr<AudioMemory> M_audio_memory;
    GameTime M_time;
    GameTime M_see_time;
    SideID M_our_side;
    std::string M_team_name_left;
    std::string M_team_name_right;
    GameMode M_game_mode;
    GlobalBallObject M_ball;
    std::list<GlobalPlayerObject> M_players;
    std::vector<GlobalPlayerObject const*> M_players_left;
    std::vector<GlobalPlayerObject const*> M_players_right;
    bool M_kickers_marked;
    TypeInference M_type_inference;
    bool M_fitness_estimate;
    PlayerTypeAnalyzer M_analyzer;
    MotionTypeAnalyzer M_motion_analyzer;
    FitnessEstimator M_fitness;
    int M_player_types[2][MAX_UNUM];  // [0] the left team, [1] the right team
    bool M_yellow_cards[2][MAX_UNUM];
    bool M_red_cards[2][MAX_UNUM];
    int M_playon_start_cycle;
    int M_freeform_allowance;  // negative: no limit
    int M_freeform_send_count;
    long M_freeform_award_cycle;  // the cycle of the last batch added
    int M_their_substitutions;
};

}  // namespace vesk
