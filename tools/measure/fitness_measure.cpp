/*
 * Measures how close the coach's estimate of the players' fitness comes to the true values.
 * runFitnessEstimate replays a recorded match through a coach and collects a row per player for
 * each new time of the estimate; readFitnessFile reads rows of the same form from a CSV file.
 * scoreFitness pairs the two by cycle, side and number and counts the values within their bounds,
 * and writeFitnessReport and writeFitnessSvg show the result as text and as a picture. Where a
 * cycle has several rows for a player, because the clock stood still, the last one counts on both
 * sides.
 */
#include "tools/measure/fitness_measure.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "tools/measure/xml_escape.h"
#include "tools/replay/offline_coach.h"
#include "vesk/param/server_param.h"

namespace vesk {

namespace {

// Goes by the number alone; a goalie with another number would be scored like a field player.
bool isGoalie(int unum) { return unum == 1; }

void keepWorst(FitnessScore::Worst& worst, double error, const FitnessRow& row) {
    // Strictly greater, so among equal errors the first one met stays. scoreFitness goes by cycle,
    // then side, then number, which makes that the earliest cycle.
    if (error > worst.error) worst = {error, row.side, row.unum, row.cycle};
}

// Limits the printed list only; the cycles beyond it are still counted and summed up at its end.
const size_t MISSED_CYCLES_SHOWN = 10;
const size_t MISSED_NAMED = 3;  // more players missing in one cycle are counted, not named
// The truth wide and pale beneath the estimate, so that both show where they agree.
const char TRUE_COLOUR[] = "#a0a0a0";
const char ESTIMATE_COLOUR[] = "#e07000";
const char SUBSTITUTION_COLOUR[] = "#3060c0";

std::string playerName(char side, int unum) { return std::string(1, side) + std::to_string(unum); }

// error_format must hold exactly one conversion for a double. The caller chooses it to suit the
// value: one decimal for capacity and stamina, four for recovery and effort.
void writeValueLine(std::ostream& os, const char* value, double bound, double share,
                    const FitnessScore::Worst& worst, const char* error_format) {
    char error[32];
    std::snprintf(error, sizeof(error), error_format, worst.error);
    // Players count from 1, so a number of 0 means that no error was recorded, and dashes are
    // printed for player and cycle.
    const bool any = worst.unum > 0;
    const std::string who = any ? playerName(worst.side, worst.unum) : "-";
    const std::string cycle = any ? std::to_string(worst.cycle) : "-";
    char line[160];
    std::snprintf(line, sizeof(line), "  %-9s %7g %7.4f %12s  %-6s %6s\n", value, bound, share,
                  error, who.c_str(), cycle.c_str());
    os << line;
}

// The cycles with missing estimates, each with its players.
void writeMissed(std::ostream& os, const std::vector<FitnessScore::Place>& missed) {
    if (missed.empty()) return;
    os << "  missing:";
    size_t cycles = 0;
    // Entries of the same cycle must stand next to each other, as scoreFitness leaves them; [i,
    // end) is then one cycle's group. A group of 3 is printed by name, one of 4 as "4 players".
    for (size_t i = 0; i < missed.size();) {
        size_t end = i;
        while (end < missed.size() && missed[end].cycle == missed[i].cycle) ++end;
        if (cycles < MISSED_CYCLES_SHOWN) {
            os << (cycles > 0 ? ", cycle " : " cycle ") << missed[i].cycle << " (";
            if (end - i > MISSED_NAMED) {
                os << end - i << " players";
            } else {
                for (size_t k = i; k < end; ++k) {
                    os << (k > i ? " " : "") << playerName(missed[k].side, missed[k].unum);
                }
            }
            os << ")";
        }
        // Counted beyond the limit too: with 12 cycles missing, 10 are printed and the line ends
        // in "and 2 more cycles".
        ++cycles;
        i = end;
    }
    if (cycles > MISSED_CYCLES_SHOWN) {
        os << " and " << cycles - MISSED_CYCLES_SHOWN << " more cycles";
    }
    os << "\n";
}

// Values out of bounds; a missing estimate counts for all four.
long failures(const FitnessScore::PlayerScore& p) {
    // With 100 cycles there are 400 values to get right. If 10 estimates are missing and the rest
    // are within bounds, each count is 90 and the result is 400 - 360 = 40.
    return 4 * p.cycles - p.capacity_ok - p.stamina_ok - p.recovery_ok - p.effort_ok;
}

// The last row of each cycle of one player, in cycle order.
std::vector<const FitnessRow*> lastOfEachCycle(const std::vector<FitnessRow>& rows, char side,
                                               int unum) {
    // A later row of the same cycle overwrites the earlier one, and the map puts the cycles in
    // order. The pointers lead into rows, which must outlive the result and not change meanwhile.
    std::map<long, const FitnessRow*> last;
    for (const FitnessRow& row : rows) {
        if (row.side == side && row.unum == unum) last[row.cycle] = &row;
    }
    std::vector<const FitnessRow*> out;
    out.reserve(last.size());
    for (const auto& [cycle, row] : last) out.push_back(row);
    return out;
}

// A plot area of the picture: cycles 0 to last_cycle across, values 0 to max_value upwards.
struct Panel {
    // last_cycle and max_value are divisors below and must be above zero; writeFitnessSvg sees to
    // that when it builds the panels.
    double left, top, width, height;
    long last_cycle;
    double max_value;

    double x(long cycle) const {
        // Cycles outside the range are drawn on the panel's edge and do not run out of the frame.
        return left + width * static_cast<double>(std::clamp(cycle, 0L, last_cycle)) /
                          static_cast<double>(last_cycle);
    }
    double y(double value) const {
        // SVG counts y downwards, hence the 1.0 minus. In a panel with top 50 and height 160, a
        // stamina of 2000 out of 8000 lands at 50 + 160 * 0.75 = 170.
        return top + height * (1.0 - std::clamp(value / max_value, 0.0, 1.0));
    }
};

void writeFrame(std::ostream& os, const Panel& panel) {
    os << "<rect x=\"" << panel.left << "\" y=\"" << panel.top << "\" width=\"" << panel.width
       << "\" height=\"" << panel.height << "\" fill=\"none\" stroke=\"#999\"/>\n";
    char top[32];
    std::snprintf(top, sizeof(top), "%g", panel.max_value);
    os << "<text x=\"" << panel.left - 4 << "\" y=\"" << panel.top + 10 << "\" text-anchor=\"end\">"
       << top << "</text>\n";
    os << "<text x=\"" << panel.left - 4 << "\" y=\"" << panel.top + panel.height
       << "\" text-anchor=\"end\">0</text>\n";
}

// One polyline per stretch of consecutive cycles, so that a gap in the estimates shows as one.
void writeSeries(std::ostream& os, const Panel& panel, const std::vector<const FitnessRow*>& rows,
                 double FitnessRow::*value, const char* colour, double stroke_width) {
    // value names the field to draw, so one function serves both panels. The rows must be in cycle
    // order with one row per cycle, as lastOfEachCycle returns them, for the test of consecutive
    // cycles to work.
    size_t i = 0;
    while (i < rows.size()) {
        os << "<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"" << stroke_width
           << "\" points=\"";
        size_t k = i;
        // The first row of a stretch is written before any comparison, since rows[k - 1] must
        // belong to the same stretch. Cycles 5, 6 and 9 give two polylines, one with two points
        // and one with a single point.
        do {
            char point[48];
            std::snprintf(point, sizeof(point), "%s%.1f,%.1f", k > i ? " " : "",
                          panel.x(rows[k]->cycle), panel.y(rows[k]->*value));
            os << point;
            ++k;
        } while (k < rows.size() && rows[k]->cycle == rows[k - 1]->cycle + 1);
        os << "\"/>\n";
        i = k;
    }
}

}  // namespace

// The order of the columns is fixed in three places that must change together: here, in
// writeFitnessRow and in the scan of readFitnessFile. The reader also knows the header by its
// opening "cycle,".
const char FITNESS_CSV_HEADER[] = "cycle,stopped,side,unum,type,stamina,effort,recovery,capacity";

void writeFitnessRow(std::ostream& os, const FitnessRow& row) {
    char line[256];
    // Six significant digits are kept, so large values lose decimals: 7999.994 is written as
    // 7999.99 and 130599.7 as 130600.
    std::snprintf(line, sizeof(line), "%ld,%ld,%c,%d,%d,%.6g,%.6g,%.6g,%.6g\n", row.cycle,
                  row.stopped, row.side, row.unum, row.type, row.stamina, row.effort, row.recovery,
                  row.capacity);
    os << line;
}

// Rows are added to out without clearing it first. When a line is refused, the rows before it stay
// there, so the result must be checked before out is used.
bool readFitnessFile(const std::string& path, std::vector<FitnessRow>& out, std::string& error) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    std::string line;
    long number = 0;
    bool ok = true;
    while (readCaptureLine(file, line)) {
        ++number;
        // The header is accepted on the first line and nowhere else. A file without one is read
        // from its first line on.
        if (number == 1 && line.rfind("cycle,", 0) == 0) continue;
        if (line.empty()) continue;
        FitnessRow row;
        char side[2] = {0, 0};
        int used = 0;
        // The widths keep each number within its type, as 18 digits fit a 64-bit long and 9 an
        // int. %1[lr] takes exactly one of the two side letters. %n is not counted among the 9
        // values; comparing used with the line's length refuses a row with anything after the last
        // number.
        if (std::sscanf(line.c_str(), "%18ld,%18ld,%1[lr],%9d,%9d,%31lf,%31lf,%31lf,%31lf%n",
                        &row.cycle, &row.stopped, side, &row.unum, &row.type, &row.stamina,
                        &row.effort, &row.recovery, &row.capacity, &used) != 9 ||
            used != static_cast<int>(line.size())) {
            error = path + ":" + std::to_string(number) + ": not a fitness row";
            ok = false;
            break;
        }
        row.side = side[0];
        out.push_back(row);
    }
    gzclose(file);
    return ok;
}

bool runFitnessEstimate(const std::string& recording, FitnessRun& run, std::string& error) {
    RecordedMatch match;
    if (!openRecordedMatch(recording, match, error)) return false;

    // Reset only after the recording has opened, so a failed open leaves the caller's run as it
    // was.
    run = FitnessRun();
    ListeningCoach coach(true);
    Silence quiet_out(std::cout);
    Silence quiet_err(std::cerr);
    // The first entry stands for the program's name, as in a real argument list. Team and version
    // come from the recording, so that the coach presents itself as the recorded one did.
    const char* const argv[] = {"kestro_replay", "-t", match.team.c_str(), "-v",
                                match.version.c_str()};
    if (!coach.init(nullptr, sizeof(argv) / sizeof(argv[0]), argv)) {
        error = "the coach refused its options";
        return false;
    }
    const GlobalWorldModel& world = coach.world();
    // Cycle -1 differs from any real time, so an estimate at cycle 0 already counts as new.
    GameTime last(-1, 0);
    for (const CapturedDatagram& d : match.datagrams) {
        // What the coach itself sent is passed over; this replay feeds in the server's side of the
        // talk.
        if (!d.from_server) continue;
        coach.parse(d.text.c_str());
        int unum = 0;
        int used = 0;
        // %n is not counted, so a match returns 1, and used is then the index just after the
        // number. In "(change_player_type 7 3)" that is 21, where a blank stands; in
        // "(change_player_type 7)" a ")" stands there.
        if (std::sscanf(d.text.c_str(), "(change_player_type %9d%n", &unum, &used) == 1 &&
            unum >= 1 && unum <= 11) {
            // Our own change names the new type after the number; the opponents' does not.
            const bool ours = d.text[used] == ' ';
            const SideID side = ours ? world.ourSide() : world.theirSide();
            // The cycle is the world's time after the datagram was parsed.
            run.substitutions.push_back({world.time().cycle(), side == LEFT ? 'l' : 'r', unum});
        }
        // A row per player after every step the estimate took: every view, and the end of the
        // match, whose last step no view shows.
        if (world.fitness().time() == last) continue;
        last = world.fitness().time();
        for (SideID side : {LEFT, RIGHT}) {
            for (int u = 1; u <= 11; ++u) {
                const FitnessEstimator::Fitness* f = world.fitness().fitness(side, u);
                // A player without an estimate gets no row, and scoreFitness reports him as
                // missing if the truth has him.
                if (!f) continue;
                run.rows.push_back({last.cycle(), last.stopped(), side == LEFT ? 'l' : 'r', u,
                                    world.fitness().type(side, u), f->stamina, f->effort,
                                    f->recovery, f->capacity});
            }
        }
    }
    run.stamina_max = ServerParam::i().staminaMax();
    run.stamina_capacity = ServerParam::i().staminaCapacity();
    return true;
}

FitnessScore scoreFitness(const std::vector<FitnessRow>& estimate_rows,
                          const std::vector<FitnessRow>& truth, double stamina_capacity) {
    // The last row of each cycle of each player.
    using Key = std::tuple<long, char, int>;
    std::map<Key, const FitnessRow*> estimate;
    for (const FitnessRow& row : estimate_rows) {
        // A later row of the same key replaces the earlier one. The truth is reduced the same way
        // below, so the last state of a cycle is compared with the last. The maps point into the
        // two vectors, which stay unchanged during the call.
        estimate[Key(row.cycle, row.side, row.unum)] = &row;
    }
    std::map<Key, const FitnessRow*> last_truth;
    for (const FitnessRow& row : truth) last_truth[Key(row.cycle, row.side, row.unum)] = &row;

    FitnessScore score;
    // The truth leads: an estimate with no true row beside it is not scored. The key begins with
    // the cycle, so score.missed comes out grouped by cycle, which writeMissed needs.
    for (const auto& [key, t] : last_truth) {
        if (isGoalie(t->unum)) continue;
        ++score.player_cycles;
        FitnessScore::PlayerScore& player = score.players[{t->side, t->unum}];
        // Counted before the estimate is looked up, so a missing one lowers the player's shares
        // for all four values.
        ++player.cycles;
        const auto it = estimate.find(key);
        if (it == estimate.end()) {
            ++score.missing;
            score.missed.push_back({t->cycle, t->side, t->unum});
            // A missing estimate has no error to measure and must not enter the worst errors.
            continue;
        }
        const FitnessRow& e = *it->second;
        const double capacity = std::fabs(e.capacity - t->capacity);
        const double stamina = std::fabs(e.stamina - t->stamina);
        const double recovery = std::fabs(e.recovery - t->recovery);
        const double effort = std::fabs(e.effort - t->effort);
        // The capacity bound grows with the match's setting: 3 percent of 130600 is 3918. The
        // other three bounds are fixed. writeFitnessReport prints the same numbers from literals
        // of its own, so a change here must be made there too.
        const bool capacity_ok = capacity <= 0.03 * stamina_capacity;
        const bool stamina_ok = stamina <= 800.0;
        const bool recovery_ok = recovery <= 0.05;
        const bool effort_ok = effort <= 0.05;
        // A bool adds 1 or 0, so these are counts of values within bounds, first over all players
        // and then for this one.
        score.capacity_ok += capacity_ok;
        score.stamina_ok += stamina_ok;
        score.recovery_ok += recovery_ok;
        score.effort_ok += effort_ok;
        player.capacity_ok += capacity_ok;
        player.stamina_ok += stamina_ok;
        player.recovery_ok += recovery_ok;
        player.effort_ok += effort_ok;
        keepWorst(score.capacity, capacity, *t);
        keepWorst(score.stamina, stamina, *t);
        keepWorst(score.recovery, recovery, *t);
        keepWorst(score.effort, effort, *t);
    }
    return score;
}

void writeFitnessReport(std::ostream& os, const std::string& recording, const std::string& truth,
                        const FitnessScore& score, double stamina_capacity, size_t worst_players) {
    os << recording << " against " << truth << ": " << score.player_cycles << " player-cycles, "
       << score.missing << " missing\n";
    writeMissed(os, score.missed);
    char line[160];
    std::snprintf(line, sizeof(line), "  %-9s %7s %7s %12s  %-6s %6s\n", "value", "bound", "share",
                  "worst error", "player", "cycle");
    os << line;
    // Bounds repeated from scoreFitness; they are only printed here and decide nothing.
    writeValueLine(os, "capacity", 0.03 * stamina_capacity, score.share(score.capacity_ok),
                   score.capacity, "%.1f");
    writeValueLine(os, "stamina", 800.0, score.share(score.stamina_ok), score.stamina, "%.1f");
    writeValueLine(os, "recovery", 0.05, score.share(score.recovery_ok), score.recovery, "%.4f");
    writeValueLine(os, "effort", 0.05, score.share(score.effort_ok), score.effort, "%.4f");

    using Entry = std::pair<std::pair<char, int>, FitnessScore::PlayerScore>;
    std::vector<Entry> worst;
    for (const auto& entry : score.players) {
        // Players with every value in bounds are left out, so the table may consist of its heading
        // alone.
        if (failures(entry.second) > 0) worst.push_back(entry);
    }
    // Most values out of bounds first; stable keeps the players' order among equals.
    std::stable_sort(worst.begin(), worst.end(), [](const Entry& a, const Entry& b) {
        return failures(a.second) > failures(b.second);
    });
    // Cut after the sorting, so that the players with the most failures remain.
    if (worst.size() > worst_players) worst.resize(worst_players);
    std::snprintf(line, sizeof(line), "  %-6s %6s %9s %8s %9s %7s\n", "player", "cycles",
                  "capacity", "stamina", "recovery", "effort");
    os << line;
    for (const auto& [who, p] : worst) {
        const long cycles = p.cycles;  // a lambda may not capture a structured binding in C++17
        const auto share = [cycles](long ok) { return cycles > 0 ? double(ok) / cycles : 0.0; };
        std::snprintf(line, sizeof(line), "  %-6s %6ld %9.4f %8.4f %9.4f %7.4f\n",
                      playerName(who.first, who.second).c_str(), p.cycles, share(p.capacity_ok),
                      share(p.stamina_ok), share(p.recovery_ok), share(p.effort_ok));
        os << line;
    }
}

void writeFitnessSvg(std::ostream& os, const std::string& title, char side, int unum,
                     const FitnessRun& run, const std::vector<FitnessRow>& truth,
                     double stamina_max, double stamina_capacity) {
    const std::vector<const FitnessRow*> true_rows = lastOfEachCycle(truth, side, unum);
    const std::vector<const FitnessRow*> estimates = lastOfEachCycle(run.rows, side, unum);
    // Starts at 1 so that the panels never divide by zero, even when the player has no rows at
    // all.
    long last_cycle = 1;
    double largest_capacity = 1.0;  // the scale when the match sets no capacity
    // Looping over pointers to the two lists avoids copying them. The scale covers truth and
    // estimate alike, so both curves share one axis.
    for (const auto* rows : {&true_rows, &estimates}) {
        for (const FitnessRow* row : *rows) {
            last_cycle = std::max(last_cycle, row->cycle);
            largest_capacity = std::max(largest_capacity, row->capacity);
        }
    }

    const double left = 70.0;
    const double width = 1000.0;
    const double height = 160.0;
    // The lower panel begins at 50 + 160 + 40 = 250, below the upper one and a gap of 40. The
    // picture is therefore 250 + 160 + 40 = 450 high, and 70 + 1000 + 20 = 1090 wide.
    const Panel stamina{left, 50.0, width, height, last_cycle, std::max(1.0, stamina_max)};
    const Panel capacity{left,       50.0 + height + 40.0,
                         width,      height,
                         last_cycle, stamina_capacity > 0.0 ? stamina_capacity : largest_capacity};

    os << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << left + width + 20
       << "\" height=\"" << capacity.top + height + 40 << "\" font-family=\"sans-serif\""
       << " font-size=\"11\">\n";
    os << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // The title is outside text and could hold characters such as '<' or '&' that would break the
    // XML.
    os << "<text x=\"" << left << "\" y=\"18\" font-size=\"14\">" << xmlEscape(title) << ": "
       << side << ' ' << unum << ", stamina (upper) and capacity (lower)</text>\n";
    os << "<text x=\"" << left << "\" y=\"36\"><tspan fill=\"" << TRUE_COLOUR
       << "\">true</tspan>, <tspan fill=\"" << ESTIMATE_COLOUR
       << "\">estimated</tspan>, <tspan fill=\"" << SUBSTITUTION_COLOUR
       << "\">substitution</tspan></text>\n";

    // Each panel is paired with the field it shows, so that one loop draws both.
    const std::pair<const Panel*, double FitnessRow::*> panels[] = {
        {&stamina, &FitnessRow::stamina}, {&capacity, &FitnessRow::capacity}};
    for (const auto& [panel, value] : panels) {
        // SVG paints in the order written, so the frame and the truth must come before the
        // estimate and the substitution lines.
        writeFrame(os, *panel);
        writeSeries(os, *panel, true_rows, value, TRUE_COLOUR, 3.0);
        writeSeries(os, *panel, estimates, value, ESTIMATE_COLOUR, 1.2);
        for (const FitnessEvent& e : run.substitutions) {
            // The changes before the first kick-off make the line-up; they substitute nobody.
            if (e.side != side || e.unum != unum || e.cycle <= 0) continue;
            // Both ends share one x, which makes an upright line over the panel's full height. The
            // title element inside it holds the cycle as text.
            os << "<line x1=\"" << panel->x(e.cycle) << "\" y1=\"" << panel->top << "\" x2=\""
               << panel->x(e.cycle) << "\" y2=\"" << panel->top + panel->height << "\" stroke=\""
               << SUBSTITUTION_COLOUR << "\" stroke-dasharray=\"4 3\"><title>substituted at cycle "
               << e.cycle << "</title></line>\n";
        }
    }
    // The labels stand a tenth of the match apart: with 6000 cycles the step is 600 and there are
    // 11 of them. Below 10 cycles the division gives 0, and the minimum of 1 keeps the loop
    // moving.
    for (long c = 0; c <= last_cycle; c += std::max(1L, last_cycle / 10)) {
        os << "<text x=\"" << capacity.x(c) << "\" y=\"" << capacity.top + height + 14
           << "\" text-anchor=\"middle\">" << c << "</text>\n";
    }
    os << "</svg>\n";
}

}  // namespace vesk
