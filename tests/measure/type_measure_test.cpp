// The type measurement: the truth files' timelines, the scoring of an analysis against them, and
// the motion analysis over every recorded match with a truth file.

#include "tools/measure/type_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tools/measure/truth_file.h"

namespace vesk {
namespace {

const std::string DATA = VESK_TEST_DATA_DIR;

TEST(TruthFile, ReadsTheTimelineOfEverySide) {
    TypeTimeline truth;
    std::string error;
    ASSERT_TRUE(readTypeTimeline(DATA + "/match-v9.4-realtime.truth.json", truth, error)) << error;
    ASSERT_EQ(truth.size(), 2u);
    EXPECT_EQ(truth['l'].size(), 11u);
    EXPECT_EQ(truth['r'].size(), 11u);
    EXPECT_EQ(truth['l'][1], (TypePeriods{{1, 0}}));
    EXPECT_EQ(truth['l'][3], (TypePeriods{{1, 16}}));
    EXPECT_EQ(truth['r'][3], (TypePeriods{{1, 2}, {121, 17}}));
    EXPECT_EQ(truth['r'][10], (TypePeriods{{1, 9}, {198, 15}}));
}

TEST(TruthFile, RefusesWhatIsNotAWellFormedTimeline) {
    struct Case {
        const char* what;
        std::string json;
        const char* error;
    };
    const Case cases[] = {
        {"not JSON", "{\"type_timeline_from_game_log\": ", "not JSON: unexpected end at byte 32"},
        {"text after the document", "{} {}", "not JSON: text after the document at byte 3"},
        {"no timeline", "{\"teams\": {\"l\": \"ALPHA\"}}", "no type_timeline_from_game_log object"},
        {"a side that is not l or r", "{\"type_timeline_from_game_log\": {\"x\": {}}}",
         "bad side x"},
        {"a number outside 1 to 11",
         "{\"type_timeline_from_game_log\": {\"l\": {\"12\": [[1, 0]]}}}", "bad player l 12"},
        {"no period", "{\"type_timeline_from_game_log\": {\"l\": {\"2\": []}}}", "bad player l 2"},
        {"a period of three numbers",
         "{\"type_timeline_from_game_log\": {\"r\": {\"2\": [[1, 0, 3]]}}}",
         "bad period of player r 2"},
        {"cycles out of order",
         "{\"type_timeline_from_game_log\": {\"r\": {\"2\": [[9, 1], [9, 2]]}}}",
         "bad period of player r 2"},
        {"a type that is not a whole number",
         "{\"type_timeline_from_game_log\": {\"r\": {\"2\": [[1, 1.5]]}}}",
         "bad period of player r 2"},
        {"nesting without end", std::string(100000, '['), "not JSON: nesting too deep at byte 65"},
    };
    for (const Case& c : cases) {
        TypeTimeline truth;
        std::string error;
        EXPECT_FALSE(parseTypeTimeline(c.json, truth, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    TypeTimeline truth;
    std::string error;
    EXPECT_FALSE(readTypeTimeline(DATA + "/no-such.truth.json", truth, error));
    EXPECT_EQ(error, "cannot read " + DATA + "/no-such.truth.json");
}

TEST(TypeScore, CountsPeriodsLatenciesAndWrongConclusions) {
    TypeTimeline truth;
    truth['r'][1] = {{1, 0}};             // the default from the start: nothing to identify
    truth['r'][2] = {{1, 5}, {100, 17}};  // a substitution at cycle 100
    truth['r'][3] = {{1, 7}};
    truth['r'][4] = {{1, 0}, {50, 9}};  // the default first, then a substitution
    truth['l'][2] = {{1, 3}};           // our own side is not scored

    TypeAnalysisRun run;
    run.their_side = 'r';
    run.changes = {
        {0, 2, -1},   {0, 3, -1},  // the kick-off assignment reported
        {8, 2, 5},                 // right after 7 cycles
        {9, 3, 8},                 // wrong
        {12, 3, -1},  {20, 3, 7},  // withdrawn, then right after 19 cycles
        {100, 2, -1}, {104, 2, 17}, {50, 4, -1},
        {51, 4, 9},   {60, 1, 4},  // wrong about the player with nothing to identify
    };
    const TypeScore score = scoreTypeAnalysis(run, truth);
    ASSERT_EQ(score.periods.size(), 5u);
    EXPECT_EQ(score.identified(), 5);
    EXPECT_EQ(score.wrong(), 2);
    EXPECT_EQ(score.latencies(), (std::vector<long>{0, 1, 4, 7, 19}));
    EXPECT_DOUBLE_EQ(medianOf(score.latencies()), 4.0);
    EXPECT_DOUBLE_EQ(medianOf({1, 2, 4, 9}), 3.0);

    // A type held only before or after a period does not identify it.
    run.changes = {{0, 2, -1}, {99, 2, 5}, {100, 2, -1}};
    const TypeScore late = scoreTypeAnalysis(run, truth);
    EXPECT_EQ(late.identified(), 2);  // 2 at the last cycle of his period, 4's default
    EXPECT_EQ(late.periods[0].identified, 99);
    EXPECT_EQ(late.periods[1].identified, -1);
    EXPECT_EQ(late.periods[2].identified, -1);
    EXPECT_EQ(late.periods[3].identified, 1);
}

TEST(TypeScore, DrawsOneRowPerOpponentAndOneMarkPerConclusion) {
    TypeTimeline truth;
    truth['r'][2] = {{1, 5}, {100, 17}};
    truth['r'][3] = {{1, 7}};
    TypeAnalysisRun run;
    run.inference = "motion";
    run.last_cycle = 200;
    run.changes = {{0, 2, -1}, {8, 2, 5}, {9, 3, 8}};
    const TypeScore score = scoreTypeAnalysis(run, truth);
    std::ostringstream svg;
    writeTypeTimelineSvg(svg, "a match", truth, {run}, {score});
    const std::string text = svg.str();
    EXPECT_EQ(text.compare(0, 4, "<svg"), 0);
    EXPECT_NE(text.find("lane 1: motion"), std::string::npos);
    EXPECT_NE(text.find("fill=\"#1a9e1a\"><title>motion: type 5 at cycle 8</title>"),
              std::string::npos);
    EXPECT_NE(text.find("fill=\"#d62020\"><title>motion: type 8 at cycle 9</title>"),
              std::string::npos);
    EXPECT_NE(text.find(">r 3</text>"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n");
}

// Every recorded match with a truth file, from either coach's side.
struct Recording {
    const char* name;
    const char* recording;
    const char* truth;
    size_t periods;
    // Opponents whose type the motion model cannot tell from another one the team may field:
    // their periods may stay open, but nothing wrong may be concluded for them.
    std::vector<int> indistinct = {};
};

void PrintTo(const Recording& r, std::ostream* os) { *os << r.recording; }

class MotionOverRecordings : public ::testing::TestWithParam<Recording> {};

TEST_P(MotionOverRecordings, IdentifiesEveryTypePeriodAndConcludesNothingWrong) {
    const Recording& r = GetParam();
    TypeTimeline truth;
    std::string error;
    ASSERT_TRUE(readTypeTimeline(DATA + "/" + r.truth, truth, error)) << error;
    TypeAnalysisRun run;
    ASSERT_TRUE(runTypeAnalysis(DATA + "/" + r.recording, "motion", run, error)) << error;
    const TypeScore score = scoreTypeAnalysis(run, truth);

    EXPECT_EQ(score.periods.size(), r.periods);
    for (const TypePeriodScore& p : score.periods) {
        if (std::count(r.indistinct.begin(), r.indistinct.end(), p.unum) != 0) continue;
        EXPECT_GE(p.identified, 0)
            << run.their_side << ' ' << p.unum << " type " << p.type << " from " << p.start;
    }
    for (const TypeConclusion& c : score.conclusions) {
        EXPECT_TRUE(c.right) << run.their_side << ' ' << c.unum << " type " << c.type << " at "
                             << c.cycle;
    }
    EXPECT_LE(medianOf(score.latencies()), 10.0);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, MotionOverRecordings,
    ::testing::Values(
        Recording{"RealTime", "match-v9.4-realtime.cap", "match-v9.4-realtime.truth.json", 13},
        Recording{"Synch", "match-v9.4-synch.cap", "match-v9.4-synch.truth.json", 13},
        Recording{"FullMatch", "full-match-synch.cap.gz", "full-match-synch.truth.json", 13},
        Recording{"Version18", "match-v18-synch.cap", "match-v18-synch.truth.json", 13},
        // Types 2 and 4 of this match decay by 0.348928 and 0.348919, closer than the printed
        // view resolves; 3 and 5 play them from the kick-off and are never told apart.
        Recording{"Version19", "match-v19-synch.cap", "match-v19-synch.truth.json", 13, {3, 5}},
        Recording{"Seed31337", "match-v9.4-seed31337-synch.cap",
                  "match-v9.4-seed31337-synch.truth.json", 13},
        Recording{"RealTimeRight", "match-v9.4-realtime.opponent-coach.cap",
                  "match-v9.4-realtime.truth.json", 10},
        Recording{"SynchRight", "match-v9.4-synch.opponent-coach.cap",
                  "match-v9.4-synch.truth.json", 10},
        Recording{"FullMatchRight", "full-match-synch.opponent-coach.cap.gz",
                  "full-match-synch.truth.json", 10},
        Recording{"Version18Right", "match-v18-synch.opponent-coach.cap",
                  "match-v18-synch.truth.json", 10},
        Recording{"Seed31337Right", "match-v9.4-seed31337-synch.opponent-coach.cap",
                  "match-v9.4-seed31337-synch.truth.json", 10}),
    [](const ::testing::TestParamInfo<Recording>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk
