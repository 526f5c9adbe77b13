/*
 * Holds one process-wide set of simulator parameters, created with the standard values on first
 * use and then rewritten in place by parse(). A message's protocol version selects between the
 * named and the positional form; whichever is used, the derived values are brought up to date
 * before parse() returns. Readers go through small inline accessors, and most of these return
 * references into the shared object, so they see a new message without asking again. A few
 * results, such as the stamina thresholds, are worked out on each call, while others are stored
 * and must be recomputed after their inputs change. The fitness estimator is one such reader: it
 * replays the server's stamina rules from these values.
 */
#pragma once

// The simulator server's configuration as announced in its "server_param" message: every
// parameter starts with the simulator's standard value and is overwritten by the server's.
// Read by everybody through ServerParam::i(); written only by the coach agent's dispatch.

#include <memory>
#include <string>

#include "vesk/param/param_map.h"

namespace vesk {

// A singleton: the constructor is private and copying is deleted, so instance() is the one source
// of an object. The DEFAULT_ constants are the values before any message; the M_ members are the
// values in force. Code that models the running match must read the accessors, because a constant
// ignores what the server announced.
class ServerParam {
  public:
    // The field geometry: the server never changes it.
    static constexpr double DEFAULT_PITCH_LENGTH = 105.0;
    // Together with the other geometry constants up to the goal post radius, this has no M_ member
    // behind it, so no message can change it. The accessors pitchLength() to goalPostRadius()
    // return the constants themselves.
    static constexpr double DEFAULT_PITCH_WIDTH = 68.0;
    static constexpr double DEFAULT_PENALTY_AREA_LENGTH = 16.5;
    static constexpr double DEFAULT_PENALTY_AREA_WIDTH = 40.32;
    static constexpr double DEFAULT_GOAL_DEPTH = 2.44;
    static constexpr double DEFAULT_GOAL_POST_RADIUS = 0.06;

    // The standard values of the numeric parameters.
    static constexpr double DEFAULT_GOAL_WIDTH = 14.02;
    static constexpr double DEFAULT_INERTIA_MOMENT = 5.0;
    static constexpr double DEFAULT_PLAYER_SIZE = 0.3;
    // The share of a step's movement that is left as velocity for the next step. The fitness
    // estimator inverts this for a player's own type: a velocity of 0.2 seen after a step means
    // that he moved 0.2 / 0.4 = 0.5 in it. The division needs a decay above zero, and the
    // estimator gives up on the dash when it is not.
    static constexpr double DEFAULT_PLAYER_DECAY = 0.4;
    static constexpr double DEFAULT_PLAYER_RAND = 0.05;
    static constexpr double DEFAULT_PLAYER_WEIGHT = 60.0;
    static constexpr double DEFAULT_PLAYER_SPEED_MAX = 1.2;
    static constexpr double DEFAULT_PLAYER_ACCEL_MAX = 1.0;
    // The thresholds below are fractions of this value, not amounts of stamina: 0.3 stands for
    // 1200 and 0.6 for 2400. A different stamina_max from the server moves all of them with it.
    static constexpr double DEFAULT_STAMINA_MAX = 4000.0;
    static constexpr double DEFAULT_STAMINA_INC_MAX = 45.0;
    static constexpr double DEFAULT_RECOVER_INIT = 1.0;
    static constexpr double DEFAULT_RECOVER_DEC_THR = 0.3;
    // The floor of the recovery. With the standard values it falls by 0.002 in each step that ends
    // its dash at or below 1200 stamina, so the way from 1.0 down to 0.5 takes 250 such steps. The
    // estimator never raises it within a half by the step rules, only through what players report.
    static constexpr double DEFAULT_RECOVER_MIN = 0.5;
    static constexpr double DEFAULT_RECOVER_DEC = 0.002;
    static constexpr double DEFAULT_EFFORT_MAX = 1.0;
    static constexpr double DEFAULT_EFFORT_DEC_THR = 0.3;
    static constexpr double DEFAULT_EFFORT_MIN = 0.6;
    // Effort, unlike recovery, comes back. From 1.0 to 0.6 it takes 0.4 / 0.005 = 80 steps at or
    // below the lower threshold, and back up 0.4 / 0.01 = 40 steps at or above the upper one.
    // Between 1200 and 2400 stamina it stays as it is.
    static constexpr double DEFAULT_EFFORT_DEC = 0.005;
    static constexpr double DEFAULT_EFFORT_INC_THR = 0.6;
    static constexpr double DEFAULT_EFFORT_INC = 0.01;
    static constexpr double DEFAULT_KICK_RAND = 0.0;
    static constexpr double DEFAULT_PRAND_FACTOR_L = 1.0;
    static constexpr double DEFAULT_PRAND_FACTOR_R = 1.0;
    static constexpr double DEFAULT_KICK_RAND_FACTOR_L = 1.0;
    static constexpr double DEFAULT_KICK_RAND_FACTOR_R = 1.0;
    static constexpr double DEFAULT_BALL_SIZE = 0.085;
    // The ball keeps this share of its speed each step, so without noise a ball moving at v covers
    // v / (1 - 0.94) in total. At the standard top speed of 2.7 that is 45.
    static constexpr double DEFAULT_BALL_DECAY = 0.94;
    static constexpr double DEFAULT_BALL_RAND = 0.05;
    static constexpr double DEFAULT_BALL_WEIGHT = 0.2;
    static constexpr double DEFAULT_BALL_SPEED_MAX = 2.7;
    static constexpr double DEFAULT_BALL_ACCEL_MAX = 2.7;
    // Acceleration per unit of dash power, before effort and direction are applied. Full power
    // straight ahead at effort 1 gives 100 * 0.006 = 0.6. Repeated every step with a decay of 0.4,
    // the movement per step settles at 0.6 / (1 - 0.4) = 1.0, which is below the standard
    // player_speed_max of 1.2.
    static constexpr double DEFAULT_DASH_POWER_RATE = 0.006;
    static constexpr double DEFAULT_KICK_POWER_RATE = 0.027;
    static constexpr double DEFAULT_KICKABLE_MARGIN = 0.7;
    static constexpr double DEFAULT_CONTROL_RADIUS = 2.0;
    static constexpr double DEFAULT_MAX_POWER = 100.0;
    static constexpr double DEFAULT_MIN_POWER = -100.0;
    static constexpr double DEFAULT_MAX_MOMENT = 180.0;
    static constexpr double DEFAULT_MIN_MOMENT = -180.0;
    static constexpr double DEFAULT_MAX_NECK_MOMENT = 180.0;
    static constexpr double DEFAULT_MIN_NECK_MOMENT = -180.0;
    static constexpr double DEFAULT_MAX_NECK_ANGLE = 90.0;
    static constexpr double DEFAULT_MIN_NECK_ANGLE = -90.0;
    static constexpr double DEFAULT_VISIBLE_ANGLE = 90.0;
    static constexpr double DEFAULT_VISIBLE_DISTANCE = 3.0;
    static constexpr double DEFAULT_WIND_DIR = 0.0;
    static constexpr double DEFAULT_WIND_FORCE = 0.0;
    static constexpr double DEFAULT_WIND_ANG = 0.0;
    static constexpr double DEFAULT_WIND_RAND = 0.0;
    static constexpr double DEFAULT_CATCH_AREA_LENGTH = 2.0;
    static constexpr double DEFAULT_CATCH_AREA_WIDTH = 1.0;
    static constexpr double DEFAULT_CATCH_PROBABILITY = 1.0;
    static constexpr int DEFAULT_GOALIE_MAX_MOVES = 2;
    static constexpr double DEFAULT_CKICK_MARGIN = 1.0;
    static constexpr double DEFAULT_OFFSIDE_ACTIVE_AREA_SIZE = 2.5;
    static constexpr int DEFAULT_COACH_SAY_COUNT_MAX = 128;
    static constexpr int DEFAULT_COACH_SAY_MSG_SIZE = 128;
    static constexpr int DEFAULT_CLANG_WIN_SIZE = 300;
    static constexpr int DEFAULT_CLANG_DEFINE_WIN = 1;
    static constexpr int DEFAULT_CLANG_META_WIN = 1;
    static constexpr int DEFAULT_CLANG_ADVICE_WIN = 1;
    static constexpr int DEFAULT_CLANG_INFO_WIN = 1;
    static constexpr int DEFAULT_CLANG_MESS_DELAY = 50;
    static constexpr int DEFAULT_CLANG_MESS_PER_CYCLE = 1;
    static constexpr int DEFAULT_HALF_TIME = 300;
    static constexpr int DEFAULT_SIMULATOR_STEP = 100;
    static constexpr int DEFAULT_SEND_STEP = 150;
    static constexpr int DEFAULT_RECV_STEP = 10;
    static constexpr int DEFAULT_SENSE_BODY_STEP = 100;
    static constexpr int DEFAULT_SAY_MSG_SIZE = 10;
    static constexpr int DEFAULT_HEAR_MAX = 1;
    static constexpr int DEFAULT_HEAR_INC = 1;
    static constexpr int DEFAULT_HEAR_DECAY = 1;
    static constexpr int DEFAULT_CATCH_BAN_CYCLE = 5;
    static constexpr int DEFAULT_SLOW_DOWN_FACTOR = 1;
    static constexpr double DEFAULT_OFFSIDE_KICK_MARGIN = 9.15;
    static constexpr double DEFAULT_AUDIO_CUT_DIST = 50.0;
    static constexpr double DEFAULT_QUANTIZE_STEP = 0.1;
    static constexpr double DEFAULT_QUANTIZE_STEP_L = 0.01;
    static constexpr double DEFAULT_SLOWNESS_ON_TOP_FOR_LEFT_TEAM = 1.0;
    static constexpr double DEFAULT_SLOWNESS_ON_TOP_FOR_RIGHT_TEAM = 1.0;
    static constexpr int DEFAULT_START_GOAL_L = 0;
    static constexpr int DEFAULT_START_GOAL_R = 0;
    static constexpr int DEFAULT_DROP_BALL_TIME = 200;
    static constexpr int DEFAULT_SYNCH_OFFSET = 60;
    static constexpr int DEFAULT_SYNCH_MICRO_SLEEP = 1;
    static constexpr int DEFAULT_POINT_TO_BAN = 5;
    static constexpr int DEFAULT_POINT_TO_DURATION = 20;
    static constexpr int DEFAULT_PORT = 6000;
    static constexpr int DEFAULT_COACH_PORT = 6001;
    static constexpr int DEFAULT_OLCOACH_PORT = 6002;
    static constexpr int DEFAULT_SEND_VI_STEP = 100;
    static constexpr int DEFAULT_GAME_LOG_VERSION = 3;
    static constexpr int DEFAULT_TEXT_LOG_COMPRESSION = 0;
    static constexpr int DEFAULT_GAME_LOG_COMPRESSION = 0;
    static constexpr double DEFAULT_TACKLE_DIST = 2.0;
    static constexpr double DEFAULT_TACKLE_BACK_DIST = 0.5;
    static constexpr double DEFAULT_TACKLE_WIDTH = 1.0;
    static constexpr double DEFAULT_TACKLE_EXPONENT = 6.0;
    static constexpr int DEFAULT_TACKLE_CYCLES = 10;
    static constexpr double DEFAULT_TACKLE_POWER_RATE = 0.027;
    static constexpr int DEFAULT_FREEFORM_WAIT_PERIOD = 600;
    static constexpr int DEFAULT_FREEFORM_SEND_PERIOD = 20;
    static constexpr double DEFAULT_STOPPED_BALL_VEL = 0.01;
    static constexpr int DEFAULT_MAX_GOAL_KICKS = 3;
    static constexpr int DEFAULT_CLANG_DEL_WIN = 1;
    static constexpr int DEFAULT_CLANG_RULE_WIN = 1;
    static constexpr int DEFAULT_KICK_OFF_WAIT = 100;
    static constexpr int DEFAULT_CONNECT_WAIT = 300;
    static constexpr int DEFAULT_GAME_OVER_WAIT = 100;
    static constexpr double DEFAULT_KEEPAWAY_LENGTH = 20.0;
    static constexpr double DEFAULT_KEEPAWAY_WIDTH = 20.0;
    static constexpr int DEFAULT_KEEPAWAY_START = -1;
    static constexpr int DEFAULT_NR_NORMAL_HALFS = 2;
    static constexpr int DEFAULT_NR_EXTRA_HALFS = 2;
    static constexpr int DEFAULT_PEN_BEFORE_SETUP_WAIT = 30;
    static constexpr int DEFAULT_PEN_SETUP_WAIT = 100;
    static constexpr int DEFAULT_PEN_READY_WAIT = 50;
    static constexpr int DEFAULT_PEN_TAKEN_WAIT = 200;
    static constexpr int DEFAULT_PEN_NR_KICKS = 5;
    static constexpr int DEFAULT_PEN_MAX_EXTRA_KICKS = 10;
    static constexpr double DEFAULT_PEN_DIST_X = 42.5;
    static constexpr double DEFAULT_PEN_MAX_GOALIE_DIST_X = 14.0;
    static constexpr double DEFAULT_BALL_STUCK_AREA = 3.0;
    static constexpr double DEFAULT_MAX_TACKLE_POWER = 100.0;
    static constexpr double DEFAULT_MAX_BACK_TACKLE_POWER = 50.0;
    static constexpr double DEFAULT_PLAYER_SPEED_MAX_MIN = 0.8;
    // Widens the cap on what one dash may cost: the estimator limits the cost to the stamina left
    // plus the extra stamina of the player's type. With 30 stamina left and an extra of 0, a dash
    // of power 100 costs only 30.
    static constexpr double DEFAULT_EXTRA_STAMINA = 0.0;
    static constexpr int DEFAULT_SYNCH_SEE_OFFSET = 30;
    static constexpr int DEFAULT_MAX_MONITORS = -1;
    static constexpr double DEFAULT_MIN_CATCH_PROBABILITY = 0.0;
    static constexpr double DEFAULT_RELIABLE_CATCH_AREA_L = 0.0;
    // The current server's standard values of the parameters only newer protocols receive.
    static constexpr double DEFAULT_BACK_DASH_RATE = 0.7;
    // Dash directions are rounded to multiples of this step: with 1.0, a direction of 44.6 degrees
    // counts as 45; with 45.0, one of 30 degrees would as well.
    static constexpr double DEFAULT_DASH_ANGLE_STEP = 1.0;
    static constexpr int DEFAULT_EXTRA_HALF_TIME = 100;
    static constexpr int DEFAULT_FOUL_CYCLES = 5;
    static constexpr double DEFAULT_FOUL_DETECT_PROBABILITY = 0.5;
    static constexpr double DEFAULT_FOUL_EXPONENT = 10.0;
    // Equal to the penalty area's length, as the width below equals its width, yet independent of
    // it: these two are parameters that the server may change, while the area is fixed.
    static constexpr double DEFAULT_ILLEGAL_DEFENSE_DIST_X = 16.5;
    static constexpr int DEFAULT_ILLEGAL_DEFENSE_DURATION = 20;
    static constexpr int DEFAULT_ILLEGAL_DEFENSE_NUMBER = 0;
    static constexpr double DEFAULT_ILLEGAL_DEFENSE_WIDTH = 40.32;
    static constexpr double DEFAULT_MAX_CATCH_ANGLE = 90.0;
    static constexpr double DEFAULT_MAX_DASH_ANGLE = 180.0;
    static constexpr double DEFAULT_MAX_DASH_POWER = 100.0;
    static constexpr double DEFAULT_MIN_CATCH_ANGLE = -90.0;
    // With the maximum of 180 this covers the whole circle, so limiting a direction already
    // brought into -180 to 180 changes nothing until the server announces a narrower range.
    static constexpr double DEFAULT_MIN_DASH_ANGLE = -180.0;
    // At zero a dash cannot have negative power. The estimator considers backward pushes, which
    // cost twice their power, only when the server announces a minimum below zero; a power of -50
    // then costs 100 stamina.
    static constexpr double DEFAULT_MIN_DASH_POWER = 0.0;
    static constexpr double DEFAULT_RED_CARD_PROBABILITY = 0.0;
    // The share of a dash's power that acts at 90 degrees from the body. The estimator
    // interpolates linearly between it and its neighbours: full power ahead and back_dash_rate
    // behind. With 0.4 and 0.7, a dash at 45 degrees gets 0.4 + 0.6 * 0.5 = 0.7, and one at 135
    // degrees gets 0.7 - 0.3 * 0.5 = 0.55.
    static constexpr double DEFAULT_SIDE_DASH_RATE = 0.4;
    // The reserve that recovered stamina is drawn from. At recovery 1 and the standard increase of
    // 45 per step it feeds 130600 / 45, about 2902, full steps; once it is used up, nothing comes
    // back.
    static constexpr double DEFAULT_STAMINA_CAPACITY = 130600.0;
    static constexpr double DEFAULT_TACKLE_RAND_FACTOR = 2.0;
    // The players' observation noise, sent from protocol 19 on.
    static constexpr double DEFAULT_DIST_NOISE_RATE = 0.0125;
    static constexpr double DEFAULT_FOCUS_DIST_NOISE_RATE = 0.0125;
    static constexpr double DEFAULT_LAND_DIST_NOISE_RATE = 0.00125;
    static constexpr double DEFAULT_LAND_FOCUS_DIST_NOISE_RATE = 0.00125;

    // Inline: the analyses read the parameters many times per view.
    static ServerParam& instance() {
        // A function-local static is constructed on the first call, even when that call comes from
        // the initialisation of another static object, and the language guarantees a single
        // construction when several threads arrive together.
        static ServerParam s_instance;
        return s_instance;
    }
    // The read-only door to the same object: its const result keeps readers away from parse() and
    // setDefaultParam(), which need instance().
    static const ServerParam& i() { return instance(); }

    // A copy would go on with old values when the next message arrives. With the copy operations
    // declared, no move operations are generated either, so the object cannot be moved out of
    // instance().
    ServerParam(const ServerParam&) = delete;
    ServerParam& operator=(const ServerParam&) = delete;

    // Takes over the server's message: the named form from protocol 8 on, the positional form
    // before. Returns false when the message could not be read (all or, in the positional
    // form, partly); the derived values are recomputed in any case. no_parameter, when given,
    // tells whether the message held no parameter at all, a case no parser reports.
    bool parse(const char* msg, const double& version, bool* no_parameter = nullptr);

    // Every parameter back to its standard value, and the derived values with them.
    void setDefaultParam();
    // For the stored derived values only. They do not follow their parameters by themselves, so
    // this step has to come after the parameters are set, never before.
    void setAdditionalParam();

    // "(server_param (name value)...)" over every parameter in name order.
    std::string toStr() const;

    // Field geometry.
    const double& pitchLength() const { return DEFAULT_PITCH_LENGTH; }
    // Half of the fixed length, 52.5; returned by value because the product is a temporary that no
    // reference could outlive.
    double pitchHalfLength() const { return DEFAULT_PITCH_LENGTH * 0.5; }
    // Binding a reference to a static constexpr member needs that member to have a definition.
    // Since C++17 such members are implicitly inline, so the declaration above is enough.
    const double& pitchWidth() const { return DEFAULT_PITCH_WIDTH; }
    double pitchHalfWidth() const { return DEFAULT_PITCH_WIDTH * 0.5; }
    const double& penaltyAreaLength() const { return DEFAULT_PENALTY_AREA_LENGTH; }
    const double& penaltyAreaWidth() const { return DEFAULT_PENALTY_AREA_WIDTH; }
    const double& goalPostRadius() const { return DEFAULT_GOAL_POST_RADIUS; }

    // Parameters.
    const double& goalWidth() const { return M_goal_width; }
    // The reference leads into the shared object: a caller that keeps it sees the value change
    // with a later message, and one that needs a fixed value must copy it. The same goes for the
    // other accessors that return a reference to a member.
    const double& defaultInertiaMoment() const { return M_inertia_moment; }
    // Where a player type has its own value, as with size, decay, effort limits, stamina increase,
    // dash power rate and extra stamina, this class gives only the server-wide one. The estimator
    // models a player with his type's values and uses this size merely as the starting point for
    // finding the largest size among the types.
    const double& defaultPlayerSize() const { return M_player_size; }
    const double& defaultPlayerDecay() const { return M_player_decay; }
    // A relative noise: the estimator scales it by the distance moved. For a movement of 1.0 it
    // allows sqrt(2) * 0.05, about 0.07, of sideways deviation before it takes a dash as not going
    // straight ahead.
    const double& playerRand() const { return M_player_rand; }
    // The teams' factors on the players' motion noise.
    const double& prandFactorL() const { return M_prand_factor_l; }
    const double& prandFactorR() const { return M_prand_factor_r; }
    const double& defaultPlayerSpeedMax() const { return M_player_speed_max; }
    const double& staminaMax() const { return M_stamina_max; }
    const double& defaultStaminaIncMax() const { return M_stamina_inc_max; }
    const double& recoverInit() const { return M_recover_init; }
    // A fraction of the maximum. Compare a stamina value with recoverDecThrValue() instead, or
    // multiply by staminaMax() first.
    const double& recoverDecThr() const { return M_recover_dec_thr; }
    // The lower end of the scale on which teammates say their recovery. A heard rate is spread
    // over the range from here to recoverInit(): with 0.5 and 1.0, a rate of 0.4 means 0.5 + 0.4 *
    // 0.5 = 0.7.
    const double& recoverMin() const { return M_recover_min; }
    const double& recoverDec() const { return M_recover_dec; }
    // Reads M_effort_init, although the constant is called DEFAULT_EFFORT_MAX; a search for one
    // name does not find the other.
    const double& defaultEffortMax() const { return M_effort_init; }
    const double& effortDecThr() const { return M_effort_dec_thr; }
    const double& defaultEffortMin() const { return M_effort_min; }
    const double& effortDec() const { return M_effort_dec; }
    const double& effortIncThr() const { return M_effort_inc_thr; }
    const double& effortInc() const { return M_effort_inc; }
    const double& defaultKickRand() const { return M_kick_rand; }
    const double& ballSize() const { return M_ball_size; }
    const double& ballDecay() const { return M_ball_decay; }
    const double& ballRand() const { return M_ball_rand; }
    const double& ballSpeedMax() const { return M_ball_speed_max; }
    const double& defaultDashPowerRate() const { return M_dash_power_rate; }
    const double& kickPowerRate() const { return M_kick_power_rate; }
    const double& defaultKickableMargin() const { return M_kickable_margin; }
    const double& maxPower() const { return M_maxpower; }
    const double& catchAreaLength() const { return M_catchable_area_l; }
    const double& catchAreaWidth() const { return M_catchable_area_w; }
    const double& tackleDist() const { return M_tackle_dist; }
    int coachSayCountMax() const { return M_say_coach_cnt_max; }
    // The cycles the server holds a coach's message said in play_on.
    int clangMessDelay() const { return M_clang_mess_delay; }
    int coachSayMsgSize() const { return M_say_coach_msg_size; }
    int halfTime() const { return M_half_time; }
    int slowDownFactor() const { return M_slow_down_factor; }
    bool synchMode() const { return M_synch_mode; }
    int freeformWaitPeriod() const { return M_freeform_wait_period; }
    int freeformSendPeriod() const { return M_freeform_send_period; }
    int nrNormalHalfs() const { return M_nr_normal_halfs; }
    int nrExtraHalfs() const { return M_nr_extra_halfs; }
    const double& defaultExtraStamina() const { return M_extra_stamina; }
    // Only newer protocols receive these.
    const double& backDashRate() const { return M_back_dash_rate; }
    // May be zero or less, in which case the estimator skips the rounding. Any other user that
    // divides by it needs the same test.
    const double& dashAngleStep() const { return M_dash_angle_step; }
    int extraHalfTime() const { return M_extra_half_time; }
    const std::string& fixedTeamNameLeft() const { return M_fixed_teamname_l; }
    const std::string& fixedTeamNameRight() const { return M_fixed_teamname_r; }
    int foulCycles() const { return M_foul_cycles; }
    const double& foulDetectProbability() const { return M_foul_detect_probability; }
    const double& foulExponent() const { return M_foul_exponent; }
    bool goldenGoal() const { return M_golden_goal; }
    const double& illegalDefenseDistX() const { return M_illegal_defense_dist_x; }
    int illegalDefenseDuration() const { return M_illegal_defense_duration; }
    int illegalDefenseNumber() const { return M_illegal_defense_number; }
    const double& illegalDefenseWidth() const { return M_illegal_defense_width; }
    const double& maxCatchAngle() const { return M_max_catch_angle; }
    const double& maxDashAngle() const { return M_max_dash_angle; }
    // Separate from maxPower(), which reads another member: the two agree at 100 by default, but a
    // server can set them apart. For dashes the estimator goes by this one and accepts up to 1.2
    // times as much, 120 by default, because noise can make a full dash look stronger.
    const double& maxDashPower() const { return M_max_dash_power; }
    const double& minCatchAngle() const { return M_min_catch_angle; }
    const double& minDashAngle() const { return M_min_dash_angle; }
    const double& minDashPower() const { return M_min_dash_power; }
    const double& redCardProbability() const { return M_red_card_probability; }
    const double& sideDashRate() const { return M_side_dash_rate; }
    // The estimator gives each player this amount when a half refreshes him and once more when
    // regular time ends. A negative value switches the limit off there: recovery is then neither
    // capped by the capacity nor subtracted from it.
    const double& staminaCapacity() const { return M_stamina_capacity; }
    const double& tackleRandFactor() const { return M_tackle_rand_factor; }
    const double& distNoiseRate() const { return M_dist_noise_rate; }
    const double& focusDistNoiseRate() const { return M_focus_dist_noise_rate; }
    const double& landDistNoiseRate() const { return M_land_dist_noise_rate; }
    const double& landFocusDistNoiseRate() const { return M_land_focus_dist_noise_rate; }

    double goalHalfWidth() const { return M_goal_width * 0.5; }
    // Computed on each call, so it follows both factors at once and needs no recomputation. The
    // estimator's test includes the limit itself: with the standard values, stamina of exactly
    // 1200 after a dash already lowers the recovery.
    double recoverDecThrValue() const { return M_recover_dec_thr * M_stamina_max; }
    double effortDecThrValue() const { return M_effort_dec_thr * M_stamina_max; }
    // The estimator's test for a rise in effort also includes the limit, 2400 by default. It is
    // made after the dash is paid and before the step's recovery is added, so a player who starts
    // at 2450 and dashes with 100 gains nothing in that step.
    double effortIncThrValue() const { return M_effort_inc_thr * M_stamina_max; }

    // Derived values.
    const double& defaultKickableArea() const { return M_kickable_area; }
    const double& catchableArea() const { return M_catchable_area; }
    const double& controlRadiusWidth() const { return M_control_radius_width; }
    const double& defaultRealSpeedMax() const { return M_real_speed_max; }

  private:
    // Has to leave every number and flag below with a value, since none of them has an initialiser
    // of its own and instance() can be read before any message has arrived.
    ServerParam();
    // The message carries values without names here, so a value's place decides which parameter it
    // belongs to. A failure partway may leave the earlier ones already taken over, hence a false
    // result does not mean that nothing changed.
    bool parsePositional(const char* msg, bool* no_parameter);

    // Owned by this object alone. The implicit destructor needs the complete ParamMap type, which
    // is why its header is included rather than the class merely declared.
    std::unique_ptr<ParamMap> M_param_map;

    double M_goal_width;
    double M_inertia_moment;
    double M_player_size;
    double M_player_decay;
    double M_player_rand;
    // Without an accessor, like a good number of the members below: outside this class such a
    // value shows only in the text of toStr().
    double M_player_weight;
    double M_player_speed_max;
    double M_player_accel_max;
    double M_stamina_max;
    double M_stamina_inc_max;
    double M_recover_init;
    double M_recover_dec_thr;
    double M_recover_min;
    double M_recover_dec;
    double M_effort_init;
    double M_effort_dec_thr;
    double M_effort_min;
    double M_effort_dec;
    double M_effort_inc_thr;
    double M_effort_inc;
    double M_kick_rand;
    // The flags and the strings have no DEFAULT_ constant in this header, unlike the numbers, so
    // their starting values cannot be looked up above.
    bool M_team_actuator_noise;
    double M_prand_factor_l;
    double M_prand_factor_r;
    double M_kick_rand_factor_l;
    double M_kick_rand_factor_r;
    double M_ball_size;
    double M_ball_decay;
    double M_ball_rand;
    double M_ball_weight;
    double M_ball_speed_max;
    double M_ball_accel_max;
    double M_dash_power_rate;
    double M_kick_power_rate;
    double M_kickable_margin;
    double M_control_radius;
    double M_maxpower;
    double M_minpower;
    double M_maxmoment;
    double M_minmoment;
    double M_maxneckmoment;
    double M_minneckmoment;
    double M_maxneckang;
    double M_minneckang;
    double M_visible_angle;
    double M_visible_distance;
    double M_wind_dir;
    double M_wind_force;
    double M_wind_ang;
    double M_wind_rand;
    double M_catchable_area_l;
    double M_catchable_area_w;
    double M_catch_probability;
    int M_goalie_max_moves;
    double M_ckick_margin;
    double M_offside_active_area_size;
    bool M_wind_none;
    bool M_wind_random;
    int M_say_coach_cnt_max;
    int M_say_coach_msg_size;
    int M_clang_win_size;
    int M_clang_define_win;
    int M_clang_meta_win;
    int M_clang_advice_win;
    int M_clang_info_win;
    int M_clang_mess_delay;
    int M_clang_mess_per_cycle;
    int M_half_time;
    int M_simulator_step;
    int M_send_step;
    int M_recv_step;
    int M_sense_body_step;
    int M_say_msg_size;
    int M_hear_max;
    int M_hear_inc;
    int M_hear_decay;
    int M_catch_ban_cycle;
    int M_slow_down_factor;
    bool M_use_offside;
    bool M_forbid_kick_off_offside;
    double M_offside_kick_margin;
    double M_audio_cut_dist;
    double M_quantize_step;
    double M_quantize_step_l;
    bool M_coach;
    bool M_coach_w_referee;
    bool M_old_coach_hear;
    double M_slowness_on_top_for_left_team;
    double M_slowness_on_top_for_right_team;
    int M_start_goal_l;
    int M_start_goal_r;
    bool M_fullstate_l;
    bool M_fullstate_r;
    int M_drop_ball_time;
    bool M_synch_mode;
    int M_synch_offset;
    int M_synch_micro_sleep;
    int M_point_to_ban;
    int M_point_to_duration;
    int M_port;
    int M_coach_port;
    int M_olcoach_port;
    bool M_verbose;
    int M_send_vi_step;
    // A string member starts out empty by itself, whereas a number or flag without an initialiser
    // holds an indeterminate value. A new numeric parameter therefore depends on being set during
    // construction.
    std::string M_replay;
    std::string M_landmark_file;
    bool M_send_comms;
    bool M_text_logging;
    bool M_game_logging;
    int M_game_log_version;
    std::string M_text_log_dir;
    std::string M_game_log_dir;
    std::string M_text_log_fixed_name;
    std::string M_game_log_fixed_name;
    bool M_text_log_fixed;
    bool M_game_log_fixed;
    bool M_text_log_dated;
    bool M_game_log_dated;
    std::string M_log_date_format;
    bool M_log_times;
    bool M_record_messages;
    int M_text_log_compression;
    int M_game_log_compression;
    bool M_profile;
    double M_tackle_dist;
    double M_tackle_back_dist;
    double M_tackle_width;
    double M_tackle_exponent;
    int M_tackle_cycles;
    double M_tackle_power_rate;
    int M_freeform_wait_period;
    int M_freeform_send_period;
    bool M_free_kick_faults;
    bool M_back_passes;
    bool M_proper_goal_kicks;
    double M_stopped_ball_vel;
    int M_max_goal_kicks;
    int M_clang_del_win;
    int M_clang_rule_win;
    bool M_auto_mode;
    int M_kick_off_wait;
    int M_connect_wait;
    int M_game_over_wait;
    std::string M_team_l_start;
    std::string M_team_r_start;
    bool M_keepaway;
    double M_keepaway_length;
    double M_keepaway_width;
    bool M_keepaway_logging;
    std::string M_keepaway_log_dir;
    std::string M_keepaway_log_fixed_name;
    bool M_keepaway_log_fixed;
    bool M_keepaway_log_dated;
    int M_keepaway_start;
    int M_nr_normal_halfs;
    int M_nr_extra_halfs;
    bool M_penalty_shoot_outs;
    int M_pen_before_setup_wait;
    int M_pen_setup_wait;
    int M_pen_ready_wait;
    int M_pen_taken_wait;
    int M_pen_nr_kicks;
    int M_pen_max_extra_kicks;
    double M_pen_dist_x;
    bool M_pen_random_winner;
    double M_pen_max_goalie_dist_x;
    bool M_pen_allow_mult_kicks;
    bool M_pen_coach_moves_players;
    std::string M_module_dir;
    double M_ball_stuck_area;
    std::string M_coach_msg_file;
    double M_max_tackle_power;
    double M_max_back_tackle_power;
    double M_player_speed_max_min;
    double M_extra_stamina;
    int M_synch_see_offset;
    int M_max_monitors;
    double M_min_catch_probability;
    double M_reliable_catch_area_l;
    // From here on come the parameters that older protocols do not send. In such a match they stay
    // at their standard values, so their accessors can be used without asking for the version, but
    // they then describe the current server's rules.
    double M_back_dash_rate;
    double M_dash_angle_step;
    int M_extra_half_time;
    std::string M_fixed_teamname_l;
    std::string M_fixed_teamname_r;
    int M_foul_cycles;
    double M_foul_detect_probability;
    double M_foul_exponent;
    bool M_golden_goal;
    double M_illegal_defense_dist_x;
    int M_illegal_defense_duration;
    int M_illegal_defense_number;
    double M_illegal_defense_width;
    double M_max_catch_angle;
    double M_max_dash_angle;
    double M_max_dash_power;
    double M_min_catch_angle;
    double M_min_dash_angle;
    double M_min_dash_power;
    double M_red_card_probability;
    double M_side_dash_rate;
    double M_stamina_capacity;
    double M_tackle_rand_factor;
    double M_dist_noise_rate;
    double M_focus_dist_noise_rate;
    double M_land_dist_noise_rate;
    double M_land_focus_dist_noise_rate;

    // Stored results of other parameters, not parameters themselves. They are kept so that
    // frequent readers need no arithmetic, at the price that a changed input leaves them out of
    // date until they are recomputed; parse() does this even when it returns false.
    double M_kickable_area;
    double M_catchable_area;
    double M_control_radius_width;
    double M_real_speed_max;
};

}  // namespace vesk
