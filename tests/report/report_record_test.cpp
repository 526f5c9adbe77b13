/*
 * Joins short JSON lines into match records, has parseMatchRecord read them, and checks either the
 * MatchData it fills or the exact error text it gives. A record is a header line followed by lines
 * that each carry "c", "s" and a kind "k", which decides the other keys. The last test parses one
 * such record and holds it against truth data through both overloads of sameMatch. The tests share
 * the line constants below, so a changed value there also moves expectations further down.
 */
#include "tools/report/report_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

// The closing brace and newline must stay the last two characters: tests cut them off with size()
// - 2 to append further keys to the header.
const std::string HEADER =
    "{\"record\":\"kestro_match\",\"version\":1,\"side\":\"l\",\"half_cycles\":3000,"
    "\"halves\":2,\"stamina_max\":8000,\"stamina_capacity\":130600,\"position_every\":5,"
    "\"fitness_every\":10}\n";
const std::string TEAMS = "{\"c\":0,\"s\":1,\"k\":\"teams\",\"l\":\"ALPHA\",\"r\":\"BETA\"}\n";
// Player l2 with type 11 is what the sameMatch test later looks for in the truth data.
const std::string OUR_TYPE =
    "{\"c\":0,\"s\":12,\"k\":\"type\",\"side\":\"l\",\"unum\":2,\"type\":11}\n";
const std::string GOAL =
    "{\"c\":84,\"s\":0,\"k\":\"mode\",\"mode\":\"goal_l_1\",\"sl\":1,\"sr\":0}\n";
// The first 30 characters, used as a cut line, end inside the "b" array, so they already show
// cycle 85 but make no complete object.
const std::string POS =
    "{\"c\":85,\"s\":0,\"k\":\"pos\",\"b\":[0.0,0.0],\"l\":[[2,-10.5,3.0]],\"r\":[]}\n";
const std::string END = "{\"c\":6000,\"s\":0,\"k\":\"end\"}\n";

TEST(ReportRecord, ReadsEveryKindOfLineAndPairsTheServersAnswers) {
    // The two answers come in the opposite order to the two substitutions, so pairing them simply
    // by position would fail.
    const std::string text =
        HEADER + TEAMS + OUR_TYPE +
        "{\"c\":0,\"s\":12,\"k\":\"sub\",\"unum\":2,\"type\":11,\"why\":\"fast\"}\n"
        "{\"c\":0,\"s\":12,\"k\":\"sub\",\"unum\":3,\"type\":9,\"why\":\"fast\"}\n"
        "{\"c\":0,\"s\":12,\"k\":\"answer\",\"text\":\"(ok change_player_type 3 9)\"}\n"
        "{\"c\":0,\"s\":13,\"k\":\"answer\",\"text\":\"(warning no_subs_left)\"}\n"
        "{\"c\":0,\"s\":13,\"k\":\"say\",\"text\":\"(player_types (1 0))\"}\n" +
        GOAL + POS + "{\"c\":90,\"s\":0,\"k\":\"fit\",\"l\":[[2,7000,120000]],\"r\":[]}\n" + END;
    MatchData m;
    std::string error;
    ASSERT_TRUE(parseMatchRecord(text, m, error)) << error;
    EXPECT_EQ(m.our_side, 'l');
    EXPECT_EQ(m.half_cycles, 3000);
    EXPECT_EQ(m.team_right, "BETA");
    ASSERT_EQ(m.substitutions.size(), 2u);
    // The ok answer names player 3 and type 9, so it belongs to the second substitution although
    // it came first. The warning names nobody and goes to the one still waiting, player 2.
    EXPECT_EQ(m.substitutions[0].answer, "(warning no_subs_left)");
    EXPECT_EQ(m.substitutions[1].answer, "(ok change_player_type 3 9)");
    ASSERT_EQ(m.modes.size(), 1u);
    EXPECT_EQ(m.modes[0].score_left, 1);
    // One entry, for player 2: the ball's place in "b" is not counted among the positions.
    ASSERT_EQ(m.positions.size(), 1u);
    EXPECT_EQ(m.positions[0].a, -10.5);
    ASSERT_EQ(m.fitness.size(), 1u);
    EXPECT_EQ(m.fitness[0].b, 120000);
    // Only the "say" line counts as a message; the two answers went to the substitutions.
    EXPECT_EQ(m.messages.size(), 1u);
    EXPECT_TRUE(m.ended);
    EXPECT_FALSE(m.cut_off);
    EXPECT_EQ(m.last_cycle, 6000);
}

// Version 2 adds the fitness messages told, each with the server's answer or none; a record of
// version 1 reads as before.
TEST(ReportRecord, ReadsTheFitnessMessagesToldWithTheirAnswers) {
    std::string v2 = HEADER;
    // The replaced text, quotes and colon included, is 11 characters long; a wrong count would
    // damage the header's JSON.
    v2.replace(v2.find("\"version\":1"), 11, "\"version\":2");
    const std::string text =
        v2 + TEAMS + GOAL +
        "{\"c\":84,\"s\":0,\"k\":\"tell\",\"for\":84,\"text\":\"(kfit1 84 A)\","
        "\"answer\":\"(ok say)\"}\n"
        "{\"c\":700,\"s\":0,\"k\":\"tell\",\"for\":750,\"text\":\"(kfit1 750 B)\","
        "\"answer\":null}\n" +
        END;
    MatchData m;
    std::string error;
    ASSERT_TRUE(parseMatchRecord(text, m, error)) << error;
    ASSERT_EQ(m.told.size(), 2u);
    EXPECT_EQ(m.told[0].cycle, 84);
    // "for" is kept apart from the line's own cycle: the second message is told at 700 for cycle
    // 750.
    EXPECT_EQ(m.told[0].for_cycle, 84);
    EXPECT_EQ(m.told[0].text, "(kfit1 84 A)");
    EXPECT_EQ(m.told[0].answer, "(ok say)");
    EXPECT_TRUE(m.told[0].answered);
    EXPECT_EQ(m.told[1].for_cycle, 750);
    // A null answer is accepted and read as unanswered, whereas a tell line with no "answer" key
    // at all is refused, as the refusal cases below show.
    EXPECT_FALSE(m.told[1].answered);
    EXPECT_TRUE(m.messages.empty());

    MatchData old;
    ASSERT_TRUE(parseMatchRecord(HEADER + TEAMS + GOAL + END, old, error)) << error;
    EXPECT_TRUE(old.told.empty());
    EXPECT_TRUE(old.ended);
}

// The header's player types, and a record written before the header carried them.
TEST(ReportRecord, ReadsThePlayerTypesOfTheHeaderWhenItHasThem) {
    const std::string typed = HEADER.substr(0, HEADER.size() - 2) +
                              ",\"player_types\":[[0,1.000,45.00,1.085,0.800,1.000],"
                              "[17,1.200,52.75,1.230,0.604,0.904]]}\n";
    MatchData m;
    std::string error;
    ASSERT_TRUE(parseMatchRecord(typed + TEAMS, m, error)) << error;
    ASSERT_EQ(m.player_types.size(), 2u);
    EXPECT_EQ(m.player_types[1].id, 17);
    // The numbers in a row are id, speed, stamina_inc, kickable, effort_min and effort_max. Exact
    // comparison works as long as the parser rounds a decimal to the same double as the compiler
    // does.
    EXPECT_EQ(m.player_types[1].speed, 1.2);
    EXPECT_EQ(m.player_types[1].stamina_inc, 52.75);
    EXPECT_EQ(m.player_types[1].kickable, 1.23);
    EXPECT_EQ(m.player_types[1].effort_min, 0.604);
    EXPECT_EQ(m.player_types[1].effort_max, 0.904);
    // The same MatchData is used again on purpose: parsing must clear the two types left from the
    // first record.
    ASSERT_TRUE(parseMatchRecord(HEADER + TEAMS, m, error)) << error;
    EXPECT_TRUE(m.player_types.empty());
}

// A coach killed while writing leaves its last line unfinished: the record holds up to it.
TEST(ReportRecord, DropsAnUnfinishedLastLine) {
    MatchData m;
    std::string error;
    ASSERT_TRUE(parseMatchRecord(HEADER + TEAMS + GOAL + POS.substr(0, 30), m, error)) << error;
    EXPECT_TRUE(m.cut_off);
    EXPECT_FALSE(m.ended);
    // The goal's cycle, not the 85 readable in the cut line: a dropped line leaves no trace in the
    // data.
    EXPECT_EQ(m.last_cycle, 84);
    EXPECT_TRUE(m.positions.empty());
}

TEST(ReportRecord, RefusesWhatIsNoRecordNamingTheLine) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "empty record"},
        {HEADER.substr(0, 20), "empty record"},
        {"{\"record\":\"other\",\"version\":1}\n", "line 1: not a match record"},
        {"{\"record\":\"kestro_match\",\"version\":3}\n",
         "line 1: record version other than 1 or 2"},
        {"{\"record\":\"kestro_match\",\"version\":1,\"side\":\"x\"}\n", "line 1: bad header"},
        {HEADER.substr(0, HEADER.size() - 2) + ",\"player_types\":[[0,1,45,1.1,0.8]]}\n",
         "line 1: bad player_types"},
        {HEADER.substr(0, HEADER.size() - 2) + ",\"player_types\":[[-1,1,45,1.1,0.8,1]]}\n",
         "line 1: bad player_types"},
        // A garbled line before the last is no cut: the record is refused.
        {HEADER + TEAMS.substr(0, 20) + "\n" + GOAL, "line 2: not a JSON object"},
        {HEADER + "[1,2]\n", "line 2: not a JSON object"},
        {HEADER + "{\"c\":1,\"k\":\"end\"}\n", "line 2: no time or kind"},
        {HEADER + "{\"c\":-1,\"s\":0,\"k\":\"end\"}\n", "line 2: no time or kind"},
        {HEADER + "{\"c\":1,\"s\":0,\"k\":\"kick\"}\n", "line 2: unknown kind kick"},
        {HEADER + "{\"c\":1,\"s\":0,\"k\":\"type\",\"side\":\"l\",\"unum\":12,\"type\":1}\n",
         "line 2: bad type line"},
        {HEADER + "{\"c\":1,\"s\":0,\"k\":\"mode\",\"mode\":\"play_on\",\"sl\":0}\n",
         "line 2: bad mode line"},
        {HEADER + "{\"c\":1,\"s\":0,\"k\":\"pos\",\"b\":[0,0],\"l\":[[1,1e300,0]],\"r\":[]}\n",
         "line 2: bad pos line"},
        {HEADER + "{\"c\":1,\"s\":0,\"k\":\"fit\",\"l\":[[1,2]],\"r\":[]}\n",
         "line 2: bad fit line"},
        {HEADER + "{\"c\":1,\"s\":0,\"k\":\"sub\",\"unum\":2,\"type\":1}\n",
         "line 2: bad sub line"},
        {HEADER + "{\"c\":1,\"s\":0,\"k\":\"tell\",\"for\":1,\"text\":\"(kfit1)\"}\n",
         "line 2: bad tell line"},
        {HEADER + "{\"c\":1,\"s\":0,\"k\":\"tell\",\"for\":-3,\"text\":\"(kfit1)\","
                  "\"answer\":null}\n",
         "line 2: bad tell line"},
        {HEADER + "{\"c\":1,\"s\":0,\"k\":\"tell\",\"for\":1,\"text\":\"(kfit1)\","
                  "\"answer\":7}\n",
         "line 2: bad tell line"},
    };
    for (const auto& c : cases) {
        MatchData m;
        std::string error;
        EXPECT_FALSE(parseMatchRecord(c.text, m, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(ReportRecord, TellsATruthFileOfAnotherMatch) {
    MatchData m;
    std::string error;
    // No end line here, so the record stands at 1 - 0 with the match still open.
    ASSERT_TRUE(parseMatchRecord(HEADER + TEAMS + OUR_TYPE + GOAL, m, error)) << error;

    TruthMatch same;
    same.team_left = "ALPHA";
    same.team_right = "BETA";
    same.score_left = 3;
    same.half_cycles = 3000;
    same.timeline['l'][2] = {{1, 11}};
    // Truth of 3 - 0 agrees with a record of 1 - 0, since more goals may follow where an unended
    // record stops. Type 11 starts at cycle 1 in the truth but at 0 in the record, and that does
    // not count as a difference.
    EXPECT_TRUE(sameMatch(m, same, error)) << error;

    const struct {
        void (*change)(TruthMatch&);
        bool ended;
        const char* error;
    } cases[] = {
        {[](TruthMatch& t) { t.team_right = "GAMMA"; }, false,
         "teams ALPHA - GAMMA, the record's ALPHA - BETA"},
        {[](TruthMatch& t) { t.half_cycles = 300; }, false,
         "halves of 300 cycles, the record's 3000"},
        {[](TruthMatch& t) { t.score_left = 0; }, false, "score 0 - 0, the record's 1 - 0"},
        // A record with the end must have the final score.
        {[](TruthMatch&) {}, true, "score 3 - 0, the record's 1 - 0"},
        {[](TruthMatch& t) {
             t.timeline['l'][2] = {{1, 4}};
         },
         false, "player l2 never had type 11"},
        {[](TruthMatch& t) { t.timeline['l'].erase(2); }, false, "player l2 never had type 11"},
    };
    // Each case changes a fresh copy of the matching truth, so one change cannot hide or cause
    // another's error.
    for (const auto& c : cases) {
        TruthMatch other = same;
        c.change(other);
        m.ended = c.ended;
        // The last two cases expect the same words, so text left from one could otherwise pass for
        // the other's.
        error.clear();
        EXPECT_FALSE(sameMatch(m, other, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
    // The cases leave their own value in ended; the row checks below should see the record as it
    // was parsed.
    m.ended = false;

    // Fitness rows carry no team names or score here, so the types players had are what tells the
    // matches apart: type 11 for l2 agrees with the record, type 4 does not.
    std::vector<FitnessRow> rows(1);
    rows[0].side = 'l';
    rows[0].unum = 2;
    rows[0].type = 11;
    EXPECT_TRUE(sameMatch(m, rows, error)) << error;
    rows[0].type = 4;
    EXPECT_FALSE(sameMatch(m, rows, error));
    EXPECT_EQ(error, "player l2 never had type 11");
}

}  // namespace
}  // namespace vesk
