#include "tools/live/play_style.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vesk {

namespace {

const double PI = 3.14159265358979323846;
const double PITCH_HALF_LENGTH = 52.5;
const double PENALTY_AREA_X = 52.5 - 16.5;
const double PENALTY_AREA_HALF_WIDTH = 20.16;
const double SET_PIECE_CLEARANCE = 10.5;  // the referee wants 9.15 m
const double SHOOTING_DISTANCE = 28;
const int SET_PIECE_KICKER_REST = 8;  // cycles the taker leaves the ball to the others
// A set piece lasts at least this many cycles, as with real teams: a stoppage of one cycle
// would leave a coach no time to make a change in it.
const int SET_PIECE_WAIT = 5;
const double NEAR_BALL = 6;  // the steady style's "near"
const double STEADY_JOG_POWER = 20;
const double STEADY_CHASE_POWER = 50;  // for a ball not near
const double PRESS_JOG_POWER = 30;     // the press style's numbers 2 to 5
// Playing at a tired opponent the coach told of: how near the ball he must be and how old the
// message may be.
const double TIRED_OPPONENT_RANGE = 20;
const int TOLD_MAX_AGE = 300;
const double PAST_SIDE = 3;        // metres beside him, on his side nearer the middle of the pitch
const double KICK_POWER_MIN = 60;  // of a kick towards the goal, not a shot

// Each number's place before a kick-off, in our own half (we attack towards positive x).
// Number 10 takes our kick-offs from beside the ball.
const double KICK_OFF_PLACES[11][2] = {
    {-50, 0},  {-35, -20}, {-37, -7}, {-37, 7},  {-35, 20}, {-22, -12},
    {-22, 12}, {-15, 0},   {-8, -20}, {-0.7, 0}, {-8, 20},
};

double normalizeDeg(double deg) {
    while (deg > 180) deg -= 360;
    while (deg < -180) deg += 360;
    return deg;
}

double degOf(double x, double y) { return std::atan2(y, x) * 180 / PI; }

std::string command(const char* format, double a) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), format, a);
    return buffer;
}

std::string command(const char* format, double a, double b) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), format, a, b);
    return buffer;
}

// A play mode's name without its side, and the side it names ('l', 'r' or 0).
void splitMode(const std::string& mode, std::string& base, char& owner) {
    const size_t n = mode.size();
    owner = 0;
    base = mode;
    if (n > 2 && mode[n - 2] == '_' && (mode[n - 1] == 'l' || mode[n - 1] == 'r')) {
        owner = mode[n - 1];
        base = mode.substr(0, n - 2);
    }
}

bool isSetPiece(const std::string& base) {
    return base == "kick_off" || base == "kick_in" || base == "free_kick" ||
           base == "corner_kick" || base == "goal_kick" || base == "indirect_free_kick" ||
           base == "goalie_catch_ball";
}

}  // namespace

bool parsePlayStyle(const std::string& name, PlayStyle& style) {
    if (name == "press") {
        style = PlayStyle::Press;
        return true;
    }
    if (name == "steady") {
        style = PlayStyle::Steady;
        return true;
    }
    return false;
}

PlayerBrain::PlayerBrain(char side, int unum, PlayStyle style, unsigned seed)
    : M_side(side),
      M_unum(unum),
      M_style(style),
      M_random(seed * 1000003u + static_cast<unsigned>(unum) * 7919u + (side == 'r' ? 1u : 0u)) {}

bool PlayerBrain::readPitch(const LiveFullState& state, const std::vector<LivePlayerType>& types,
                            Pitch& pitch) const {
    const double f = M_side == 'l' ? 1.0 : -1.0;
    bool found = false;
    double nearest = 1e9;
    pitch.ball = {state.ball_x * f, state.ball_y * f};
    pitch.ball_vel = {state.ball_vx * f, state.ball_vy * f};
    for (const LivePlayerState& p : state.players) {
        const Point pos{p.x * f, p.y * f};
        if (p.side != M_side) {
            pitch.opponents.push_back({p.unum, pos});
            continue;
        }
        if (p.unum == M_unum) {
            found = true;
            pitch.self.pos = pos;
            pitch.self.vel = {p.vx * f, p.vy * f};
            pitch.self.body = normalizeDeg(p.body + (f > 0 ? 0 : 180));
            pitch.self.stamina = p.stamina;
            pitch.self.recovery = p.recovery;
            for (const LivePlayerType& type : types)
                if (type.id == p.type) pitch.self.type = type;
        }
        if (p.goalie || p.unum == 1) continue;
        pitch.mates.push_back(pos);
        const double d = std::hypot(pos.x - pitch.ball.x, pos.y - pitch.ball.y);
        if (d < nearest || (d == nearest && p.unum < pitch.nearest_mate_unum)) {
            nearest = d;
            pitch.nearest_mate_unum = p.unum;
        }
    }
    pitch.ball_dist = std::hypot(pitch.ball.x - pitch.self.pos.x, pitch.ball.y - pitch.self.pos.y);
    return found;
}

std::string PlayerBrain::decide(const LiveFullState& state, const LiveServerParam& param,
                                const std::vector<LivePlayerType>& types) {
    Pitch pitch;
    if (!readPitch(state, types, pitch)) return "";
    M_time = state.time;
    for (const LivePlayerState& p : state.players)
        if (p.kicked) M_last_kicker_side = p.side;

    const std::string& mode = state.playmode;
    std::string base;
    char owner = 0;
    splitMode(mode, base, owner);
    const bool placing = mode == "before_kick_off" || base == "goal";
    if (M_last_playmode != mode) {
        M_mode_start_time = state.time;
        if (placing) {
            std::uniform_real_distribution<double> jitter(-3, 3);
            M_jitter = {jitter(M_random), jitter(M_random)};
        }
    }
    M_last_playmode = mode;

    if (placing) {
        const Point place = kickOffPlace();
        if (std::hypot(place.x - pitch.self.pos.x, place.y - pitch.self.pos.y) > 0.5)
            return command("(move %.2f %.2f)", place.x, place.y);
        return faceBall(pitch);
    }
    if (mode == "time_over") return "";
    if (isSetPiece(base)) {
        if (owner == M_side) {
            const bool goalie_takes = base == "goal_kick" || base == "goalie_catch_ball";
            return takeSetPiece(pitch, state, param, goalie_takes);
        }
        Point place = playPlace(pitch);
        const double dx = place.x - pitch.ball.x, dy = place.y - pitch.ball.y;
        const double d = std::hypot(dx, dy);
        if (d < SET_PIECE_CLEARANCE) {
            const double scale = SET_PIECE_CLEARANCE / std::max(d, 0.01);
            place = {pitch.ball.x + dx * scale, pitch.ball.y + dy * scale};
            if (d < 0.01) place = {pitch.ball.x - SET_PIECE_CLEARANCE, pitch.ball.y};
        }
        return goTo(pitch, place, jogPower(pitch, param), 1);
    }
    if (mode == "play_on" || mode == "drop_ball") {
        return M_unum == 1 ? goalieOn(pitch, state, param) : playOn(pitch, state, param);
    }
    // The referee holds play (offside, a foul, a fault...): back to the places, no kick.
    return goTo(pitch, playPlace(pitch), jogPower(pitch, param), 2);
}

PlayerBrain::Point PlayerBrain::kickOffPlace() const {
    const double* home = KICK_OFF_PLACES[std::clamp(M_unum, 1, 11) - 1];
    if (M_unum == 10) return {home[0], home[1]};
    const double scale = M_unum == 1 ? 0.3 : 1.0;
    return {std::min(home[0] + M_jitter.x * scale, -1.0), home[1] + M_jitter.y * scale};
}

PlayerBrain::Point PlayerBrain::playPlace(const Pitch& pitch) const {
    const double* home = KICK_OFF_PLACES[std::clamp(M_unum, 1, 11) - 1];
    if (M_unum == 1) {
        // On the line from the middle of our goal to the ball, a few metres out.
        const double gx = -PITCH_HALF_LENGTH, dx = pitch.ball.x - gx, dy = pitch.ball.y;
        const double d = std::max(std::hypot(dx, dy), 0.01);
        const double out = std::min(6.0, d * 0.25);
        return {std::max(gx + dx / d * out, -51.5), dy / d * out};
    }
    const double home_x = M_unum == 10 ? -5 : home[0];
    return {std::clamp(home_x + 0.5 * pitch.ball.x + M_jitter.x, -48.0, 45.0),
            std::clamp(home[1] + 0.25 * pitch.ball.y + M_jitter.y, -32.0, 32.0)};
}

std::string PlayerBrain::playOn(const Pitch& pitch, const LiveFullState& state,
                                const LiveServerParam& param) {
    const bool resting = state.time - M_set_piece_kick_time < SET_PIECE_KICKER_REST;
    bool chase = false;
    if (presses(M_style, M_unum)) {
        chase = true;
    } else if (M_style == PlayStyle::Press) {
        chase = pitch.ball_dist < 8;
    } else {
        chase = pitch.ball_dist < NEAR_BALL || pitch.nearest_mate_unum == M_unum;
    }
    if (!chase || resting) {
        return goTo(pitch, playPlace(pitch), jogPower(pitch, param), 2);
    }
    if (kickable(pitch, param)) {
        const Point goal{PITCH_HALF_LENGTH, 0};
        Point past;
        if (std::hypot(goal.x - pitch.ball.x, goal.y - pitch.ball.y) >= SHOOTING_DISTANCE &&
            tiredOpponentAhead(pitch, param, past)) {
            std::uniform_real_distribution<double> power(KICK_POWER_MIN, 100);
            return kickTowards(pitch, past, power(M_random));
        }
        return kick(pitch, param);
    }
    double power = chasePower(pitch, param);
    // The steady style runs hard only for a ball close by.
    if (M_style == PlayStyle::Steady && pitch.ball_dist >= NEAR_BALL)
        power = std::min(power, STEADY_CHASE_POWER);
    // Where the ball will be by the time we get there, roughly.
    const double steps = std::min(pitch.ball_dist, 15.0);
    const double decay = param.ball_decay;
    const double travel = (1 - std::pow(decay, steps)) / (1 - decay);
    const Point target{pitch.ball.x + pitch.ball_vel.x * travel,
                       pitch.ball.y + pitch.ball_vel.y * travel};
    return goTo(pitch, target, power, 0);
}

std::string PlayerBrain::goalieOn(const Pitch& pitch, const LiveFullState& state,
                                  const LiveServerParam& param) {
    const bool ball_in_area = pitch.ball.x < -PENALTY_AREA_X - 0.5 &&
                              std::fabs(pitch.ball.y) < PENALTY_AREA_HALF_WIDTH - 0.5;
    const double reach = param.catchable_area_l * 0.95;
    // A ball our own side kicked last may not be caught (a back pass): it is cleared instead.
    if (ball_in_area && pitch.ball_dist < reach && M_last_kicker_side != M_side &&
        state.time - M_catch_time > param.catch_ban_cycle) {
        const double dir =
            normalizeDeg(degOf(pitch.ball.x - pitch.self.pos.x, pitch.ball.y - pitch.self.pos.y) -
                         pitch.self.body);
        if (std::fabs(dir) <= 90) {
            M_catch_time = state.time;
            return command("(catch %.1f)", dir);
        }
    }
    if (kickable(pitch, param)) {
        std::uniform_real_distribution<double> side(-50, 50);
        const double angle = side(M_random) * PI / 180;
        return kickTowards(
            pitch, {pitch.ball.x + 40 * std::cos(angle), pitch.ball.y + 40 * std::sin(angle)}, 100);
    }
    if (ball_in_area && pitch.ball_dist < 12) return goTo(pitch, pitch.ball, 100, 0);
    return goTo(pitch, playPlace(pitch), 50, 1);
}

std::string PlayerBrain::takeSetPiece(const Pitch& pitch, const LiveFullState& state,
                                      const LiveServerParam& param, bool goalie_takes) {
    const int taker = goalie_takes ? 1 : pitch.nearest_mate_unum;
    if (M_unum != taker) {
        return goTo(pitch, playPlace(pitch), jogPower(pitch, param), 2);
    }
    if (!kickable(pitch, param)) return goTo(pitch, pitch.ball, chasePower(pitch, param), 0);
    if (state.time - M_mode_start_time < SET_PIECE_WAIT) return faceBall(pitch);
    M_set_piece_kick_time = state.time;
    if (M_unum == 1) {
        // Out of the penalty area at once, or the goal kick is taken again.
        std::uniform_real_distribution<double> side(-40, 40);
        const double angle = side(M_random) * PI / 180;
        return kickTowards(
            pitch, {pitch.ball.x + 40 * std::cos(angle), pitch.ball.y + 40 * std::sin(angle)}, 100);
    }
    return kick(pitch, param);
}

std::string PlayerBrain::kick(const Pitch& pitch, const LiveServerParam& param) {
    const Point goal{PITCH_HALF_LENGTH, 0};
    if (std::hypot(goal.x - pitch.ball.x, goal.y - pitch.ball.y) < SHOOTING_DISTANCE) {
        // Some shots go wide on purpose: goal kicks are part of the match too.
        const double half = param.goal_width / 2 + 4;
        std::uniform_real_distribution<double> aim(-half, half);
        return kickTowards(pitch, {goal.x, aim(M_random)}, 100);
    }
    std::normal_distribution<double> spread(0, 30);
    std::uniform_real_distribution<double> power(KICK_POWER_MIN, 100);
    const double angle =
        (degOf(goal.x - pitch.ball.x, goal.y - pitch.ball.y) + spread(M_random)) * PI / 180;
    return kickTowards(pitch,
                       {pitch.ball.x + 30 * std::cos(angle), pitch.ball.y + 30 * std::sin(angle)},
                       power(M_random));
}

bool PlayerBrain::tiredOpponentAhead(const Pitch& pitch, const LiveServerParam& param,
                                     Point& at) const {
    if (M_told.cycle < 0 || M_time - M_told.cycle > TOLD_MAX_AGE) return false;
    // Only one who runs empty: below the level at which his effort falls, he is slow to turn
    // and to follow.
    double lowest = param.effort_dec_thr * param.stamina_max;
    bool found = false;
    for (const auto& [unum, pos] : pitch.opponents) {
        if (unum < 1 || unum > 11) continue;
        const double stamina = M_told.stamina[unum - 1];
        if (!(stamina < lowest) || pos.x <= pitch.ball.x ||
            std::hypot(pos.x - pitch.ball.x, pos.y - pitch.ball.y) > TIRED_OPPONENT_RANGE) {
            continue;
        }
        lowest = stamina;
        // Past him, not into him: beside him, on the side of the pitch's middle.
        const double dx = pos.x - pitch.ball.x, dy = pos.y - pitch.ball.y;
        const double d = std::max(std::hypot(dx, dy), 0.01);
        double nx = -dy / d, ny = dx / d;
        if ((pos.y > 0) == (ny > 0)) {
            nx = -nx;
            ny = -ny;
        }
        at = {pos.x + PAST_SIDE * nx, pos.y + PAST_SIDE * ny};
        found = true;
    }
    return found;
}

std::string PlayerBrain::kickTowards(const Pitch& pitch, Point target, double power) const {
    const double dir =
        normalizeDeg(degOf(target.x - pitch.ball.x, target.y - pitch.ball.y) - pitch.self.body);
    return command("(kick %.1f %.1f)", power, dir);
}

std::string PlayerBrain::goTo(const Pitch& pitch, Point target, double power,
                              double tolerance) const {
    const double dx = target.x - pitch.self.pos.x, dy = target.y - pitch.self.pos.y;
    const double distance = std::hypot(dx, dy);
    if (distance <= std::max(tolerance, 0.3)) return faceBall(pitch);
    const double diff = normalizeDeg(degOf(dx, dy) - pitch.self.body);
    if (std::fabs(diff) > (distance < 2 ? 40 : 15)) {
        const double speed = std::hypot(pitch.self.vel.x, pitch.self.vel.y);
        const double moment =
            std::clamp(diff * (1 + pitch.self.type.inertia_moment * speed), -180.0, 180.0);
        return command("(turn %.1f)", moment);
    }
    // Straight ahead, as most players dash: within the tolerance the turn is not worth a step.
    return command("(dash %.1f)", power);
}

std::string PlayerBrain::faceBall(const Pitch& pitch) const {
    const double diff = normalizeDeg(
        degOf(pitch.ball.x - pitch.self.pos.x, pitch.ball.y - pitch.self.pos.y) - pitch.self.body);
    if (std::fabs(diff) < 10) return "";
    const double speed = std::hypot(pitch.self.vel.x, pitch.self.vel.y);
    return command("(turn %.1f)",
                   std::clamp(diff * (1 + pitch.self.type.inertia_moment * speed), -180.0, 180.0));
}

double PlayerBrain::chasePower(const Pitch& pitch, const LiveServerParam& param) const {
    // Full power while the stamina is well above the level below which recovery is lost for
    // good; there, only what the stamina recovers each step, which keeps it level.
    const double comfortable = (param.recover_dec_thr + 0.1) * param.stamina_max;
    if (pitch.self.stamina > comfortable) return 100;
    return std::max(pitch.self.recovery * pitch.self.type.stamina_inc_max, 1.0);
}

double PlayerBrain::jogPower(const Pitch& pitch, const LiveServerParam& param) const {
    // Pressers never slow down; the others save their legs on the way to their places.
    if (presses(M_style, M_unum)) return chasePower(pitch, param);
    return M_style == PlayStyle::Steady ? STEADY_JOG_POWER : PRESS_JOG_POWER;
}

bool PlayerBrain::kickable(const Pitch& pitch, const LiveServerParam& param) const {
    const double reach =
        pitch.self.type.player_size + pitch.self.type.kickable_margin + param.ball_size;
    return pitch.ball_dist < reach - 0.05;
}

}  // namespace vesk
