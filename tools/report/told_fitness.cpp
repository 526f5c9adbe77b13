/*
 * Turns the record's coach messages into per-player values and writes them as SVG marks.
 * toldValues decodes the texts into one flat list for both sides; writeToldMarks is then called
 * with that list for one player and picks out his entries by side and number. NaN carries "not
 * told" from the first step to the second, where it suppresses the mark.
 */
#include "tools/report/told_fitness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kestro_hearing/hearing.h"

namespace vesk {

namespace {

const char BLUE[] = "#0072B2";
const char VERMILLION[] = "#D55E00";
const char GREY[] = "#999999";

std::string fmt(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", value);
    return text;
}

}  // namespace

std::vector<ToldValue> toldValues(const MatchData& match) {
    std::vector<ToldValue> out;
    for (const MatchData::Told& t : match.told) {
        const kestro_hearing::Heard heard = kestro_hearing::readCoachText(t.text);
        if (heard.kind != kestro_hearing::Kind::FITNESS) continue;
        for (const kestro_hearing::Entry& e : heard.players) {
            if (!e.known) continue;
            ToldValue v;
            v.said = t.cycle;
            // Taken from the decoded text, not from the record's own for_cycle field.
            v.for_cycle = heard.for_cycle;
            v.side = e.side;
            v.unum = e.unum;
            v.stamina = e.stamina ? *e.stamina : NAN;
            v.capacity = e.capacity ? *e.capacity : NAN;
            // An unanswered message counts as refused, as does any answer but this exact one; its
            // values stay in the list.
            v.refused = !t.answered || t.answer != "(ok say)";
            out.push_back(v);
        }
    }
    return out;
}

void writeToldMarks(std::ostream& os, const std::vector<ToldValue>& told, char side, int unum,
                    const ToldPanel& panel, double stamina_max, double capacity_max) {
    // The cycle scale divides by end, and clamp needs its upper bound not below 0.
    if (panel.end <= 0) return;
    // SVG's y grows downwards, hence the inversion: with top 20 and height 100, a share of 0.75
    // lands at 45.
    const auto y = [&panel](double share) {
        return panel.top + panel.height * (1.0 - std::clamp(share, 0.0, 1.0));
    };
    for (const ToldValue& v : told) {
        if (v.side != side || v.unum != unum) continue;
        const double x =
            panel.left + panel.width * double(std::clamp(v.for_cycle, 0L, panel.end)) / panel.end;
        char title[160];
        std::snprintf(title, sizeof(title), "told at cycle %ld for cycle %ld%s", v.said,
                      v.for_cycle, v.refused ? ", refused by the server" : "");
        if (!std::isnan(v.stamina) && stamina_max > 0) {
            os << "<circle data-mark=\"told-stamina\" cx=\"" << fmt(x) << "\" cy=\""
               << fmt(y(v.stamina / stamina_max)) << "\" r=\"2.5\" fill=\"#fff\" stroke=\""
               << (v.refused ? GREY : BLUE) << "\"><title>" << title << ": stamina "
               << fmt(v.stamina) << "</title></circle>\n";
        }
        // capacity_max only switches this mark on; the capacity is already a share, so it is not
        // divided as stamina is.
        if (!std::isnan(v.capacity) && capacity_max > 0) {
            os << "<rect data-mark=\"told-capacity\" x=\"" << fmt(x - 2.5) << "\" y=\""
               << fmt(y(v.capacity) - 2.5) << "\" width=\"5\" height=\"5\" fill=\"#fff\" stroke=\""
               << (v.refused ? GREY : VERMILLION) << "\"><title>" << title << ": capacity "
               << fmt(100 * v.capacity) << "% left</title></rect>\n";
        }
    }
}

}  // namespace vesk
