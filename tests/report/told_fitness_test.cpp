// The values the coach told its players, read back from the record's fitness messages with the
// players' own decoder and drawn on the page: a message the coach said in a live match against
// the real server, with the values its players logged when they heard it.

#include "tools/report/told_fitness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "tools/report/report_page.h"

namespace vesk {
namespace {

const std::string HEADER =
    "{\"record\":\"kestro_match\",\"version\":2,\"side\":\"l\",\"half_cycles\":300,"
    "\"halves\":2,\"stamina_max\":8000,\"stamina_capacity\":11000,\"position_every\":5,"
    "\"fitness_every\":10}\n"
    "{\"c\":0,\"s\":1,\"k\":\"teams\",\"l\":\"ALPHA\",\"r\":\"BETA\"}\n";
// Said at cycle 214 of a live match, heard by our players the same cycle.
const std::string TEXT =
    "(kfit1 214 b 8000 c 500 1000 402 1000 stRrE2kAm<4sBBiAuqd>pGGEz6Gcq1vdtisoMxi4leqiR7W.wm"
    "lEpI)M.xTn4R1VAagCn3BE+*bLMza)";

std::string tell(long cycle, const std::string& text, const std::string& answer) {
    return "{\"c\":" + std::to_string(cycle) +
           ",\"s\":0,\"k\":\"tell\",\"for\":" + std::to_string(cycle) + ",\"text\":\"" + text +
           "\",\"answer\":" + answer + "}\n";
}

MatchData record(const std::string& lines) {
    MatchData m;
    std::string error;
    EXPECT_TRUE(parseMatchRecord(HEADER + lines, m, error)) << error;
    return m;
}

const ToldValue* find(const std::vector<ToldValue>& told, char side, int unum) {
    for (const ToldValue& v : told) {
        if (v.side == side && v.unum == unum) return &v;
    }
    return nullptr;
}

TEST(ToldFitness, ReadsTheValuesTheCoachToldAsItsPlayersHeardThem) {
    const std::vector<ToldValue> told = toldValues(record(tell(214, TEXT, "\"(ok say)\"")));
    ASSERT_EQ(told.size(), 22u);
    const struct {
        char side;
        int unum;
        double stamina, capacity;
    } heard[] = {{'l', 1, 8000, 0.93}, {'l', 6, 3200, 0.17}, {'l', 9, 3400, 0.2},
                 {'r', 1, 8000, 0.78}, {'r', 6, 3200, 0.17}, {'r', 9, 3000, 0.2}};
    for (const auto& h : heard) {
        const ToldValue* v = find(told, h.side, h.unum);
        ASSERT_NE(v, nullptr) << h.side << h.unum;
        EXPECT_EQ(v->said, 214);
        EXPECT_EQ(v->for_cycle, 214);
        EXPECT_DOUBLE_EQ(v->stamina, h.stamina) << h.side << h.unum;
        EXPECT_DOUBLE_EQ(v->capacity, h.capacity) << h.side << h.unum;
        EXPECT_FALSE(v->refused);
    }
}

// A refused message is drawn grey; one never answered counts as refused too; a text the decoder
// cannot read, and the coach's other messages, give nothing.
TEST(ToldFitness, MarksRefusedMessagesAndDrawsNothingOfAnUnreadableOne) {
    const MatchData m =
        record(tell(214, TEXT, "\"(error cannot_say_freeform_while_playon)\"") +
               tell(215, TEXT, "null") + tell(216, TEXT.substr(0, 40) + ")", "\"(ok say)\"") +
               tell(217, "(player_types (1 0))", "\"(ok say)\""));
    const std::vector<ToldValue> told = toldValues(m);
    ASSERT_EQ(told.size(), 44u);
    for (const ToldValue& v : told) EXPECT_TRUE(v.refused) << v.said;

    std::ostringstream page;
    writeReportPage(page, m, nullptr, nullptr);
    const std::string html = page.str();
    size_t stamina = 0, capacity = 0, grey = 0;
    for (size_t at = html.find("data-mark=\"told-"); at != std::string::npos;
         at = html.find("data-mark=\"told-", at + 1)) {
        const std::string mark = html.substr(at, html.find('>', at) - at);
        stamina += mark.find("told-stamina") != std::string::npos;
        capacity += mark.find("told-capacity") != std::string::npos;
        grey += mark.find("#999999") != std::string::npos;
    }
    EXPECT_EQ(stamina, 44u);
    EXPECT_EQ(capacity, 44u);
    EXPECT_EQ(grey, 88u);
    EXPECT_NE(html.find("the stamina and capacity the coach told its players"), std::string::npos);
}

}  // namespace
}  // namespace vesk
