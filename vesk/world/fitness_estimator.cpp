#include "vesk/world/fitness_estimator.h"

#include <algorithm>
#include <cmath>

#include "vesk/agent/logger.h"
#include "vesk/codec/audio_codec.h"
#include "vesk/codec/audio_memory.h"
#include "vesk/param/player_param.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"
#include "vesk/world/global_world_model.h"
#include "vesk/world/match_halves.h"
#include "vesk/world/motion_checks.h"

namespace vesk {
namespace {

using Fitness = FitnessEstimator::Fitness;

// While a player's type is open his estimate is the mean over the types still possible: these
// add one type's estimate to the sum and take the mean of count of them.
void addTo(Fitness& sum, Fitness const& f) {
    sum.stamina += f.stamina;
    sum.effort += f.effort;
    sum.recovery += f.recovery;
    sum.capacity += f.capacity;
}

Fitness meanOf(Fitness const& sum, int count) {
    Fitness mean;
    mean.stamina = sum.stamina / count;
    mean.effort = sum.effort / count;
    mean.recovery = sum.recovery / count;
    mean.capacity = sum.capacity / count;
    return mean;
}

// The steps from before to after, at most MAX_STEPS_BETWEEN; none unless after comes later. A
// garbled view may carry any time, even at the ends of the counter: no overflow then.
constexpr long MAX_STEPS_BETWEEN = 1000;
long stepsBetween(long before, long after) {
    if (after <= before) return 0;
    unsigned long const gap =
        static_cast<unsigned long>(after) - static_cast<unsigned long>(before);
    return gap > static_cast<unsigned long>(MAX_STEPS_BETWEEN) ? MAX_STEPS_BETWEEN
                                                               : static_cast<long>(gap);
}

// The server chooses the number of types; an open type keeps one estimate per type, so a
// server announcing an absurd number must not make them huge.
constexpr int MAX_PLAYER_TYPES = 1000;

// A collision leaves the colliders touching: the place shows the step that the velocity says
// only roughly.
constexpr double COLLISION_PLACE_SLACK = 0.1;
constexpr double COLLISION_PLACE_SHARE = 0.3;

// How near the threshold of recover_dec_thr the stamina estimate must come for the recovery
// estimate to be in doubt.
constexpr double RECOVERY_DOUBT_BAND = 300.0;

// Slower than this, and printed at the same place, a player did not dash.
constexpr double STILL_SPEED = 1.0e-4;

// How far above the largest power the noise may make a full-power dash look.
constexpr double FULL_POWER_SLACK = 1.2;

int typeCount() { return std::clamp(PlayerParam::i().playerTypes(), 0, MAX_PLAYER_TYPES); }

bool validUnum(int unum) { return 1 <= unum && unum <= GlobalWorldModel::MAX_UNUM; }

int teamIndex(SideID side) { return side == LEFT ? 0 : 1; }

double normalizeDegree(double d) {
    d = std::fmod(d, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return d;
}

// How much of a dash's power reaches the acceleration in the direction dir, relative to the
// body: all of it straight ahead, side_dash_rate sideways, back_dash_rate straight back.
double dirRate(double dir) {
    ServerParam const& sp = ServerParam::i();
    double const a = std::fabs(dir);
    if (a <= 90.0) return sp.sideDashRate() + (1.0 - sp.sideDashRate()) * (1.0 - a / 90.0);
    return sp.backDashRate() - (sp.backDashRate() - sp.sideDashRate()) * (1.0 - (a - 90.0) / 90.0);
}

bool turned(GlobalPlayerObject const& p, double last_body) {
    return std::fabs(p.body().degree() - last_body) > 0.5;
}

}  // namespace

FitnessEstimator::Candidate::Candidate(Fitness const& f, double power)
    : stamina(static_cast<float>(f.stamina)),
      effort(static_cast<float>(f.effort)),
      recovery(static_cast<float>(f.recovery)),
      capacity(static_cast<float>(f.capacity)),
      last_power(static_cast<float>(power)) {}

FitnessEstimator::Fitness FitnessEstimator::Candidate::fitness() const {
    Fitness f;
    f.stamina = stamina;
    f.effort = effort;
    f.recovery = recovery;
    f.capacity = capacity;
    return f;
}

FitnessEstimator::FitnessEstimator(GlobalWorldModel const& world)
    : M_world(world),
      M_updated_time(-1, 0),
      M_extra_time_restored(false),
      M_restore_capacity_after(-1),
      M_heard_stamina_time(-1, 0),
      M_heard_recovery_time(-1, 0),
      M_max_size(0.0) {
    for (auto& team : M_players) {
        for (Player& player : team) player.restore = true;
    }
}

FitnessEstimator::Player* FitnessEstimator::find(SideID side, int unum) {
    if (side == NEUTRAL || !validUnum(unum)) return nullptr;
    return &M_players[teamIndex(side)][unum - 1];
}

FitnessEstimator::Player const* FitnessEstimator::find(SideID side, int unum) const {
    if (side == NEUTRAL || !validUnum(unum)) return nullptr;
    return &M_players[teamIndex(side)][unum - 1];
}

FitnessEstimator::Fitness const* FitnessEstimator::fitness(SideID side, int unum) const {
    Player const* player = find(side, unum);
    // Nothing is known of a player before a view shows him.
    if (!player || player->restored_cycle < 0) return nullptr;
    if (player->type < 0 && player->candidates.empty()) return nullptr;
    return &player->fitness;
}

int FitnessEstimator::type(SideID side, int unum) const {
    Player const* player = find(side, unum);
    return player ? player->type : -1;
}

long FitnessEstimator::restoredCycle(SideID side, int unum) const {
    Player const* player = find(side, unum);
    return player ? player->restored_cycle : -1;
}

long FitnessEstimator::seenCycle(SideID side, int unum) const {
    Player const* player = find(side, unum);
    return player ? player->seen_cycle : -1;
}

double FitnessEstimator::workRate(SideID side, int unum) const {
    Player const* player = find(side, unum);
    if (!player || !(player->work_weight > 0.0)) return -1.0;
    return player->work_sum / player->work_weight;
}

double FitnessEstimator::drainRate(SideID side, int unum) const {
    Player const* player = find(side, unum);
    if (!player || !(player->drain_weight > 0.0)) return -1.0;
    return player->drain_sum / player->drain_weight;
}

bool FitnessEstimator::forecast(SideID side, int unum, long resting, long working,
                                Fitness& out) const {
    Fitness const* now = fitness(side, unum);
    if (!now) return false;
    out = *now;
    double const power = std::max(0.0, workRate(side, unum));
    resting = std::clamp(resting, 0L, MAX_STEPS_BETWEEN);
    working = std::clamp(working, 0L, MAX_STEPS_BETWEEN);
    auto const run = [&](PlayerType const& type, Fitness& f) {
        for (long k = 0; k < resting; ++k) applyStep(type, f, 0.0);
        for (long k = 0; k < working; ++k) applyStep(type, f, power);
    };
    Player const& player = *find(side, unum);
    if (PlayerType const* type = typeOf(player.type)) {
        run(*type, out);
        return true;
    }
    // While his type is open, the mean of the forecasts of the types still possible.
    MotionTypeAnalyzer::Data const* d =
        side == M_world.ourSide() ? nullptr : M_world.motionAnalyzer().opponent(unum);
    Fitness sum;
    int count = 0;
    for (std::size_t id = 0; id < player.candidates.size(); ++id) {
        if (d && id < d->excluded.size() && d->excluded[id] != 0) continue;
        PlayerType const* type = typeOf(static_cast<int>(id));
        if (!type) continue;
        Fitness f = player.candidates[id].fitness();
        run(*type, f);
        addTo(sum, f);
        ++count;
    }
    if (count > 0) out = meanOf(sum, count);
    return true;
}

bool FitnessEstimator::countsForWork() const {
    // The pauses before and between the halves show nobody working.
    switch (M_mode.type()) {
        case GameMode::BeforeKickOff:
        case GameMode::HalfTime:
        case GameMode::TimeExtend:
        case GameMode::TimeOver:
            return false;
        default:
            return true;
    }
}

void FitnessEstimator::followWork(Player& player, Fitness const& before, StepEffect const& effect) {
    ServerParam const& sp = ServerParam::i();
    if (countsForWork()) {
        long const half = MatchHalves::fromServerParam().halfCycles();
        double const keep =
            1.0 - 1.0 / std::max(1.0, WORK_WINDOW_SHARE * static_cast<double>(half));
        if (before.stamina > sp.effortDecThr() * sp.staminaMax()) {
            player.work_sum = keep * player.work_sum + effect.cost;
            player.work_weight = keep * player.work_weight + 1.0;
        }
        // What he drew at the recovery of the step, as if his recovery had been 1: a recovery
        // that fell late in one half must not make the next, fresh, look slow to drain.
        double const recovery = player.fitness.recovery;
        if (before.capacity > 0.0 && recovery > 0.0) {
            double const drawn = (before.capacity - player.fitness.capacity) / recovery;
            player.drain_sum = keep * player.drain_sum + drawn;
            player.drain_weight = keep * player.drain_weight + 1.0;
        }
    }
    // A read-back of the recovery holds only while every step gave back recovery *
    // stamina_inc_max and the recovery cannot have fallen.
    Readback& r = player.readback;
    if (!r.anchored) return;
    double const threshold = sp.recoverDecThr() * sp.staminaMax() + RECOVERY_DOUBT_BAND;
    if (!effect.full_increase || player.fitness.stamina <= threshold) r.clean = false;
    PlayerType const* type = typeOf(player.type);
    r.cost += effect.cost;
    r.full_increase += type ? type->staminaIncMax() : 0.0;
}

void FitnessEstimator::substitute(SideID side, int unum) {
    if (Player* player = find(side, unum)) player->restore = true;
}

void FitnessEstimator::updatePlayMode(GameMode const& mode) {
    GameMode const last = M_mode;
    M_mode = mode;
    long const normal_end = MatchHalves::fromServerParam().normalEnd();
    bool const extra = normal_end > 0 && mode.time().cycle() >= normal_end;
    // When regular time ends, the server gives every player his capacity back and nothing else,
    // once, right after the last step of regular time, as it announces what follows
    // (time_extended, or the end): the stopped steps before the extra kick-off already recover
    // out of it. The announcement comes before the view of that step, so the estimate takes that
    // step first. No later half of extra time restores anything.
    if (extra && !M_extra_time_restored) {
        M_extra_time_restored = true;
        M_restore_capacity_after = normal_end;
        if (M_updated_time.cycle() >= normal_end) restoreCapacities();
        return;
    }
    // The kick-off of each normal half restores everybody. A half starts from before_kick_off,
    // which the referee announces after half_time, and which is the mode at the start.
    if (extra || mode.type() != GameMode::KickOff || last.type() == GameMode::KickOff) return;
    if (last.type() != GameMode::BeforeKickOff && last.type() != GameMode::HalfTime) return;
    for (auto& team : M_players) {
        for (Player& player : team) player.restore = true;
    }
}

void FitnessEstimator::restoreCapacities() {
    M_restore_capacity_after = -1;
    double const capacity = ServerParam::i().staminaCapacity();
    for (auto& team : M_players) {
        for (Player& player : team) {
            player.fitness.capacity = capacity;
            for (Candidate& c : player.candidates) c.capacity = static_cast<float>(capacity);
        }
    }
}

FitnessEstimator::Fitness FitnessEstimator::fresh(PlayerType const& type) const {
    ServerParam const& sp = ServerParam::i();
    Fitness f;
    f.stamina = sp.staminaMax();
    f.effort = type.effortMax();
    f.recovery = sp.recoverInit();
    f.capacity = sp.staminaCapacity();
    return f;
}

void FitnessEstimator::followType(Player& player, int type) {
    if (type == player.type) return;
    if (type >= 0 && !typeOf(type)) type = -1;
    if (type >= 0) {
        if (player.type < 0 && type < static_cast<int>(player.candidates.size())) {
            player.fitness = player.candidates[type].fitness();
            player.last_power = player.candidates[type].last_power;
        }
        player.candidates.clear();
    } else {
        // From what was believed so far, every type is possible.
        player.candidates.assign(typeCount(), Candidate(player.fitness, player.last_power));
    }
    player.type = type;
}

void FitnessEstimator::refreshTypes() {
    // Taken anew for every step: the set may have been replaced, and a look-up by id in the
    // table is much cheaper than one in the set.
    M_max_size = ServerParam::i().defaultPlayerSize();
    M_types.assign(typeCount(), nullptr);
    for (auto const& [id, type] : PlayerTypeSet::i().playerTypeMap()) {
        if (id >= 0 && id < static_cast<int>(M_types.size())) M_types[id] = &type;
        M_max_size = std::max(M_max_size, type.playerSize());
    }
}

PlayerType const* FitnessEstimator::typeOf(int id) const {
    return id >= 0 && id < static_cast<int>(M_types.size()) ? M_types[id] : nullptr;
}

void FitnessEstimator::finish() {
    // The server's last step shows in no view: the match ends with the referee's word.
    GameTime const& now = M_world.time();
    if (M_updated_time.cycle() < 0 || now.cycle() <= M_updated_time.cycle()) return;
    refreshTypes();
    long const steps = stepsBetween(M_updated_time.cycle(), now.cycle());
    M_updated_time = now;
    for (auto& team : M_players) {
        for (Player& player : team) {
            if (player.last.valid) stepPlayer(player, nullptr, steps);
        }
    }
}

void FitnessEstimator::update() {
    GameTime const& now = M_world.time();
    if (now == M_updated_time) return;

    // How many steps of the server lie between this view and the previous one: one unless views
    // were missed; none before the first view.
    long steps = 1;
    long const cycles = stepsBetween(M_updated_time.cycle(), now.cycle());
    long const stops = stepsBetween(M_updated_time.stopped(), now.stopped());
    if (M_updated_time.cycle() < 0) {
        steps = 0;
    } else if (cycles > 1 && now.stopped() == 0) {
        steps = cycles;
    } else if (now.cycle() == M_updated_time.cycle() && stops > 1) {
        steps = stops;
    }
    M_updated_time = now;
    // What the players said in the last cycle is what they had before this step.
    takeHeardReports();

    refreshTypes();

    bool seen[2][11] = {};
    for (GlobalPlayerObject const& p : M_world.players()) {
        Player* player = find(p.side(), p.unum());
        if (!player) continue;
        seen[teamIndex(p.side())][p.unum() - 1] = true;
        player->seen_cycle = now.cycle();
        followType(*player, M_world.heteroID(p.side(), p.unum()));
        stepPlayer(*player, &p, steps);
        player->last.valid = true;
        player->last.pos = p.pos();
        player->last.vel = p.vel();
        player->last.body = p.body().degree();
    }
    if (M_restore_capacity_after >= 0 && now.cycle() >= M_restore_capacity_after) {
        restoreCapacities();
    }
    for (int t = 0; t < 2; ++t) {
        for (int u = 0; u < 11; ++u) {
            Player& player = M_players[t][u];
            if (!seen[t][u]) player.last.valid = false;
            if (player.type < 0 && player.candidates.empty()) continue;
            dlog.addText(Logger::WORLD,
                         "fitness %c %d type %d stamina %.1f effort %.4f recovery %.4f "
                         "capacity %.0f",
                         t == 0 ? 'l' : 'r', u + 1, player.type, player.fitness.stamina,
                         player.fitness.effort, player.fitness.recovery, player.fitness.capacity);
        }
    }
}

void FitnessEstimator::stepPlayer(Player& player, GlobalPlayerObject const* p, long steps) {
    if (player.restore) {
        player.restore = false;
        player.restored_cycle = M_world.time().cycle();
        player.recovery_doubt = 0.0;
        player.readback = Readback();
        if (PlayerType const* type = typeOf(player.type)) player.fitness = fresh(*type);
        for (std::size_t id = 0; id < player.candidates.size(); ++id) {
            if (PlayerType const* type = typeOf(static_cast<int>(id))) {
                player.candidates[id] = Candidate(fresh(*type), 0.0);
            }
        }
    }
    if (steps <= 0) return;

    Step const step = steps == 1 && p ? observe(player, *p) : Step();
    for (long k = 0; k < steps; ++k) {
        // A step that was not seen (a missing view) probably went on as the last one; a step
        // that the motion model does not explain is taken as no dash.
        bool const last_step = k == steps - 1;
        double const imputed = last_step && step.seen ? 0.0 : player.last_power;
        bool const measure = last_step && step.observed;
        double power = imputed;
        if (PlayerType const* type = typeOf(player.type)) {
            double const d = measure ? dashPower(*type, player.fitness.effort, step) : NAN;
            if (std::isfinite(d)) power = d;
            Fitness const before = player.fitness;
            StepEffect const effect = applyStep(*type, player.fitness, power);
            followWork(player, before, effect);
            double const threshold =
                ServerParam::i().recoverDecThr() * ServerParam::i().staminaMax();
            if (std::fabs(player.fitness.stamina - threshold) <= RECOVERY_DOUBT_BAND) {
                player.recovery_doubt += ServerParam::i().recoverDec();
            }
        }
        if (!player.candidates.empty()) {
            Fitness const before = player.fitness;
            double first_cost = 0.0;
            Fitness sum;
            int count = 0;
            std::vector<char> const* excluded = excludedTypes(p);
            for (std::size_t id = 0; id < player.candidates.size(); ++id) {
                // A type the motion analysis ruled out no longer matters; should the analysis
                // start again, it starts from the estimate of the types still possible.
                if (excluded && id < excluded->size() && (*excluded)[id] != 0) continue;
                PlayerType const* type = typeOf(static_cast<int>(id));
                if (!type) continue;
                Candidate& c = player.candidates[id];
                Fitness f = c.fitness();
                double const d = measure ? dashPower(*type, f.effort, step) : NAN;
                double used = last_step && step.seen ? 0.0 : c.last_power;
                if (std::isfinite(d)) used = d;
                StepEffect const effect = applyStep(*type, f, used);
                c = Candidate(f, measure ? used : c.last_power);
                if (count == 0) {
                    power = used;
                    first_cost = effect.cost;
                }
                addTo(sum, f);
                ++count;
            }
            if (count > 0) {
                player.fitness = meanOf(sum, count);
                StepEffect effect;
                effect.cost = first_cost;
                followWork(player, before, effect);
            }
        }
        if (measure) player.last_power = power;
    }
}

std::vector<char> const* FitnessEstimator::excludedTypes(GlobalPlayerObject const* p) const {
    if (!p || p->side() == M_world.ourSide()) return nullptr;
    MotionTypeAnalyzer::Data const* d = M_world.motionAnalyzer().opponent(p->unum());
    return d ? &d->excluded : nullptr;
}

FitnessEstimator::Step FitnessEstimator::observe(Player const& player,
                                                 GlobalPlayerObject const& p) const {
    Step step;
    Seen const& last = player.last;
    if (!last.valid || !finite(p.pos()) || !finite(p.vel()) || !finite(last.pos) ||
        !finite(last.vel)) {
        return step;
    }
    step.seen = true;
    // Printed at the same place and hardly moving: no dash worth a unit of stamina, whatever
    // his type. Most players stand still most of the time.
    if (p.pos().x == last.pos.x && p.pos().y == last.pos.y && std::fabs(p.vel().x) < STILL_SPEED &&
        std::fabs(p.vel().y) < STILL_SPEED) {
        step.observed = true;
        step.still = true;
        return step;
    }
    // A player sent off shows no step of his own. One the referee may have put elsewhere (near
    // the other team's restart, say, where players keep dashing to keep their distance) shows
    // his own step only when the motion model explains it whole.
    if (p.redCard()) return step;
    step.referee = refereeMayMove(M_world, p, last.pos);
    step.observed = true;
    step.player = &p;
    // Turning, kicking and tackling take the step's action: no dash.
    step.no_dash = turned(p, last.body) || p.kicked() || p.isTackling();
    step.vel_before = last.vel;
    step.vel_after = p.vel();
    step.body = last.body;
    step.displacement = Vector2D(p.pos().x - last.pos.x, p.pos().y - last.pos.y);
    step.displacement_error = Vector2D(printedError(p.pos().x) + printedError(last.pos.x),
                                       printedError(p.pos().y) + printedError(last.pos.y));
    step.vel_error = Vector2D(2.0 * printedError(step.vel_after.x) + 1.0e-12,
                              2.0 * printedError(step.vel_after.y) + 1.0e-12);
    return step;
}

bool FitnessEstimator::touches(Step const& step) const {
    // Most steps follow the motion model and never ask: the contact test looks at every player.
    if (step.contact < 0) step.contact = freeOfContact(M_world, *step.player, M_max_size) ? 0 : 1;
    return step.contact > 0;
}

double FitnessEstimator::dashPower(PlayerType const& type, double effort, Step const& step) const {
    ServerParam const& sp = ServerParam::i();
    double const decay = type.playerDecay();
    if (!(decay > 0.0)) return NAN;
    if (step.still) return 0.0;
    // The velocity the step moved him by, noise included: the new velocity is its decay.
    Vector2D moved(step.vel_after.x / decay, step.vel_after.y / decay);
    double const error_x = step.displacement_error.x + step.vel_error.x / decay + 1.0e-9;
    double const error_y = step.displacement_error.y + step.vel_error.y / decay + 1.0e-9;
    if (std::fabs(moved.x - step.displacement.x) > error_x ||
        std::fabs(moved.y - step.displacement.y) > error_y) {
        // Something else moved him. A collision turns the velocity back to a tenth of it and
        // pushes the colliders apart: what the step moved him by is then minus ten times the
        // new velocity over the decay, and his place shows roughly that step.
        if (step.referee || !touches(step)) return NAN;
        Vector2D const back(-10.0 * moved.x, -10.0 * moved.y);
        double const tolerance = COLLISION_PLACE_SLACK + COLLISION_PLACE_SHARE * back.r();
        if (std::fabs(back.x - step.displacement.x) > tolerance ||
            std::fabs(back.y - step.displacement.y) > tolerance) {
            return NAN;
        }
        moved = back;
    }
    if (step.no_dash) return 0.0;

    Vector2D const accel(moved.x - step.vel_before.x, moved.y - step.vel_before.y);
    double const length = accel.r();
    if (length < 1.0e-9) return 0.0;
    double dir = normalizeDegree(accel.th().degree() - step.body);
    // The noise turns a dash straight ahead by up to its share of the acceleration, and any turn
    // makes the dash look more expensive than it was; most dashes go straight ahead, so one
    // that may have is taken as such.
    double const noise = std::sqrt(2.0) * sp.playerRand() * moved.r();
    if (std::fabs(dir) <= std::atan2(noise, length) * 180.0 / M_PI) dir = 0.0;
    if (sp.dashAngleStep() > 0.0) dir = sp.dashAngleStep() * std::round(dir / sp.dashAngleStep());
    dir = std::clamp(dir, sp.minDashAngle(), sp.maxDashAngle());
    double const rate = type.dashPowerRate() * std::max(effort, 1.0e-3);
    double const power = length / (rate * dirRate(dir));
    if (sp.minDashPower() < 0.0 && std::fabs(dir) > 90.0 && power > sp.maxDashPower()) {
        // Too strong for a dash in that direction: a dash with negative power pushes him the
        // other way, at twice the cost.
        double const back = normalizeDegree(dir + 180.0);
        return std::max(sp.minDashPower(), -length / (rate * dirRate(back)));
    }
    // The noise makes a full-power dash look stronger as often as weaker: cutting it at the
    // largest power would make full-power dashes look cheap on average.
    return std::min(power, sp.maxDashPower() * FULL_POWER_SLACK);
}

FitnessEstimator::StepEffect FitnessEstimator::applyStep(PlayerType const& type, Fitness& f,
                                                         double power) const {
    ServerParam const& sp = ServerParam::i();
    StepEffect effect;
    // Rested and not dashing: nothing changes.
    if (power == 0.0 && f.stamina >= sp.staminaMax() && f.effort >= type.effortMax()) {
        return effect;
    }
    // A dash backwards costs twice its power; none costs more than the stamina left with the
    // type's extra stamina.
    double cost = power >= 0.0 ? power : -2.0 * power;
    cost = std::min(cost, f.stamina + type.extraStamina());
    f.stamina = std::max(0.0, f.stamina - cost);
    effect.cost = cost;

    double const max = sp.staminaMax();
    if (f.stamina <= sp.recoverDecThr() * max) {
        f.recovery = std::max(sp.recoverMin(), f.recovery - sp.recoverDec());
    }
    if (f.stamina <= sp.effortDecThr() * max) {
        f.effort = std::max(type.effortMin(), f.effort - sp.effortDec());
    }
    if (f.stamina >= sp.effortIncThr() * max) {
        f.effort = std::min(type.effortMax(), f.effort + sp.effortInc());
    }
    double const full = f.recovery * type.staminaIncMax();
    double inc = std::min(full, max - f.stamina);
    if (f.capacity >= 0.0) {
        inc = std::min(inc, f.capacity);
        f.capacity -= inc;
    }
    f.stamina += inc;
    effect.full_increase = inc >= full;
    return effect;
}

void FitnessEstimator::takeHeardReports() {
    AudioMemory const* memory = M_world.audioMemory();
    if (!memory) return;
    if (memory->staminaTime() != M_heard_stamina_time) {
        M_heard_stamina_time = memory->staminaTime();
        for (AudioMemory::Stamina const& s : memory->stamina()) hearStamina(s.sender, s.rate);
    }
    if (memory->recoveryTime() != M_heard_recovery_time) {
        M_heard_recovery_time = memory->recoveryTime();
        for (AudioMemory::Recovery const& r : memory->recovery()) hearRecovery(r.sender, r.rate);
    }
}

void FitnessEstimator::hearStamina(int unum, double rate) {
    Player* player = find(M_world.ourSide(), unum);
    if (!player || player->type < 0) return;
    ServerParam const& sp = ServerParam::i();
    // The say codec rounds the rate to one of its steps.
    double const half_step = sp.staminaMax() / (2.0 * (AudioCodec::CHAR_SIZE - 1));
    double const told = rate * sp.staminaMax();
    player->fitness.stamina =
        std::clamp(player->fitness.stamina, told - half_step, told + half_step);
    readBackRecovery(*player, unum, told);
}

void FitnessEstimator::readBackRecovery(Player& player, int unum, double told) {
    // Between two reports his stamina changed by what recovery gave back less what his dashes
    // cost: while every step gave back recovery * stamina_inc_max, that tells the recovery.
    // Only a recovery above the estimate is taken: one below may as well be a capacity the
    // estimate holds and the player no longer has.
    ServerParam const& sp = ServerParam::i();
    Readback& r = player.readback;
    if (r.anchored && r.clean && r.full_increase < READBACK_INCREASE) return;
    if (r.anchored && r.clean) {
        double const read = (told - r.told + r.cost) / r.full_increase;
        if (read > player.fitness.recovery + READBACK_MARGIN) {
            dlog.addText(Logger::WORLD,
                         "fitness_estimator: player %d recovers at %.3f, estimate %.3f: raised",
                         unum, read, player.fitness.recovery);
            player.fitness.recovery = std::min(read, sp.recoverInit());
            player.recovery_doubt = 0.0;
        }
    }
    r = Readback();
    r.anchored = true;
    r.told = told;
}

void FitnessEstimator::hearRecovery(int unum, double rate) {
    Player* player = find(M_world.ourSide(), unum);
    if (!player || player->type < 0) return;
    ServerParam const& sp = ServerParam::i();
    double const span = sp.recoverInit() - sp.recoverMin();
    double const half_step = span / (2.0 * (AudioCodec::CHAR_SIZE - 1));
    double const told = sp.recoverMin() + rate * span;
    // Recovery only falls, and only while stamina is at most recover_dec_thr: the estimate can
    // be wrong only by the steps at which its stamina was too near that threshold to tell. A
    // report further off than that cannot be the player's recovery.
    if (std::fabs(told - player->fitness.recovery) > player->recovery_doubt + half_step) {
        dlog.addText(Logger::WORLD,
                     "fitness_estimator: player %d said recovery %.3f, estimate %.3f: ignored",
                     unum, told, player->fitness.recovery);
        return;
    }
    player->fitness.recovery =
        std::clamp(player->fitness.recovery, told - half_step, told + half_step);
    player->recovery_doubt = 0.0;
}

}  // namespace vesk
