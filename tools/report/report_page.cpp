#include "tools/report/report_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "tools/measure/xml_escape.h"
#include "tools/report/told_fitness.h"

namespace vesk {

namespace {

// Colours that stay apart for the common kinds of colour blindness (Okabe and Ito); every
// pairing also differs in shape or dash, and grey carries what matters least.
const char BLUE[] = "#0072B2";
const char ORANGE[] = "#E69F00";
const char GREEN[] = "#009E73";
const char VERMILLION[] = "#D55E00";
const char SKY[] = "#56B4E9";
const char PURPLE[] = "#CC79A7";
const char YELLOW[] = "#F0E442";
const char GREY[] = "#BBBBBB";
const char* const TYPE_COLOURS[] = {SKY, ORANGE, GREEN, YELLOW, BLUE, VERMILLION, PURPLE};

const double PITCH_HALF_LENGTH = 52.5;
const double PITCH_HALF_WIDTH = 34.0;
const double HEAT_CELL = 5.0;  // metres

const char STYLE[] = R"(body{font:14px/1.4 sans-serif;margin:1.5em auto;max-width:1100px;color:#222}
h1{font-size:1.6em;margin:.2em 0}h2{font-size:1.2em;margin:1.6em 0 .4em;border-bottom:1px solid #ccc}
svg{display:block;width:100%;height:auto}svg text{font:11px sans-serif;fill:#222}
.note{color:#555}.legend span{display:inline-block;margin-right:1.2em}
.sw{display:inline-block;width:1.4em;height:.8em;margin-right:.3em;vertical-align:middle}
table{border-collapse:collapse;width:100%}th,td{border:1px solid #ccc;padding:2px 6px;text-align:left;vertical-align:top}
td.n{text-align:right}details{margin:.6em 0}.heat{display:flex;flex-wrap:wrap;gap:8px}
.heat figure{margin:0;width:230px}.pitches{display:flex;gap:12px}.pitches svg{flex:1;min-width:0}.heat figcaption{font-size:12px}
@media print{body{max-width:none;margin:0}h2{break-after:avoid}svg,table,figure{break-inside:avoid}details>*{display:block}}
)";

std::string fmt(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", value);
    return text;
}

// The match time of a cycle at ten cycles a second, as m:ss.
std::string clock(long cycle) {
    char text[32];
    std::snprintf(text, sizeof(text), "%ld:%02ld", cycle / 600, (cycle / 10) % 60);
    return text;
}

std::string playerName(char side, int unum) { return std::string(1, side) + std::to_string(unum); }

// Cycles across a band of the picture.
struct Axis {
    double left;
    double width;
    long end;  // the last cycle shown

    double x(long cycle) const {
        return left + width * static_cast<double>(std::clamp(cycle, 0L, end)) / end;
    }
    long step() const {
        for (const long s : {50L, 100L, 250L, 500L, 1000L, 2500L, 5000L}) {
            if (end / s <= 12) return s;
        }
        return end / 10 + 1;
    }
};

// Grid lines at the axis' ticks and the halves over a band from top to bottom; with labels
// below it when labelled.
void writeGrid(std::ostream& os, const Axis& axis, double top, double bottom, long half,
               bool labelled) {
    for (long c = 0; c <= axis.end; c += axis.step()) {
        os << "<line x1=\"" << fmt(axis.x(c)) << "\" x2=\"" << fmt(axis.x(c)) << "\" y1=\"" << top
           << "\" y2=\"" << bottom << "\" stroke=\"#e4e4e4\"/>\n";
        if (labelled) {
            os << "<text x=\"" << fmt(axis.x(c)) << "\" y=\"" << bottom + 13
               << "\" text-anchor=\"middle\">" << c << "</text><text x=\"" << fmt(axis.x(c))
               << "\" y=\"" << bottom + 26 << "\" text-anchor=\"middle\" fill=\"#666\">" << clock(c)
               << "</text>\n";
        }
    }
    for (long c = half; half > 0 && c < axis.end; c += half) {
        os << "<line x1=\"" << fmt(axis.x(c)) << "\" x2=\"" << fmt(axis.x(c)) << "\" y1=\"" << top
           << "\" y2=\"" << bottom << "\" stroke=\"#666\" stroke-dasharray=\"2 3\"/>\n";
    }
}

void writeAxisTitle(std::ostream& os, const Axis& axis, double y) {
    os << "<text x=\"" << fmt(axis.left + axis.width / 2) << "\" y=\"" << y
       << "\" text-anchor=\"middle\">cycle (above), match time m:ss (below)</text>\n";
}

// The side a referee word favours: "kick_in_l" the left, "goal_r_2" the right.
char modeSide(const std::string& word) {
    if (word.size() >= 2 && word[word.size() - 2] == '_') return word.back();
    if (word.compare(0, 5, "goal_") == 0 && word.size() > 6) return word[5];
    return '-';
}

const char* modeColour(const std::string& word) {
    if (word == "play_on") return GREEN;
    const char side = modeSide(word);
    if (side == 'l') return BLUE;
    if (side == 'r') return ORANGE;
    return GREY;
}

void writeHeader(std::ostream& os, const MatchData& m, const TruthMatch* truth,
                 const std::vector<FitnessRow>* fitness_truth) {
    const int left = m.modes.empty() ? 0 : m.modes.back().score_left;
    const int right = m.modes.empty() ? 0 : m.modes.back().score_right;
    os << "<h1 data-score=\"" << left << "-" << right << "\">" << xmlEscape(m.team_left) << " "
       << left << " &ndash; " << right << " " << xmlEscape(m.team_right) << "</h1>\n";
    os << "<p class=\"note\">The coach of " << xmlEscape(m.team(m.our_side)) << " ("
       << (m.our_side == 'l' ? "left" : "right") << " side) recorded this match: " << m.halves
       << " halves of " << m.half_cycles << " cycles, ten cycles a second. ";
    if (m.ended) {
        os << "The record runs to the end, cycle " << m.last_cycle << ".";
    } else {
        os << "<strong>The record stops at cycle " << m.last_cycle
           << ", before the end of the match.</strong>";
    }
    if (truth) os << " True player types from the server's game log.";
    if (fitness_truth) os << " True fitness from the server's game log.";
    os << "</p>\n";
}

void writeTimeline(std::ostream& os, const MatchData& m, const Axis& axis) {
    os << "<h2>The match at a glance</h2>\n<svg data-chart=\"timeline\" viewBox=\"0 0 1000 126\" "
          "role=\"img\" aria-label=\"goals and play modes over the match\">\n";
    const double top = 44, height = 24;
    writeGrid(os, axis, 20, top + height, m.half_cycles, true);
    os << "<text x=\"" << axis.left - 6 << "\" y=\"" << top + 17
       << "\" text-anchor=\"end\">play mode</text>\n<text x=\"" << axis.left - 6
       << "\" y=\"32\" text-anchor=\"end\">goals</text>\n";
    for (size_t i = 0; i < m.modes.size(); ++i) {
        const long end = i + 1 < m.modes.size() ? m.modes[i + 1].cycle : m.last_cycle;
        const double x0 = axis.x(m.modes[i].cycle);
        const double w = std::max(axis.x(end) - x0, 0.6);
        os << "<rect x=\"" << fmt(x0) << "\" y=\"" << top << "\" width=\"" << fmt(w)
           << "\" height=\"" << height << "\" fill=\"" << modeColour(m.modes[i].word)
           << "\"><title>" << xmlEscape(m.modes[i].word) << " at cycle " << m.modes[i].cycle
           << "</title></rect>\n";
    }
    int left = 0, right = 0, goals = 0;
    for (const MatchData::Mode& mode : m.modes) {
        if (mode.score_left <= left && mode.score_right <= right) continue;
        const bool by_left = mode.score_left > left;
        left = mode.score_left;
        right = mode.score_right;
        const double x = axis.x(mode.cycle);
        const std::string who = m.team(by_left ? 'l' : 'r');
        os << "<g data-mark=\"goal\"><circle cx=\"" << fmt(x) << "\" cy=\"31\" r=\"5\" fill=\""
           << (by_left ? BLUE : ORANGE) << "\" stroke=\"#222\"/><text x=\""
           << fmt(x)
           // Every other label higher, so that goals close together stay readable.
           << "\" y=\"" << (goals++ % 2 == 0 ? 19 : 9) << "\" text-anchor=\"middle\">" << left
           << "-" << right << "</text><title>" << xmlEscape(who) << " scores at cycle "
           << mode.cycle << " (" << clock(mode.cycle) << "): " << left << " - " << right
           << "</title></g>\n";
    }
    writeAxisTitle(os, axis, 122);
    os << "</svg>\n<p class=\"legend\"><span><i class=\"sw\" style=\"background:" << GREEN
       << "\"></i>play on</span><span><i class=\"sw\" style=\"background:" << BLUE
       << "\"></i>restart for " << xmlEscape(m.team_left) << " (left)</span><span><i class=\"sw\" "
       << "style=\"background:" << ORANGE << "\"></i>restart for " << xmlEscape(m.team_right)
       << " (right)</span><span><i class=\"sw\" style=\"background:" << GREY
       << "\"></i>before the kick-off, half time, other stops</span><span>dotted: halves</span>"
          "</p>\n";
}

// The true type of a player at a cycle: that of the last period begun by then (the first one
// before it begins); -1 when the truth has no periods for him.
int trueType(const TypePeriods& periods, long cycle) {
    int type = periods.empty() ? -1 : periods.front().second;
    for (const auto& [start, t] : periods) {
        if (start <= cycle) type = t;
    }
    return type;
}

void writeTypes(std::ostream& os, const MatchData& m, const TruthMatch* truth, const Axis& axis) {
    const char their = m.theirSide();
    const double row = truth ? 34 : 24;
    const double top = 10;
    const double height = top + 11 * row + 44;
    os << "<h2>The opponents' player types</h2>\n<p class=\"note\">Per player of "
       << xmlEscape(m.team(their))
       << ": what the coach held of his type (numbered bars, grey while open) and a triangle "
          "where a type became known"
       << (truth ? "; below, thin, the true periods from the game log; a cross marks a wrong "
                   "conclusion"
                 : "")
       << ".</p>\n<svg data-chart=\"types\" viewBox=\"0 0 1000 " << height
       << "\" role=\"img\" aria-label=\"opponents' types over the match\">\n";
    writeGrid(os, axis, top, top + 11 * row, m.half_cycles, true);
    for (int unum = 1; unum <= 11; ++unum) {
        const double y = top + (unum - 1) * row + 3;
        os << "<text x=\"" << axis.left - 6 << "\" y=\"" << y + 13 << "\" text-anchor=\"end\">"
           << playerName(their, unum) << "</text>\n";
        std::vector<MatchData::TypeChange> changes;
        for (const MatchData::TypeChange& t : m.types) {
            if (t.side == their && t.unum == unum) changes.push_back(t);
        }
        for (size_t i = 0; i < changes.size(); ++i) {
            const MatchData::TypeChange& c = changes[i];
            const long end = i + 1 < changes.size() ? changes[i + 1].cycle : m.last_cycle;
            const double x0 = axis.x(c.cycle);
            const double w = axis.x(end) - x0;
            const char* fill = c.type < 0 ? "#e8e8e8" : TYPE_COLOURS[c.type % 7];
            os << "<rect x=\"" << fmt(x0) << "\" y=\"" << y << "\" width=\"" << fmt(w)
               << "\" height=\"16\" fill=\"" << fill << "\" stroke=\"#fff\"><title>"
               << (c.type < 0 ? std::string("open") : "type " + std::to_string(c.type))
               << " from cycle " << c.cycle << "</title></rect>\n";
            if (c.type >= 0 && w > 16) {
                os << "<text x=\"" << fmt(x0 + 3) << "\" y=\"" << y + 12 << "\">" << c.type
                   << "</text>\n";
            }
        }
        const TypePeriods* periods = nullptr;
        if (truth && truth->timeline.count(their) && truth->timeline.at(their).count(unum)) {
            periods = &truth->timeline.at(their).at(unum);
            for (size_t i = 0; i < periods->size(); ++i) {
                const long start = (*periods)[i].first;
                const long end = i + 1 < periods->size() ? (*periods)[i + 1].first : axis.end;
                const double x0 = axis.x(start);
                os << "<rect data-mark=\"true-type\" x=\"" << fmt(x0) << "\" y=\"" << y + 19
                   << "\" width=\"" << fmt(axis.x(end) - x0) << "\" height=\"6\" fill=\""
                   << TYPE_COLOURS[(*periods)[i].second % 7] << "\" stroke=\"#222\" "
                   << "stroke-width=\"0.4\"><title>true type " << (*periods)[i].second
                   << " from cycle " << start << "</title></rect>\n";
            }
        }
        // The first value is the default every player starts with, nothing the coach found out.
        for (size_t i = 1; i < changes.size(); ++i) {
            const MatchData::TypeChange& c = changes[i];
            if (c.type < 0) continue;
            const double x = axis.x(c.cycle);
            const bool wrong = periods && trueType(*periods, c.cycle) != c.type;
            os << "<path data-mark=\"type-known\" d=\"M" << fmt(x) << " " << y + 1 << "l-4 -6h8z\""
               << " fill=\"#222\"><title>type " << c.type << " known at cycle " << c.cycle << " ("
               << clock(c.cycle) << ")" << (wrong ? ", wrong" : "") << "</title></path>\n";
            if (wrong) {
                os << "<path data-mark=\"type-wrong\" d=\"M" << fmt(x - 5) << " " << y + 3
                   << "l10 10m0 -10l-10 10\" stroke=\"" << VERMILLION
                   << "\" stroke-width=\"2.5\"/>\n";
            }
        }
    }
    writeAxisTitle(os, axis, height - 4);
    os << "</svg>\n";
}

// The points of one series of samples, broken where a sample is missing.
void writePolyline(std::ostream& os, const std::vector<std::pair<long, double>>& points,
                   const Axis& axis, double top, double height, double max_value, long gap,
                   const std::string& style) {
    if (points.empty() || max_value <= 0) return;
    os << "<path fill=\"none\" " << style << " d=\"";
    for (size_t i = 0; i < points.size(); ++i) {
        const bool jump = i == 0 || points[i].first - points[i - 1].first > gap;
        const double y = top + height * (1.0 - std::clamp(points[i].second / max_value, 0.0, 1.0));
        os << (jump ? "M" : "L") << fmt(axis.x(points[i].first)) << " " << fmt(y);
    }
    os << "\"/>\n";
}

void writeFitness(std::ostream& os, const MatchData& m,
                  const std::vector<FitnessRow>* fitness_truth, const Axis& axis) {
    const double panel = 70, gap = 12, top = 8;
    const double height = top + 11 * (panel + gap) + 40;
    // Two columns, the left team on the left; each column an axis of its own.
    const Axis columns[2] = {{40, 440, axis.end}, {540, 440, axis.end}};
    const bool capacity = m.stamina_capacity > 0;
    os << "<h2>Fitness</h2>\n<p class=\"legend\"><span><i class=\"sw\" style=\"border-top:2px "
          "solid "
       << BLUE << "\"></i>stamina (0 to " << fmt(m.stamina_max) << ")</span>";
    if (capacity) {
        os << "<span><i class=\"sw\" style=\"border-top:2px dashed " << VERMILLION
           << "\"></i>capacity left (0 to " << fmt(m.stamina_capacity) << ")</span>";
    }
    if (fitness_truth) {
        os << "<span><i class=\"sw\" style=\"border-top:5px solid " << GREY
           << "\"></i>the same from the game log, wide and pale</span>";
    }
    const std::vector<ToldValue> told = toldValues(m);
    if (!told.empty()) {
        os << "<span>open circles and squares: the stamina and capacity the coach told its "
              "players, at the cycle they were for</span>";
    }
    os << "<span>vertical lines: substitutions (solid: " << xmlEscape(m.team(m.our_side))
       << "'s coach asked, dotted: opponent substituted)</span></p>\n<svg data-chart=\"fitness\" "
       << "viewBox=\"0 0 1000 " << height << "\" role=\"img\" aria-label=\"estimated stamina "
       << "and capacity of every player\">\n";

    // The truth's last row of each sampled cycle, by player.
    std::map<std::pair<char, int>, std::map<long, const FitnessRow*>> truth_rows;
    long every = 1;
    for (size_t i = 1; i < m.fitness.size(); ++i) {
        if (m.fitness[i].cycle > m.fitness[i - 1].cycle) {
            every = m.fitness[i].cycle - m.fitness[i - 1].cycle;
            break;
        }
    }
    if (fitness_truth) {
        for (const FitnessRow& row : *fitness_truth) {
            if (row.cycle % every == 0) truth_rows[{row.side, row.unum}][row.cycle] = &row;
        }
    }
    for (int s = 0; s < 2; ++s) {
        const char side = s == 0 ? 'l' : 'r';
        const Axis& ax = columns[s];
        os << "<text x=\"" << ax.left << "\" y=\"" << top - 1 << "\" font-weight=\"bold\">"
           << xmlEscape(m.team(side)) << "</text>\n";
        for (int unum = 1; unum <= 11; ++unum) {
            const double y = top + 4 + (unum - 1) * (panel + gap);
            os << "<g data-player=\"" << playerName(side, unum) << "\">\n";
            writeGrid(os, ax, y, y + panel, m.half_cycles, unum == 11);
            os << "<rect x=\"" << ax.left << "\" y=\"" << y << "\" width=\"" << ax.width
               << "\" height=\"" << panel << "\" fill=\"none\" stroke=\"#999\"/>\n<text x=\""
               << ax.left - 4 << "\" y=\"" << y + 12 << "\" text-anchor=\"end\">" << unum
               << "</text>\n";
            std::vector<std::pair<long, double>> stamina, cap, true_stamina, true_cap;
            for (const MatchData::Sample& f : m.fitness) {
                if (f.side != side || f.unum != unum) continue;
                stamina.push_back({f.cycle, f.a});
                cap.push_back({f.cycle, f.b});
            }
            for (const auto& [cycle, row] : truth_rows[{side, unum}]) {
                true_stamina.push_back({cycle, row->stamina});
                true_cap.push_back({cycle, row->capacity});
            }
            const long broken = 3 * every;
            const std::string pale = "stroke-width=\"5\" stroke-opacity=\"0.3\" stroke=\"";
            writePolyline(os, true_stamina, ax, y, panel, m.stamina_max, broken,
                          pale + BLUE + "\"");
            if (capacity) {
                writePolyline(os, true_cap, ax, y, panel, m.stamina_capacity, broken,
                              pale + VERMILLION + "\"");
                writePolyline(
                    os, cap, ax, y, panel, m.stamina_capacity, broken,
                    std::string("stroke-width=\"1.5\" stroke-dasharray=\"5 2\" stroke=\"") +
                        VERMILLION + "\"");
            }
            writePolyline(os, stamina, ax, y, panel, m.stamina_max, broken,
                          std::string("stroke-width=\"1.2\" stroke=\"") + BLUE + "\"");
            writeToldMarks(os, told, side, unum, {ax.left, ax.width, ax.end, y, panel},
                           m.stamina_max, capacity ? m.stamina_capacity : 0.0);
            if (side == m.our_side) {
                for (const MatchData::Substitution& sub : m.substitutions) {
                    if (sub.unum != unum) continue;
                    const double x = ax.x(sub.cycle);
                    os << "<line data-mark=\"sub\" x1=\"" << fmt(x) << "\" x2=\"" << fmt(x)
                       << "\" y1=\"" << y << "\" y2=\"" << y + panel
                       << "\" stroke=\"#222\" stroke-width=\"1.5\"><title>cycle " << sub.cycle
                       << ": to type " << sub.type << " (" << xmlEscape(sub.why)
                       << ")</title></line>\n";
                }
            } else {
                for (const MatchData::TypeChange& t : m.types) {
                    if (t.side != side || t.unum != unum || t.type >= 0 || t.cycle == 0) continue;
                    const double x = ax.x(t.cycle);
                    os << "<line data-mark=\"sub-opponent\" x1=\"" << fmt(x) << "\" x2=\"" << fmt(x)
                       << "\" y1=\"" << y << "\" y2=\"" << y + panel
                       << "\" stroke=\"#222\" stroke-dasharray=\"2 2\"><title>substituted at cycle "
                       << t.cycle << "</title></line>\n";
                }
            }
            os << "</g>\n";
        }
        writeAxisTitle(os, ax, height - 4);
    }
    os << "</svg>\n";
}

// Pitch coordinates into a drawing of the given scale with a margin of 10.
struct Pitch {
    double scale;
    double x(double px) const { return 10 + (px + PITCH_HALF_LENGTH) * scale; }
    double y(double py) const { return 10 + (py + PITCH_HALF_WIDTH) * scale; }
    double width() const { return 20 + 2 * PITCH_HALF_LENGTH * scale; }
    double height() const { return 20 + 2 * PITCH_HALF_WIDTH * scale; }
};

void writePitchLines(std::ostream& os, const Pitch& p) {
    const double s = p.scale;
    os << "<rect x=\"" << p.x(-PITCH_HALF_LENGTH) << "\" y=\"" << p.y(-PITCH_HALF_WIDTH)
       << "\" width=\"" << 2 * PITCH_HALF_LENGTH * s << "\" height=\"" << 2 * PITCH_HALF_WIDTH * s
       << "\" fill=\"#f4f8f4\" stroke=\"#777\"/>\n<line x1=\"" << p.x(0) << "\" x2=\"" << p.x(0)
       << "\" y1=\"" << p.y(-PITCH_HALF_WIDTH) << "\" y2=\"" << p.y(PITCH_HALF_WIDTH)
       << "\" stroke=\"#777\"/>\n<circle cx=\"" << p.x(0) << "\" cy=\"" << p.y(0) << "\" r=\""
       << 9.15 * s << "\" fill=\"none\" stroke=\"#777\"/>\n";
    for (const double side : {-1.0, 1.0}) {
        const double x = side < 0 ? p.x(-PITCH_HALF_LENGTH) : p.x(PITCH_HALF_LENGTH - 16.5);
        os << "<rect x=\"" << x << "\" y=\"" << p.y(-20.16) << "\" width=\"" << 16.5 * s
           << "\" height=\"" << 40.32 * s << "\" fill=\"none\" stroke=\"#777\"/>\n";
    }
}

void writeFormation(std::ostream& os, const MatchData& m) {
    os << "<h2>Where the players stood</h2>\n<p class=\"note\">Each player's average position "
          "per half over the sampled cycles of that half (circles: "
       << xmlEscape(m.team_left) << ", left; squares: " << xmlEscape(m.team_right)
       << ", right), as the server's pitch shows them.</p>\n";
    const Pitch pitch{4.0};
    const int halves = std::max(m.halves, 1);
    os << "<div class=\"pitches\">\n";
    for (int h = 0; h < halves; ++h) {
        const long from = h * m.half_cycles + 1;
        const long to = h + 1 == halves ? std::max(m.last_cycle, from) : (h + 1) * m.half_cycles;
        std::map<std::pair<char, int>, std::pair<double, double>> sums;
        std::map<std::pair<char, int>, int> counts;
        for (const MatchData::Sample& s : m.positions) {
            if (s.cycle < from || s.cycle > to) continue;
            auto& sum = sums[{s.side, s.unum}];
            sum.first += s.a;
            sum.second += s.b;
            ++counts[{s.side, s.unum}];
        }
        os << "<svg data-chart=\"formation\" viewBox=\"0 0 " << pitch.width() << " "
           << pitch.height() + 16 << "\" role=\"img\" aria-label=\"average "
           << "positions in half " << h + 1 << "\">\n<text x=\"10\" y=\"" << pitch.height() + 10
           << "\">half " << h + 1 << " (cycles " << from << " to " << to << ")"
           << (counts.empty() ? ": no positions recorded" : "") << "</text>\n";
        writePitchLines(os, pitch);
        for (const auto& [who, sum] : sums) {
            const int n = counts[who];
            const double x = pitch.x(sum.first / n), y = pitch.y(sum.second / n);
            const bool left = who.first == 'l';
            os << "<g data-mark=\"player\"><title>" << xmlEscape(m.team(who.first)) << " "
               << who.second << ": (" << fmt(sum.first / n) << ", " << fmt(sum.second / n)
               << ")</title>";
            if (left) {
                os << "<circle cx=\"" << fmt(x) << "\" cy=\"" << fmt(y) << "\" r=\"9\" fill=\""
                   << BLUE << "\"/>";
            } else {
                os << "<rect x=\"" << fmt(x - 8.5) << "\" y=\"" << fmt(y - 8.5)
                   << "\" width=\"17\" height=\"17\" fill=\"" << ORANGE << "\"/>";
            }
            os << "<text x=\"" << fmt(x) << "\" y=\"" << fmt(y + 4) << "\" text-anchor=\"middle\" "
               << "style=\"fill:" << (left ? "#fff" : "#000") << "\">" << who.second
               << "</text></g>\n";
        }
        os << "</svg>\n";
    }
    os << "</div>\n";
}

void writeHeatMaps(std::ostream& os, const MatchData& m) {
    const int columns = static_cast<int>(2 * PITCH_HALF_LENGTH / HEAT_CELL) + 1;
    const int rows = static_cast<int>(2 * PITCH_HALF_WIDTH / HEAT_CELL) + 1;
    std::map<std::pair<char, int>, std::map<std::pair<int, int>, int>> cells;
    for (const MatchData::Sample& s : m.positions) {
        const int cx = std::clamp(
            static_cast<int>(std::floor((s.a + PITCH_HALF_LENGTH) / HEAT_CELL)), 0, columns - 1);
        const int cy = std::clamp(
            static_cast<int>(std::floor((s.b + PITCH_HALF_WIDTH) / HEAT_CELL)), 0, rows - 1);
        ++cells[{s.side, s.unum}][{cx, cy}];
    }
    os << "<details><summary>Heat maps: where each player was, over the whole match (open)"
          "</summary>\n<div class=\"heat\">\n";
    const Pitch pitch{2.0};
    for (const auto& [who, grid] : cells) {
        int most = 1;
        for (const auto& cell : grid) most = std::max(most, cell.second);
        const char* colour = who.first == 'l' ? BLUE : VERMILLION;
        os << "<figure><svg data-chart=\"heatmap\" viewBox=\"0 0 " << pitch.width() << " "
           << pitch.height() << "\">\n";
        writePitchLines(os, pitch);
        for (const auto& [cell, count] : grid) {
            const double x0 = -PITCH_HALF_LENGTH + cell.first * HEAT_CELL;
            const double y0 = -PITCH_HALF_WIDTH + cell.second * HEAT_CELL;
            char opacity[16];
            std::snprintf(opacity, sizeof(opacity), "%.2f", 0.1 + 0.9 * count / most);
            os << "<rect x=\"" << fmt(pitch.x(x0)) << "\" y=\"" << fmt(pitch.y(y0)) << "\" width=\""
               << HEAT_CELL * pitch.scale << "\" height=\"" << HEAT_CELL * pitch.scale
               << "\" fill=\"" << colour << "\" fill-opacity=\"" << opacity << "\"/>\n";
        }
        os << "</svg><figcaption>" << xmlEscape(m.team(who.first)) << " " << who.second
           << "</figcaption></figure>\n";
    }
    os << "</div></details>\n";
}

void writeTables(std::ostream& os, const MatchData& m) {
    os << "<h2>Substitutions by " << xmlEscape(m.team(m.our_side)) << "'s coach</h2>\n";
    if (m.substitutions.empty()) {
        os << "<p class=\"note\">None.</p>\n";
    } else {
        os << "<table data-chart=\"substitutions\"><tr><th>cycle</th><th>time</th><th>player"
              "</th><th>new type</th><th>reason the coach gave</th><th>the server's answer</th>"
              "</tr>\n";
        for (const MatchData::Substitution& s : m.substitutions) {
            os << "<tr data-mark=\"sub-row\"><td class=\"n\">" << s.cycle << "</td><td class=\"n\">"
               << clock(s.cycle) << "</td><td class=\"n\">" << s.unum << "</td><td class=\"n\">"
               << s.type << "</td><td>" << xmlEscape(s.why) << "</td><td>"
               << (s.answer.empty() ? "(none)" : xmlEscape(s.answer)) << "</td></tr>\n";
        }
        os << "</table>\n";
    }
    os << "<h2>Freeform messages</h2>\n";
    if (m.messages.empty()) {
        os << "<p class=\"note\">None.</p>\n";
        return;
    }
    os << "<table data-chart=\"messages\"><tr><th>cycle</th><th>time</th><th>message</th></tr>\n";
    for (const MatchData::Text& t : m.messages) {
        os << "<tr data-mark=\"message\"><td class=\"n\">" << t.cycle << "</td><td class=\"n\">"
           << clock(t.cycle) << "</td><td><code>" << xmlEscape(t.text) << "</code></td></tr>\n";
    }
    os << "</table>\n";
}

}  // namespace

void writeReportPage(std::ostream& os, const MatchData& match, const TruthMatch* truth,
                     const std::vector<FitnessRow>* fitness_truth) {
    const long regular = static_cast<long>(match.halves) * match.half_cycles;
    const Axis axis{110, 870, std::max({match.last_cycle, regular, 1L})};
    os << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>"
       << xmlEscape(match.team_left) << " - " << xmlEscape(match.team_right)
       << ": match report</title>\n<style>" << STYLE << "</style></head><body>\n";
    writeHeader(os, match, truth, fitness_truth);
    writeTimeline(os, match, axis);
    writeTypes(os, match, truth, axis);
    writeFitness(os, match, fitness_truth, axis);
    writeFormation(os, match);
    writeHeatMaps(os, match);
    writeTables(os, match);
    os << "</body></html>\n";
}

}  // namespace vesk
