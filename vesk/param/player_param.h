#pragma once

// The server's rules of heterogeneous players, announced in its "player_param" message: how
// many player types the match has and how a coach may substitute. Read through
// PlayerParam::i(); the coach reads only the four values with accessors.

#include <memory>

#include "vesk/param/param_map.h"

namespace vesk {

class PlayerParam {
  public:
    // Inline: the analyses read the parameters many times per view.
    static PlayerParam& instance() {
        static PlayerParam s_instance;
        return s_instance;
    }
    static const PlayerParam& i() { return instance(); }

    PlayerParam(const PlayerParam&) = delete;
    PlayerParam& operator=(const PlayerParam&) = delete;

    // Takes over the server's message: the named form from protocol 8 on, the positional form
    // before. Returns false when the message could not be read (all or, in the positional
    // form, partly). no_parameter, when given, tells whether the message held no parameter at
    // all, a case no parser reports.
    bool parse(const char* msg, const double& version, bool* no_parameter = nullptr);

    // Every parameter back to its standard value.
    void setDefaultParam();

    int playerTypes() const { return M_player_types; }
    int subsMax() const { return M_subs_max; }
    int ptMax() const { return M_pt_max; }
    bool allowMultDefaultType() const { return M_allow_mult_default_type; }
    // The ranges of the values only newer protocols receive in each type.
    double kickPowerRateDeltaMin() const { return M_kick_power_rate_delta_min; }
    double kickPowerRateDeltaMax() const { return M_kick_power_rate_delta_max; }
    double foulDetectProbabilityDeltaFactor() const {
        return M_foul_detect_probability_delta_factor;
    }
    double catchableAreaLStretchMin() const { return M_catchable_area_l_stretch_min; }
    double catchableAreaLStretchMax() const { return M_catchable_area_l_stretch_max; }

    // Every registered parameter as "name: value" lines.
    std::ostream& printValues(std::ostream& os) const;

  private:
    PlayerParam();
    bool parsePositional(const char* msg, bool* no_parameter);

    std::unique_ptr<ParamMap> M_param_map;

    int M_player_types;
    int M_subs_max;
    int M_pt_max;
    bool M_allow_mult_default_type;
    double M_player_speed_max_delta_min;
    double M_player_speed_max_delta_max;
    double M_stamina_inc_max_delta_factor;
    double M_player_decay_delta_min;
    double M_player_decay_delta_max;
    double M_inertia_moment_delta_factor;
    double M_dash_power_rate_delta_min;
    double M_dash_power_rate_delta_max;
    double M_player_size_delta_factor;
    double M_kickable_margin_delta_min;
    double M_kickable_margin_delta_max;
    double M_kick_rand_delta_factor;
    double M_extra_stamina_delta_min;
    double M_extra_stamina_delta_max;
    double M_effort_max_delta_factor;
    double M_effort_min_delta_factor;
    int M_random_seed;
    double M_new_dash_power_rate_delta_min;
    double M_new_dash_power_rate_delta_max;
    double M_new_stamina_inc_max_delta_factor;
    double M_kick_power_rate_delta_min;
    double M_kick_power_rate_delta_max;
    double M_foul_detect_probability_delta_factor;
    double M_catchable_area_l_stretch_min;
    double M_catchable_area_l_stretch_max;
};

}  // namespace vesk
