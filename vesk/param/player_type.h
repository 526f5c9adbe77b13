#pragma once

// One heterogeneous player type with the abilities derived from its values (kickable area,
// real top speed, cycles to reach it, distances of full dashes, stamina use), and the set of
// the match's types by id. The coach agent fills the set from the server's "player_type"
// messages; the world model, the opponent analysis and the strategy read it.

#include <map>
#include <vector>

namespace vesk {

class ServerParam;

// The id of the default player type.
constexpr int Hetero_Default = 0;

class PlayerType {
  public:
    // The number of full dashes whose distances are kept.
    static constexpr int MAX_DASH_TABLE_SIZE = 50;

    // The default type, from the server's default player values.
    explicit PlayerType(const ServerParam& param);

    // A type from the server's message: the named form from protocol 8 on, the positional form
    // before. A value the message does not carry keeps the default player's value; a message
    // whose id cannot be read yields a type with the default id. Errors go to standard error.
    PlayerType(const ServerParam& param, const char* msg, const double& version);

    // A type from explicit values; an id outside [-1, player_types) is reported, and the type is
    // built all the same.
    PlayerType(const ServerParam& param, int id, double player_speed_max, double stamina_inc_max,
               double player_decay, double inertia_moment, double dash_power_rate,
               double player_size, double kickable_margin, double kick_rand, double extra_stamina,
               double effort_max, double effort_min);

    void initAdditionalParams(const ServerParam& param);

    int id() const { return M_id; }
    const double& playerSpeedMax() const { return M_player_speed_max; }
    const double& staminaIncMax() const { return M_stamina_inc_max; }
    const double& playerDecay() const { return M_player_decay; }
    const double& inertiaMoment() const { return M_inertia_moment; }
    const double& dashPowerRate() const { return M_dash_power_rate; }
    const double& playerSize() const { return M_player_size; }
    const double& kickableMargin() const { return M_kickable_margin; }
    const double& kickRand() const { return M_kick_rand; }
    const double& extraStamina() const { return M_extra_stamina; }
    const double& effortMax() const { return M_effort_max; }
    const double& effortMin() const { return M_effort_min; }
    // Values only newer protocols receive; the default player's where a message lacks them.
    const double& kickPowerRate() const { return M_kick_power_rate; }
    const double& foulDetectProbability() const { return M_foul_detect_probability; }
    const double& catchAreaLengthStretch() const { return M_catchable_area_l_stretch; }
    const double& unumFarLength() const { return M_unum_far_length; }
    const double& unumTooFarLength() const { return M_unum_too_far_length; }
    const double& teamFarLength() const { return M_team_far_length; }
    const double& teamTooFarLength() const { return M_team_too_far_length; }
    const double& playerMaxObservationLength() const { return M_player_max_observation_length; }
    const double& ballVelFarLength() const { return M_ball_vel_far_length; }
    const double& ballVelTooFarLength() const { return M_ball_vel_too_far_length; }
    const double& ballMaxObservationLength() const { return M_ball_max_observation_length; }
    const double& flagChgFarLength() const { return M_flag_chg_far_length; }
    const double& flagChgTooFarLength() const { return M_flag_chg_too_far_length; }
    const double& flagMaxObservationLength() const { return M_flag_max_observation_length; }
    const double& distNoiseRate() const { return M_dist_noise_rate; }
    const double& focusDistNoiseRate() const { return M_focus_dist_noise_rate; }
    const double& landDistNoiseRate() const { return M_land_dist_noise_rate; }
    const double& landFocusDistNoiseRate() const { return M_land_focus_dist_noise_rate; }

    const double& kickableArea() const { return M_kickable_area; }
    const double& realSpeedMax() const { return M_real_speed_max; }
    const double& playerSpeedMax2() const { return M_player_speed_max2; }
    const double& realSpeedMax2() const { return M_real_speed_max2; }
    // -1 when 50 full dashes from standing never come within 0.01 of the real top speed.
    int cyclesToReachMaxSpeed() const { return M_cycles_to_reach_max_speed; }
    // Entry n-1 is the distance covered after n full dashes from standing.
    const std::vector<double>& dashDistanceTable() const { return M_dash_distance_table; }

    // The dash power that keeps the top speed with the given effort, at most maxpower.
    double getDashPowerToKeepMaxSpeed(const ServerParam& param, const double& effort) const;
    double getDashPowerToKeepMaxSpeed(const ServerParam& param) const;
    // The stamina a dash at the top speed costs net of one cycle's recovery.
    double getOneStepStaminaComsumption(const ServerParam& param) const;

    // Advances a stamina state by one dash of the given power.
    void predictStaminaAfterOneDash(const ServerParam& param, const double& dash_power,
                                    double* stamina, double* effort, double* recovery) const;

  private:
    void setDefaultValues(const ServerParam& param);
    void setNewerDefaultValues(const ServerParam& param);
    void parseNamed(const char* msg);
    void parsePositional(const char* msg);

    int M_id;
    double M_player_speed_max;
    double M_stamina_inc_max;
    double M_player_decay;
    double M_inertia_moment;
    double M_dash_power_rate;
    double M_player_size;
    double M_kickable_margin;
    double M_kick_rand;
    double M_extra_stamina;
    double M_effort_max;
    double M_effort_min;
    double M_kick_power_rate;
    double M_foul_detect_probability;
    double M_catchable_area_l_stretch;
    double M_unum_far_length;
    double M_unum_too_far_length;
    double M_team_far_length;
    double M_team_too_far_length;
    double M_player_max_observation_length;
    double M_ball_vel_far_length;
    double M_ball_vel_too_far_length;
    double M_ball_max_observation_length;
    double M_flag_chg_far_length;
    double M_flag_chg_too_far_length;
    double M_flag_max_observation_length;
    double M_dist_noise_rate;
    double M_focus_dist_noise_rate;
    double M_land_dist_noise_rate;
    double M_land_focus_dist_noise_rate;

    double M_kickable_area;
    double M_real_speed_max;
    double M_player_speed_max2;
    double M_real_speed_max2;
    int M_cycles_to_reach_max_speed;
    std::vector<double> M_dash_distance_table;
};

// The player types of the match by id, with the fallback type used for an unknown type.
class PlayerTypeSet {
  public:
    static PlayerTypeSet& instance();
    static const PlayerTypeSet& i() { return instance(); }

    // A set holding the default type built from ServerParam::i(), which is also the fallback
    // type. The process uses the singleton; tests build sets of their own.
    PlayerTypeSet();

    // Builds the default type from the given parameters, offers it to the set and makes it the
    // fallback type.
    void resetDefaultType(const ServerParam& param);

    // Stores a copy unless the set is full (reported) or already holds the id (the first one
    // stays). When the set becomes full, the fastest type becomes the fallback type.
    void insert(const PlayerType& type);

    // -1 gives the fallback type; an id the set lacks is reported and gives null.
    const PlayerType* get(int id) const;

    const std::map<int, PlayerType>& playerTypeMap() const { return M_player_types; }

  private:
    void chooseFallbackType();

    std::map<int, PlayerType> M_player_types;
    PlayerType M_fallback_type;
};

}  // namespace vesk
