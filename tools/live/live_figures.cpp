#include "tools/live/live_figures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "tools/measure/game_log_truth.h"

namespace vesk {

namespace {

using Time = std::pair<long, long>;  // cycle, stopped

// Pairs compare by cycle, then by stopped. The log's steps are in that order, which the binary
// search in stepAfter relies on.
Time timeOf(const GameLogStep& step) { return {step.cycle, step.stopped}; }

// The first step logged after the time.
std::vector<GameLogStep>::const_iterator stepAfter(const GameLog& log, const Time& t) {
    // A step at exactly t is passed over. With steps (100,0), (100,1) and (101,0), a request at
    // (100,0) gives (100,1).
    return std::upper_bound(
        log.steps.begin(), log.steps.end(), t,
        [](const Time& time, const GameLogStep& step) { return time < timeOf(step); });
}

LiveChange placeRequest(const GameLog& log, char side, const CoachRequest& r) {
    LiveChange c;
    c.request = r;
    const auto next = stepAfter(log, {r.cycle, r.stopped});
    // The step before next is the last one at or before the request. A request at (3000,4) after
    // steps (3000,0) and (3000,1) takes the mode of the latter; one at cycle 3000 between steps of
    // 2999 and 3001 falls through to before_kick_off.
    if (next != log.steps.begin() && (next - 1)->cycle == r.cycle) {
        c.mode = (next - 1)->mode;
    } else if (next != log.steps.end()) {
        // The server logs every step but those before a kick-off.
        c.mode = "before_kick_off";
    } else {
        c.mode = "-";
    }
    // The text log shows whatever the coach sent, numbers the server has no player for too.
    if (next != log.steps.end() && r.unum >= 1 && r.unum <= 11) {
        // The range check above matters because player() indexes with unum - 1 unchecked.
        // Acceptance is judged from this one step, not from later ones.
        const GameLogPlayer& p = next->player(side, r.unum);
        c.accepted = p.present && p.type == r.type;
        if (c.accepted) c.from_cycle = next->cycle;
    }
    return c;
}

// Gives each change the coach's reason and the server's answer from the record: the first
// substitution after the kick-off of that player and type not given to an earlier change.
void addReasons(const MatchData& record, std::vector<LiveChange>& changes) {
    // One flag per record entry: two requests for the same player and type take two entries in
    // record order, instead of both getting the first one's reason.
    std::vector<bool> used(record.substitutions.size(), false);
    for (LiveChange& c : changes) {
        for (size_t i = 0; i < record.substitutions.size(); ++i) {
            const MatchData::Substitution& s = record.substitutions[i];
            if (used[i] || s.cycle <= 0 || s.unum != c.request.unum || s.type != c.request.type) {
                continue;
            }
            used[i] = true;
            c.why = s.why;
            c.answer = s.answer;
            break;
        }
    }
}

// Entries before previous_cycle are passed over, so an earlier spell in the same type is not taken
// for this change.
long identifiedAt(const MatchData& record, const LoggedChange& change) {
    for (const MatchData::TypeChange& t : record.types) {
        if (t.side == change.side && t.unum == change.unum && t.type == change.type &&
            t.cycle >= change.previous_cycle) {
            return t.cycle;
        }
    }
    return -1;
}

// The longest run of cycles in which the estimate's recovery of one of the side's players was
// off by more than the bound; the rows are by cycle, the last of a cycle counts.
void recoveryOffRun(const std::vector<FitnessRow>& estimate, const std::vector<FitnessRow>& truth,
                    char side, LiveFigures& f) {
    std::map<std::pair<long, int>, double> held;
    for (const FitnessRow& row : estimate) {
        if (row.side == side) held[{row.cycle, row.unum}] = row.recovery;
    }
    std::map<long, std::map<int, double>> actual;
    for (const FitnessRow& row : truth) {
        if (row.side == side) actual[row.cycle][row.unum] = row.recovery;
    }
    std::map<int, std::pair<long, long>> runs;  // by player: length and first cycle
    for (const auto& [cycle, players] : actual) {
        for (const auto& [unum, recovery] : players) {
            const auto it = held.find({cycle, unum});
            std::pair<long, long>& run = runs[unum];
            if (it == held.end() || std::fabs(it->second - recovery) <= 0.05) {
                run = {0, -1};
                continue;
            }
            if (run.first++ == 0) run.second = cycle;
            if (run.first > f.recovery_off_cycles) {
                f.recovery_off_cycles = run.first;
                f.recovery_off_unum = unum;
                f.recovery_off_from = run.second;
            }
        }
    }
}

// For each opponent's type the record shows becoming known, whether the next player_types
// message came at the first cycle the server allowed one.
void typesTold(const MatchData& record, const GameLog& log, long normal_end,
               const std::vector<long>& play_on_starts, LiveFigures& f) {
    const std::vector<long> allowed = freeformAllowedCycles(log, normal_end, play_on_starts);
    std::vector<long> said;
    for (const MatchData::Text& m : record.messages) {
        if (m.text.compare(0, 14, "(player_types ") == 0) said.push_back(m.cycle);
    }
    for (const MatchData::TypeChange& t : record.types) {
        if (t.side != record.theirSide() || t.type < 0 || t.cycle <= 0 || t.cycle > normal_end) {
            continue;
        }
        ++f.types_known;
        const auto first = std::lower_bound(allowed.begin(), allowed.end(), t.cycle);
        const auto next = std::lower_bound(said.begin(), said.end(), t.cycle);
        if (first == allowed.end()) continue;  // no chance left in regular time
        if (next == said.end() || *next > *first) ++f.types_late;
    }
}

}  // namespace

long LiveFigures::accepted() const {
    return std::count_if(changes.begin(), changes.end(),
                         [](const LiveChange& c) { return c.accepted; });
}

long LiveFigures::inPlayOn() const {
    // The server refuses every change in play_on, so one it took was not made in play: a set
    // piece taken in the step the change arrived (a goalie's catch and his kick, a quick kick-in)
    // leaves only play_on in the game log.
    return std::count_if(changes.begin(), changes.end(), [](const LiveChange& c) {
        return c.mode == "play_on" && !c.accepted;
    });
}

long LiveFigures::identified() const {
    return std::count_if(opponents.begin(), opponents.end(),
                         [](const OpponentChange& o) { return o.identified >= 0; });
}

LiveFigures liveFigures(const RunFolder& run) {
    const GameLog& log = run.log;
    LiveFigures f;
    f.team = run.team;
    f.side = run.side;
    f.team_left = log.team_left;
    f.team_right = log.team_right;
    f.score_left = log.score_left;
    f.score_right = log.score_right;
    f.steps = static_cast<long>(log.steps.size());
    f.last_cycle = log.steps.empty() ? 0 : log.steps.back().cycle;
    f.bad_lines = log.bad_lines;
    f.cut = log.cut;
    f.full = log.full;
    f.halves = matchHalves(log);
    f.extra_time = f.last_cycle > f.halves.normalEnd();
    f.record_missing = run.record_missing;
    f.requests_missing = run.requests_missing;
    f.fitness_missing = run.fitness_missing;

    // Changes before the first kick-off make the line-up: the server counts none of them.
    for (const CoachRequest& r : run.requests) {
        if (r.cycle > 0) f.changes.push_back(placeRequest(log, run.side, r));
    }
    if (run.record_missing.empty()) addReasons(run.record, f.changes);

    f.exhausted = countExhausted(log, run.side);

    if (run.fitness_missing.empty()) {
        std::vector<FitnessRow> regular, extra;
        for (FitnessRow& row : fitnessFromGameLog(log)) {
            (row.cycle <= f.halves.normalEnd() ? regular : extra).push_back(row);
        }
        const double capacity = log.serverParam("stamina_capacity", 130600.0);
        f.regular = scoreFitness(run.fitness, regular, capacity);
        recoveryOffRun(run.fitness, regular, run.side, f);
        if (f.extra_time) f.extra = scoreFitness(run.fitness, extra, capacity);
    }

    if (run.record_missing.empty()) {
        for (const MatchData::Told& t : run.record.told) {
            ++f.told_said;
            if (!t.answered) {
                ++f.told_unanswered;
            } else if (t.answer != "(ok say)") {
                f.told_refused.push_back(t);
            }
        }
        typesTold(run.record, log, f.halves.normalEnd(), run.play_on_starts, f);
    }
    f.heard_missing = run.heard_missing;
    if (run.heard_missing.empty()) {
        f.heard = scoreHeard(run.heard, log, run.side, run.play_on_starts);
    }

    const char their = run.side == 'l' ? 'r' : 'l';
    for (const LoggedChange& c : loggedChanges(log, their)) {
        OpponentChange o{c, -1};
        if (run.record_missing.empty()) o.identified = identifiedAt(run.record, c);
        f.opponents.push_back(o);
    }
    return f;
}

}  // namespace vesk
