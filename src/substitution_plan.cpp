#include "substitution_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vesk/param/server_param.h"

using vesk::GameMode;
using vesk::ServerParam;

namespace {

// Far beyond any match: the cycle of a capacity that does not run out.
const double NEVER = 1.0e12;

// Capacity below this much is gone: less than a step of recovery.
const double EMPTY = 1.0;

// Modes in which the server accepts a change and a change can spare something: not in play,
// and not the pauses between the halves, which the kick-off ends with everybody restored.
bool stoppage(GameMode const& mode) {
    switch (mode.type()) {
        case GameMode::PlayOn:
        case GameMode::BeforeKickOff:
        case GameMode::HalfTime:
        case GameMode::TimeExtend:
        case GameMode::TimeOver:
            return false;
        default:
            return !mode.isPenaltyKickMode();
    }
}

}  // namespace

// What every forecast of one decision shares.
struct SubstitutionPlan::Context {
    vesk::MatchHalves halves = vesk::MatchHalves::fromServerParam();
    double rate = 0.0;  // stoppages a cycle
    double draw = 0.0;  // the chance of extra time
    double new_inc_max = 0.0;
    double stamina_max = 0.0;
    double tired = 0.0;  // the stamina below which a player is exhausted
    double recover_min = 0.0;
    double recover_dec = 0.0;
    double recover_thr = 0.0;  // the stamina at or below which the recovery falls
};

SubstitutionPlan::SubstitutionPlan()
    : M_first_kick_off(-1), M_last_cycle(-1), M_stopped(false), M_stoppages(0) {}

void SubstitutionPlan::observe(vesk::GameTime const& time, GameMode const& mode,
                               std::vector<Player> const& players) {
    long const cycle = time.cycle();
    if (M_first_kick_off < 0) {
        if (mode.type() != GameMode::KickOff && mode.type() != GameMode::PlayOn) return;
        M_first_kick_off = cycle;
    }
    // A stoppage counts once, from play into a mode in which the server takes changes; the
    // kick-off after a pause is none.
    if (mode.type() == GameMode::PlayOn) {
        M_stopped = false;
    } else {
        if (!M_stopped && stoppage(mode) && cycle > M_first_kick_off) ++M_stoppages;
        M_stopped = true;
    }
    M_players = players;
    if (cycle <= M_last_cycle) return;
    M_last_cycle = cycle;

    ServerParam const& sp = ServerParam::i();
    double const free_stamina = sp.effortDecThr() * sp.staminaMax();
    vesk::MatchHalves const halves = vesk::MatchHalves::fromServerParam();
    for (Player const& p : players) {
        if (p.unum < 1 || p.unum > 11) continue;
        Track& track = M_tracks[p.unum - 1];
        if (track.restored != p.restored_cycle) {
            track = Track();
            track.restored = p.restored_cycle;
        }
        // The capacity given back as regular time ends starts the drain anew.
        if (!track.capacities.empty() && p.capacity > track.capacities.back().second + EMPTY) {
            track.capacities.clear();
            track.empty_since = -1;
            track.exhausted_since = -1;
        }
        track.capacities.emplace_back(cycle, p.capacity);
        while (track.capacities.front().first < cycle - cyclesOf(DRAIN_WINDOW_SHARE)) {
            track.capacities.pop_front();
        }
        if (track.last_cycle >= 0 && track.last_stamina > free_stamina &&
            track.last_capacity > 0.0) {
            // What he recovered out of his capacity plus what his stamina fell by.
            double const spent =
                (track.last_capacity - p.capacity) + (track.last_stamina - p.stamina);
            track.spent += std::max(0.0, spent);
            track.spent_cycles += cycle - track.last_cycle;
        }
        if (p.capacity <= EMPTY && track.empty_since < 0) track.empty_since = cycle;
        if (p.capacity <= EMPTY && p.stamina < free_stamina && track.exhausted_since < 0) {
            track.exhausted_since = cycle;
        }
        if (p.capacity > EMPTY) {
            track.working_stamina += p.stamina;
            ++track.working_cycles;
        }
        track.last_cycle = cycle;
        track.last_stamina = p.stamina;
        track.last_capacity = p.capacity;
        if (sampled(track, p, cycle)) {
            // How long a player in his place lasts from his restore or the kick-off, for the
            // halves to come and for whoever comes in after him.
            Profile& profile = M_profiles[p.unum - 1];
            Estimate const e = estimate(track, p, cycle);
            // The step of a half's last cycle is still that half's.
            long const start =
                std::max(p.restored_cycle, halves.halfStart(std::max(0L, cycle - 1)));
            profile.known = true;
            profile.work = e.work;
            profile.working = e.working;
            profile.fall = e.fall;
            profile.lasts = e.exhausted >= NEVER ? NEVER : e.exhausted - start;
        }
    }
}

SubstitutionPlan::Estimate SubstitutionPlan::estimate(Track const& track, Player const& p,
                                                      long cycle) {
    ServerParam const& sp = ServerParam::i();
    double const tired = sp.effortDecThr() * sp.staminaMax();
    Estimate e;
    if (track.capacities.size() >= 2) {
        auto const& first = track.capacities.front();
        auto const& last = track.capacities.back();
        e.drain = std::max(0.0, (first.second - last.second) / double(last.first - first.first));
    }
    e.work = track.spent_cycles > 0 ? track.spent / double(track.spent_cycles) : e.drain;
    // A window long enough to mean something: the first few hundred cycles of a half, or a
    // burst of running, say little of how fast the rest of it drains a player.
    if (p.drain >= 0.0) e.drain = std::min(p.drain, p.stamina_inc_max) * p.recovery;
    if (p.work >= 0.0) e.work = p.work;
    // Once the capacity is gone his stamina falls from where he keeps it while he works to the
    // point where he counts as exhausted, at his work rate.
    e.working =
        track.working_cycles > 0 ? track.working_stamina / double(track.working_cycles) : p.stamina;
    e.fall = e.work > 0.0 ? std::max(0.0, e.working - tired) / e.work : NEVER;
    if (track.empty_since >= 0) {
        e.empty = double(track.empty_since);
    } else if (e.drain > 0.0) {
        e.empty = std::min(NEVER, cycle + p.capacity / e.drain);
    } else {
        e.empty = NEVER;
    }
    if (track.exhausted_since >= 0) {
        e.exhausted = double(track.exhausted_since);
    } else if (track.empty_since >= 0) {
        e.exhausted = e.work > 0.0 ? cycle + std::max(0.0, p.stamina - tired) / e.work : NEVER;
    } else {
        e.exhausted = std::min(NEVER, e.empty + e.fall);
    }
    return e;
}

long SubstitutionPlan::cyclesOf(double share) {
    long const half = vesk::MatchHalves::fromServerParam().halfCycles();
    return std::max(1L, std::lround(share * double(half)));
}

bool SubstitutionPlan::sampled(Track const& track, Player const& p, long cycle) {
    return track.restored == p.restored_cycle &&
           cycle - p.restored_cycle >= cyclesOf(MIN_SAMPLES_SHARE);
}

double SubstitutionPlan::stoppageRate() const {
    long const played = M_first_kick_off < 0 ? 0 : std::max(0L, M_last_cycle - M_first_kick_off);
    return (M_stoppages + 1.0) / double(played + cyclesOf(PRIOR_STOPPAGE_SHARE));
}

double SubstitutionPlan::drawChance(GameMode const& mode, long cycle) const {
    vesk::MatchHalves const halves = vesk::MatchHalves::fromServerParam();
    if (!halves.extraTimePossible()) return 0.0;
    long const played = M_first_kick_off < 0 ? 0 : std::max(0L, cycle - M_first_kick_off);
    long const left = std::max(0L, halves.normalEnd() - cycle);
    int const goals = std::max(0, mode.scoreLeft()) + std::max(0, mode.scoreRight());
    // Each team scores at the rate seen so far, with a prior of one goal in PRIOR_GOAL_SHARE.
    double const rate = (goals + 2.0) / (2.0 * (played + cyclesOf(PRIOR_GOAL_SHARE)));
    double const mean = std::min(100.0, rate * left);
    int const lead = std::min(200, std::abs(mode.scoreLeft() - mode.scoreRight()));
    // Both teams' goals to come are Poisson: the chance that the one behind scores exactly the
    // lead more than the other.
    std::vector<double> p(400, 0.0);
    p[0] = std::exp(-mean);
    for (std::size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * mean / double(k);
    double draw = 0.0;
    for (std::size_t k = 0; k + lead < p.size(); ++k) draw += p[k] * p[k + lead];
    return std::clamp(draw, 0.0, 1.0);
}

double SubstitutionPlan::extraTimeExhausted(Forecast const& f, double empty, double recovery,
                                            double inc_max, Context const& c) const {
    // Extra time brings the capacity back, not the stamina nor the recovery: what he ends regular
    // time with decides whether he can keep his stamina up in extra time.
    long const end = c.halves.normalEnd();
    // Working, he keeps his stamina where he keeps it; once empty, it only falls.
    double stamina = f.working;
    if (empty < end) {
        double const from = std::max(empty, double(f.now));
        double const at = empty <= f.now ? f.stamina : f.working;
        double const spent = f.work * (end - from);
        stamina = std::max(0.0, at - spent);
        // His recovery falls every step his stamina is down at the threshold.
        double const low = std::max(0.0, (end - from) - std::max(0.0, at - c.recover_thr) / f.work);
        recovery = std::max(c.recover_min, recovery - c.recover_dec * low);
    }
    double const supply = recovery * inc_max;
    if (supply >= f.work) return 0.0;
    double const falls = std::max(0.0, stamina - c.tired) / (f.work - supply);
    return std::max(0.0, c.halves.extraEnd() - (end + falls));
}

double SubstitutionPlan::gainAt(Forecast const& f, double exhausted, long s,
                                Context const& c) const {
    long const normal_end = c.halves.normalEnd();
    // A fresh player runs empty after fresh_lasts and is exhausted as soon after as this one.
    double const fresh_empty = s + f.fresh_lasts;
    double const fresh_exhausted = std::min(NEVER, fresh_empty + f.fall);
    double const empty = exhausted >= NEVER ? NEVER : exhausted - f.fall;
    if (s < normal_end) {
        // In regular time a player is exhausted from his capacity's end to the next kick-off.
        long const end = c.halves.halfEnd(s);
        double gain = std::max(0.0, end - std::max(double(s), exhausted)) -
                      std::max(0.0, end - fresh_exhausted);
        if (end == normal_end && c.halves.extraTimePossible()) {
            // In a half to come he starts it restored.
            bool const now = f.half_start == c.halves.halfStart(s);
            gain += c.draw * (extraTimeExhausted(f, empty, now ? f.recovery : 1.0, f.inc_max, c) -
                              extraTimeExhausted(f, fresh_empty, 1.0, c.new_inc_max, c));
        }
        return gain;
    }
    // In extra time nothing is restored any more: he is exhausted once his capacity is gone or
    // once his stamina falls below the threshold for good, his recovery too low to lift it.
    auto exhausted_steps = [&](double start, double stamina, double recovery, double inc_max) {
        double const supply = recovery * inc_max;
        if (supply < f.work) {
            start = std::min(start, s + std::max(0.0, stamina - c.tired) / (f.work - supply));
        }
        return std::max(0.0, c.halves.extraEnd() - std::max(double(s), start));
    };
    return exhausted_steps(exhausted, f.stamina, f.recovery, f.inc_max) -
           exhausted_steps(fresh_exhausted, c.stamina_max, 1.0, c.new_inc_max);
}

double SubstitutionPlan::expectedBest(Forecast const& f, double exhausted, long from, long to,
                                      Context const& c) const {
    // The best of the changes at the stoppages to come between from and to, which come at the
    // rate seen so far: E[max] = the integral over v of P(some stoppage where the gain >= v).
    if (to <= from) return 0.0;
    long const step = std::max(1L, (to - from) / 200);
    std::vector<double> gains;
    for (long s = from + step; s <= to; s += step)
        gains.push_back(std::max(0.0, gainAt(f, exhausted, s, c)));
    std::sort(gains.rbegin(), gains.rend());
    double best = 0.0;
    for (std::size_t j = 0; j < gains.size(); ++j) {
        double const next = j + 1 < gains.size() ? gains[j + 1] : 0.0;
        best += (gains[j] - next) * (1.0 - std::exp(-c.rate * double(step) * double(j + 1)));
    }
    return best;
}

std::string SubstitutionPlan::reason(Forecast const& f, long cycle, Context const& c, double spared,
                                     double waiting) const {
    char what[160];
    long const end = c.halves.halfEnd(cycle);
    bool const regular = cycle < c.halves.normalEnd();
    if (regular && f.empty < end) {
        long const empty = std::lround(f.empty);
        std::snprintf(what, sizeof(what),
                      "player %d %s empty ~%ld, %ld cycles before the half ends", f.unum,
                      empty <= cycle ? "ran" : "runs", empty, end - empty);
    } else {
        std::snprintf(what, sizeof(what),
                      "player %d plays on with recovery ~%.2f and stamina ~%.0f", f.unum,
                      f.recovery, f.stamina);
    }
    // The figures are expectations: say what they are weighted by, or a reader takes the steps
    // of an extra time that may never come for certain ones. A change now in the half that ends
    // regular time counts extra time's steps at its chance; a later use counts at the chance of
    // a stoppage to make it in, and of extra time where that may follow.
    bool const extra_possible = regular && c.halves.extraTimePossible();
    char now[96] = "";
    if (extra_possible && end == c.halves.normalEnd()) {
        std::snprintf(now, sizeof(now), " (those of extra time weighted by its chance, ~%ld%%)",
                      std::lround(100.0 * c.draw));
    }
    char rest[320];
    std::snprintf(
        rest, sizeof(rest),
        "; a fresh player lasts ~%.0f cycles: changing now spares ~%.0f exhausted steps%s, "
        "keeping the change ~%.0f (its best later use, weighted by the chance%s)",
        std::min(f.fresh_lasts, 99999.0), spared, now, waiting,
        extra_possible ? "s of a stoppage then and of extra time" : " of a stoppage then");
    return std::string(what) + rest;
}

std::vector<SubstitutionPlan::Change> SubstitutionPlan::decide(vesk::GameTime const& time,
                                                               GameMode const& mode,
                                                               int changes_left,
                                                               double new_inc_max) const {
    ServerParam const& sp = ServerParam::i();
    long const t = time.cycle();
    Context c;
    // The kick-off after a pause restores everybody anyway; the pause before extra time is the
    // exception, as it restores the capacity alone.
    bool const extra_pause =
        (mode.type() == GameMode::TimeExtend || mode.type() == GameMode::BeforeKickOff) &&
        t >= c.halves.normalEnd() && c.halves.normalEnd() > 0;
    if (changes_left <= 0 || sp.staminaCapacity() < 0.0 || M_first_kick_off < 0) return {};
    if (!stoppage(mode) && !extra_pause) return {};
    // Nor at the kick-off that ends the pause: everybody has just been restored.
    if (t < c.halves.normalEnd() && t == c.halves.halfStart(t)) return {};
    if (c.halves.halfEnd(t) < 0) return {};
    c.rate = stoppageRate();
    c.draw = drawChance(mode, t);
    c.new_inc_max = new_inc_max;
    c.stamina_max = sp.staminaMax();
    c.tired = sp.effortDecThr() * sp.staminaMax();
    c.recover_min = sp.recoverMin();
    c.recover_dec = sp.recoverDec();
    c.recover_thr = sp.recoverDecThr() * sp.staminaMax();

    std::vector<Forecast> forecasts;
    for (Player const& p : M_players) {
        if (!p.changeable || p.unum < 2 || p.unum > 11) continue;
        Track const& track = M_tracks[p.unum - 1];
        Profile const& profile = M_profiles[p.unum - 1];
        Forecast f;
        f.unum = p.unum;
        f.stamina = p.stamina;
        f.recovery = p.recovery;
        f.inc_max = p.stamina_inc_max;
        f.half_start = c.halves.halfStart(t);
        f.now = t;
        if (sampled(track, p, t)) {
            Estimate const e = estimate(track, p, t);
            f.working = e.working;
            f.work = e.work;
            f.fall = e.fall;
            f.empty = e.empty;
            f.exhausted = e.exhausted;
            f.lasts = f.exhausted >= NEVER ? NEVER
                                           : f.exhausted - std::max(p.restored_cycle, f.half_start);
        } else if (profile.known) {
            // Just restored: he will last as long as the last one in his place did.
            f.work = profile.work;
            f.working = profile.working;
            f.fall = profile.fall;
            f.lasts = profile.lasts;
            f.exhausted =
                f.lasts >= NEVER ? NEVER : std::max(p.restored_cycle, f.half_start) + f.lasts;
            f.empty = std::min(NEVER, f.exhausted - f.fall);
        } else {
            continue;
        }
        // A fresh player draws his capacity at most at recovery 1 times his type's
        // stamina_inc_max a step, and no faster than this one works. Where this one's own
        // capacity lasted (or will last) from his restore is known, that, scaled from his type
        // to the new one, bounds it too: it holds the steps of a standing clock and whatever
        // else the rates miss. He is taken to last a little less, so that of two moments alike
        // the later, surer one wins.
        double fresh = NEVER;
        double const fresh_drain = std::min(f.work, new_inc_max);
        if (fresh_drain > 0.0) fresh = sp.staminaCapacity() / fresh_drain;
        double const own = f.empty - std::max(p.restored_cycle, f.half_start);
        double const own_drain = std::min(f.work, f.inc_max);
        if (f.empty < NEVER && own > 0.0 && fresh_drain > 0.0) {
            fresh = std::min(fresh, own * own_drain / fresh_drain);
        }
        f.fresh_lasts = std::min(NEVER, (1.0 - FRESH_MARGIN) * fresh);
        forecasts.push_back(f);
    }

    // The uses of a change other than now, with their worth. A player takes at most one use of
    // each group: later in this half (and, in the half that ends regular time, the pause before
    // extra time) is group 0, each half to come a group of its own. A player changed now has
    // no use left in this half, and in the halves to come lasts as the fresh player does.
    struct Option {
        double worth;
        std::size_t player;
        long group;
    };
    long const normal_end = c.halves.normalEnd();
    long const segment_end = t < normal_end ? c.halves.halfEnd(t) - 1 : c.halves.extraEnd() - 1;
    auto const laterUses = [&](std::size_t i, bool changed, std::vector<Option>& out) {
        Forecast const& f = forecasts[i];
        if (!changed) out.push_back({expectedBest(f, f.exhausted, t, segment_end, c), i, 0});
        if (t >= normal_end) return;
        // What the fresh player lasts in a half to come, without the margin that makes the
        // later of two moments alike win in this one.
        double const fresh = std::min(NEVER, f.fresh_lasts / (1.0 - FRESH_MARGIN) + f.fall);
        double const lasts = changed ? fresh : f.lasts;
        // The halves to come: he will run empty as far into each as into this one.
        long group = 0;
        for (long start = c.halves.halfEnd(t); start < normal_end; start += c.halves.halfCycles()) {
            ++group;
            if (lasts >= NEVER) continue;
            out.push_back(
                {expectedBest(f, start + lasts, start, start + c.halves.halfCycles() - 1, c), i,
                 group});
        }
        if (!c.halves.extraTimePossible() || (changed && group == 0)) return;
        // The pause before extra time, for the half that ends regular time.
        bool const now = group == 0;
        double const empty =
            now || lasts >= NEVER ? f.empty : normal_end - c.halves.halfCycles() + lasts - f.fall;
        double const worth =
            c.draw * (extraTimeExhausted(f, empty, now ? f.recovery : 1.0, f.inc_max, c) -
                      extraTimeExhausted(f, normal_end + f.fresh_lasts, 1.0, c.new_inc_max, c));
        out.push_back({worth, i, group});
    };
    std::vector<double> now(forecasts.size());
    std::vector<std::vector<Option>> kept(forecasts.size()), changed(forecasts.size());
    for (std::size_t i = 0; i < forecasts.size(); ++i) {
        now[i] = gainAt(forecasts[i], forecasts[i].exhausted, t, c);
        laterUses(i, false, kept[i]);
        laterUses(i, true, changed[i]);
    }

    // The best later uses of `left` changes when the players in `now_set` are changed now.
    double const least = double(cyclesOf(MIN_SPARED_SHARE));
    auto const laterWorth = [&](int left, std::vector<bool> const& now_set) {
        std::vector<Option> pool;
        for (std::size_t i = 0; i < forecasts.size(); ++i) {
            auto const& uses = now_set[i] ? changed[i] : kept[i];
            pool.insert(pool.end(), uses.begin(), uses.end());
        }
        std::stable_sort(pool.begin(), pool.end(),
                         [](Option const& a, Option const& b) { return a.worth > b.worth; });
        std::vector<std::pair<std::size_t, long>> used;
        double worth = 0.0;
        for (Option const& o : pool) {
            if (left == 0 || o.worth < least) break;
            std::pair<std::size_t, long> const use(o.player, o.group);
            if (std::find(used.begin(), used.end(), use) != used.end()) continue;
            used.push_back(use);
            worth += o.worth;
            --left;
        }
        return worth;
    };

    // Whom to change now: every set of the players most worth a change now, up to the changes
    // left, with the best later uses of the others; the most worth overall, the larger set of
    // two alike.
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < forecasts.size(); ++i) {
        if (now[i] >= least) candidates.push_back(i);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](std::size_t a, std::size_t b) { return now[a] > now[b]; });
    if (candidates.size() > MAX_CANDIDATES) candidates.resize(MAX_CANDIDATES);
    std::vector<bool> best_set(forecasts.size(), false);
    double best = laterWorth(changes_left, best_set);
    double best_now = 0.0;
    for (unsigned mask = 1; mask < (1u << candidates.size()); ++mask) {
        int const size = __builtin_popcount(mask);
        if (size > changes_left) continue;
        std::vector<bool> set(forecasts.size(), false);
        double now_worth = 0.0;
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if ((mask & (1u << k)) == 0) continue;
            set[candidates[k]] = true;
            now_worth += now[candidates[k]];
        }
        double const total = now_worth + laterWorth(changes_left - size, set);
        if (total > best + 1e-6 || (total > best - 1e-6 && now_worth > best_now)) {
            best = total;
            best_now = now_worth;
            best_set = set;
        }
    }

    std::vector<Change> changes;
    for (std::size_t i : candidates) {
        if (!best_set[i]) continue;
        Change change;
        change.unum = forecasts[i].unum;
        change.spared = now[i];
        // What keeping the change was worth: his best use but now.
        for (Option const& o : kept[i]) change.waiting = std::max(change.waiting, o.worth);
        change.reason = reason(forecasts[i], t, c, change.spared, change.waiting);
        changes.push_back(change);
    }
    return changes;
}
