/*
 * Builds player types and keeps the match's set of them. Each constructor first completes the
 * plain values, from the server's defaults, a message or its arguments, and then calls
 * initAdditionalParams, which simulates full dashes to derive speeds, distances and timing;
 * changing a plain value afterwards would leave the derived ones stale. The set stores copies by
 * id up to the count in PlayerParam and, on becoming full, compares top speeds and the cycles
 * needed to reach them to pick its fallback.
 */
#include "vesk/param/player_type.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "vesk/param/player_param.h"
#include "vesk/param/positional_reader.h"
#include "vesk/param/server_param.h"

namespace vesk {

namespace {

// Speeds closer than this count as equal when the fallback type is chosen.
constexpr double SAME_SPEED_MAX = 0.01;

// A type that never reaches its top speed (-1 cycles) counts as the slowest to reach it.
bool reachesSooner(const int cycles, const int other_cycles) {
    // A tie gives false, as do two types that never get there, so the type already chosen stays. 6
    // against -1 is true, -1 against 6 false.
    return cycles >= 0 && (other_cycles < 0 || cycles < other_cycles);
}

}  // namespace

PlayerType::PlayerType(const ServerParam& param) {
    setDefaultValues(param);
    initAdditionalParams(param);
}

PlayerType::PlayerType(const ServerParam& param, const char* msg, const double& version) {
    // The defaults go in before the message is read because both readers overwrite just the values
    // they find; a message that breaks off still leaves a complete type.
    setDefaultValues(param);
    if (version >= 8.0) {
        parseNamed(msg ? msg : "");
    } else {
        parsePositional(msg ? msg : "");
    }
    initAdditionalParams(param);
}

PlayerType::PlayerType(const ServerParam& param, int id, double player_speed_max,
                       double stamina_inc_max, double player_decay, double inertia_moment,
                       double dash_power_rate, double player_size, double kickable_margin,
                       double kick_rand, double extra_stamina, double effort_max, double effort_min)
    : M_id(id),
      M_player_speed_max(player_speed_max),
      M_stamina_inc_max(stamina_inc_max),
      M_player_decay(player_decay),
      M_inertia_moment(inertia_moment),
      M_dash_power_rate(dash_power_rate),
      M_player_size(player_size),
      M_kickable_margin(kickable_margin),
      M_kick_rand(kick_rand),
      M_extra_stamina(extra_stamina),
      M_effort_max(effort_max),
      M_effort_min(effort_min) {
    // Fills just the values the argument list lacks; setDefaultValues here would overwrite the
    // arguments.
    setNewerDefaultValues(param);
    // With 7 player types, -1 to 6 pass and 7 is reported. The count is the one PlayerParam holds
    // at this moment, announced or standard.
    if (id < -1 || id >= PlayerParam::i().playerTypes()) {
        std::cerr << "PlayerType. Invalid player type id " << id << std::endl;
    }
    initAdditionalParams(param);
}

void PlayerType::setDefaultValues(const ServerParam& param) {
    M_id = Hetero_Default;
    M_player_speed_max = param.defaultPlayerSpeedMax();
    M_stamina_inc_max = param.defaultStaminaIncMax();
    M_player_decay = param.defaultPlayerDecay();
    M_inertia_moment = param.defaultInertiaMoment();
    M_dash_power_rate = param.defaultDashPowerRate();
    M_player_size = param.defaultPlayerSize();
    M_kickable_margin = param.defaultKickableMargin();
    M_kick_rand = param.defaultKickRand();
    M_extra_stamina = param.defaultExtraStamina();
    M_effort_max = param.defaultEffortMax();
    M_effort_min = param.defaultEffortMin();
    setNewerDefaultValues(param);
}

void PlayerType::setNewerDefaultValues(const ServerParam& param) {
    M_kick_power_rate = param.kickPowerRate();
    M_foul_detect_probability = param.foulDetectProbability();
    M_catchable_area_l_stretch = 1.0;
    // The observation lengths the server gives its default type: 20 and 40 for the near and
    // far limits, the pitch's diagonal for the farthest.
    const double pitch_diagonal =
        std::hypot(ServerParam::DEFAULT_PITCH_LENGTH, ServerParam::DEFAULT_PITCH_WIDTH);
    M_unum_far_length = 20.0;
    M_unum_too_far_length = 40.0;
    M_team_far_length = pitch_diagonal;
    M_team_too_far_length = pitch_diagonal;
    M_player_max_observation_length = pitch_diagonal;
    M_ball_vel_far_length = 20.0;
    M_ball_vel_too_far_length = 40.0;
    M_ball_max_observation_length = pitch_diagonal;
    M_flag_chg_far_length = 20.0;
    M_flag_chg_too_far_length = 40.0;
    M_flag_max_observation_length = pitch_diagonal;
    M_dist_noise_rate = param.distNoiseRate();
    M_focus_dist_noise_rate = param.focusDistNoiseRate();
    M_land_dist_noise_rate = param.landDistNoiseRate();
    M_land_focus_dist_noise_rate = param.landFocusDistNoiseRate();
}

void PlayerType::parseNamed(const char* msg) {
    char word[32];
    int id = -1;
    int n_read = -1;
    // %n is not counted in sscanf's result and is stored only once the text before it has matched,
    // so n_read stays -1 if the closing bracket is missing. Otherwise it is the offset at which
    // the pairs begin.
    if (std::sscanf(msg, " ( player_type ( %31s %d ) %n", word, &id, &n_read) != 2 || n_read <= 0 ||
        id < 0) {
        std::cerr << "PlayerType id read error. " << msg << std::endl;
        return;
    }
    M_id = id;

    const struct {
        const char* name;
        double* field;
    } fields[] = {
        {"player_speed_max", &M_player_speed_max},
        {"stamina_inc_max", &M_stamina_inc_max},
        {"player_decay", &M_player_decay},
        {"inertia_moment", &M_inertia_moment},
        {"dash_power_rate", &M_dash_power_rate},
        {"player_size", &M_player_size},
        {"kickable_margin", &M_kickable_margin},
        {"kick_rand", &M_kick_rand},
        {"extra_stamina", &M_extra_stamina},
        {"effort_max", &M_effort_max},
        {"effort_min", &M_effort_min},
        {"kick_power_rate", &M_kick_power_rate},
        {"foul_detect_probability", &M_foul_detect_probability},
        {"catchable_area_l_stretch", &M_catchable_area_l_stretch},
        {"unum_far_length", &M_unum_far_length},
        {"unum_too_far_length", &M_unum_too_far_length},
        {"team_far_length", &M_team_far_length},
        {"team_too_far_length", &M_team_too_far_length},
        {"player_max_observation_length", &M_player_max_observation_length},
        {"ball_vel_far_length", &M_ball_vel_far_length},
        {"ball_vel_too_far_length", &M_ball_vel_too_far_length},
        {"ball_max_observation_length", &M_ball_max_observation_length},
        {"flag_chg_far_length", &M_flag_chg_far_length},
        {"flag_chg_too_far_length", &M_flag_chg_too_far_length},
        {"flag_max_observation_length", &M_flag_max_observation_length},
        {"dist_noise_rate", &M_dist_noise_rate},
        {"focus_dist_noise_rate", &M_focus_dist_noise_rate},
        {"land_dist_noise_rate", &M_land_dist_noise_rate},
        {"land_focus_dist_noise_rate", &M_land_focus_dist_noise_rate},
    };

    const char* pos = msg + n_read;
    while (*pos != '\0' && *pos != ')') {
        char name[32];
        double value = 0.0;
        // Both stay -1 when sscanf stops before them. name_end serves as an index only after two
        // conversions have succeeded, by which point it is set; n_pair shows that the pair's
        // bracket was closed.
        int name_end = -1;
        int n_pair = -1;
        // A name that does not end within the buffer is not cut short: the pair is refused.
        if (std::sscanf(pos, " ( %31s%n %lf ) %n", name, &name_end, &value, &n_pair) != 2 ||
            n_pair <= 0 || !std::isspace(static_cast<unsigned char>(pos[name_end]))) {
            std::cerr << "PlayerType parameter read error: " << pos << std::endl;
            return;
        }
        pos += n_pair;

        double* field = nullptr;
        for (const auto& f : fields) {
            if (std::strcmp(f.name, name) == 0) {
                field = f.field;
            }
        }
        // An unknown name ends the reading: pairs before it are kept, and the values after it stay
        // at their defaults.
        if (!field) {
            std::cerr << "player_type: param name error " << pos << std::endl;
            return;
        }
        *field = value;
    }
}

void PlayerType::parsePositional(const char* msg) {
    PositionalReader in(msg);
    in.values<int>({&M_id});
    in.values<double>({&M_player_speed_max, &M_stamina_inc_max, &M_player_decay, &M_inertia_moment,
                       &M_dash_power_rate, &M_player_size, &M_kickable_margin, &M_kick_rand,
                       &M_extra_stamina, &M_effort_max, &M_effort_min});
}

// Needs every plain value set first. It can be called again, since the table is emptied and the
// cycle count reset before the dashes are run.
void PlayerType::initAdditionalParams(const ServerParam& param) {
    const double max_power = param.maxPower();

    M_kickable_area = M_player_size + M_kickable_margin + param.ballSize();

    double accel = max_power * M_dash_power_rate * M_effort_max;
    // Full dashes settle where the decay takes as much as a dash adds: v = v * decay + accel. With
    // power 100, rate 0.006, effort 1 and decay 0.4, accel is 0.6 and v is 0.6 / 0.6 = 1.0; a
    // limit of 0.9 would cut it to 0.9.
    M_real_speed_max = accel / (1.0 - M_player_decay);
    if (M_real_speed_max > M_player_speed_max) {
        M_real_speed_max = M_player_speed_max;
    }
    M_player_speed_max2 = M_player_speed_max * M_player_speed_max;
    M_real_speed_max2 = M_real_speed_max * M_real_speed_max;

    // Full dashes from standing. Once the speed limit cuts the acceleration, the dash power
    // drops to what that acceleration needs, which the stamina model then charges.
    double speed = 0.0;
    double distance = 0.0;
    double dash_power = max_power;
    double stamina = param.staminaMax();
    double effort = M_effort_max;
    double recovery = param.recoverInit();
    M_cycles_to_reach_max_speed = -1;
    M_dash_distance_table.clear();
    M_dash_distance_table.reserve(MAX_DASH_TABLE_SIZE);
    for (int n = 1; n <= MAX_DASH_TABLE_SIZE; ++n) {
        // With those figures and the limit 0.9, the first two dashes reach 0.6 and 0.84. The third
        // would reach 0.336 + 0.6 = 0.936, so accel becomes 0.564 and the power 94. The fourth
        // lowers them to 0.54 and 90, which hold 0.9.
        if (speed + accel > M_player_speed_max) {
            accel = M_player_speed_max - speed;
            dash_power = std::min(max_power, accel / (M_dash_power_rate * effort));
        }
        speed += accel;
        distance += speed;
        M_dash_distance_table.push_back(distance);
        // The tolerance is needed because an uncut speed nears its top without arriving. In the
        // same example with no limit in the way, the speed after n dashes is 1 - 0.4^n: 0.98976 at
        // n = 5 and 0.9959 at n = 6, so the result is 6.
        if (M_cycles_to_reach_max_speed < 0 && speed >= M_real_speed_max - 0.01) {
            M_cycles_to_reach_max_speed = n;
        }
        speed *= M_player_decay;

        predictStaminaAfterOneDash(param, dash_power, &stamina, &effort, &recovery);
        // Tested after the cycle's regain, so zero means that nothing came back. The table then
        // may end with fewer than MAX_DASH_TABLE_SIZE entries, and readers have to go by its size.
        if (stamina == 0.0) {
            break;
        }
    }
}

double PlayerType::getDashPowerToKeepMaxSpeed(const ServerParam& param,
                                              const double& effort) const {
    // One cycle's decay takes speed * (1 - decay), which the dash must give back. For the limit
    // 0.9 above that is 0.54 / 0.006 = 90. A limit of 1.05 would ask for 105 and gets 100, which
    // sustains just 1.0.
    const double power = M_player_speed_max * (1.0 - M_player_decay) / (effort * M_dash_power_rate);
    return power > param.maxPower() ? param.maxPower() : power;
}

double PlayerType::getDashPowerToKeepMaxSpeed(const ServerParam& param) const {
    return getDashPowerToKeepMaxSpeed(param, M_effort_max);
}

double PlayerType::getOneStepStaminaComsumption(const ServerParam& param) const {
    // Assumes full effort and a recovery of 1: power 90 against a stamina_inc_max of 45 costs 45.
    // Negative when the regain exceeds the power.
    return getDashPowerToKeepMaxSpeed(param, M_effort_max) - M_stamina_inc_max;
}

void PlayerType::predictStaminaAfterOneDash(const ServerParam& param, const double& dash_power,
                                            double* stamina, double* effort,
                                            double* recovery) const {
    // Negative power costs double: -50 uses 100 stamina.
    const double consumption = dash_power > 0.0 ? dash_power : dash_power * -2.0;
    *stamina = std::max(0.0, *stamina - consumption);

    // The thresholds are compared with the stamina after the dash's cost and before the regain, so
    // the order of the steps matters. No branch raises recovery, and a value lowered here already
    // scales this cycle's regain.
    if (*stamina <= param.recoverDecThrValue() && *recovery > param.recoverMin()) {
        *recovery = std::max(param.recoverMin(), *recovery - param.recoverDec());
    }

    // Between the two thresholds effort rests; outside them it moves one step, bounded by the
    // type's own effort_min and effort_max.
    if (*stamina <= param.effortDecThrValue()) {
        if (*effort > M_effort_min) {
            *effort = std::max(M_effort_min, *effort - param.effortDec());
        }
    } else if (*stamina >= param.effortIncThrValue() && *effort < M_effort_max) {
        *effort = std::min(M_effort_max, *effort + param.effortInc());
    }

    *stamina = std::min(param.staminaMax(), *stamina + M_stamina_inc_max * *recovery);
}

PlayerTypeSet& PlayerTypeSet::instance() {
    static PlayerTypeSet s_instance;
    return s_instance;
}

PlayerTypeSet::PlayerTypeSet() : M_fallback_type(ServerParam::i()) { insert(M_fallback_type); }

void PlayerTypeSet::resetDefaultType(const ServerParam& param) {
    const PlayerType default_type(param);
    // Goes before the assignment: if this fills the set, insert picks the fastest type as
    // fallback, and the default type has to replace it.
    insert(default_type);
    M_fallback_type = default_type;
}

void PlayerTypeSet::insert(const PlayerType& type) {
    // A negative count would become a huge size in the cast, so it is raised to 0, at which
    // nothing is stored.
    const std::size_t player_types =
        static_cast<std::size_t>(std::max(0, PlayerParam::i().playerTypes()));
    if (M_player_types.size() >= player_types) {
        std::cerr << "player types over flow" << std::endl;
        return;
    }
    M_player_types.emplace(type.id(), type);
    // Reached by the insertion that fills the set: with 7 types the constructor's default is one,
    // so six other ids have to follow. A repeated id leaves the size short and triggers no choice.
    if (M_player_types.size() == player_types) {
        chooseFallbackType();
    }
}

void PlayerTypeSet::chooseFallbackType() {
    // Starts from the present fallback, and each winner becomes the measure for the next entry. A
    // type with speed 1.045 that needs 6 cycles replaces one with 1.05 that needs 8.
    for (const auto& entry : M_player_types) {
        const PlayerType& type = entry.second;
        const double speed_max = type.playerSpeedMax();
        const double fallback_speed_max = M_fallback_type.playerSpeedMax();
        if (speed_max > fallback_speed_max ||
            (std::fabs(speed_max - fallback_speed_max) < SAME_SPEED_MAX &&
             reachesSooner(type.cyclesToReachMaxSpeed(),
                           M_fallback_type.cyclesToReachMaxSpeed()))) {
            M_fallback_type = type;
        }
    }
}

const PlayerType* PlayerTypeSet::get(const int id) const {
    if (id == -1) {
        return &M_fallback_type;
    }
    const auto it = M_player_types.find(id);
    if (it == M_player_types.end()) {
        std::cerr << "PlayerTypeSet: get : player type id error " << id << std::endl;
        return nullptr;
    }
    // std::map keeps its elements in place on insertion and the set erases none, so the pointer
    // holds as long as the set lives.
    return &it->second;
}

}  // namespace vesk
