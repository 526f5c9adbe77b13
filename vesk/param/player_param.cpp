/*
 * Keeps the rules for heterogeneous players in plain member variables and fills them from the
 * server's message. The constructor gives each variable a standard value and registers its address
 * in a ParamMap, so that named messages and printing reach it by name. parse() chooses by protocol
 * version between that registry and a fixed-order reader, which writes to the same variables
 * directly. Neither path resets anything first, so a parameter that a message leaves out keeps its
 * earlier value.
 */
#include "vesk/param/player_param.h"

#include "vesk/param/positional_reader.h"
#include "vesk/param/rcss_param_parser.h"

namespace vesk {

// The registry stores pointers into this object, which therefore must not be copied or moved. A
// new parameter needs a member, a default in setDefaultParam() and an entry here; without the
// entry, a named message cannot set it and printValues() leaves it out. The short names are empty
// because the options are looked up by long name.
PlayerParam::PlayerParam() : M_param_map(new ParamMap("player_param")) {
    setDefaultParam();

    // clang-format off
    M_param_map->add()
        ("player_types", "", &M_player_types)
        ("subs_max", "", &M_subs_max)
        ("pt_max", "", &M_pt_max)
        ("allow_mult_default_type", "", &M_allow_mult_default_type)
        ("player_speed_max_delta_min", "", &M_player_speed_max_delta_min)
        ("player_speed_max_delta_max", "", &M_player_speed_max_delta_max)
        ("stamina_inc_max_delta_factor", "", &M_stamina_inc_max_delta_factor)
        ("player_decay_delta_min", "", &M_player_decay_delta_min)
        ("player_decay_delta_max", "", &M_player_decay_delta_max)
        ("inertia_moment_delta_factor", "", &M_inertia_moment_delta_factor)
        ("dash_power_rate_delta_min", "", &M_dash_power_rate_delta_min)
        ("dash_power_rate_delta_max", "", &M_dash_power_rate_delta_max)
        ("player_size_delta_factor", "", &M_player_size_delta_factor)
        ("kickable_margin_delta_min", "", &M_kickable_margin_delta_min)
        ("kickable_margin_delta_max", "", &M_kickable_margin_delta_max)
        ("kick_rand_delta_factor", "", &M_kick_rand_delta_factor)
        ("extra_stamina_delta_min", "", &M_extra_stamina_delta_min)
        ("extra_stamina_delta_max", "", &M_extra_stamina_delta_max)
        ("effort_max_delta_factor", "", &M_effort_max_delta_factor)
        ("effort_min_delta_factor", "", &M_effort_min_delta_factor)
        ("random_seed", "", &M_random_seed)
        ("new_dash_power_rate_delta_min", "", &M_new_dash_power_rate_delta_min)
        ("new_dash_power_rate_delta_max", "", &M_new_dash_power_rate_delta_max)
        ("new_stamina_inc_max_delta_factor", "", &M_new_stamina_inc_max_delta_factor)
        ("kick_power_rate_delta_min", "", &M_kick_power_rate_delta_min)
        ("kick_power_rate_delta_max", "", &M_kick_power_rate_delta_max)
        ("foul_detect_probability_delta_factor", "", &M_foul_detect_probability_delta_factor)
        ("catchable_area_l_stretch_min", "", &M_catchable_area_l_stretch_min)
        ("catchable_area_l_stretch_max", "", &M_catchable_area_l_stretch_max);
    // clang-format on
}

// Assigns the variables in place, so the pointers held by the registry stay valid and this may be
// called again at any time, for example to drop the values of an earlier message.
void PlayerParam::setDefaultParam() {
    M_player_types = 7;
    M_subs_max = 3;
    M_pt_max = 3;
    // The server's own value. It announces the parameter only to clients of protocol 12 and
    // later; with true as the default a coach of an older protocol would offer the default type
    // to several players, and the server refuses all but one of those changes.
    M_allow_mult_default_type = false;
    M_player_speed_max_delta_min = 0.0;
    M_player_speed_max_delta_max = 0.0;
    M_stamina_inc_max_delta_factor = 0.0;
    M_player_decay_delta_min = 0.0;
    M_player_decay_delta_max = 0.2;
    M_inertia_moment_delta_factor = 25.0;
    M_dash_power_rate_delta_min = 0.0;
    M_dash_power_rate_delta_max = 0.0;
    M_player_size_delta_factor = -100.0;
    M_kickable_margin_delta_min = 0.0;
    M_kickable_margin_delta_max = 0.2;
    M_kick_rand_delta_factor = 0.5;
    M_extra_stamina_delta_min = 0.0;
    M_extra_stamina_delta_max = 100.0;
    M_effort_max_delta_factor = -0.002;
    M_effort_min_delta_factor = -0.002;
    M_random_seed = -1;
    M_new_dash_power_rate_delta_min = 0.0;
    M_new_dash_power_rate_delta_max = 0.002;
    M_new_stamina_inc_max_delta_factor = -10000.0;
    M_kick_power_rate_delta_min = 0.0;
    M_kick_power_rate_delta_max = 0.0;
    M_foul_detect_probability_delta_factor = 0.0;
    M_catchable_area_l_stretch_min = 1.0;
    M_catchable_area_l_stretch_max = 1.3;
}

// The bound is inclusive: version 8.0 takes the named form, 7.9 the positional one. On failure
// nothing is rolled back, so a caller that needs known values after false has to call
// setDefaultParam().
bool PlayerParam::parse(const char* msg, const double& version, bool* no_parameter) {
    bool none = false;
    bool result;
    if (version >= 8.0) {
        RCSSParamParser parser(msg);
        none = parser.holdsNoParameter();
        result = parser.parse(*M_param_map);
    } else {
        result = parsePositional(msg, &none);
    }
    // Written on failure too, so the caller can tell an empty message from an unreadable one.
    if (no_parameter) *no_parameter = none;
    return result;
}

// Requires a non-null no_parameter; parse() passes its own local, which lets its callers omit
// theirs.
bool PlayerParam::parsePositional(const char* msg, bool* no_parameter) {
    PositionalReader in(msg);
    // Values carry no names here, so the order of both lists is the message format: 3 integers,
    // then 16 reals. The other 10 registered parameters, such as M_allow_mult_default_type, are
    // not read and keep their values.
    in.values<int>({&M_player_types, &M_subs_max, &M_pt_max});
    in.values<double>(
        {&M_player_speed_max_delta_min, &M_player_speed_max_delta_max,
         &M_stamina_inc_max_delta_factor, &M_player_decay_delta_min, &M_player_decay_delta_max,
         &M_inertia_moment_delta_factor, &M_dash_power_rate_delta_min, &M_dash_power_rate_delta_max,
         &M_player_size_delta_factor, &M_kickable_margin_delta_min, &M_kickable_margin_delta_max,
         &M_kick_rand_delta_factor, &M_extra_stamina_delta_min, &M_extra_stamina_delta_max,
         &M_effort_max_delta_factor, &M_effort_min_delta_factor});
    *no_parameter = in.count() == 0;
    return in.good();
}

std::ostream& PlayerParam::printValues(std::ostream& os) const {
    return M_param_map->printValues(os);
}

}  // namespace vesk
