#include "fitness_telling.h"

#include <algorithm>
#include <cmath>

#include "vesk/param/server_param.h"
#include "vesk/world/match_halves.h"

using vesk::GameMode;
using vesk::ServerParam;

FitnessTelling::FitnessTelling() : M_heard(-1), M_previous_heard(-1) {}

long FitnessTelling::hearingCycle(Moment const& m) const {
    long const t = m.now.cycle();
    // Before the first kick-off nobody has played yet, and the kick-off restores everybody.
    if (!m.allowed || t <= 0) return -1;
    vesk::MatchHalves const halves = vesk::MatchHalves::fromServerParam();
    switch (m.mode.type()) {
        case GameMode::TimeOver:
            return -1;
        case GameMode::HalfTime:
        case GameMode::BeforeKickOff:
            // The kick-off of a normal half restores everybody; the pause before extra time
            // gives back the capacity alone, and what the players bring into it matters.
            return t < halves.normalEnd() ? -1 : t;
        case GameMode::PlayOn: {
            // Held clang_mess_delay cycles, or until play stops: at the end of the half, or at
            // the next stoppage, which comes at the rate seen so far.
            double heard = double(t) + std::max(0, ServerParam::i().clangMessDelay());
            if (m.stoppage_rate > 0.0) heard = std::min(heard, t + 1.0 / m.stoppage_rate);
            long const end = halves.halfEnd(t);
            if (end > t) heard = std::min(heard, double(end));
            return static_cast<long>(std::floor(heard));
        }
        case GameMode::TimeExtend:
        case GameMode::AfterGoal:
            // Nobody can end these with a kick: the message is heard at the next step.
            return t;
        default:
            // A set piece ends the moment its kick is read, and a message said in that cycle
            // is held as if in play: speak only before anyone may take it.
            return m.mode_lasted < SET_PIECE_SAFE_STEPS ? t : -1;
    }
}

long FitnessTelling::restingSteps(Moment const& m) {
    long wait = 0;
    switch (m.mode.type()) {
        case GameMode::AfterGoal:
            wait = AFTER_GOAL_WAIT;
            break;
        case GameMode::Offside:
        case GameMode::BackPass:
        case GameMode::FreeKickFault:
        case GameMode::CatchFault:
        case GameMode::FoulCharge:
        case GameMode::FoulPush:
        case GameMode::IllegalDefense:
            wait = AFTER_FOUL_WAIT;
            break;
        default:
            return 0;
    }
    // The standing clock counts its steps in the stopped count of the mode's cycle.
    if (m.now.cycle() != m.mode.time().cycle()) return 0;
    return std::max(0L, wait + 1 - (m.now.stopped() - m.mode.time().stopped()));
}

long FitnessTelling::spacing(Moment const& m) const {
    if (m.allowance_left < 0) return MIN_SPACING;
    int const left = m.allowance_left - m.reserved;
    if (left <= 0) return -1;
    // The server adds a batch when regular time ends: until then, the messages left must last
    // to that cycle; after it, to the end of the match.
    vesk::MatchHalves const halves = vesk::MatchHalves::fromServerParam();
    long const t = m.now.cycle();
    long const until = t < halves.normalEnd() ? halves.normalEnd() : halves.extraEnd();
    return std::max(MIN_SPACING, std::max(0L, until - t) / left);
}

long FitnessTelling::nextChance(Moment const& m) {
    if (m.mode.type() != GameMode::PlayOn) return 0;
    long const wait = ServerParam::i().freeformWaitPeriod();
    long const d = m.now.cycle() - m.mode.time().cycle();
    if (wait <= 0 || d < 0) return 0;
    double next = double((d / wait + 1) * wait + 1 - d);
    if (m.stoppage_rate > 0.0) next = std::min(next, 1.0 / m.stoppage_rate);
    return static_cast<long>(next);
}

bool FitnessTelling::changed(Entry const& before, Entry const& now) {
    if (before.known != now.known) return true;
    if (!now.known) return false;
    ServerParam const& sp = ServerParam::i();
    // Running empty, or recovering from it.
    double const tired = sp.effortDecThr() * sp.staminaMax();
    if ((before.stamina < tired) != (now.stamina < tired)) return true;
    return sp.staminaCapacity() > 0.0 && before.capacity >= 0.0 && now.capacity >= 0.0 &&
           before.capacity - now.capacity >= CAPACITY_CHANGE_SHARE * sp.staminaCapacity();
}

bool FitnessTelling::worthSaying(Moment const& m, long heard,
                                 std::vector<Entry> const& entries) const {
    long const gap = spacing(m);
    if (gap < 0 || heard < 0) return false;
    if (M_heard < 0) return true;
    long const age = heard - M_heard;
    if (age < gap) return false;
    // A window skipped in play leaves them with what they hold until the next chance.
    if (age >= std::max(OLD_AGE, gap)) return true;
    if (age + nextChance(m) >= 2 * OLD_AGE) return true;
    for (std::size_t i = 0; i < entries.size() && i < M_told.size(); ++i) {
        if (changed(M_told[i], entries[i])) return true;
    }
    return false;
}

void FitnessTelling::said(long heard, std::vector<Entry> const& entries) {
    M_previous_heard = M_heard;
    M_previous_told = M_told;
    M_heard = heard;
    M_told = entries;
}

void FitnessTelling::refused(long heard) {
    if (heard != M_heard) return;
    M_heard = M_previous_heard;
    M_told = M_previous_told;
}
