// The page's drawings read from its text: every type on a chart told apart from every other,
// legends that draw each kind of line as the charts do, and player numbers that do not cover
// one another where the players crowd.

#include "tools/report/report_page.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tools/report/label_layout.h"

namespace vesk {
namespace {

// A match of 18 types: the opponents hold every one of them in turn (each with its true period
// too), both teams change players, and in the first half all 22 stand on the centre spot.
struct PageFixture {
    MatchData match;
    TruthMatch truth;
    std::vector<FitnessRow> fitness_truth;
    std::string page;

    PageFixture() {
        MatchData& m = match;
        m.half_cycles = 3000;
        m.halves = 2;
        m.stamina_max = 8000;
        m.stamina_capacity = 130600;
        m.team_left = "ALPHA";
        m.team_right = "BETA";
        m.last_cycle = 6000;
        m.ended = true;
        truth.team_left = m.team_left;
        truth.team_right = m.team_right;
        truth.half_cycles = 3000;
        for (int id = 0; id < 18; ++id) {
            m.player_types.push_back({id, 0.8 + id * 0.01, 40.0 + id, 1.0 + id * 0.01, 0.5, 0.9});
        }
        for (int unum = 1; unum <= 11; ++unum) {
            const int first = unum - 1, second = unum + 6 < 18 ? unum + 6 : 0;
            m.types.push_back({0, 'l', unum, 0});
            m.types.push_back({0, 'r', unum, 0});
            m.types.push_back({10, 'r', unum, first});
            m.types.push_back({2990, 'r', unum, -1});
            m.types.push_back({3100, 'r', unum, second});
            truth.timeline['r'][unum] = {{0, first}, {2990, second}};
        }
        m.modes.push_back({0, "kick_off_l", 0, 0});
        m.modes.push_back({3000, "kick_off_r", 0, 0});
        m.substitutions.push_back({3000, 4, 9, "tired", "(ok change_player_type 4 9)"});
        for (long cycle = 0; cycle <= 6000; cycle += 10) {
            for (const char side : {'l', 'r'}) {
                for (int unum = 1; unum <= 11; ++unum) {
                    m.fitness.push_back({cycle, side, unum, 8000.0 - cycle, 130600.0 - cycle});
                    FitnessRow row;
                    row.cycle = cycle;
                    row.side = side;
                    row.unum = unum;
                    row.stamina = 7900.0 - cycle;
                    row.capacity = 130000.0 - cycle;
                    fitness_truth.push_back(row);
                    // Second half: a line across the pitch, a metre apart.
                    const double x = cycle < 3000 ? 0.0 : (side == 'l' ? -1 : 1) * 0.5 * unum;
                    m.positions.push_back({cycle, side, unum, x, cycle < 3000 ? 0.0 : 0.3 * unum});
                }
            }
        }
        std::ostringstream out;
        writeReportPage(out, m, &truth, &fitness_truth);
        page = out.str();
    }
};

// The text of every drawing (or table) whose data-chart is the given one.
std::vector<std::string> charts(const std::string& page, const std::string& chart) {
    std::vector<std::string> found;
    const std::string key = "data-chart=\"" + chart + "\"";
    for (size_t at = page.find(key); at != std::string::npos; at = page.find(key, at + 1)) {
        const size_t start = page.rfind('<', at);
        const size_t end = page.find(page.compare(start, 4, "<svg") == 0 ? "</svg>" : "</div>", at);
        found.push_back(page.substr(start, end - start));
    }
    return found;
}

// Every start tag of the given element in the text.
std::vector<std::string> tags(const std::string& text, const std::string& element) {
    std::vector<std::string> found;
    const std::string open = "<" + element + " ";
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        found.push_back(text.substr(at, text.find('>', at) - at + 1));
    }
    return found;
}

// An attribute's value in a tag; empty when it has none.
std::string attr(const std::string& tag, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    return tag.substr(from, tag.find('"', from) - from);
}

double number(const std::string& tag, const std::string& name) {
    return std::stod(attr(tag, name));
}

// What a fill looks like: its colour and the lines of its pattern over it (none for a plain
// colour), read from the pattern's definition in the page.
std::pair<std::string, std::string> look(const std::string& page, const std::string& fill) {
    if (fill.compare(0, 5, "url(#") != 0) return {fill, ""};
    const std::string id = fill.substr(5, fill.size() - 6);
    const size_t at = page.find("<pattern id=\"" + id + "\"");
    if (at == std::string::npos) return {"missing " + id, ""};
    const std::string pattern = page.substr(at, page.find("</pattern>", at) - at);
    return {attr(tags(pattern, "rect").at(0), "fill"), attr(tags(pattern, "path").at(0), "d")};
}

TEST(ReportPage, TellsEveryTypeOnTheTypesChartApartFromEveryOther) {
    const PageFixture f;
    const std::set<std::string> palette = {"#56B4E9", "#E69F00", "#009E73", "#F0E442",
                                           "#0072B2", "#D55E00", "#CC79A7"};
    const std::vector<std::string> chart = charts(f.page, "types");
    ASSERT_EQ(chart.size(), 1u);
    // Both the coach's bars and the true periods.
    std::map<int, std::set<std::pair<std::string, std::string>>> looks;
    for (const std::string& rect : tags(chart[0], "rect")) {
        if (attr(rect, "data-type").empty()) continue;
        looks[std::stoi(attr(rect, "data-type"))].insert(look(f.page, attr(rect, "fill")));
    }
    ASSERT_EQ(looks.size(), 18u);
    std::map<std::pair<std::string, std::string>, int> owner;
    for (const auto& [type, seen] : looks) {
        ASSERT_EQ(seen.size(), 1u) << "type " << type << " drawn in more than one way";
        const auto& one = *seen.begin();
        EXPECT_EQ(palette.count(one.first), 1u) << "type " << type << ": " << one.first;
        const auto [other, fresh] = owner.insert({one, type});
        EXPECT_TRUE(fresh) << "types " << other->second << " and " << type
                           << " look alike: " << one.first << " " << one.second;
    }
    // The table beside the chart shows each type as the chart draws it.
    const std::vector<std::string> table = charts(f.page, "player-types");
    ASSERT_EQ(table.size(), 1u);
    std::set<int> listed;
    for (const std::string& cell : tags(table[0], "td")) {
        if (attr(cell, "data-type").empty()) continue;
        const int type = std::stoi(attr(cell, "data-type"));
        listed.insert(type);
        const size_t at = table[0].find(cell);
        const std::string swatch = tags(table[0].substr(at), "rect").at(0);
        EXPECT_EQ(look(f.page, attr(swatch, "fill")), *looks[type].begin()) << "type " << type;
    }
    EXPECT_EQ(listed.size(), 18u);
}

// A line's look: its colour, width, dashes and opacity.
std::tuple<std::string, std::string, std::string, std::string> lineLook(const std::string& tag) {
    return {attr(tag, "stroke"), attr(tag, "stroke-width"), attr(tag, "stroke-dasharray"),
            attr(tag, "stroke-opacity")};
}

TEST(ReportPage, NamesEveryKindOfLineInTheLegendAsTheChartDrawsIt) {
    const PageFixture f;
    for (const char* name : {"timeline", "types", "fitness"}) {
        const std::vector<std::string> chart = charts(f.page, name);
        ASSERT_EQ(chart.size(), 1u) << name;
        // The legend just before the chart.
        const size_t at = f.page.find(chart[0]);
        const size_t from = f.page.rfind("<p class=\"legend\">", at);
        const size_t to = f.page.find("</p>", from);
        ASSERT_LT(to, at) << name << ": no legend before the chart";
        std::map<std::tuple<std::string, std::string, std::string, std::string>, int> keys;
        for (const std::string& key : tags(f.page.substr(from, to - from), "line")) {
            ++keys[lineLook(key)];
        }
        for (const auto& [kind, n] : keys) {
            EXPECT_EQ(n, 1) << name << ": two kinds of line drawn as " << std::get<0>(kind) << " "
                            << std::get<2>(kind);
        }
        std::vector<std::string> drawn = tags(chart[0], "line");
        for (const std::string& path : tags(chart[0], "path")) {
            if (attr(path, "fill") == "none") drawn.push_back(path);
        }
        size_t named = 0;
        for (const std::string& line : drawn) {
            if (attr(line, "stroke") == "#e4e4e4") continue;  // the grid
            EXPECT_EQ(keys.count(lineLook(line)), 1u) << name << ": no key for " << line;
            ++named;
        }
        EXPECT_GT(named, 0u) << name;
    }
}

// The players' marks on a pitch, and the boxes their numbers take: the mark a number is drawn
// on, or its own label.
struct Drawn {
    std::vector<Box> marks;
    std::vector<Box> labels;
};

Drawn drawnPlayers(const std::string& chart) {
    Drawn drawn;
    for (const bool mark : {true, false}) {
        const std::string group = mark ? "<g data-mark=\"player\">" : "<g data-label>";
        for (size_t at = chart.find(group); at != std::string::npos;
             at = chart.find(group, at + 1)) {
            const std::string g = chart.substr(at, chart.find("</g>", at) - at);
            const std::string rect = tags(g, "rect").at(0);
            const Box box{number(rect, "x"), number(rect, "y"), number(rect, "width"),
                          number(rect, "height")};
            if (mark) drawn.marks.push_back(box);
            if (g.find("<text") != std::string::npos) drawn.labels.push_back(box);
        }
    }
    return drawn;
}

TEST(ReportPage, KeepsEveryPlayersNumberClearOfTheOthersWhereTheyCrowd) {
    const PageFixture f;
    const std::vector<std::string> pitches = charts(f.page, "formation");
    ASSERT_EQ(pitches.size(), 2u);
    for (const std::string& pitch : pitches) {
        const Drawn drawn = drawnPlayers(pitch);
        const std::vector<Box>& marks = drawn.marks;
        const std::vector<Box>& labels = drawn.labels;
        ASSERT_EQ(marks.size(), 22u);
        ASSERT_EQ(labels.size(), 22u);
        for (size_t i = 0; i < labels.size(); ++i) {
            for (size_t j = i + 1; j < labels.size(); ++j) {
                EXPECT_FALSE(labels[i].overlaps(labels[j])) << "labels " << i << " and " << j;
            }
            // A label on its own tag covers no mark; one on its mark is that mark.
            for (const Box& mark : marks) {
                const bool own = mark.x == labels[i].x && mark.y == labels[i].y;
                EXPECT_TRUE(own || !labels[i].overlaps(mark)) << "label " << i;
            }
        }
    }
}

}  // namespace
}  // namespace vesk
