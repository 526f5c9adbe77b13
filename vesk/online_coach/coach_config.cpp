/*
 * Gives the coach's settings their starting values and binds each option name to the member that
 * holds it. The constructor applies the defaults, and createParamMap() then hands the members'
 * addresses to a registry, so parsing overwrites the defaults in place and an option that is not
 * given keeps its value from here. The object therefore has to stay alive and at the same address
 * while that registry is in use. Readers go through the const accessors of the class, some of
 * which compare the stored words with fixed ones.
 */
#include "vesk/online_coach/coach_config.h"

namespace vesk {

CoachConfig::CoachConfig() { setDefaultParam(); }

// Can be called again to drop earlier settings, which is why it assigns every member, including
// strings that are already empty after construction. The numbers and flags have no initialisers in
// the class, so a new one needs a line here or it starts with an indeterminate value.
void CoachConfig::setDefaultParam() {
    M_team_name = "KESTRO_base";
    M_coach_name = "Coach_base";
    // Above the 7.0 that tellsFitness() requires, so with the defaults it is M_tell_fitness alone
    // that keeps the fitness messages off.
    M_version = 9.4;
    // coachName() returns the name whatever this flag says; code that cares has to ask
    // useCoachName() as well.
    M_use_coach_name = false;

    // The two times differ in unit: 50 is in milliseconds, while the 5 below is in seconds, that
    // is 5000 ms.
    M_interval_msec = 50;
    M_server_wait_seconds = 5;

    M_host = "localhost";
    M_port = 6002;
    M_compression = -1;

    M_use_eye = true;
    M_hear_say = true;
    M_analyze_player_type = true;
    M_type_inference = "motion";
    M_use_advise = true;
    M_use_freeform = true;
    M_use_hetero = true;
    M_use_team_graphic = false;
    M_max_team_graphic_per_cycle = 32;
    M_team_graphic_file.clear();
    // A default does not pass through the Choice table, so it must already be one of the stored
    // words: "plan", "exhausted" or "off". A user's "no" is stored as "off", which is the one word
    // substitutesTired() tests for.
    M_substitute_tired = "plan";
    M_fitness_log.clear();
    M_match_record.clear();
    // tellFitness() compares with exactly "on", so a default of "yes" or "true" here would count
    // as off.
    M_tell_fitness = "off";

    M_log_dir = "/tmp";
    M_log_ext = ".log";

    // The switches are independent in this class: setting M_debug changes none of the flags below
    // it.
    M_debug = false;
    M_debug_system = false;
    M_debug_sensor = false;
    M_debug_world = false;
    M_debug_action = false;
    M_debug_intercept = false;
    M_debug_kick = false;
    M_debug_dribble = false;
    M_debug_pass = false;
    M_debug_cross = false;
    M_debug_shoot = false;
    M_debug_clear = false;
    M_debug_team = false;
    M_debug_role = false;
}

void CoachConfig::createParamMap(ParamMap& param_map) {
    // clang-format off
    param_map.add()
        ("team_name", "t", &M_team_name)
        ("version", "v", &M_version,
         "protocol version, 6 to 19. 6: views under the word see, no parameters; 7:"
         " parameters and player types by position; 8 to 12: by name; 13: views mark kicks;"
         " 14 to 18: views mark fouls and cards too, the newest parameters and play modes;"
         " 19: also the players' observation noise rates.")
        ("coach_name", "", &M_coach_name)
        ("use_coach_name", "", &M_use_coach_name)
        ("interval_msec", "", &M_interval_msec)
        ("server_wait_seconds", "", &M_server_wait_seconds)
        ("host", "h", &M_host)
        ("port", "p", &M_port)
        ("compression", "", &M_compression)
        ("use_eye", "", &M_use_eye)
        ("hear_say", "", &M_hear_say)
        ("analyze_player_type", "", &M_analyze_player_type)
        ("type_inference", "", &M_type_inference)
        ("use_advise", "", &M_use_advise)
        ("use_freeform", "", &M_use_freeform)
        ("use_hetero", "", &M_use_hetero)
        ("use_team_graphic", "", &M_use_team_graphic)
        ("max_team_graphic_per_cycle", "", &M_max_team_graphic_per_cycle)
        ("team_graphic_file", "", &M_team_graphic_file)
        ("substitute_tired", "",
         Choice(&M_substitute_tired,
                {{"plan", "plan"}, {"exhausted", "exhausted"}, {"off", "off"},
                 {"on", "plan"}, {"true", "plan"}, {"1", "plan"}, {"yes", "plan"},
                 {"false", "off"}, {"0", "off"}, {"no", "off"}}),
         "plan: change tired field players at the stoppages where that spares the most"
         " exhausted player-steps over the rest of the match; exhausted: change a field player"
         " once his stamina capacity is nearly used up, when enough of the half is left; off:"
         " only the substitution before the kick-off.")
        ("fitness_log", "", &M_fitness_log,
         "write every player's estimated stamina, effort, recovery and capacity after every"
         " view to this CSV file.")
        ("match_record", "", &M_match_record,
         "write the match record, from which kestro_report draws the match's page, to this"
         " file as the match goes.")
        ("tell_fitness", "",
         Choice(&M_tell_fitness,
                {{"on", "on"}, {"off", "off"}, {"true", "on"}, {"1", "on"}, {"yes", "on"},
                 {"false", "off"}, {"0", "off"}, {"no", "off"}}),
         "on: also tell the players every player's stamina, capacity left, recovery and"
         " effort, both teams, in freeform messages (docs/fitness-message.md); refused below"
         " protocol 7, where the opponents would hear it too.")
        ("log_dir", "", &M_log_dir)
        ("log_ext", "", &M_log_ext)
        ("debug", "", BoolSwitch(&M_debug))
        ("debug_system", "", BoolSwitch(&M_debug_system))
        ("debug_sensor", "", BoolSwitch(&M_debug_sensor))
        ("debug_world", "", BoolSwitch(&M_debug_world))
        ("debug_action", "", BoolSwitch(&M_debug_action))
        ("debug_intercept", "", BoolSwitch(&M_debug_intercept))
        ("debug_kick", "", BoolSwitch(&M_debug_kick))
        ("debug_dribble", "", BoolSwitch(&M_debug_dribble))
        ("debug_pass", "", BoolSwitch(&M_debug_pass))
        ("debug_cross", "", BoolSwitch(&M_debug_cross))
        ("debug_shoot", "", BoolSwitch(&M_debug_shoot))
        ("debug_clear", "", BoolSwitch(&M_debug_clear))
        ("debug_team", "", BoolSwitch(&M_debug_team))
        ("debug_role", "", BoolSwitch(&M_debug_role));
    // clang-format on
}

}  // namespace vesk
