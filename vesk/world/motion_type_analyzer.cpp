#include "vesk/world/motion_type_analyzer.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>

#include "vesk/agent/logger.h"
#include "vesk/param/player_param.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"
#include "vesk/world/global_world_model.h"
#include "vesk/world/motion_checks.h"

namespace vesk {

namespace {

// The server chooses the number of types; the records keep one entry per type, so a server
// announcing an absurd number must not make them huge.
constexpr int MAX_PLAYER_TYPES = 1000;

// The server separates two overlapping objects until they touch, so a player who collided in
// the last step is seen touching what he hit.
constexpr double CONTACT_MARGIN = 0.05;

// The kickable areas are printed to six digits of each of their parts.
constexpr double KICK_SLACK = 0.001;

int typeCount() { return std::clamp(PlayerParam::i().playerTypes(), 0, MAX_PLAYER_TYPES); }

bool validUnum(int unum) { return 1 <= unum && unum <= GlobalWorldModel::MAX_UNUM; }

// Narrows [low, high] to the quotients of num over den, each known to within its error.
// False when the denominator may be zero: then nothing is learned.
bool narrowToQuotient(double num, double num_error, double den, double den_error, double& low,
                      double& high) {
    if (std::fabs(den) <= den_error) return false;
    // The least and the greatest of the four quotients of the bounds, picked by their signs:
    // two divisions instead of four, and the same values, as division rounds monotonically.
    double const a = num - num_error;
    double const b = num + num_error;
    double const nearer = den > 0.0 ? den - den_error : den + den_error;  // nearer to 0
    double const farther = den > 0.0 ? den + den_error : den - den_error;
    double const least =
        den > 0.0 ? a / (a >= 0.0 ? farther : nearer) : b / (b >= 0.0 ? nearer : farther);
    double const most =
        den > 0.0 ? b / (b >= 0.0 ? nearer : farther) : a / (a >= 0.0 ? farther : nearer);
    low = std::max(low, least);
    high = std::min(high, most);
    return true;
}

bool turned(GlobalPlayerObject const& p, MotionTypeAnalyzer::Seen const& last) {
    return std::fabs(p.body().degree() - last.body) > 0.5;
}

}  // namespace

MotionTypeAnalyzer::Data::Data() : type(Hetero_Default), assumed(true), excluded(typeCount(), 0) {}

void MotionTypeAnalyzer::Data::restart() {
    excluded.assign(typeCount(), 0);
    type = -1;
    assumed = false;
}

MotionTypeAnalyzer::MotionTypeAnalyzer(GlobalWorldModel const& world)
    : M_world(world), M_updated_time(-1, 0), M_max_kickable_area(0.0), M_max_size(0.0), M_known{} {}

std::vector<GlobalPlayerObject const*> const& MotionTypeAnalyzer::teammates() const {
    return M_world.ourSide() == LEFT ? M_world.playersLeft() : M_world.playersRight();
}

std::vector<GlobalPlayerObject const*> const& MotionTypeAnalyzer::opponents() const {
    return M_world.ourSide() == LEFT ? M_world.playersRight() : M_world.playersLeft();
}

int MotionTypeAnalyzer::heteroID(int unum) const {
    if (!validUnum(unum)) {
        std::cerr << "MotionTypeAnalyzer::heteroID() Illegal unum " << unum << std::endl;
        return -1;
    }
    return M_opponents[unum - 1].type;
}

void MotionTypeAnalyzer::reset(int unum) {
    if (!validUnum(unum)) {
        std::cerr << "motion_type_analyzer " << __LINE__ << " Illegal unum = " << unum << std::endl;
        return;
    }
    M_opponents[unum - 1].restart();
}

MotionTypeAnalyzer::Data const* MotionTypeAnalyzer::opponent(int unum) const {
    return validUnum(unum) ? &M_opponents[unum - 1] : nullptr;
}

void MotionTypeAnalyzer::refreshTypes() {
    std::map<int, PlayerType> const& set = PlayerTypeSet::i().playerTypeMap();
    if (set.size() != M_types.size()) {
        M_types.clear();
        M_max_kickable_area = 0.0;
        M_max_size = ServerParam::i().defaultPlayerSize();
        for (auto const& [id, type] : set) {
            if (id < 0 || id >= typeCount()) continue;
            // The decay reaches us printed to six significant digits.
            double const error = printedError(type.playerDecay());
            M_types.push_back(TypeTraits{id, type.playerDecay() - error, type.playerDecay() + error,
                                         type.kickableArea(), type.playerSpeedMax()});
            M_max_kickable_area = std::max(M_max_kickable_area, type.kickableArea());
            M_max_size = std::max(M_max_size, type.playerSize());
        }
    }
    std::size_t const types = static_cast<std::size_t>(typeCount());
    for (Data& d : M_opponents) {
        if (d.excluded.size() != types) d.excluded.resize(types, 0);
    }
}

void MotionTypeAnalyzer::update() {
    GameTime const& now = M_world.time();
    if (M_updated_time == now) {
        return;
    }
    refreshTypes();

    // One step of the motion model lies between two views only when nothing came between them:
    // no missing view, and no change of play mode, at which the referee may place players.
    // Views while the clock stands are left alone even in a free mode: whoever stopped the clock
    // without a word (a trainer) may also move players.
    GameMode const& mode = M_world.gameMode();
    bool const consecutive = followsDirectly(M_updated_time.cycle(), now.cycle());
    bool const same_mode = mode.type() == M_mode.type() && mode.side() == M_mode.side() &&
                           mode.time() == M_mode.time();
    M_updated_time = now;

    if (consecutive && same_mode && mode.isPlayersMoveFreely()) {
        int const kicker = certainKicker();
        for (GlobalPlayerObject const* p : opponents()) {
            if (!validUnum(p->unum())) continue;
            Data& d = M_opponents[p->unum() - 1];
            // A player sent off is no longer on the field.
            if (!d.last.valid || p->redCard()) continue;
            bool const kicked = p->unum() == kicker;
            // A player who tried to kick, whether he reached the ball or not, did not dash.
            bool const no_dash = kicked || p->kicked() || turned(*p, d.last);
            // A player printed at the same place who did not dash shows nothing; most players
            // stand still most of the time.
            if (p->pos().x == d.last.pos.x && p->pos().y == d.last.pos.y && !no_dash) continue;

            Evidence evidence;
            if (!observe(*p, d.last, kicked, no_dash, evidence)) continue;
            // Only a step that rules a type out needs the tests of what else may have moved
            // him; once a type is found, nearly every step fits it and none is needed.
            bool rules_out = false;
            for (TypeTraits const& type : M_types) {
                if (d.excluded[type.id] == 0 && !fits(type, evidence)) {
                    rules_out = true;
                    break;
                }
            }
            if (!rules_out) continue;
            if (!freeOfContact(M_world, *p, M_max_size) ||
                refereeMayMove(M_world, *p, d.last.pos)) {
                continue;
            }
            // A goalie who caught the ball may move himself while the restart lasts.
            if (p->goalie() && mode.type() != GameMode::PlayOn) continue;
            for (TypeTraits const& type : M_types) {
                if (d.excluded[type.id] == 0 && !fits(type, evidence)) d.excluded[type.id] = 1;
            }
        }
    }

    countKnownTypes();
    for (GlobalPlayerObject const* p : opponents()) {
        if (validUnum(p->unum()) && !p->redCard()) conclude(*p);
    }
    remember();
}

int MotionTypeAnalyzer::certainKicker() const {
    ServerParam const& sp = ServerParam::i();
    Vector2D const& b = M_ball.pos();
    Vector2D const& v = M_ball.vel();
    Vector2D const& pos = M_world.ball().pos();
    Vector2D const& vel = M_world.ball().vel();
    if (!finite(b) || !finite(v) || !finite(pos) || !finite(vel)) return 0;

    // Where the ball would be had nobody touched it, give or take its noise and the rounding.
    double const noise = sp.ballRand() * (v.r() + printedError(v));
    double const pos_slack = noise + printedError(b) + printedError(v) + printedError(pos);
    double const vel_slack = sp.ballDecay() * (noise + printedError(v)) + printedError(vel);
    Vector2D const predicted_pos = b + v;
    Vector2D const predicted_vel = v * sp.ballDecay();
    bool const kicked = std::fabs(pos.x - predicted_pos.x) > pos_slack ||
                        std::fabs(pos.y - predicted_pos.y) > pos_slack ||
                        std::fabs(vel.x - predicted_vel.x) > vel_slack ||
                        std::fabs(vel.y - predicted_vel.y) > vel_slack;
    if (!kicked) return 0;

    // A collision, a tackle or a post changes the ball's course as well as a kick does.
    double const ball_r = M_max_size + sp.ballSize() + CONTACT_MARGIN;
    double const tackle_r = sp.tackleDist() + 1.0;
    for (GlobalPlayerObject const& p : M_world.players()) {
        if (p.pos().dist2(pos) < ball_r * ball_r) return 0;
        if (p.isTackling() && p.pos().dist2(b) < tackle_r * tackle_r) return 0;
    }
    if (nearPost(pos) || nearPost(b)) return 0;

    // Views that mark the players who kicked name the one who tried. A kick that missed is
    // marked too, so the ball's course must show that somebody kicked, and only one may have
    // tried.
    if (M_world.kickersMarked()) {
        int marked = 0;
        int kicker = 0;
        for (GlobalPlayerObject const& p : M_world.players()) {
            if (!p.kicked()) continue;
            ++marked;
            kicker = p.side() == M_world.theirSide() && validUnum(p.unum()) ? p.unum() : 0;
        }
        return marked == 1 ? kicker : 0;
    }

    // Only a player who had the ball within reach and did not turn can have kicked it.
    double const reach = M_max_kickable_area + KICK_SLACK;
    int candidates = 0;
    int kicker = 0;
    auto const count = [&](std::vector<GlobalPlayerObject const*> const& players, bool opponent) {
        for (GlobalPlayerObject const* p : players) {
            if (!validUnum(p->unum()) || p->redCard()) continue;
            Seen const& last =
                opponent ? M_opponents[p->unum() - 1].last : M_teammates[p->unum() - 1];
            if (!last.valid || turned(*p, last) || last.pos.dist2(b) >= reach * reach) continue;
            ++candidates;
            kicker = opponent ? p->unum() : 0;
        }
    };
    count(teammates(), false);
    count(opponents(), true);
    return candidates == 1 ? kicker : 0;
}

bool MotionTypeAnalyzer::observe(GlobalPlayerObject const& p, Seen const& last, bool kicked,
                                 bool no_dash, Evidence& evidence) const {
    Vector2D const& pos = p.pos();
    Vector2D const& vel = p.vel();
    if (!finite(pos) || !finite(vel) || !finite(last.pos) || !finite(last.vel)) return false;

    // The new velocity is the decay times the step, in each coordinate.
    bool learned = false;
    double const step_error[2] = {printedError(last.pos.x) + printedError(pos.x) + 1.0e-12,
                                  printedError(last.pos.y) + printedError(pos.y) + 1.0e-12};
    double const step[2] = {pos.x - last.pos.x, pos.y - last.pos.y};
    double const now[2] = {vel.x, vel.y};
    for (int i = 0; i < 2; ++i) {
        learned |= narrowToQuotient(now[i], printedError(now[i]) + 1.0e-15, step[i], step_error[i],
                                    evidence.decay_low, evidence.decay_high);
    }

    // Before its noise a player's velocity never exceeds his type's top speed.
    evidence.speed = std::max(0.0, std::hypot(step[0], step[1]) - step_error[0] - step_error[1]);
    learned |= evidence.speed > 0.0;

    // A player who turned or kicked did not dash: his step was his previous velocity plus a noise
    // of at most player_rand times its length in each coordinate, and his new velocity is the
    // decay times that.
    ServerParam const& sp = ServerParam::i();
    double const factor = M_world.theirSide() == LEFT ? sp.prandFactorL() : sp.prandFactorR();
    evidence.rand = sp.playerRand() * std::max(1.0, factor);
    if (no_dash) {
        double const noise =
            evidence.rand * (last.vel.r() + printedError(last.vel)) * (1.0 + 1.0e-9);
        double const before[2] = {last.vel.x, last.vel.y};
        for (int i = 0; i < 2; ++i) {
            double const error = printedError(before[i]);
            // A larger deviation means that something else moved him.
            if (std::fabs(step[i] - before[i]) > noise + step_error[i] + error) return false;
            learned |= narrowToQuotient(now[i], printedError(now[i]) + 1.0e-15, before[i],
                                        noise + error, evidence.decay_low, evidence.decay_high);
        }
    }

    // The kicker had the ball within his kickable area in the previous view.
    if (kicked) {
        evidence.reach = std::max(
            0.0, M_ball.pos().dist(last.pos) - printedError(M_ball.pos()) - printedError(last.pos));
        learned = true;
    }

    if (!learned || evidence.decay_low > evidence.decay_high) return false;
    // What no type explains is not a step of the motion model at all.
    for (TypeTraits const& type : M_types) {
        if (fits(type, evidence)) return true;
    }
    dlog.addText(Logger::WORLD,
                 "motion_type_analyzer: opponent %d: step unexplained by any type, ignored "
                 "(decay %.6f..%.6f speed %.4f reach %.4f)",
                 p.unum(), evidence.decay_low, evidence.decay_high, evidence.speed, evidence.reach);
    return false;
}

bool MotionTypeAnalyzer::fits(TypeTraits const& type, Evidence const& evidence) const {
    return type.decay_high >= evidence.decay_low && type.decay_low <= evidence.decay_high &&
           type.speed_max * (1.0 + std::sqrt(2.0) * evidence.rand) + 1.0e-9 >= evidence.speed &&
           type.kickable_area + KICK_SLACK >= evidence.reach;
}

void MotionTypeAnalyzer::countKnownTypes() {
    M_known_count.assign(M_opponents[0].excluded.size(), 0);
    for (int unum = 1; unum <= GlobalWorldModel::MAX_UNUM; ++unum) {
        Data const& d = M_opponents[unum - 1];
        int& known = M_known[unum - 1];
        known = d.type >= 0 && d.type < static_cast<int>(M_known_count.size()) ? d.type : -1;
        // An assumption counts once what he showed leaves his type alone.
        if (known >= 0 && d.assumed) {
            for (TypeTraits const& type : M_types) {
                if (type.id != known && d.excluded[type.id] == 0) known = -1;
            }
        }
        if (known >= 0) ++M_known_count[known];
    }
}

bool MotionTypeAnalyzer::teamHasNoRoomFor(int unum, int type) const {
    PlayerParam const& pp = PlayerParam::i();
    if (type == Hetero_Default && pp.allowMultDefaultType()) return false;
    if (pp.ptMax() < 1) return false;
    int const others = M_known_count[type] - (M_known[unum - 1] == type ? 1 : 0);
    return others >= pp.ptMax();
}

void MotionTypeAnalyzer::conclude(GlobalPlayerObject const& p) {
    int const unum = p.unum();
    Data& d = M_opponents[unum - 1];

    if (d.type >= 0) {
        if (d.type >= static_cast<int>(d.excluded.size()) || d.excluded[d.type] == 0) return;
        std::cout << M_world.time() << ' ' << M_world.ourTeamName() << " Coach: opponent " << unum
                  << " is not type " << d.type << ". restart analysis." << std::endl;
        dlog.addText(Logger::WORLD, "motion_type_analyzer: opponent %d is not type %d", unum,
                     d.type);
        d.restart();
        return;
    }

    int open = 0;
    int candidates = 0;
    int candidate = -1;
    for (TypeTraits const& type : M_types) {
        if (d.excluded[type.id] != 0) continue;
        ++open;
        if (teamHasNoRoomFor(unum, type.id)) continue;
        ++candidates;
        candidate = type.id;
    }
    if (open == 0 && !M_types.empty()) {
        std::cout << M_world.time() << ' ' << M_world.ourTeamName()
                  << " Coach: no player type for opponent " << unum << ". restart analysis."
                  << std::endl;
        d.restart();
    } else if (candidates == 1) {
        std::cout << M_world.time() << ' ' << M_world.ourTeamName()
                  << " Coach: determined opponent " << unum << " type = " << candidate << std::endl;
        dlog.addText(Logger::WORLD, "motion_type_analyzer: opponent %d is type %d", unum,
                     candidate);
        d.type = candidate;
    }
}

void MotionTypeAnalyzer::remember() {
    M_mode = M_world.gameMode();
    M_ball = M_world.ball();
    for (Seen& s : M_teammates) s.valid = false;
    for (Data& d : M_opponents) d.last.valid = false;
    auto const store = [](GlobalPlayerObject const& p, Seen& s) {
        s.valid = true;
        s.pos = p.pos();
        s.vel = p.vel();
        s.body = p.body().degree();
    };
    for (GlobalPlayerObject const* p : teammates()) {
        if (validUnum(p->unum())) store(*p, M_teammates[p->unum() - 1]);
    }
    for (GlobalPlayerObject const* p : opponents()) {
        if (validUnum(p->unum())) store(*p, M_opponents[p->unum() - 1].last);
    }
}

}  // namespace vesk
