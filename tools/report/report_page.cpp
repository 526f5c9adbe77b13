/*
 * Turns one recorded match, with or without the true values from the game log, into a single HTML
 * page whose charts are inline SVG. The entry point at the end fixes a common cycle axis and calls
 * one writer per section; each writer sends its markup straight to the stream, so the order of the
 * calls is the order on the page. The timeline and the type chart share that axis, while the
 * fitness chart takes only its end and lays out two narrower ones. Type fills refer by id to
 * patterns that the type chart defines, so the type table depends on being in the same page as
 * that chart. Team names and recorded texts pass through xmlEscape on their way out.
 */
#include "tools/report/report_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "tools/measure/xml_escape.h"
#include "tools/report/label_layout.h"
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
// The length of this list, seven, is written out as 7 in typeFill and writeTypePatterns, for both
// the colour (type % 7) and the cue (type / 7). A colour added or removed here has to be matched
// there, or the index leaves the list or the cues start at the wrong type.
const char* const TYPE_COLOURS[] = {SKY, ORANGE, GREEN, YELLOW, BLUE, VERMILLION, PURPLE};
// A match has more types than the palette has colours: the second cue, a pattern of dark lines
// over the colour (none for the first seven types), tells apart the types that share one.
// Drawn in a tile of 6 by 6.
const char* const TYPE_CUES[] = {"", "M-1 1L1 -1M0 6L6 0M5 7L7 5", "M0 3H6", "M0 0L6 6M6 0L0 6",
                                 "M3 0V6"};
// Five cues over seven colours give 35 different looks: type 34 is the last new one, and type 35
// looks like type 0 again.
const int TYPE_CUE_COUNT = sizeof(TYPE_CUES) / sizeof(TYPE_CUES[0]);

// How each kind of line is drawn, in the charts and in their legends alike, so that a legend
// cannot name a line the charts draw otherwise.
const char HALF_LINE[] = "stroke=\"#666\" stroke-dasharray=\"2 3\"";
const char OUR_SUB_LINE[] = "stroke=\"#222\" stroke-width=\"1.5\"";
const char THEIR_SUB_LINE[] = "stroke=\"#222\" stroke-width=\"1.2\" stroke-dasharray=\"7 2 1.5 2\"";

// Positions are in metres from the centre spot, so x runs from -52.5 to 52.5 and y from -34 to 34.
// Pitch and the heat map cells shift by these halves to count from the top left corner.
const double PITCH_HALF_LENGTH = 52.5;
const double PITCH_HALF_WIDTH = 34.0;
const double HEAT_CELL = 5.0;  // metres

// The whole style sheet goes into the page's head, so the page needs no other file for it. The
// rule for "svg text" outranks a fill attribute on a text element, because CSS rules win over SVG
// presentation attributes; a text that needs its own colour must set it in a style attribute, as
// writeMarkNumber does.
const char STYLE[] = R"(body{font:14px/1.4 sans-serif;margin:1.5em auto;max-width:1100px;color:#222}
h1{font-size:1.6em;margin:.2em 0}h2{font-size:1.2em;margin:1.6em 0 .4em;border-bottom:1px solid #ccc}
svg{display:block;width:100%;height:auto}svg text{font:11px sans-serif;fill:#222}
.note{color:#555}.legend span{display:inline-block;margin-right:1.2em}
.sw{display:inline-block;width:1.4em;height:.8em;margin-right:.3em;vertical-align:middle}
svg.sw{width:28px;height:10px}svg.tsw{display:inline-block;width:24px;height:12px;margin-right:.3em;vertical-align:middle}
code.cmd{white-space:nowrap}.typetables{display:flex;flex-wrap:wrap;gap:12px;align-items:flex-start;margin-top:.6em}
table.types{width:auto}table.types td{text-align:right}table.types th{font-weight:normal;background:#f4f4f4}
table{border-collapse:collapse;width:100%}th,td{border:1px solid #ccc;padding:2px 6px;text-align:left;vertical-align:top}
td.n{text-align:right}details{margin:.6em 0}.heat{display:flex;flex-wrap:wrap;gap:8px}
.heat figure{margin:0;width:230px}.pitches{display:flex;gap:12px}.pitches svg{flex:1;min-width:0}.heat figcaption{font-size:12px}
@media print{body{max-width:none;margin:0}h2{break-after:avoid}svg,table,figure{break-inside:avoid}details>*{display:block}}
)";

// The result is cut at 47 characters instead of running over the buffer. The shorter fmt is used
// for drawing coordinates, where a tenth of a unit is fine enough; the type table asks for two or
// three decimals.
std::string fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

std::string fmt(double value) { return fixed(value, 1); }

// The match time of a cycle at ten cycles a second, as m:ss.
std::string clock(long cycle) {
    char text[32];
    // A minute is 600 cycles, and the integer divisions drop the tenths of a second. Cycle 3725
    // gives 3725 / 600 = 6 minutes and 372 % 60 = 12 seconds, so "6:12". Minutes are not carried
    // into hours.
    std::snprintf(text, sizeof(text), "%ld:%02ld", cycle / 600, (cycle / 10) % 60);
    return text;
}

std::string playerName(char side, int unum) { return std::string(1, side) + std::to_string(unum); }

// Cycles across a band of the picture.
struct Axis {
    // The band's left edge and width are in the units of the drawing's viewBox, not in pixels of
    // the screen.
    double left;
    double width;
    // Must be above zero, since x() divides by it. The axis built in writeReportPage is at least
    // one cycle long, and the two fitness columns copy their end from it.
    long end;  // the last cycle shown

    // Cycles outside the axis are pulled to its ends, so nothing is drawn beside the band. With
    // left 110, width 870 and end 6000, cycle 3000 lands at 110 + 435 = 545, and cycle 7000 at
    // 980, the same place as 6000.
    double x(long cycle) const {
        return left + width * static_cast<double>(std::clamp(cycle, 0L, end)) / end;
    }
    // Takes the smallest round step that divides the axis into at most 12 whole steps, which keeps
    // the cycle numbers from running into each other. For an end of 6000, 250 would give 24 steps,
    // so 500 is chosen, with 12.
    long step() const {
        for (const long s : {50L, 100L, 250L, 500L, 1000L, 2500L, 5000L}) {
            if (end / s <= 12) return s;
        }
        // Reached only from 65000 cycles on, where even 5000 gives more than 12 steps. The added 1
        // makes the step a little larger than a tenth of the axis, so that about ten ticks remain.
        return end / 10 + 1;
    }
};

// Grid lines at the axis' ticks and the halves over a band from top to bottom; with labels
// below it when labelled.
void writeGrid(std::ostream& os, const Axis& axis, double top, double bottom, long half,
               bool labelled) {
    // Ticks start at cycle 0, and the axis' end gets one only when it is a multiple of the step.
    // The two label lines lie 13 and 26 units below the band, so a caller that wants labels must
    // leave that room under it.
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
    // The test for a positive half also keeps the loop finite: with a half of zero, c would never
    // advance. The end of the axis itself gets no dashed line, so two halves of 3000 on an axis of
    // 6000 show one, at 3000.
    for (long c = half; half > 0 && c < axis.end; c += half) {
        os << "<line x1=\"" << fmt(axis.x(c)) << "\" x2=\"" << fmt(axis.x(c)) << "\" y1=\"" << top
           << "\" y2=\"" << bottom << "\" " << HALF_LINE << "/>\n";
    }
}

// A legend's entry for a kind of line, drawn as the charts draw it.
void writeLineKey(std::ostream& os, const std::string& style, const std::string& text) {
    // Both style and text are written as they come. The style must be complete SVG attributes, the
    // same constant the chart uses, and a caller that puts a team name into the text has to escape
    // it first, as writeFitness does.
    os << "<span><svg class=\"sw\" viewBox=\"0 0 28 10\"><line data-key x1=\"1\" y1=\"5\" "
          "x2=\"27\" y2=\"5\" "
       << style << "/></svg>" << text << "</span>";
}

// A type's fill: its colour, or the pattern of its colour and cue (writeTypePatterns).
std::string typeFill(int type) {
    // Type 9 has cue 9 / 7 = 1 and colour 9 % 7 = 2, so it becomes the green pattern "type-9";
    // type 2 has cue 0 and is plain green. The id must not be negative, since it indexes the
    // palette: an open type, stored as a negative number, needs its own grey before this is
    // called.
    if (type / 7 % TYPE_CUE_COUNT == 0) return TYPE_COLOURS[type % 7];
    return "url(#type-" + std::to_string(type) + ")";
}

// The patterns of the given types, in a drawing's definitions.
void writeTypePatterns(std::ostream& os, const std::set<int>& types) {
    // Every patterned type that typeFill is asked for must be in the set, or its fill points to an
    // id that does not exist. Being a set, it also keeps each pattern id from being defined twice.
    os << "<defs>";
    for (const int type : types) {
        const char* cue = TYPE_CUES[type / 7 % TYPE_CUE_COUNT];
        // An empty cue is the same case in which typeFill returns the bare colour, so no pattern
        // would be referred to. The two tests have to stay in step.
        if (*cue == 0) continue;
        // With userSpaceOnUse the tile stays 6 by 6 units of the drawing whatever it fills, so the
        // lines keep their spacing in a short bar, a long bar and the table's swatch.
        os << "<pattern id=\"type-" << type << "\" width=\"6\" height=\"6\" "
           << "patternUnits=\"userSpaceOnUse\"><rect width=\"6\" height=\"6\" fill=\""
           << TYPE_COLOURS[type % 7] << "\"/><path d=\"" << cue
           << "\" stroke=\"#222\" stroke-opacity=\"0.5\" stroke-width=\"1.2\"/></pattern>";
    }
    os << "</defs>\n";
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
    // The final score is the one carried by the last play mode entry; a record without modes is
    // shown as 0-0. The heading repeats it in data-score, where it can be read without taking the
    // text apart.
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
    if (!m.restarts.empty()) {
        os << " The coach died and was resumed " << m.restarts.size()
           << (m.restarts.size() == 1 ? " time" : " times") << ", at cycle";
        for (std::size_t i = 0; i < m.restarts.size(); ++i) {
            os << (i == 0 ? " " : ", ") << m.restarts[i].cycle << " (signal "
               << m.restarts[i].signal << ")";
        }
        os << ".";
    }
    if (truth) os << " True player types from the server's game log.";
    if (fitness_truth) os << " True fitness from the server's game log.";
    os << "</p>\n";
}

void writeTimeline(std::ostream& os, const MatchData& m, const Axis& axis) {
    os << "<h2>The match at a glance</h2>\n<p class=\"legend\"><span><i class=\"sw\" "
          "style=\"background:"
       << GREEN << "\"></i>play on</span><span><i class=\"sw\" style=\"background:" << BLUE
       << "\"></i>restart for " << xmlEscape(m.team_left) << " (left)</span><span><i class=\"sw\" "
       << "style=\"background:" << ORANGE << "\"></i>restart for " << xmlEscape(m.team_right)
       << " (right)</span><span><i class=\"sw\" style=\"background:" << GREY
       << "\"></i>before the kick-off, half time, other stops</span>";
    writeLineKey(os, HALF_LINE, "end of a half");
    os << "</p>\n<svg data-chart=\"timeline\" viewBox=\"0 0 1000 126\" role=\"img\" "
          "aria-label=\"goals and play modes over the match\">\n";
    // The mode bars fill 44 to 68, and the grid starts at 20 to pass through the goal circles at
    // 31. The cycle and time labels fall at 81 and 94 and the axis title at 122, which together
    // need the viewBox height of 126.
    const double top = 44, height = 24;
    writeGrid(os, axis, 20, top + height, m.half_cycles, true);
    os << "<text x=\"" << axis.left - 6 << "\" y=\"" << top + 17
       << "\" text-anchor=\"end\">play mode</text>\n<text x=\"" << axis.left - 6
       << "\" y=\"32\" text-anchor=\"end\">goals</text>\n";
    // A mode lasts until the next entry begins, and the last one until the end of the record, so
    // the entries must be in the order of their cycles.
    for (size_t i = 0; i < m.modes.size(); ++i) {
        const long end = i + 1 < m.modes.size() ? m.modes[i + 1].cycle : m.last_cycle;
        const double x0 = axis.x(m.modes[i].cycle);
        // A mode that lasts a cycle or less would vanish: on 870 units for 6000 cycles, one cycle
        // is only 0.145 wide. The minimum of 0.6 keeps a visible sliver, at the price of slightly
        // overlapping the next bar, which is drawn over it.
        const double w = std::max(axis.x(end) - x0, 0.6);
        os << "<rect x=\"" << fmt(x0) << "\" y=\"" << top << "\" width=\"" << fmt(w)
           << "\" height=\"" << height << "\" fill=\"" << modeColour(m.modes[i].word)
           << "\"><title>" << xmlEscape(m.modes[i].word) << " at cycle " << m.modes[i].cycle
           << "</title></rect>\n";
    }
    // Goals are found from the running score and not from the names of the modes.
    int left = 0, right = 0, goals = 0;
    for (const MatchData::Mode& mode : m.modes) {
        // An entry that merely repeats the score is passed over. From 0-0, 1-0, 1-0, 1-1 come two
        // marks, labelled 1-0 and 1-1, the first for the left team and the second for the right.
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
    os << "</svg>\n";
}

// The true type of a player at a cycle: that of the last period begun by then (the first one
// before it begins); -1 when the truth has no periods for him.
int trueType(const TypePeriods& periods, long cycle) {
    // Relies on the periods being in the order of their starts, because a later match overwrites
    // an earlier one. With type 0 from cycle 0 and type 4 from 3000, cycle 2999 gives 0 and cycle
    // 3000 gives 4.
    int type = periods.empty() ? -1 : periods.front().second;
    for (const auto& [start, t] : periods) {
        if (start <= cycle) type = t;
    }
    return type;
}

// The match's types as the coach derived them, each with the colour and cue it has in the
// chart above; in two tables side by side when there are many, so that they stay short.
void writeTypeTable(std::ostream& os, const MatchData& m) {
    if (m.player_types.empty()) {
        os << "<p class=\"note\">The record holds no player types: a coach older than the "
              "table wrote it.</p>\n";
        return;
    }
    const size_t n = m.player_types.size();
    // Up to ten types stay in one table. Beyond that the first table takes the larger half: 18
    // types split into 9 and 9, and 11 into 6 and 5.
    const size_t per_table = n > 10 ? (n + 1) / 2 : n;
    os << "<div class=\"typetables\" data-chart=\"player-types\">\n";
    for (size_t first = 0; first < n; first += per_table) {
        os << "<table class=\"types\"><tr><th>type</th>"
              "<th>top speed<br>(m a cycle)</th>"
              "<th>stamina increase<br>(a cycle)</th>"
              "<th>kickable<br>area (m)</th>"
              "<th>effort<br>range</th></tr>\n";
        for (size_t i = first; i < std::min(n, first + per_table); ++i) {
            const MatchData::PlayerType& t = m.player_types[i];
            // The swatch's fill can be a reference to a pattern defined in the type chart's
            // drawing, which works across drawings because ids hold for the whole document. This
            // table therefore cannot be moved to a page without that chart.
            os << "<tr data-mark=\"type-row\"><td data-type=\"" << t.id
               << "\"><svg class=\"tsw\" viewBox=\"0 0 24 12\"><rect width=\"24\" "
                  "height=\"12\" fill=\""
               << typeFill(t.id) << "\"/></svg>" << t.id << "</td><td>" << fixed(t.speed, 3)
               << "</td><td>" << fixed(t.stamina_inc, 2) << "</td><td>" << fixed(t.kickable, 3)
               << "</td><td>" << fixed(t.effort_min, 3) << "&ndash;" << fixed(t.effort_max, 3)
               << "</td></tr>\n";
        }
        os << "</table>\n";
    }
    os << "</div>\n";
}

void writeTypes(std::ostream& os, const MatchData& m, const TruthMatch* truth, const Axis& axis) {
    const char their = m.theirSide();
    // The taller row makes room for the thin bar of true periods, which lies 19 to 25 units below
    // the row's bar top.
    const double row = truth ? 34 : 24;
    const double top = 10;
    // Eleven rows, the 10 above them and 44 below for the axis labels and title: 318 units without
    // the truth, 428 with it.
    const double height = top + 11 * row + 44;
    // Collects the types from the three sources the bars and the table below draw from: the type
    // table of the record, the coach's changes and the true periods. Missing one of them would
    // leave a bar without its pattern. Negative values in the changes mean an open type and have
    // no pattern.
    std::set<int> shown;
    for (const MatchData::PlayerType& t : m.player_types) shown.insert(t.id);
    for (const MatchData::TypeChange& t : m.types) {
        if (t.type >= 0) shown.insert(t.type);
    }
    // The count comes first because at() throws for a side the log does not hold.
    if (truth && truth->timeline.count(their)) {
        for (const auto& [unum, periods] : truth->timeline.at(their)) {
            for (const auto& period : periods) shown.insert(period.second);
        }
    }
    os << "<h2>The opponents' player types</h2>\n<p class=\"note\">Per player of "
       << xmlEscape(m.team(their))
       << ": what the coach held of his type (numbered bars, grey while open)"
       << (truth ? "; below, thin, the true periods from the game log" : "")
       << ". Each type has its colour and, from type 7 on, a pattern of dark lines over it; the "
          "table below gives what each type is.</p>\n<p class=\"legend\"><span><svg "
          "class=\"sw\" viewBox=\"0 0 28 10\"><path d=\"M14 9l-4 -6h8z\" fill=\"#222\"/></svg>a "
          "type became known</span>";
    if (truth) {
        os << "<span><svg class=\"sw\" viewBox=\"0 0 28 10\"><path d=\"M9 0l10 10m0 -10l-10 10\" "
              "stroke=\""
           << VERMILLION << "\" stroke-width=\"2.5\"/></svg>a conclusion the game log contradicts"
           << "</span>";
    }
    writeLineKey(os, HALF_LINE, "end of a half");
    os << "</p>\n<svg data-chart=\"types\" viewBox=\"0 0 1000 " << height
       << "\" role=\"img\" aria-label=\"opponents' types over the match\">\n";
    writeTypePatterns(os, shown);
    writeGrid(os, axis, top, top + 11 * row, m.half_cycles, true);
    for (int unum = 1; unum <= 11; ++unum) {
        const double y = top + (unum - 1) * row + 3;
        os << "<text x=\"" << axis.left - 6 << "\" y=\"" << y + 13 << "\" text-anchor=\"end\">"
           << playerName(their, unum) << "</text>\n";
        // The changes of this player alone, kept in the order of the record, so that the next
        // element tells where a bar ends.
        std::vector<MatchData::TypeChange> changes;
        for (const MatchData::TypeChange& t : m.types) {
            if (t.side == their && t.unum == unum) changes.push_back(t);
        }
        for (size_t i = 0; i < changes.size(); ++i) {
            const MatchData::TypeChange& c = changes[i];
            // The coach's last bar stops with the record, since nothing is known of what he held
            // after it.
            const long end = i + 1 < changes.size() ? changes[i + 1].cycle : m.last_cycle;
            const double x0 = axis.x(c.cycle);
            const double w = axis.x(end) - x0;
            os << "<rect" << (c.type < 0 ? "" : " data-type=\"" + std::to_string(c.type) + "\"")
               << " x=\"" << fmt(x0) << "\" y=\"" << y << "\" width=\"" << fmt(w)
               << "\" height=\"16\" fill=\"" << (c.type < 0 ? "#e8e8e8" : typeFill(c.type))
               << "\" stroke=\"#fff\"><title>"
               << (c.type < 0 ? std::string("open") : "type " + std::to_string(c.type))
               << " from cycle " << c.cycle << "</title></rect>\n";
            // The number is left out of bars too short to hold it. On an axis of 6000 cycles, 16
            // units are about 110 cycles; the bar's title still tells the type.
            if (c.type >= 0 && w > 16) {
                // A halo keeps the number readable over the pattern.
                os << "<text x=\"" << fmt(x0 + 3) << "\" y=\"" << y + 12
                   << "\" paint-order=\"stroke\" stroke=\"#fff\" stroke-width=\"3\">" << c.type
                   << "</text>\n";
            }
        }
        // Stays null when there is no log or it lacks this player. The check of the coach's
        // conclusions further down uses it too, and then calls none of them wrong.
        const TypePeriods* periods = nullptr;
        if (truth && truth->timeline.count(their) && truth->timeline.at(their).count(unum)) {
            periods = &truth->timeline.at(their).at(unum);
            for (size_t i = 0; i < periods->size(); ++i) {
                const long start = (*periods)[i].first;
                // The last true period runs to the end of the axis and not of the record. When a
                // record stops early, the true types therefore go on beyond the coach's bars.
                const long end = i + 1 < periods->size() ? (*periods)[i + 1].first : axis.end;
                const double x0 = axis.x(start);
                os << "<rect data-mark=\"true-type\" data-type=\"" << (*periods)[i].second
                   << "\" x=\"" << fmt(x0) << "\" y=\"" << y + 19 << "\" width=\""
                   << fmt(axis.x(end) - x0) << "\" height=\"6\" fill=\""
                   << typeFill((*periods)[i].second) << "\" stroke=\"#222\" "
                   << "stroke-width=\"0.4\"><title>true type " << (*periods)[i].second
                   << " from cycle " << start << "</title></rect>\n";
            }
        }
        // The first value is the default every player starts with, nothing the coach found out.
        for (size_t i = 1; i < changes.size(); ++i) {
            const MatchData::TypeChange& c = changes[i];
            if (c.type < 0) continue;
            const double x = axis.x(c.cycle);
            // The conclusion is compared with the true type at the very cycle it was drawn. One
            // that was right then stays right, even if the opponents substituted the player later.
            const bool wrong = periods && trueType(*periods, c.cycle) != c.type;
            // The triangle stands on its tip: it starts at the cycle's exact x and opens upwards,
            // 8 wide and 6 high, into the space above the bar.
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
    writeTypeTable(os, m);
}

// The points of one series of samples, broken where a sample is missing.
void writePolyline(std::ostream& os, const std::vector<std::pair<long, double>>& points,
                   const Axis& axis, double top, double height, double max_value, long gap,
                   const std::string& style) {
    // The check of max_value keeps the division below sound, and an empty series would leave a
    // path without any data.
    if (points.empty() || max_value <= 0) return;
    os << "<path fill=\"none\" " << style << " d=\"";
    for (size_t i = 0; i < points.size(); ++i) {
        // An "M" lifts the pen and an "L" draws on from the previous point. The first point always
        // starts with "M", which a path needs.
        const bool jump = i == 0 || points[i].first - points[i - 1].first > gap;
        // SVG's y grows downwards, so the share is turned round: zero lies on the panel's bottom
        // and the maximum on its top. With top 18 and height 70, 4000 of 8000 gives 18 + 70 * 0.5
        // = 53. Values outside the range are held at the panel's edge, so that they do not run
        // into the neighbouring player's panel.
        const double y = top + height * (1.0 - std::clamp(points[i].second / max_value, 0.0, 1.0));
        os << (jump ? "M" : "L") << fmt(axis.x(points[i].first)) << " " << fmt(y);
    }
    os << "\"/>\n";
}

void writeFitness(std::ostream& os, const MatchData& m,
                  const std::vector<FitnessRow>* fitness_truth, const Axis& axis) {
    const double panel = 70, gap = 12, top = 14;
    const double height = top + 11 * (panel + gap) + 40;
    // Two columns, the left team on the left; each column an axis of its own.
    const Axis columns[2] = {{40, 440, axis.end}, {540, 440, axis.end}};
    // A capacity of zero or less means there is none to show: its legend entries and lines are
    // left out, and the told marks get 0 as its maximum.
    const bool capacity = m.stamina_capacity > 0;
    const std::string stamina_line = std::string("stroke-width=\"1.2\" stroke=\"") + BLUE + "\"";
    const std::string capacity_line =
        std::string("stroke-width=\"1.5\" stroke-dasharray=\"5 2\" stroke=\"") + VERMILLION + "\"";
    // The log's lines are broad and faint in the colour of the estimate they belong to, so that
    // the thin estimate stays visible on top and a deviation shows as the two parting.
    const std::string pale = "stroke-width=\"5\" stroke-opacity=\"0.3\" stroke=\"";
    const std::string true_stamina_line = pale + BLUE + "\"";
    const std::string true_capacity_line = pale + VERMILLION + "\"";
    os << "<h2>Fitness</h2>\n<p class=\"legend\">";
    writeLineKey(os, stamina_line, "stamina, estimated (0 to " + fixed(m.stamina_max, 0) + ")");
    if (capacity) {
        writeLineKey(os, capacity_line,
                     "capacity left, estimated (0 to " + fixed(m.stamina_capacity, 0) + ")");
    }
    if (fitness_truth) {
        writeLineKey(os, true_stamina_line, "stamina from the game log");
        if (capacity) writeLineKey(os, true_capacity_line, "capacity left from the game log");
    }
    writeLineKey(os, OUR_SUB_LINE, xmlEscape(m.team(m.our_side)) + "'s coach changed the player");
    writeLineKey(os, THEIR_SUB_LINE, "the opponents changed the player");
    writeLineKey(os, HALF_LINE, "end of a half");
    const std::vector<ToldValue> told = toldValues(m);
    if (!told.empty()) {
        os << "<span>open circles and squares: the stamina and capacity the coach told its "
              "players, at the cycle they were for</span>";
    }
    os << "</p>\n<svg data-chart=\"fitness\" viewBox=\"0 0 1000 " << height
       << "\" role=\"img\" aria-label=\"estimated stamina and capacity of every player\">\n";

    // The truth's last row of each sampled cycle, by player.
    std::map<std::pair<char, int>, std::map<long, const FitnessRow*>> truth_rows;
    // The sampling interval, read from the record as the first step between two different cycles.
    // Samples of several players at the same cycle are skipped over: 50, 50, 100 gives 50. It
    // stays 1 when there is no second cycle, so the remainder and the gap below still work.
    long every = 1;
    for (size_t i = 1; i < m.fitness.size(); ++i) {
        if (m.fitness[i].cycle > m.fitness[i - 1].cycle) {
            every = m.fitness[i].cycle - m.fitness[i - 1].cycle;
            break;
        }
    }
    if (fitness_truth) {
        for (const FitnessRow& row : *fitness_truth) {
            // Thins the log to the record's rhythm: at an interval of 50, cycle 100 is kept and 75
            // dropped. A later row of the same player and cycle replaces the earlier one. The map
            // holds pointers into the caller's rows, so those must not change while the chart is
            // written.
            if (row.cycle % every == 0) truth_rows[{row.side, row.unum}][row.cycle] = &row;
        }
    }
    for (int s = 0; s < 2; ++s) {
        const char side = s == 0 ? 'l' : 'r';
        // The columns span 40 to 480 and 540 to 980 of the 1000 units; the space between them
        // holds the right column's shirt numbers.
        const Axis& ax = columns[s];
        os << "<text x=\"" << ax.left << "\" y=\"" << top - 2 << "\" font-weight=\"bold\">"
           << xmlEscape(m.team(side)) << "</text>\n";
        for (int unum = 1; unum <= 11; ++unum) {
            const double y = top + 4 + (unum - 1) * (panel + gap);
            os << "<g data-player=\"" << playerName(side, unum) << "\">\n";
            // Only the bottom panel of a column carries the cycle labels; the gap of 12 between
            // panels would not hold them.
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
            // The lookup adds an empty entry for a player the log does not have, which gives empty
            // series that writePolyline skips. This also covers a match without a log.
            for (const auto& [cycle, row] : truth_rows[{side, unum}]) {
                true_stamina.push_back({cycle, row->stamina});
                true_cap.push_back({cycle, row->capacity});
            }
            // Up to two missing samples in a row are bridged: at an interval of 50, a step of 150
            // is still joined and one of 200 breaks the line.
            const long broken = 3 * every;
            // What is written later covers what came before, so the broad lines of the log go
            // first, then the estimates with the stamina on top, and the told marks over them.
            writePolyline(os, true_stamina, ax, y, panel, m.stamina_max, broken, true_stamina_line);
            if (capacity) {
                writePolyline(os, true_cap, ax, y, panel, m.stamina_capacity, broken,
                              true_capacity_line);
                writePolyline(os, cap, ax, y, panel, m.stamina_capacity, broken, capacity_line);
            }
            writePolyline(os, stamina, ax, y, panel, m.stamina_max, broken, stamina_line);
            writeToldMarks(os, told, side, unum, {ax.left, ax.width, ax.end, y, panel},
                           m.stamina_max, capacity ? m.stamina_capacity : 0.0);
            // The two sides have different sources. Our substitutions are on record with type and
            // reason, while those of the opponents have to be read from the type history.
            if (side == m.our_side) {
                for (const MatchData::Substitution& sub : m.substitutions) {
                    if (sub.unum != unum) continue;
                    const double x = ax.x(sub.cycle);
                    os << "<line data-mark=\"sub\" x1=\"" << fmt(x) << "\" x2=\"" << fmt(x)
                       << "\" y1=\"" << y << "\" y2=\"" << y + panel << "\" " << OUR_SUB_LINE
                       << "><title>cycle " << sub.cycle << ": to type " << sub.type << " ("
                       << xmlEscape(sub.why) << ")</title></line>\n";
                }
            } else {
                for (const MatchData::TypeChange& t : m.types) {
                    // A change to an open type after the start is taken as a substitution: what
                    // was held of the player no longer applies. An open type at cycle 0 is merely
                    // the starting state, and a change to a known type is a conclusion of the
                    // coach.
                    if (t.side != side || t.unum != unum || t.type >= 0 || t.cycle == 0) continue;
                    const double x = ax.x(t.cycle);
                    os << "<line data-mark=\"sub-opponent\" x1=\"" << fmt(x) << "\" x2=\"" << fmt(x)
                       << "\" y1=\"" << y << "\" y2=\"" << y + panel << "\" " << THEIR_SUB_LINE
                       << "><title>substituted at cycle " << t.cycle << "</title></line>\n";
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
    // Drawing units per metre. At 4, the drawing is 20 + 105 * 4 = 440 wide and 20 + 68 * 4 = 292
    // high, with the centre spot at (220, 146).
    double scale;
    double x(double px) const { return 10 + (px + PITCH_HALF_LENGTH) * scale; }
    double y(double py) const { return 10 + (py + PITCH_HALF_WIDTH) * scale; }
    double width() const { return 20 + 2 * PITCH_HALF_LENGTH * scale; }
    double height() const { return 20 + 2 * PITCH_HALF_WIDTH * scale; }
};

// A left player's mark is round and blue, a right player's square and orange; a label moved
// off its mark has the mark's outline, white inside, so that it does not pass for a mark.
void writeMarkShape(std::ostream& os, const Box& b, bool left, bool mark) {
    const char* colour = left ? BLUE : ORANGE;
    // A corner radius of half the height turns a 14 by 14 mark into a circle and a 17 by 14 label
    // into a rounded pill; radius 0 keeps the right team's shapes square.
    os << "<rect x=\"" << fmt(b.x) << "\" y=\"" << fmt(b.y) << "\" width=\"" << fmt(b.width)
       << "\" height=\"" << fmt(b.height) << "\" rx=\"" << (left ? fmt(b.height / 2) : "0")
       << "\" fill=\"" << (mark ? colour : "#fff") << "\" stroke=\"" << (mark ? "#fff" : colour)
       << "\"" << (mark ? "" : " stroke-width=\"1.5\"") << "/>";
}

void writeMarkNumber(std::ostream& os, const Box& b, bool white, int unum) {
    // The colour sits in a style attribute because the page's rule for text in drawings would
    // override a fill attribute. The 4 units lower the baseline so that the digits sit about the
    // middle of the box.
    os << "<text x=\"" << fmt(b.centreX()) << "\" y=\"" << fmt(b.centreY() + 4)
       << "\" text-anchor=\"middle\" style=\"fill:" << (white ? "#fff" : "#000") << "\">" << unum
       << "</text>";
}

void writePitchLines(std::ostream& os, const Pitch& p) {
    const double s = p.scale;
    os << "<rect x=\"" << p.x(-PITCH_HALF_LENGTH) << "\" y=\"" << p.y(-PITCH_HALF_WIDTH)
       << "\" width=\"" << 2 * PITCH_HALF_LENGTH * s << "\" height=\"" << 2 * PITCH_HALF_WIDTH * s
       << "\" fill=\"#f4f8f4\" stroke=\"#777\"/>\n<line x1=\"" << p.x(0) << "\" x2=\"" << p.x(0)
       << "\" y1=\"" << p.y(-PITCH_HALF_WIDTH) << "\" y2=\"" << p.y(PITCH_HALF_WIDTH)
       << "\" stroke=\"#777\"/>\n<circle cx=\"" << p.x(0) << "\" cy=\"" << p.y(0) << "\" r=\""
       << 9.15 * s << "\" fill=\"none\" stroke=\"#777\"/>\n";
    for (const double side : {-1.0, 1.0}) {
        // The box is drawn from its left edge, so the right one starts 16.5 metres before the goal
        // line, at x = 36.
        const double x = side < 0 ? p.x(-PITCH_HALF_LENGTH) : p.x(PITCH_HALF_LENGTH - 16.5);
        os << "<rect x=\"" << x << "\" y=\"" << p.y(-20.16) << "\" width=\"" << 16.5 * s
           << "\" height=\"" << 40.32 * s << "\" fill=\"none\" stroke=\"#777\"/>\n";
    }
}

// A player's mark on a pitch (a circle or a square, 14 across) and his number's label off it
// where marks crowd.
const double MARK_SIZE = 14;
const double LABEL_WIDTH = 17;
const double LABEL_HEIGHT = 14;

void writeFormation(std::ostream& os, const MatchData& m) {
    os << "<h2>Where the players stood</h2>\n<p class=\"note\">Each player's average position "
          "per half over the sampled cycles of that half (circles: "
       << xmlEscape(m.team_left) << ", left; squares: " << xmlEscape(m.team_right)
       << ", right), as the server's pitch shows them. Where marks crowd, each number moves out "
          "beside its mark, joined to it by a line.</p>\n";
    const Pitch pitch{4.0};
    // A record that gives no number of halves still gets one pitch, which then takes in the
    // samples from cycle 1 to the end.
    const int halves = std::max(m.halves, 1);
    os << "<div class=\"pitches\">\n";
    for (int h = 0; h < halves; ++h) {
        const long from = h * m.half_cycles + 1;
        // The last half is open-ended and takes in whatever was played beyond the regular time.
        // With two halves of 3000 and an end at 7000, the ranges are 1 to 3000 and 3001 to 7000.
        // If the record stops before the last half begins, the range shrinks to its first cycle
        // and the caption says that no positions were recorded.
        const long to = h + 1 == halves ? std::max(m.last_cycle, from) : (h + 1) * m.half_cycles;
        std::map<std::pair<char, int>, std::pair<double, double>> sums;
        std::map<std::pair<char, int>, int> counts;
        for (const MatchData::Sample& s : m.positions) {
            if (s.cycle < from || s.cycle > to) continue;
            // Sums and counts are filled under the same key, so each average divides by that
            // player's own number of samples and never by zero. A player without samples in this
            // half is in neither map and gets no mark.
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
        // These two and the labels below run in parallel: the same index means the same player in
        // all three.
        std::vector<std::pair<char, int>> who;
        std::vector<Box> marks;
        for (const auto& [player, sum] : sums) {
            const int n = counts[player];
            who.push_back(player);
            marks.push_back({pitch.x(sum.first / n) - MARK_SIZE / 2,
                             pitch.y(sum.second / n) - MARK_SIZE / 2, MARK_SIZE, MARK_SIZE});
        }
        // The bounds are the whole drawing with its margin, not just the field, so a label may
        // move out over the touch line but is not cut off.
        const std::vector<LabelPlace> labels =
            placeLabels(marks, LABEL_WIDTH, LABEL_HEIGHT, {0, 0, pitch.width(), pitch.height()});
        // Lines first, marks over them, labels over everything.
        for (size_t i = 0; i < marks.size(); ++i) {
            if (labels[i].on_mark) continue;
            const Box& b = labels[i].box;
            const double cx = marks[i].centreX(), cy = marks[i].centreY();
            // The line starts at the mark's centre, which the mark then hides, and ends at the
            // label's point nearest to it. With the centre at x = 100 and a label from 120 to 137,
            // it ends at 120; a label straight above gets a vertical line.
            os << "<line data-leader x1=\"" << fmt(cx) << "\" y1=\"" << fmt(cy) << "\" x2=\""
               << fmt(std::clamp(cx, b.x, b.x + b.width)) << "\" y2=\""
               << fmt(std::clamp(cy, b.y, b.y + b.height)) << "\" stroke=\"#444\" "
               << "stroke-width=\"0.8\"/>\n";
        }
        for (size_t i = 0; i < marks.size(); ++i) {
            const auto& [side, unum] = who[i];
            const std::pair<double, double>& sum = sums[who[i]];
            const int n = counts[who[i]];
            const bool left = side == 'l';
            os << "<g data-mark=\"player\"><title>" << xmlEscape(m.team(side)) << " " << unum
               << ": (" << fmt(sum.first / n) << ", " << fmt(sum.second / n) << ")</title>";
            writeMarkShape(os, marks[i], left, true);
            // On the mark itself the number is white on the left team's blue and black on the
            // right team's orange. Moved labels are white inside, so their numbers are black for
            // both.
            if (labels[i].on_mark) writeMarkNumber(os, marks[i], left, unum);
            os << "</g>\n";
        }
        for (size_t i = 0; i < marks.size(); ++i) {
            if (labels[i].on_mark) continue;
            const bool left = who[i].first == 'l';
            os << "<g data-label>";
            writeMarkShape(os, labels[i].box, left, false);
            writeMarkNumber(os, labels[i].box, false, who[i].second);
            os << "</g>\n";
        }
        os << "</svg>\n";
    }
    os << "</div>\n";
}

void writeHeatMaps(std::ostream& os, const MatchData& m) {
    // One more than the cells that fit whole: 105 / 5 + 1 = 22 columns and 13 + 1 = 14 rows. The
    // extra row holds the remaining metres of the width, and the extra column takes a player
    // standing exactly on or beyond the right goal line; it is drawn in the margin.
    const int columns = static_cast<int>(2 * PITCH_HALF_LENGTH / HEAT_CELL) + 1;
    const int rows = static_cast<int>(2 * PITCH_HALF_WIDTH / HEAT_CELL) + 1;
    std::map<std::pair<char, int>, std::map<std::pair<int, int>, int>> cells;
    for (const MatchData::Sample& s : m.positions) {
        // At x = -3 the player is 49.5 metres from the left edge, so 49.5 / 5 = 9.9 gives column
        // 9. Positions off the pitch count in the nearest edge cell, so no sample is lost.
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
        // The shades are relative to this player's own busiest cell, so they cannot be compared
        // between players.
        int most = 1;
        for (const auto& cell : grid) most = std::max(most, cell.second);
        const char* colour = who.first == 'l' ? BLUE : VERMILLION;
        os << "<figure><svg data-chart=\"heatmap\" viewBox=\"0 0 " << pitch.width() << " "
           << pitch.height() << "\">\n";
        writePitchLines(os, pitch);
        // Only visited cells are in the map, so the rest of the pitch stays bare. The faintest
        // shade is above 0.1 to keep a single visit visible: one of ten gives 0.1 + 0.09 = 0.19,
        // and the busiest cell 1.00.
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
               << (s.answer.empty() ? "(none)"
                                    : "<code class=\"cmd\">" + xmlEscape(s.answer) + "</code>")
               << "</td></tr>\n";
        }
        os << "</table>\n";
    }
    os << "<h2>Freeform messages</h2>\n";
    if (m.messages.empty()) {
        os << "<p class=\"note\">None.</p>\n";
        // Leaves the whole function, which works only because the messages are its last section.
        // Anything added after them would be missing from matches without messages.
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

// Both truth pointers may be null, independently of each other; the sections then leave out the
// log's bars, lines and legend entries. Nothing is kept after the call.
void writeReportPage(std::ostream& os, const MatchData& match, const TruthMatch* truth,
                     const std::vector<FitnessRow>* fitness_truth) {
    // The cast comes before the multiplication so that the product is computed as long.
    const long regular = static_cast<long>(match.halves) * match.half_cycles;
    // The axis covers the regular time even when the record stops early, so the missing part shows
    // as empty space: a stop at 2000 in a match of 2 times 3000 still gives 6000. Extra time
    // lengthens it, and the 1 covers a record without any cycles. It spans 110 to 980 of the
    // drawings' 1000 units, leaving the row names room on the left.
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
