/*
 * Measures how well a coach works out the opponents' player types. A recording's server datagrams
 * are fed to a coach, and each change in the type it holds for a player is noted with its cycle.
 * Scoring sets these changes against the true periods, giving right and wrong conclusions and the
 * delay until each period's type was held. The drawing takes runs and scores as parallel lists:
 * scores[i] must come from runs[i]. Both sides of the comparison take type 0 as what is held of a
 * player before the first change.
 */
#include "tools/measure/type_measure.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <limits>
#include <sstream>

#include "tools/replay/offline_coach.h"

namespace vesk {

namespace {

// The type the game log shows at a cycle; before the log's first cycle, its first type.
int truthAt(const TypePeriods& periods, long cycle) {
    // The list must not be empty. With periods [0, 0] and [3000, 5], cycle 2999 gives 0 and cycle
    // 3000 gives 5.
    int type = periods.front().second;
    for (const auto& [start, t] : periods) {
        if (start > cycle) break;
        type = t;
    }
    return type;
}

}  // namespace

bool runTypeAnalysis(const std::string& recording, const std::string& inference,
                     TypeAnalysisRun& run, std::string& error) {
    RecordedMatch match;
    if (!openRecordedMatch(recording, match, error)) return false;

    // Cleared only once the recording is open, so a recording that fails to open leaves the
    // caller's run as it was.
    run = TypeAnalysisRun();
    run.inference = inference;
    ListeningCoach coach(false);
    int last[12];
    // Indexed by uniform number, with entry 0 unused. Starting from 0 means that a player held as
    // type 0 from the outset produces no change; scoreTypeAnalysis starts its segments with the
    // same 0.
    std::fill(last, last + 12, 0);
    {
        // Both objects live just for this block, which holds the coach's init and the whole
        // replay.
        Silence quiet_out(std::cout);
        Silence quiet_err(std::cerr);
        const char* const argv[] = {"kestro_replay",
                                    "-t",
                                    match.team.c_str(),
                                    "-v",
                                    match.version.c_str(),
                                    "--hear_say",
                                    "false",
                                    "--type_inference",
                                    inference.c_str()};
        if (!coach.init(nullptr, sizeof(argv) / sizeof(argv[0]), argv)) {
            error = "the coach refused --type_inference " + inference;
            return false;
        }
        for (const CapturedDatagram& d : match.datagrams) {
            // The recording also holds datagrams that did not come from the server; they are not
            // input for the coach.
            if (!d.from_server) continue;
            coach.parse(d.text.c_str());
            const long cycle = coach.world().time().cycle();
            run.last_cycle = std::max(run.last_cycle, cycle);
            // Asked after every datagram, not once per cycle, so one cycle can yield several
            // changes for a player. Types 0, 4, 4, -1 in turn are stored as two changes, to 4 and
            // to -1.
            for (int unum = 1; unum <= 11; ++unum) {
                const int type = coach.world().analyzedType(unum);
                if (type != last[unum]) {
                    run.changes.push_back({cycle, unum, type});
                    last[unum] = type;
                }
            }
        }
    }
    // Read after the replay, when the coach has taken in the recorded messages. Anything but RIGHT
    // for our own side makes the opponents 'r'.
    run.their_side = coach.world().ourSide() == RIGHT ? 'l' : 'r';
    return true;
}

int TypeScore::identified() const {
    return static_cast<int>(
        std::count_if(periods.begin(), periods.end(),
                      [](const TypePeriodScore& p) { return p.identified >= 0; }));
}

int TypeScore::wrong() const {
    return static_cast<int>(std::count_if(conclusions.begin(), conclusions.end(),
                                          [](const TypeConclusion& c) { return !c.right; }));
}

// Periods whose type was never held are left out, so the median speaks only of the identified ones
// and should be read beside their count. The result is sorted as medianOf needs it.
std::vector<long> TypeScore::latencies() const {
    std::vector<long> out;
    for (const TypePeriodScore& p : periods) {
        if (p.identified >= 0) out.push_back(p.identified - p.start);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The input must be sorted. {3, 5, 9} gives 5 and {3, 4} gives 3.5; an empty list gives 0, which
// looks the same as a true median of 0.
double medianOf(const std::vector<long>& sorted) {
    if (sorted.empty()) return 0.0;
    const size_t n = sorted.size();
    return n % 2 == 1 ? static_cast<double>(sorted[n / 2])
                      : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
}

TypeScore scoreTypeAnalysis(const TypeAnalysisRun& run, const TypeTimeline& truth) {
    TypeScore score;
    const auto side = truth.find(run.their_side);
    if (side == truth.end()) return score;

    for (const auto& [unum, periods] : side->second) {
        // What the analysis held of him, as segments [from, next change].
        std::vector<TypeAnalysisRun::Change> held = {{std::numeric_limits<long>::min(), unum, 0}};
        // The list opens with type 0 from the lowest possible cycle, so every later cycle falls in
        // some segment. The player's changes keep the order of the replay.
        for (const TypeAnalysisRun::Change& c : run.changes) {
            if (c.unum != unum) continue;
            held.push_back(c);
            // A negative type is no conclusion and is not judged right or wrong, yet it stays in
            // held because it ends the segment before it. A return to type 0 does count as a
            // conclusion.
            if (c.type >= 0)
                score.conclusions.push_back(
                    {c.cycle, unum, c.type, truthAt(periods, c.cycle) == c.type});
        }

        // A player who was type 0 throughout would match the opening segment without any analysis,
        // so he gets no period score. His conclusions were added above and still count.
        if (periods.size() == 1 && periods.front().second == 0) continue;
        for (size_t i = 0; i < periods.size(); ++i) {
            TypePeriodScore p;
            p.unum = unum;
            p.type = periods[i].second;
            p.start = periods[i].first;
            // -1 marks the last period as open; for the comparisons below the largest long takes
            // its place.
            p.end = i + 1 < periods.size() ? periods[i + 1].first : -1;
            const long end = p.end < 0 ? std::numeric_limits<long>::max() : p.end;
            // Takes the first segment of the right type that reaches into the period. For type 5
            // from cycle 3000, a segment starting at 3040 gives 3040, a delay of 40; one running
            // from 2990 to 3100 gives 3000, a delay of 0. A segment that ended before the period
            // has to < from and is passed over.
            for (size_t k = 0; k < held.size() && p.identified < 0; ++k) {
                const long from = std::max(held[k].cycle, p.start);
                const long to = k + 1 < held.size() ? held[k + 1].cycle : end;
                // A type held only within one cycle still counts for that cycle.
                if (held[k].type == p.type && from < end && from <= to) p.identified = from;
            }
            score.periods.push_back(p);
        }
    }
    // The conclusions were gathered player by player and are put in order of time here. The order
    // within one cycle is not fixed.
    std::sort(score.conclusions.begin(), score.conclusions.end(),
              [](const TypeConclusion& a, const TypeConclusion& b) { return a.cycle < b.cycle; });
    return score;
}

void writeTypeTimelineSvg(std::ostream& os, const std::string& title, const TypeTimeline& truth,
                          const std::vector<TypeAnalysisRun>& runs,
                          const std::vector<TypeScore>& scores) {
    // One side is drawn for all runs, that of the first, so the runs should be of the same match.
    const char their = runs.empty() ? 'r' : runs.front().their_side;
    // Starts at 1 because x() divides by it.
    long last_cycle = 1;
    for (const TypeAnalysisRun& r : runs) last_cycle = std::max(last_cycle, r.last_cycle);

    const double left = 60.0;
    const double width = 1000.0;
    const double lane = 12.0;
    const double bar = 16.0;
    // Each player's row holds one lane per run, the bar of true types below them and a gap: two
    // runs make 16 + 24 + 10 = 50.
    const double row = bar + lane * static_cast<double>(runs.size()) + 10.0;
    const double top = 50.0;
    // Maps a cycle to the drawing's width and clamps it to the recorded span: of 6000 cycles,
    // cycle 3000 lands at 60 + 500 = 560.
    const auto x = [&](long cycle) {
        return left + width * static_cast<double>(std::clamp(cycle, 0L, last_cycle)) /
                          static_cast<double>(last_cycle);
    };

    std::map<int, TypePeriods> players;
    const auto side = truth.find(their);
    if (side != truth.end()) players = side->second;

    const double height = top + row * static_cast<double>(players.size()) + 40.0;
    os << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << left + width + 20
       << "\" height=\"" << height << "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    os << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    os << "<text x=\"" << left << "\" y=\"18\" font-size=\"14\">" << title
       << ": opponents' true types (bars) and conclusions (marks: green right, red wrong)"
       << "</text>\n";
    double legend = left;
    for (size_t i = 0; i < runs.size(); ++i) {
        os << "<text x=\"" << legend << "\" y=\"36\">lane " << i + 1 << ": " << runs[i].inference
           << "</text>\n";
        legend += 120.0;
    }

    double y = top;
    for (const auto& [unum, periods] : players) {
        os << "<text x=\"8\" y=\"" << y + lane * runs.size() + bar * 0.75 << "\">" << their << ' '
           << unum << "</text>\n";
        for (size_t r = 0; r < runs.size(); ++r) {
            const double lane_y = y + lane * static_cast<double>(r) + lane * 0.5;
            for (const TypeConclusion& c : scores[r].conclusions) {
                if (c.unum != unum) continue;
                os << "<circle cx=\"" << x(c.cycle) << "\" cy=\"" << lane_y << "\" r=\"4\" fill=\""
                   << (c.right ? "#1a9e1a" : "#d62020") << "\"><title>" << runs[r].inference
                   << ": type " << c.type << " at cycle " << c.cycle << "</title></circle>\n";
            }
        }
        const double bar_y = y + lane * static_cast<double>(runs.size());
        for (size_t i = 0; i < periods.size(); ++i) {
            const double from = x(periods[i].first);
            // The last period has no successor and is drawn up to the last cycle seen. A period
            // that starts beyond that cycle would have no width, hence the minimum of 1 below.
            const double to = i + 1 < periods.size() ? x(periods[i + 1].first) : x(last_cycle);
            const int type = periods[i].second;
            os << "<rect x=\"" << from << "\" y=\"" << bar_y << "\" width=\""
               << std::max(1.0, to - from) << "\" height=\"" << bar << "\" fill=\"hsl("
               << (type * 47) % 360 << ",55%,75%)\" stroke=\"#555\"/>\n";
            os << "<text x=\"" << from + 3 << "\" y=\"" << bar_y + bar * 0.75 << "\">" << type
               << "</text>\n";
        }
        y += row;
    }
    // Labels the time axis in about ten steps, below the last row, where y now stands. The step is
    // at least 1, since for fewer than 10 cycles the division gives 0 and the loop would not end.
    for (long c = 0; c <= last_cycle; c += std::max(1L, last_cycle / 10)) {
        os << "<text x=\"" << x(c) << "\" y=\"" << y + 14 << "\" text-anchor=\"middle\">" << c
           << "</text>\n";
    }
    os << "</svg>\n";
}

}  // namespace vesk
