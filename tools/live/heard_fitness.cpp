/*
 * Reads the players' log of heard fitness messages and scores it against the game log.
 * parseHeardLog accepts a line only if it is complete, with NaN standing for a null value.
 * scoreHeard then orders the messages by hearing cycle and goes over them for the values at the
 * hearing, for the gaps and missed chances, and for what the team held cycle by cycle. Scorer
 * makes the comparisons for the first and the last of these, while freeformAllowedCycles supplies
 * the cycles at which a message could have come. The searches and cursors rely on log steps in
 * ascending cycle order.
 */
#include "tools/live/heard_fitness.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "tools/live/exhaustion.h"
#include "tools/live/log_halves.h"
#include "tools/measure/json_value.h"

namespace vesk {

namespace {

// Keeps a cycle read from the log within a 32-bit long, with room left for adding small offsets.
const long MAX_CYCLE = 1L << 30;
const double STAMINA_BOUND = 800.0;
// Applied to shares, after the truth is divided by stamina_capacity: with 130600 it allows 3918
// units.
const double CAPACITY_BOUND = 0.03;
const double RATE_BOUND = 0.05;
// A message is old once this many cycles have passed since the last one was heard; a chance is
// missed when none comes within the window after it.
const long OLD_MESSAGE = 300;
const long CHANCE_WINDOW = 70;

// A number, or NaN for null; false for anything else.
bool value(const JsonValue* v, double& out) {
    // A missing member is refused while a written null is accepted, so an entry must spell out all
    // four values.
    if (v == nullptr) return false;
    if (v->kind == JsonValue::NUL) {
        out = NAN;
        return true;
    }
    if (v->kind != JsonValue::NUMBER || !std::isfinite(v->number)) return false;
    out = v->number;
    return true;
}

bool side(const JsonValue* v, char& out) {
    if (v == nullptr || v->kind != JsonValue::STRING || (v->text != "l" && v->text != "r")) {
        return false;
    }
    out = v->text[0];
    return true;
}

// The range 1 to 11 for unum matters beyond the format: slot turns it into an array index without
// a check of its own.
bool readPlayer(const JsonValue& item, HeardPlayer& p) {
    long unum = 0;
    const JsonValue* known = item.member("known");
    if (item.kind != JsonValue::OBJECT || !side(item.member("side"), p.side) ||
        !item.member("unum") || !wholeNumber(*item.member("unum"), 1, 11, unum) || !known ||
        known->kind != JsonValue::BOOL) {
        return false;
    }
    p.unum = static_cast<int>(unum);
    p.known = known->number != 0.0;
    return value(item.member("stamina"), p.stamina) && value(item.member("capacity"), p.capacity) &&
           value(item.member("recovery"), p.recovery) && value(item.member("effort"), p.effort);
}

// May leave out half filled when it returns false; parseHeardLog drops the message then.
bool readMessage(const JsonValue& v, HeardFitness& out) {
    const JsonValue* heard = v.member("heard");
    const JsonValue* for_cycle = v.member("for");
    const JsonValue* players = v.member("players");
    if (!heard || !wholeNumber(*heard, 0, MAX_CYCLE, out.heard) || !for_cycle ||
        !wholeNumber(*for_cycle, 0, MAX_CYCLE, out.for_cycle) ||
        !side(v.member("side"), out.side) || !players || players->kind != JsonValue::ARRAY) {
        return false;
    }
    for (const JsonValue& item : players->items) {
        HeardPlayer p;
        if (!readPlayer(item, p)) return false;
        out.players.push_back(p);
    }
    return true;
}

// Left players take 0 to 10 and right players 11 to 21, so right 3 gives 13.
int slot(char side, int unum) { return (side == 'r' ? 11 : 0) + unum - 1; }

// A value the message did not give counts neither as told nor as wrong. The 1e-9 lets a difference
// equal to the bound pass despite rounding, such as 0.87 told for 0.90 with a bound of 0.03.
void tally(ToldTally& t, double told, double truth, double bound) {
    if (std::isnan(told)) return;
    ++t.told;
    t.ok += std::fabs(told - truth) <= bound + 1e-9;
}

// Holds the server's limits for one log, with defaults where it gives none; the default threshold
// is 0.3 * 8000 = 2400. M_rule judges the truth and M_threshold the told stamina, so both must
// follow the same definition of exhausted.
class Scorer {
  public:
    Scorer(const GameLog& log, char ours)
        : M_rule(log),
          M_ours(ours),
          M_capacity(log.serverParam("stamina_capacity", 130600.0)),
          M_threshold(log.serverParam("effort_dec_thr", 0.3) *
                      log.serverParam("stamina_max", 8000.0)) {}

    // One told entry against the truth of a player in a step.
    void score(const HeardPlayer& told, const GameLogPlayer& truth, ToldScore& s) const {
        ++s.entries;
        tally(s.stamina, told.stamina, truth.stamina, STAMINA_BOUND);
        // With zero or negative capacity there is no share to compare, and zero would divide.
        if (M_capacity > 0.0) {
            tally(s.capacity, told.capacity, truth.capacity / M_capacity, CAPACITY_BOUND);
        }
        tally(s.recovery, told.recovery, truth.recovery, RATE_BOUND);
        tally(s.effort, told.effort, truth.effort, RATE_BOUND);
        if (std::isnan(told.stamina)) return;
        // No capacity told where the server has none: then nobody is ever exhausted.
        const bool empty = M_capacity >= 0.0 && !std::isnan(told.capacity) && told.capacity <= 0.0;
        // A message carries neither goalie nor state, so both are taken from the truth. Told
        // stamina 2300 with capacity 0 counts as exhausted under a threshold of 2400; agreement
        // that a player is not exhausted scores as ok too.
        const bool said = !truth.goalie && truth.state != 0 && empty && told.stamina < M_threshold;
        ++s.exhausted.told;
        s.exhausted.ok += said == M_rule.exhausted(truth);
    }

    ToldScore& of(char side, ToldScore& ours, ToldScore& theirs) const {
        return side == M_ours ? ours : theirs;
    }

  private:
    ExhaustionRule M_rule;
    char M_ours;
    double M_capacity;
    double M_threshold;
};

// The step the hearing at cycle is scored at: the last of that cycle, else the first after it;
// null past the end of the log.
const GameLogStep* stepAt(const GameLog& log, long cycle) {
    // With steps at cycles 10, 10 and 12, cycle 10 gives the second step, 11 gives the step at 12,
    // and 13 gives null.
    const auto next =
        std::upper_bound(log.steps.begin(), log.steps.end(), cycle,
                         [](long c, const GameLogStep& step) { return c < step.cycle; });
    if (next != log.steps.begin() && (next - 1)->cycle == cycle) return &*(next - 1);
    return next == log.steps.end() ? nullptr : &*next;
}

}  // namespace

std::vector<long> freeformAllowedCycles(const GameLog& log, long normal_end,
                                        const std::vector<long>& play_on_starts) {
    // At least 1, because the period is a divisor below.
    const long wait = std::max(1L, std::lround(log.serverParam("freeform_wait_period", 600.0)));
    const long send = std::lround(log.serverParam("freeform_send_period", 20.0));
    std::vector<long> out;
    long play_on_start = 0;
    size_t next_start = 0;
    std::string last_mode;
    for (const GameLogStep& step : log.steps) {
        if (step.cycle > normal_end) break;
        // The match is over: a message then reaches nobody who plays.
        if (step.mode == "time_over") continue;
        if (step.mode == "play_on" && last_mode != "play_on") play_on_start = step.cycle;
        last_mode = step.mode;
        // The cursor only moves forward, so play_on_starts must be ascending. Taking the maximum
        // keeps a later start already found from the modes.
        while (next_start < play_on_starts.size() && play_on_starts[next_start] <= step.cycle) {
            play_on_start = std::max(play_on_start, play_on_starts[next_start++]);
        }
        bool allowed = step.mode != "play_on";
        const long d = step.cycle - play_on_start;
        // With periods 600 and 20 and play resumed at 1000, cycles 1601 to 1619 are allowed, then
        // 2200 to 2219; 1600 itself is not, as d must exceed the wait.
        if (!allowed && d > wait) allowed = d % wait < send;
        // Several steps can share a cycle while the clock is stopped; the cycle is listed once.
        if (allowed && (out.empty() || out.back() != step.cycle)) out.push_back(step.cycle);
    }
    return out;
}

bool parseHeardLog(const std::string& text, std::vector<HeardFitness>& out, std::string& error) {
    out.clear();
    size_t at = 0;
    long number = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        // Blank lines are counted before they are skipped, so the number in an error matches the
        // file's line.
        ++number;
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        JsonValue v;
        std::string what;
        HeardFitness message;
        if (!parseJson(line, v, what) || v.kind != JsonValue::OBJECT || !readMessage(v, message)) {
            error = "line " + std::to_string(number) +
                    ": not a fitness message as kestro_hear "
                    "prints it";
            return false;
        }
        out.push_back(message);
    }
    return true;
}

HeardScore scoreHeard(const std::vector<HeardFitness>& heard_in, const GameLog& log, char ours,
                      const std::vector<long>& play_on_starts) {
    std::vector<const HeardFitness*> heard;
    for (const HeardFitness& h : heard_in) heard.push_back(&h);
    // Stable, so among messages heard at the same cycle the later one in the input stays last and
    // decides what is held.
    std::stable_sort(heard.begin(), heard.end(), [](const HeardFitness* a, const HeardFitness* b) {
        return a->heard < b->heard;
    });
    const Scorer scorer(log, ours);
    const long normal_end = matchHalves(log).normalEnd();
    HeardScore s;
    s.messages = static_cast<long>(heard.size());
    // Without messages the remaining figures keep their defaults, missed_chances and held_cycles
    // included.
    if (heard.empty()) return s;
    s.first_heard = heard.front()->heard;

    for (const HeardFitness* h : heard) {
        const GameLogStep* step = stepAt(log, h->heard);
        for (const HeardPlayer& p : h->players) {
            ToldScore& score = scorer.of(p.side, s.ours, s.theirs);
            // Counted before the step is looked up, so an unknown entry counts even past the end
            // of the log.
            if (!p.known) {
                ++score.unknown;
                continue;
            }
            if (step == nullptr || !step->player(p.side, p.unum).present) continue;
            scorer.score(p, step->player(p.side, p.unum), score);
        }
    }

    std::vector<long> cycles;  // the distinct hearing cycles
    for (const HeardFitness* h : heard) {
        if (cycles.empty() || cycles.back() != h->heard) cycles.push_back(h->heard);
    }
    std::vector<long> gaps;
    // A gap belongs to regular time if the hearing that ends it does.
    for (size_t i = 1; i < cycles.size() && cycles[i] <= normal_end; ++i) {
        gaps.push_back(cycles[i] - cycles[i - 1]);
    }
    if (!gaps.empty()) {
        std::sort(gaps.begin(), gaps.end());
        // The lower median: gaps of 200, 300, 350 and 900 give index 1, thus 300.
        s.gap_median = gaps[(gaps.size() - 1) / 2];
        s.gap_longest = gaps.back();
    }

    // With -1 a miss at cycle 0 would look like the continuation of a run and go uncounted.
    long last_missed = -2;
    for (const long t : freeformAllowedCycles(log, normal_end, play_on_starts)) {
        const auto after = std::upper_bound(cycles.begin(), cycles.end(), t);
        // Before the first hearing, age is counted from cycle 0. If the last was heard at 1000,
        // cycle 1300 is a missed chance unless a message comes by 1370.
        const long last = after == cycles.begin() ? 0 : *(after - 1);
        const bool soon = after != cycles.end() && *after <= t + CHANCE_WINDOW;
        if (t - last < OLD_MESSAGE || soon) continue;
        if (t != last_missed + 1) ++s.missed_chances;
        last_missed = t;
    }

    // What the team held: the last known entry of each player heard by then.
    const HeardPlayer* held[22] = {};
    size_t next = 0;
    for (size_t i = 0; i < log.steps.size(); ++i) {
        const GameLogStep& step = log.steps[i];
        if (step.cycle > normal_end) break;
        // Only the last step of a cycle is scored, so a stopped clock does not weigh a cycle more
        // than once.
        if (i + 1 < log.steps.size() && log.steps[i + 1].cycle == step.cycle) continue;
        while (next < heard.size() && heard[next]->heard <= step.cycle) {
            for (const HeardPlayer& p : heard[next]->players) {
                // An unknown entry does not erase an older known one, which stays held however old
                // it gets. The pointers refer into heard_in, which must stay unchanged until
                // scoring ends.
                if (p.known) held[slot(p.side, p.unum)] = &p;
            }
            ++next;
        }
        if (step.cycle <= s.first_heard) continue;
        ++s.held_cycles;
        for (const char side : {'l', 'r'}) {
            for (int unum = 1; unum <= 11; ++unum) {
                const GameLogPlayer& truth = step.player(side, unum);
                if (!truth.present) continue;
                ToldScore& score = scorer.of(side, s.held_ours, s.held_theirs);
                const HeardPlayer* p = held[slot(side, unum)];
                if (p == nullptr) {
                    ++score.unknown;
                } else {
                    scorer.score(*p, truth, score);
                }
            }
        }
    }
    return s;
}

}  // namespace vesk
