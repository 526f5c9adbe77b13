/*
 * Keeps the match's simulation parameters in one object and keeps the values computed from them in
 * step. Construction assigns defaults and then ties each parameter's message name to the member
 * that stores it. A server message later overwrites those members, through the name registry for
 * protocol 8 and above or by position in the text for older protocols. Both ways end in the same
 * recomputation of the kickable area, catchable area, control radius width and real top speed, so
 * these always follow the last message. The text output walks the registry too, which is why the
 * computed values do not appear in it.
 */
#include "vesk/param/server_param.h"

#include <cmath>
#include <sstream>

#include "vesk/param/positional_reader.h"
#include "vesk/param/rcss_param_parser.h"

namespace vesk {

// The registry is given the addresses of this object's members, so a named message writes straight
// into them and the entries are usable only while this object stays where it is. A new parameter
// needs both a default in setDefaultParam and an entry here; without the entry a named message
// cannot set it and toStr does not show it. The four derived values are left out on purpose of the
// list, since setAdditionalParam overwrites them anyway. Five flags are bound through BoolSwitch
// and the other bools by plain address.
ServerParam::ServerParam() : M_param_map(new ParamMap("server_param")) {
    // Runs before any name is bound, so every registered member already holds a value when the
    // registry first gets its address.
    setDefaultParam();

    // clang-format off
    M_param_map->add()
        ("goal_width", "", &M_goal_width)
        ("inertia_moment", "", &M_inertia_moment)
        ("player_size", "", &M_player_size)
        ("player_decay", "", &M_player_decay)
        ("player_rand", "", &M_player_rand)
        ("player_weight", "", &M_player_weight)
        ("player_speed_max", "", &M_player_speed_max)
        ("player_accel_max", "", &M_player_accel_max)
        ("stamina_max", "", &M_stamina_max)
        ("stamina_inc_max", "", &M_stamina_inc_max)
        ("recover_init", "", &M_recover_init)
        ("recover_dec_thr", "", &M_recover_dec_thr)
        ("recover_min", "", &M_recover_min)
        ("recover_dec", "", &M_recover_dec)
        ("effort_init", "", &M_effort_init)
        ("effort_dec_thr", "", &M_effort_dec_thr)
        ("effort_min", "", &M_effort_min)
        ("effort_dec", "", &M_effort_dec)
        ("effort_inc_thr", "", &M_effort_inc_thr)
        ("effort_inc", "", &M_effort_inc)
        ("kick_rand", "", &M_kick_rand)
        ("team_actuator_noise", "", &M_team_actuator_noise)
        ("prand_factor_l", "", &M_prand_factor_l)
        ("prand_factor_r", "", &M_prand_factor_r)
        ("kick_rand_factor_l", "", &M_kick_rand_factor_l)
        ("kick_rand_factor_r", "", &M_kick_rand_factor_r)
        ("ball_size", "", &M_ball_size)
        ("ball_decay", "", &M_ball_decay)
        ("ball_rand", "", &M_ball_rand)
        ("ball_weight", "", &M_ball_weight)
        ("ball_speed_max", "", &M_ball_speed_max)
        ("ball_accel_max", "", &M_ball_accel_max)
        ("dash_power_rate", "", &M_dash_power_rate)
        ("kick_power_rate", "", &M_kick_power_rate)
        ("kickable_margin", "", &M_kickable_margin)
        ("control_radius", "", &M_control_radius)
        ("maxpower", "", &M_maxpower)
        ("minpower", "", &M_minpower)
        ("maxmoment", "", &M_maxmoment)
        ("minmoment", "", &M_minmoment)
        ("maxneckmoment", "", &M_maxneckmoment)
        ("minneckmoment", "", &M_minneckmoment)
        ("maxneckang", "", &M_maxneckang)
        ("minneckang", "", &M_minneckang)
        ("visible_angle", "", &M_visible_angle)
        ("visible_distance", "", &M_visible_distance)
        ("wind_dir", "", &M_wind_dir)
        ("wind_force", "", &M_wind_force)
        ("wind_ang", "", &M_wind_ang)
        ("wind_rand", "", &M_wind_rand)
        ("catchable_area_l", "", &M_catchable_area_l)
        ("catchable_area_w", "", &M_catchable_area_w)
        ("catch_probability", "", &M_catch_probability)
        ("goalie_max_moves", "", &M_goalie_max_moves)
        ("ckick_margin", "", &M_ckick_margin)
        ("offside_active_area_size", "", &M_offside_active_area_size)
        ("wind_none", "", BoolSwitch(&M_wind_none))
        ("wind_random", "", BoolSwitch(&M_wind_random))
        ("say_coach_cnt_max", "", &M_say_coach_cnt_max)
        ("say_coach_msg_size", "", &M_say_coach_msg_size)
        ("clang_win_size", "", &M_clang_win_size)
        ("clang_define_win", "", &M_clang_define_win)
        ("clang_meta_win", "", &M_clang_meta_win)
        ("clang_advice_win", "", &M_clang_advice_win)
        ("clang_info_win", "", &M_clang_info_win)
        ("clang_mess_delay", "", &M_clang_mess_delay)
        ("clang_mess_per_cycle", "", &M_clang_mess_per_cycle)
        ("half_time", "", &M_half_time)
        ("simulator_step", "", &M_simulator_step)
        ("send_step", "", &M_send_step)
        ("recv_step", "", &M_recv_step)
        ("sense_body_step", "", &M_sense_body_step)
        ("say_msg_size", "", &M_say_msg_size)
        ("hear_max", "", &M_hear_max)
        ("hear_inc", "", &M_hear_inc)
        ("hear_decay", "", &M_hear_decay)
        ("catch_ban_cycle", "", &M_catch_ban_cycle)
        ("slow_down_factor", "", &M_slow_down_factor)
        ("use_offside", "", &M_use_offside)
        ("forbid_kick_off_offside", "", &M_forbid_kick_off_offside)
        ("offside_kick_margin", "", &M_offside_kick_margin)
        ("audio_cut_dist", "", &M_audio_cut_dist)
        ("quantize_step", "", &M_quantize_step)
        ("quantize_step_l", "", &M_quantize_step_l)
        ("coach", "", BoolSwitch(&M_coach))
        ("coach_w_referee", "", BoolSwitch(&M_coach_w_referee))
        ("old_coach_hear", "", BoolSwitch(&M_old_coach_hear))
        ("slowness_on_top_for_left_team", "", &M_slowness_on_top_for_left_team)
        ("slowness_on_top_for_right_team", "", &M_slowness_on_top_for_right_team)
        ("start_goal_l", "", &M_start_goal_l)
        ("start_goal_r", "", &M_start_goal_r)
        ("fullstate_l", "", &M_fullstate_l)
        ("fullstate_r", "", &M_fullstate_r)
        ("drop_ball_time", "", &M_drop_ball_time)
        ("synch_mode", "", &M_synch_mode)
        ("synch_offset", "", &M_synch_offset)
        ("synch_micro_sleep", "", &M_synch_micro_sleep)
        ("point_to_ban", "", &M_point_to_ban)
        ("point_to_duration", "", &M_point_to_duration)
        ("port", "", &M_port)
        ("coach_port", "", &M_coach_port)
        ("olcoach_port", "", &M_olcoach_port)
        ("verbose", "", &M_verbose)
        ("send_vi_step", "", &M_send_vi_step)
        ("replay", "", &M_replay)
        ("landmark_file", "", &M_landmark_file)
        ("send_comms", "", &M_send_comms)
        ("text_logging", "", &M_text_logging)
        ("game_logging", "", &M_game_logging)
        ("game_log_version", "", &M_game_log_version)
        ("text_log_dir", "", &M_text_log_dir)
        ("game_log_dir", "", &M_game_log_dir)
        ("text_log_fixed_name", "", &M_text_log_fixed_name)
        ("game_log_fixed_name", "", &M_game_log_fixed_name)
        ("text_log_fixed", "", &M_text_log_fixed)
        ("game_log_fixed", "", &M_game_log_fixed)
        ("text_log_dated", "", &M_text_log_dated)
        ("game_log_dated", "", &M_game_log_dated)
        ("log_date_format", "", &M_log_date_format)
        ("log_times", "", &M_log_times)
        ("record_messages", "", &M_record_messages)
        ("text_log_compression", "", &M_text_log_compression)
        ("game_log_compression", "", &M_game_log_compression)
        ("profile", "", &M_profile)
        ("tackle_dist", "", &M_tackle_dist)
        ("tackle_back_dist", "", &M_tackle_back_dist)
        ("tackle_width", "", &M_tackle_width)
        ("tackle_exponent", "", &M_tackle_exponent)
        ("tackle_cycles", "", &M_tackle_cycles)
        ("tackle_power_rate", "", &M_tackle_power_rate)
        ("freeform_wait_period", "", &M_freeform_wait_period)
        ("freeform_send_period", "", &M_freeform_send_period)
        ("free_kick_faults", "", &M_free_kick_faults)
        ("back_passes", "", &M_back_passes)
        ("proper_goal_kicks", "", &M_proper_goal_kicks)
        ("stopped_ball_vel", "", &M_stopped_ball_vel)
        ("max_goal_kicks", "", &M_max_goal_kicks)
        ("clang_del_win", "", &M_clang_del_win)
        ("clang_rule_win", "", &M_clang_rule_win)
        ("auto_mode", "", &M_auto_mode)
        ("kick_off_wait", "", &M_kick_off_wait)
        ("connect_wait", "", &M_connect_wait)
        ("game_over_wait", "", &M_game_over_wait)
        ("team_l_start", "", &M_team_l_start)
        ("team_r_start", "", &M_team_r_start)
        ("keepaway", "", &M_keepaway)
        ("keepaway_length", "", &M_keepaway_length)
        ("keepaway_width", "", &M_keepaway_width)
        ("keepaway_logging", "", &M_keepaway_logging)
        ("keepaway_log_dir", "", &M_keepaway_log_dir)
        ("keepaway_log_fixed_name", "", &M_keepaway_log_fixed_name)
        ("keepaway_log_fixed", "", &M_keepaway_log_fixed)
        ("keepaway_log_dated", "", &M_keepaway_log_dated)
        ("keepaway_start", "", &M_keepaway_start)
        ("nr_normal_halfs", "", &M_nr_normal_halfs)
        ("nr_extra_halfs", "", &M_nr_extra_halfs)
        ("penalty_shoot_outs", "", &M_penalty_shoot_outs)
        ("pen_before_setup_wait", "", &M_pen_before_setup_wait)
        ("pen_setup_wait", "", &M_pen_setup_wait)
        ("pen_ready_wait", "", &M_pen_ready_wait)
        ("pen_taken_wait", "", &M_pen_taken_wait)
        ("pen_nr_kicks", "", &M_pen_nr_kicks)
        ("pen_max_extra_kicks", "", &M_pen_max_extra_kicks)
        ("pen_dist_x", "", &M_pen_dist_x)
        ("pen_random_winner", "", &M_pen_random_winner)
        ("pen_max_goalie_dist_x", "", &M_pen_max_goalie_dist_x)
        ("pen_allow_mult_kicks", "", &M_pen_allow_mult_kicks)
        ("pen_coach_moves_players", "", &M_pen_coach_moves_players)
        ("module_dir", "", &M_module_dir)
        ("ball_stuck_area", "", &M_ball_stuck_area)
        ("coach_msg_file", "", &M_coach_msg_file)
        ("max_tackle_power", "", &M_max_tackle_power)
        ("max_back_tackle_power", "", &M_max_back_tackle_power)
        ("player_speed_max_min", "", &M_player_speed_max_min)
        ("extra_stamina", "", &M_extra_stamina)
        ("synch_see_offset", "", &M_synch_see_offset)
        ("max_monitors", "", &M_max_monitors)
        ("min_catch_probability", "", &M_min_catch_probability)
        ("reliable_catch_area_l", "", &M_reliable_catch_area_l)
        ("back_dash_rate", "", &M_back_dash_rate)
        ("dash_angle_step", "", &M_dash_angle_step)
        ("extra_half_time", "", &M_extra_half_time)
        ("fixed_teamname_l", "", &M_fixed_teamname_l)
        ("fixed_teamname_r", "", &M_fixed_teamname_r)
        ("foul_cycles", "", &M_foul_cycles)
        ("foul_detect_probability", "", &M_foul_detect_probability)
        ("foul_exponent", "", &M_foul_exponent)
        ("golden_goal", "", &M_golden_goal)
        ("illegal_defense_dist_x", "", &M_illegal_defense_dist_x)
        ("illegal_defense_duration", "", &M_illegal_defense_duration)
        ("illegal_defense_number", "", &M_illegal_defense_number)
        ("illegal_defense_width", "", &M_illegal_defense_width)
        ("max_catch_angle", "", &M_max_catch_angle)
        ("max_dash_angle", "", &M_max_dash_angle)
        ("max_dash_power", "", &M_max_dash_power)
        ("min_catch_angle", "", &M_min_catch_angle)
        ("min_dash_angle", "", &M_min_dash_angle)
        ("min_dash_power", "", &M_min_dash_power)
        ("red_card_probability", "", &M_red_card_probability)
        ("side_dash_rate", "", &M_side_dash_rate)
        ("stamina_capacity", "", &M_stamina_capacity)
        ("tackle_rand_factor", "", &M_tackle_rand_factor)
        ("dist_noise_rate", "", &M_dist_noise_rate)
        ("focus_dist_noise_rate", "", &M_focus_dist_noise_rate)
        ("land_dist_noise_rate", "", &M_land_dist_noise_rate)
        ("land_focus_dist_noise_rate", "", &M_land_focus_dist_noise_rate);
    // clang-format on
}

// Assigns a value to each registered parameter and then computes the derived ones, so the object
// is complete before any message arrives. Parsing does not come back here: a parameter that a
// message leaves out keeps what it had, be it the default or the value of an earlier message.
void ServerParam::setDefaultParam() {
    M_goal_width = DEFAULT_GOAL_WIDTH;
    M_inertia_moment = DEFAULT_INERTIA_MOMENT;
    M_player_size = DEFAULT_PLAYER_SIZE;
    M_player_decay = DEFAULT_PLAYER_DECAY;
    M_player_rand = DEFAULT_PLAYER_RAND;
    M_player_weight = DEFAULT_PLAYER_WEIGHT;
    M_player_speed_max = DEFAULT_PLAYER_SPEED_MAX;
    M_player_accel_max = DEFAULT_PLAYER_ACCEL_MAX;
    M_stamina_max = DEFAULT_STAMINA_MAX;
    M_stamina_inc_max = DEFAULT_STAMINA_INC_MAX;
    M_recover_init = DEFAULT_RECOVER_INIT;
    M_recover_dec_thr = DEFAULT_RECOVER_DEC_THR;
    M_recover_min = DEFAULT_RECOVER_MIN;
    M_recover_dec = DEFAULT_RECOVER_DEC;
    // The starting effort takes the constant for the maximum effort. It is also a factor of the
    // real top speed in setAdditionalParam, so changing it moves that speed unless the cap
    // applies.
    M_effort_init = DEFAULT_EFFORT_MAX;
    M_effort_dec_thr = DEFAULT_EFFORT_DEC_THR;
    M_effort_min = DEFAULT_EFFORT_MIN;
    M_effort_dec = DEFAULT_EFFORT_DEC;
    M_effort_inc_thr = DEFAULT_EFFORT_INC_THR;
    M_effort_inc = DEFAULT_EFFORT_INC;
    M_kick_rand = DEFAULT_KICK_RAND;
    M_team_actuator_noise = false;
    M_prand_factor_l = DEFAULT_PRAND_FACTOR_L;
    M_prand_factor_r = DEFAULT_PRAND_FACTOR_R;
    M_kick_rand_factor_l = DEFAULT_KICK_RAND_FACTOR_L;
    M_kick_rand_factor_r = DEFAULT_KICK_RAND_FACTOR_R;
    M_ball_size = DEFAULT_BALL_SIZE;
    M_ball_decay = DEFAULT_BALL_DECAY;
    M_ball_rand = DEFAULT_BALL_RAND;
    M_ball_weight = DEFAULT_BALL_WEIGHT;
    M_ball_speed_max = DEFAULT_BALL_SPEED_MAX;
    M_ball_accel_max = DEFAULT_BALL_ACCEL_MAX;
    M_dash_power_rate = DEFAULT_DASH_POWER_RATE;
    M_kick_power_rate = DEFAULT_KICK_POWER_RATE;
    M_kickable_margin = DEFAULT_KICKABLE_MARGIN;
    M_control_radius = DEFAULT_CONTROL_RADIUS;
    M_maxpower = DEFAULT_MAX_POWER;
    M_minpower = DEFAULT_MIN_POWER;
    M_maxmoment = DEFAULT_MAX_MOMENT;
    M_minmoment = DEFAULT_MIN_MOMENT;
    M_maxneckmoment = DEFAULT_MAX_NECK_MOMENT;
    M_minneckmoment = DEFAULT_MIN_NECK_MOMENT;
    M_maxneckang = DEFAULT_MAX_NECK_ANGLE;
    M_minneckang = DEFAULT_MIN_NECK_ANGLE;
    M_visible_angle = DEFAULT_VISIBLE_ANGLE;
    M_visible_distance = DEFAULT_VISIBLE_DISTANCE;
    M_wind_dir = DEFAULT_WIND_DIR;
    M_wind_force = DEFAULT_WIND_FORCE;
    M_wind_ang = DEFAULT_WIND_ANG;
    M_wind_rand = DEFAULT_WIND_RAND;
    M_catchable_area_l = DEFAULT_CATCH_AREA_LENGTH;
    M_catchable_area_w = DEFAULT_CATCH_AREA_WIDTH;
    M_catch_probability = DEFAULT_CATCH_PROBABILITY;
    M_goalie_max_moves = DEFAULT_GOALIE_MAX_MOVES;
    M_ckick_margin = DEFAULT_CKICK_MARGIN;
    M_offside_active_area_size = DEFAULT_OFFSIDE_ACTIVE_AREA_SIZE;
    M_wind_none = false;
    M_wind_random = false;
    M_say_coach_cnt_max = DEFAULT_COACH_SAY_COUNT_MAX;
    M_say_coach_msg_size = DEFAULT_COACH_SAY_MSG_SIZE;
    M_clang_win_size = DEFAULT_CLANG_WIN_SIZE;
    M_clang_define_win = DEFAULT_CLANG_DEFINE_WIN;
    M_clang_meta_win = DEFAULT_CLANG_META_WIN;
    M_clang_advice_win = DEFAULT_CLANG_ADVICE_WIN;
    M_clang_info_win = DEFAULT_CLANG_INFO_WIN;
    M_clang_mess_delay = DEFAULT_CLANG_MESS_DELAY;
    M_clang_mess_per_cycle = DEFAULT_CLANG_MESS_PER_CYCLE;
    M_half_time = DEFAULT_HALF_TIME;
    M_simulator_step = DEFAULT_SIMULATOR_STEP;
    M_send_step = DEFAULT_SEND_STEP;
    M_recv_step = DEFAULT_RECV_STEP;
    M_sense_body_step = DEFAULT_SENSE_BODY_STEP;
    M_say_msg_size = DEFAULT_SAY_MSG_SIZE;
    M_hear_max = DEFAULT_HEAR_MAX;
    M_hear_inc = DEFAULT_HEAR_INC;
    M_hear_decay = DEFAULT_HEAR_DECAY;
    M_catch_ban_cycle = DEFAULT_CATCH_BAN_CYCLE;
    M_slow_down_factor = DEFAULT_SLOW_DOWN_FACTOR;
    M_use_offside = true;
    M_forbid_kick_off_offside = true;
    M_offside_kick_margin = DEFAULT_OFFSIDE_KICK_MARGIN;
    M_audio_cut_dist = DEFAULT_AUDIO_CUT_DIST;
    M_quantize_step = DEFAULT_QUANTIZE_STEP;
    M_quantize_step_l = DEFAULT_QUANTIZE_STEP_L;
    M_coach = false;
    M_coach_w_referee = false;
    M_old_coach_hear = false;
    M_slowness_on_top_for_left_team = DEFAULT_SLOWNESS_ON_TOP_FOR_LEFT_TEAM;
    M_slowness_on_top_for_right_team = DEFAULT_SLOWNESS_ON_TOP_FOR_RIGHT_TEAM;
    M_start_goal_l = DEFAULT_START_GOAL_L;
    M_start_goal_r = DEFAULT_START_GOAL_R;
    M_fullstate_l = false;
    M_fullstate_r = false;
    M_drop_ball_time = DEFAULT_DROP_BALL_TIME;
    M_synch_mode = false;
    M_synch_offset = DEFAULT_SYNCH_OFFSET;
    M_synch_micro_sleep = DEFAULT_SYNCH_MICRO_SLEEP;
    M_point_to_ban = DEFAULT_POINT_TO_BAN;
    M_point_to_duration = DEFAULT_POINT_TO_DURATION;
    M_port = DEFAULT_PORT;
    M_coach_port = DEFAULT_COACH_PORT;
    M_olcoach_port = DEFAULT_OLCOACH_PORT;
    M_verbose = false;
    M_send_vi_step = DEFAULT_SEND_VI_STEP;
    M_replay = "";
    // The tilde is stored as plain text; the assignment does not expand it to a home directory.
    M_landmark_file = "~/.rcssserver-landmark.xml";
    M_send_comms = false;
    M_text_logging = true;
    M_game_logging = true;
    M_game_log_version = DEFAULT_GAME_LOG_VERSION;
    M_text_log_dir = "./";
    M_game_log_dir = "./";
    M_text_log_fixed_name = "rcssserver";
    M_game_log_fixed_name = "rcssserver";
    M_text_log_fixed = false;
    M_game_log_fixed = false;
    M_text_log_dated = true;
    M_game_log_dated = true;
    // Written with strftime conversions: year, month, day, hour and minute run together, followed
    // by a hyphen.
    M_log_date_format = "%Y%m%d%H%M-";
    M_log_times = false;
    M_record_messages = false;
    M_text_log_compression = DEFAULT_TEXT_LOG_COMPRESSION;
    M_game_log_compression = DEFAULT_GAME_LOG_COMPRESSION;
    M_profile = false;
    M_tackle_dist = DEFAULT_TACKLE_DIST;
    M_tackle_back_dist = DEFAULT_TACKLE_BACK_DIST;
    M_tackle_width = DEFAULT_TACKLE_WIDTH;
    M_tackle_exponent = DEFAULT_TACKLE_EXPONENT;
    M_tackle_cycles = DEFAULT_TACKLE_CYCLES;
    M_tackle_power_rate = DEFAULT_TACKLE_POWER_RATE;
    M_freeform_wait_period = DEFAULT_FREEFORM_WAIT_PERIOD;
    M_freeform_send_period = DEFAULT_FREEFORM_SEND_PERIOD;
    M_free_kick_faults = true;
    M_back_passes = true;
    M_proper_goal_kicks = false;
    M_stopped_ball_vel = DEFAULT_STOPPED_BALL_VEL;
    M_max_goal_kicks = DEFAULT_MAX_GOAL_KICKS;
    M_clang_del_win = DEFAULT_CLANG_DEL_WIN;
    M_clang_rule_win = DEFAULT_CLANG_RULE_WIN;
    M_auto_mode = false;
    M_kick_off_wait = DEFAULT_KICK_OFF_WAIT;
    M_connect_wait = DEFAULT_CONNECT_WAIT;
    M_game_over_wait = DEFAULT_GAME_OVER_WAIT;
    M_team_l_start = "";
    M_team_r_start = "";
    M_keepaway = false;
    M_keepaway_length = DEFAULT_KEEPAWAY_LENGTH;
    M_keepaway_width = DEFAULT_KEEPAWAY_WIDTH;
    M_keepaway_logging = true;
    M_keepaway_log_dir = "./";
    M_keepaway_log_fixed_name = "rcssserver";
    M_keepaway_log_fixed = false;
    M_keepaway_log_dated = true;
    M_keepaway_start = DEFAULT_KEEPAWAY_START;
    M_nr_normal_halfs = DEFAULT_NR_NORMAL_HALFS;
    M_nr_extra_halfs = DEFAULT_NR_EXTRA_HALFS;
    M_penalty_shoot_outs = true;
    M_pen_before_setup_wait = DEFAULT_PEN_BEFORE_SETUP_WAIT;
    M_pen_setup_wait = DEFAULT_PEN_SETUP_WAIT;
    M_pen_ready_wait = DEFAULT_PEN_READY_WAIT;
    M_pen_taken_wait = DEFAULT_PEN_TAKEN_WAIT;
    M_pen_nr_kicks = DEFAULT_PEN_NR_KICKS;
    M_pen_max_extra_kicks = DEFAULT_PEN_MAX_EXTRA_KICKS;
    M_pen_dist_x = DEFAULT_PEN_DIST_X;
    M_pen_random_winner = false;
    M_pen_max_goalie_dist_x = DEFAULT_PEN_MAX_GOALIE_DIST_X;
    M_pen_allow_mult_kicks = true;
    M_pen_coach_moves_players = true;
    M_module_dir = "";
    M_ball_stuck_area = DEFAULT_BALL_STUCK_AREA;
    M_coach_msg_file = "";
    M_max_tackle_power = DEFAULT_MAX_TACKLE_POWER;
    M_max_back_tackle_power = DEFAULT_MAX_BACK_TACKLE_POWER;
    M_player_speed_max_min = DEFAULT_PLAYER_SPEED_MAX_MIN;
    M_extra_stamina = DEFAULT_EXTRA_STAMINA;
    M_synch_see_offset = DEFAULT_SYNCH_SEE_OFFSET;
    M_max_monitors = DEFAULT_MAX_MONITORS;
    M_min_catch_probability = DEFAULT_MIN_CATCH_PROBABILITY;
    M_reliable_catch_area_l = DEFAULT_RELIABLE_CATCH_AREA_L;
    M_back_dash_rate = DEFAULT_BACK_DASH_RATE;
    M_dash_angle_step = DEFAULT_DASH_ANGLE_STEP;
    M_extra_half_time = DEFAULT_EXTRA_HALF_TIME;
    M_fixed_teamname_l = "";
    M_fixed_teamname_r = "";
    M_foul_cycles = DEFAULT_FOUL_CYCLES;
    M_foul_detect_probability = DEFAULT_FOUL_DETECT_PROBABILITY;
    M_foul_exponent = DEFAULT_FOUL_EXPONENT;
    M_golden_goal = false;
    M_illegal_defense_dist_x = DEFAULT_ILLEGAL_DEFENSE_DIST_X;
    M_illegal_defense_duration = DEFAULT_ILLEGAL_DEFENSE_DURATION;
    M_illegal_defense_number = DEFAULT_ILLEGAL_DEFENSE_NUMBER;
    M_illegal_defense_width = DEFAULT_ILLEGAL_DEFENSE_WIDTH;
    M_max_catch_angle = DEFAULT_MAX_CATCH_ANGLE;
    M_max_dash_angle = DEFAULT_MAX_DASH_ANGLE;
    M_max_dash_power = DEFAULT_MAX_DASH_POWER;
    M_min_catch_angle = DEFAULT_MIN_CATCH_ANGLE;
    M_min_dash_angle = DEFAULT_MIN_DASH_ANGLE;
    M_min_dash_power = DEFAULT_MIN_DASH_POWER;
    M_red_card_probability = DEFAULT_RED_CARD_PROBABILITY;
    M_side_dash_rate = DEFAULT_SIDE_DASH_RATE;
    M_stamina_capacity = DEFAULT_STAMINA_CAPACITY;
    M_tackle_rand_factor = DEFAULT_TACKLE_RAND_FACTOR;
    M_dist_noise_rate = DEFAULT_DIST_NOISE_RATE;
    M_focus_dist_noise_rate = DEFAULT_FOCUS_DIST_NOISE_RATE;
    M_land_dist_noise_rate = DEFAULT_LAND_DIST_NOISE_RATE;
    M_land_focus_dist_noise_rate = DEFAULT_LAND_FOCUS_DIST_NOISE_RATE;

    // Has to stay last, because it reads members assigned above, among them the sizes, margins,
    // catch area, power, effort and decay. Without it the derived values would be unset until the
    // first message is parsed.
    setAdditionalParam();
}

// Recomputes the four derived values from the current parameters alone, so it can be called any
// number of times with the same result. It must run again after any change to the parameters it
// reads, and player_decay has to be below 1 for the speed formula to mean anything.
void ServerParam::setAdditionalParam() {
    // The largest distance between the centres of player and ball at which a kick is possible:
    // both radii plus the margin. With a margin of 0.7, a ball size of 0.085 and a player size of
    // 0.3 it is 1.085.
    M_kickable_area = M_kickable_margin + M_ball_size + M_player_size;
    // The distance from the middle of the catch rectangle's near side to one of its far corners,
    // so the width counts by half. With a length of 1.2 and a width of 1.0 it is the root of 1.44
    // + 0.25, which is 1.3. It is the farthest reach, met only towards the corners; straight ahead
    // the reach is just the length.
    M_catchable_area =
        std::sqrt(std::pow(M_catchable_area_l, 2.0) + std::pow(M_catchable_area_w * 0.5, 2.0));
    // What is left of the control radius outside the player's body: a radius of 2.0 and a player
    // size of 0.3 give 1.7.
    M_control_radius_width = M_control_radius - M_player_size;
    // The speed at which a full dash just makes up for the decay. If each cycle keeps the share
    // player_decay of the speed and adds the same acceleration, the speed settles at acceleration
    // / (1 - decay). With power 100, rate 0.006, effort 1.0 and decay 0.4 that is 0.6 / 0.6 = 1.0.
    M_real_speed_max = M_maxpower * M_dash_power_rate * M_effort_init / (1.0 - M_player_decay);
    // Dashing cannot take a player past the speed limit, so the limit wins when the formula gives
    // more. A computed 1.0 stays under a limit of 1.05 but becomes 0.9 under a limit of 0.9.
    if (M_real_speed_max > M_player_speed_max) {
        M_real_speed_max = M_player_speed_max;
    }
}

// Updates the parameters from one message and returns whether the reading succeeded. A false
// result does not mean that nothing changed: a positional message that breaks off leaves the
// values read up to that point in place. The caller may pass null for no_parameter; otherwise it
// learns whether the message held no parameter, which tells an empty message from a broken named
// one, as both return false.
bool ServerParam::parse(const char* msg, const double& version, bool* no_parameter) {
    bool none = false;
    bool result;
    // Protocol 8 itself already uses the named form; anything below, such as 7.9, is read by
    // position.
    if (version >= 8.0) {
        RCSSParamParser parser(msg);
        // True only for a message that split without error into no pair. After a syntax error
        // there are no pairs either, but this stays false, so the two cases remain distinct
        // although parse returns false for both.
        none = parser.holdsNoParameter();
        // Each pair is written through the registry into the bound member. An unknown name or a
        // refused value is skipped, and the remaining pairs are still applied.
        result = parser.parse(*M_param_map);
    } else {
        result = parsePositional(msg, &none);
    }
    // Runs whatever the result, since even a failed reading may have changed some inputs. It must
    // also come after the reading because the positional form stores the sent control radius width
    // and kickable area in the derived members, and this replaces them with values that match the
    // other parameters.
    setAdditionalParam();
    if (no_parameter) *no_parameter = none;
    return result;
}

// Reads 103 values in a fixed order, 95 of them stored and 8 skipped. Nothing in the text names a
// value, so the order and the type of each group here are the format itself: moving, adding or
// dropping one shifts all that follow. The first value that does not convert ends the reading, and
// the later calls then change nothing. The pointer is written without a check, so it must not be
// null.
bool ServerParam::parsePositional(const char* msg, bool* no_parameter) {
    // The leading word is dropped here, so the next extraction starts at the goal width. A null
    // message behaves like an empty one: no value is read, and the result is false.
    PositionalReader in(msg);
    // Values 1 to 21. Each call takes variables of a single type, so the list is broken wherever
    // the type changes in the message.
    in.values<double>({&M_goal_width,  &M_inertia_moment,  &M_player_size,      &M_player_decay,
                       &M_player_rand, &M_player_weight,   &M_player_speed_max, &M_player_accel_max,
                       &M_stamina_max, &M_stamina_inc_max, &M_recover_init,     &M_recover_dec_thr,
                       &M_recover_min, &M_recover_dec,     &M_effort_init,      &M_effort_dec_thr,
                       &M_effort_min,  &M_effort_dec,      &M_effort_inc_thr,   &M_effort_inc,
                       &M_kick_rand});
    // Value 22. Flags go through an integer, so any nonzero number counts as true; extracting
    // directly into a bool would fail on a number other than 0 or 1 and stop the reading.
    in.flags({&M_team_actuator_noise});
    // The control radius width and the kickable area are sent too; they are derived afresh.
    in.values<double>({&M_prand_factor_l,     &M_prand_factor_r,   &M_kick_rand_factor_l,
                       &M_kick_rand_factor_r, &M_ball_size,        &M_ball_decay,
                       &M_ball_rand,          &M_ball_weight,      &M_ball_speed_max,
                       &M_ball_accel_max,     &M_dash_power_rate,  &M_kick_power_rate,
                       &M_kickable_margin,    &M_control_radius,   &M_control_radius_width,
                       &M_maxpower,           &M_minpower,         &M_maxmoment,
                       &M_minmoment,          &M_maxneckmoment,    &M_minneckmoment,
                       &M_maxneckang,         &M_minneckang,       &M_visible_angle,
                       &M_visible_distance,   &M_wind_dir,         &M_wind_force,
                       &M_wind_ang,           &M_wind_rand,        &M_kickable_area,
                       &M_catchable_area_l,   &M_catchable_area_w, &M_catch_probability});
    // Value 56, after the 33 numbers above. The integer type matters for the position as well:
    // reading 2.5 as an int would take the 2 and leave .5 in the text as the start of the next
    // value.
    in.values<int>({&M_goalie_max_moves});
    // Values 57 and 58, back to fractions for these two alone.
    in.values<double>({&M_ckick_margin, &M_offside_active_area_size});
    // Values 59 and 60.
    in.flags({&M_wind_none, &M_wind_random});
    // Values 61 to 74, with the half time as number 70. A number too large for an int fails to
    // convert, so its variable keeps the old value and the reading ends there.
    in.values<int>({&M_say_coach_cnt_max, &M_say_coach_msg_size, &M_clang_win_size,
                    &M_clang_define_win, &M_clang_meta_win, &M_clang_advice_win, &M_clang_info_win,
                    &M_clang_mess_delay, &M_clang_mess_per_cycle, &M_half_time, &M_simulator_step,
                    &M_send_step, &M_recv_step, &M_sense_body_step});
    // Value 75 has no member here but still takes up a place; without the skip the say message
    // size would receive it and all later values would be off by one.
    in.skip<int>(1);
    // Values 76 to 81; the slow down factor is read as a whole number like the rest.
    in.values<int>({&M_say_msg_size, &M_hear_max, &M_hear_inc, &M_hear_decay, &M_catch_ban_cycle,
                    &M_slow_down_factor});
    // Values 82 and 83.
    in.flags({&M_use_offside, &M_forbid_kick_off_offside});
    // Values 84 to 87.
    in.values<double>(
        {&M_offside_kick_margin, &M_audio_cut_dist, &M_quantize_step, &M_quantize_step_l});
    // Values 88 to 94 are passed over. Extracting them as double accepts whole numbers and
    // fractions alike, so a decimal point among them cannot upset the position of the coach flags
    // that follow.
    in.skip<double>(7);
    // Values 95 to 97.
    in.flags({&M_coach, &M_coach_w_referee, &M_old_coach_hear});
    // Values 98 to 100.
    in.values<int>({&M_send_vi_step, &M_start_goal_l, &M_start_goal_r});
    // Values 101 and 102.
    in.flags({&M_fullstate_l, &M_fullstate_r});
    // Value 103, the last one used. Skipped values count too, so the reader's count is 103 after a
    // complete message, and it is 0 when not even the goal width could be read.
    in.values<int>({&M_drop_ball_time});
    *no_parameter = in.count() == 0;
    // True when all values converted and some text, such as the closing parenthesis, follows the
    // last one. A text that ends right after the last digit puts the stream at its end and gives
    // false, though that value has been stored. Further values after number 103 are left unread
    // and do not make the result false.
    return in.good();
}

// Writes the registered parameters in the form of the named message, whichever form they were read
// from. A goal width of 14.02 comes out as (goal_width 14.02), and the entries follow one another
// without blanks in the order of the registry's map.
std::string ServerParam::toStr() const {
    std::ostringstream os;
    os << "(server_param ";
    for (const auto& entry : M_param_map->longNameMap()) {
        os << '(' << entry.first << ' ';
        // Strings are put in quotes so that a value containing blanks or parentheses still reads
        // as one value; the log directory, for example, becomes (text_log_dir "./"). The quotes
        // are added here, around whatever the entry prints.
        if (entry.second->isString()) {
            os << '"';
            entry.second->printValue(os);
            os << '"';
        } else {
            entry.second->printValue(os);
        }
        os << ')';
    }
    // Closes the parenthesis opened before server_param, after the last entry has closed its own.
    os << ')';
    return os.str();
}

// Leaves the layout to the registry, so like toStr it covers the registered parameters and not the
// derived values. The stream is returned to let the caller go on writing to it.
std::ostream& ServerParam::printValues(std::ostream& os) const {
    return M_param_map->printValues(os);
}

}  // namespace vesk
