// The fitness measurement: the fitness files, the per-cycle scoring, the report and the picture,
// and the coach's estimates over both recorded fitness matches.

#include "tools/measure/fitness_measure.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vesk {
namespace {

const std::string DATA = VESK_TEST_DATA_DIR;
// The scale of the capacity bound: 3% of 130600 is 3918, the figure the report prints.
const double CAPACITY = 130600.0;

// True only if zlib took the whole text and the close succeeded. The close comes first in the
// condition, so the file is closed even after a short write; it also flushes, so an error in
// writing the last data shows up there.
bool writeGz(const std::string& path, const std::string& text) {
    gzFile file = gzopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = gzwrite(file, text.data(), static_cast<unsigned>(text.size())) ==
                    static_cast<int>(text.size());
    return gzclose(file) == Z_OK && ok;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character after the last hit, so overlapping hits would count as
    // well.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(FitnessFile, ReadsPlainAndGzippedFilesAndWritesRowsItReadsBack) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::vector<FitnessRow> rows = {
        {1, 0, 'l', 2, 11, 8000, 0.901057, 1, 130600},
        {12, 3, 'r', 7, 15, 7654.32, 0.5, 0.714, -1},  // no capacity limit
    };
    // The written text is first compared with a literal and then read back, so a mistake shared by
    // writer and reader cannot cancel itself out.
    std::ostringstream text;
    text << FITNESS_CSV_HEADER << "\n";
    for (const FitnessRow& row : rows) writeFitnessRow(text, row);
    EXPECT_EQ(text.str(),
              "cycle,stopped,side,unum,type,stamina,effort,recovery,capacity\n"
              "1,0,l,2,11,8000,0.901057,1,130600\n"
              "12,3,r,7,15,7654.32,0.5,0.714,-1\n");
    {
        // The enclosing block closes the stream, and so flushes the text to disk, before the file
        // is read.
        std::ofstream plain(dir.file("plain.csv"));
        plain << text.str() << "\n";  // a blank line at the end is no row
    }
    ASSERT_TRUE(writeGz(dir.file("packed.csv.gz"), text.str()));

    // Both files must give the same rows: the blank last line of the plain one adds none, and the
    // reader takes packed and plain text through the same call.
    for (const std::string name : {"plain.csv", "packed.csv.gz"}) {
        std::vector<FitnessRow> read;
        std::string error;
        ASSERT_TRUE(readFitnessFile(dir.file(name), read, error)) << name << ": " << error;
        ASSERT_EQ(read.size(), rows.size()) << name;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(read[i].cycle, rows[i].cycle);
            EXPECT_EQ(read[i].stopped, rows[i].stopped);
            EXPECT_EQ(read[i].side, rows[i].side);
            EXPECT_EQ(read[i].unum, rows[i].unum);
            EXPECT_EQ(read[i].type, rows[i].type);
            EXPECT_DOUBLE_EQ(read[i].stamina, rows[i].stamina);
            EXPECT_DOUBLE_EQ(read[i].effort, rows[i].effort);
            EXPECT_DOUBLE_EQ(read[i].recovery, rows[i].recovery);
            EXPECT_DOUBLE_EQ(read[i].capacity, rows[i].capacity);
        }
    }
}

TEST(FitnessFile, RefusesALineThatIsNotARowWithItsNumber) {
    struct Case {
        const char* what;
        const char* line;
    };
    const Case cases[] = {
        {"a side that is neither l nor r", "5,0,x,2,11,8000,1,1,130600"},
        {"a value short", "5,0,l,2,11,8000,1,1"},
        {"text after the row", "5,0,l,2,11,8000,1,1,130600,7"},
        {"a word for a number", "5,0,l,2,eleven,8000,1,1,130600"},
        {"a number longer than any cycle", "12345678901234567890123,0,l,2,11,8000,1,1,130600"},
        {"a header that is not the first line", FITNESS_CSV_HEADER},
    };
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("bad.csv");
    for (const Case& c : cases) {
        {
            std::ofstream file(path);
            file << FITNESS_CSV_HEADER << "\n1,0,l,2,11,8000,1,1,130600\n" << c.line << "\n";
        }
        std::vector<FitnessRow> rows;
        std::string error;
        EXPECT_FALSE(readFitnessFile(path, rows, error)) << c.what;
        EXPECT_EQ(error, path + ":3: not a fitness row") << c.what;
    }
    std::vector<FitnessRow> rows;
    std::string error;
    EXPECT_FALSE(readFitnessFile(dir.file("none.csv"), rows, error));
    EXPECT_EQ(error, "cannot open " + dir.file("none.csv"));
}

// A tiny match: l1 the goalie, l2 and r3 field players; cycle 1 stands for two steps.
struct TinyMatch {
    FitnessRun run;
    std::vector<FitnessRow> truth;

    TinyMatch() {
        // Of these five rows three are scored: l2 at cycle 1 by its second row, and r3 at cycles 1
        // and 2.
        truth = {
            {1, 0, 'l', 1, 0, 8000, 1, 1, 130600},    // the goalie: never scored
            {1, 0, 'l', 2, 4, 8000, 1, 1, 130000},    // not the last of its cycle
            {1, 1, 'l', 2, 4, 6000, 1, 1, 130000},    // the one that counts
            {1, 1, 'r', 3, 9, 8000, 1, 1, 100000},    // no estimate at all
            {2, 0, 'r', 3, 9, 7000, 0.9, 1, 100000},  //
        };
        run.rows = {
            {1, 0, 'l', 1, 0, 0, 0, 0, 0},              // far off, but the goalie's
            {1, 0, 'l', 2, 4, 6000, 1, 1, 130000},      // right for the wrong row of the truth
            {1, 1, 'l', 2, 4, 6100, 1, 1, 130000},      // within 800 of the last row
            {2, 0, 'r', 3, 9, 7000, 0.9, 0.94, 96000},  // capacity 4000 off, recovery 0.06
        };
        // Cycle, side and number of each change. Scoring is given only the rows, so these matter
        // to the picture alone, where a drawing of r3 must show the first and leave out the
        // second.
        run.substitutions = {{1, 'r', 3}, {2, 'l', 2}};
    }
};

TEST(FitnessScore, ScoresTheLastRowOfEachCycleOfTheFieldPlayers) {
    const TinyMatch match;
    const FitnessScore score = scoreFitness(match.run.rows, match.truth, CAPACITY);
    // A player-cycle without an estimate still counts here, so r3 at cycle 1 lowers every share:
    // with one of three missing, no value can do better than 2/3.
    EXPECT_EQ(score.player_cycles, 3);
    EXPECT_EQ(score.missing, 1);
    ASSERT_EQ(score.missed.size(), 1u);
    EXPECT_EQ(score.missed[0].cycle, 1);
    EXPECT_EQ(score.missed[0].side, 'r');
    EXPECT_EQ(score.missed[0].unum, 3);
    EXPECT_EQ(score.capacity_ok, 1);  // 4000 is more than 3% of 130600
    // l2 is 100 off and r3 at cycle 2 is exact. Scoring l2 against the first row of the cycle,
    // with its 8000, would put 6100 out of bounds and leave one.
    EXPECT_EQ(score.stamina_ok, 2);
    EXPECT_EQ(score.recovery_ok, 1);
    EXPECT_EQ(score.effort_ok, 2);
    EXPECT_DOUBLE_EQ(score.share(score.stamina_ok), 2.0 / 3.0);
    // Beside the counts, each value keeps its largest error with the player and cycle it came
    // from: here 6100 estimated against 6000.
    EXPECT_DOUBLE_EQ(score.stamina.error, 100.0);
    EXPECT_EQ(score.stamina.side, 'l');
    EXPECT_EQ(score.stamina.unum, 2);
    EXPECT_EQ(score.stamina.cycle, 1);
    EXPECT_DOUBLE_EQ(score.capacity.error, 4000.0);
    EXPECT_EQ(score.capacity.cycle, 2);
    // Number 0 means that no player has a worst error; the report prints it as a dash.
    EXPECT_EQ(score.effort.unum, 0);  // no error anywhere
    EXPECT_EQ(score.players.count({'l', 1}), 0u);
    EXPECT_EQ(score.players.at({'l', 2}).cycles, 1);
    // The missed cycle counts for the player too, so r3 has two cycles. Its capacity is right in
    // neither: one has no estimate and the other is 4000 off.
    EXPECT_EQ(score.players.at({'r', 3}).cycles, 2);
    EXPECT_EQ(score.players.at({'r', 3}).capacity_ok, 0);
}

TEST(FitnessReport, PrintsTheFiguresTheMissingAndTheWorstPlayers) {
    const TinyMatch match;
    std::ostringstream out;
    writeFitnessReport(out, "tiny.cap", "tiny.fitness.csv.gz",
                       scoreFitness(match.run.rows, match.truth, CAPACITY), CAPACITY, 5);
    // r3's shares are out of its own two cycles, hence 0.5000 for stamina. l2 has no line although
    // five players were asked for, because nothing of it is out of bounds.
    EXPECT_EQ(out.str(),
              "tiny.cap against tiny.fitness.csv.gz: 3 player-cycles, 1 missing\n"
              "  missing: cycle 1 (r3)\n"
              "  value       bound   share  worst error  player  cycle\n"
              "  capacity     3918  0.3333       4000.0  r3          2\n"
              "  stamina       800  0.6667        100.0  l2          1\n"
              "  recovery     0.05  0.3333       0.0600  r3          2\n"
              "  effort       0.05  0.6667       0.0000  -           -\n"
              "  player cycles  capacity  stamina  recovery  effort\n"
              "  r3          2    0.0000   0.5000    0.0000  0.5000\n");

    // Missing in many cycles: the first ten, the players of each named up to three; many
    // players out of bounds: those with most first, side and number among equals, as many as
    // asked.
    FitnessScore score;
    // Four players at cycle 1 are one more than the report names, so it gives their number, while
    // the two of cycle 2 are named.
    for (int unum = 2; unum <= 5; ++unum) score.missed.push_back({1, 'l', unum});
    score.missed.push_back({2, 'l', 4});
    score.missed.push_back({2, 'r', 5});
    // Ten more cycles make twelve with a missing player. The report lists ten and sums up the rest
    // as "2 more cycles"; the entries are 4 + 2 + 10 = 16, the number set as missing.
    for (long cycle = 3; cycle <= 12; ++cycle) score.missed.push_back({cycle, 'l', 4});
    score.missing = 16;
    score.player_cycles = 52;
    score.players[{'l', 4}] = {12, 0, 0, 0, 0};
    // Sets r2, r5, r8 and r11, each with one stamina out of bounds. The values are the cycles,
    // then the counts within bounds for capacity, stamina, recovery and effort.
    for (int unum = 2; unum <= 11; unum += 3) score.players[{'r', unum}] = {10, 10, 9, 10, 10};
    score.players[{'r', 3}] = {10, 10, 10, 10, 10};  // nothing out of bounds
    // Replaces r8's entry with two staminas out, so it moves ahead of r2, r5 and r11. Those three
    // tie, and after l4 and r8 the limit of 3 leaves room only for r2, the lowest number.
    score.players[{'r', 8}] = {10, 10, 8, 10, 10};
    std::ostringstream many;
    writeFitnessReport(many, "m.cap", "m.csv", score, CAPACITY, 3);
    EXPECT_EQ(many.str(),
              "m.cap against m.csv: 52 player-cycles, 16 missing\n"
              "  missing: cycle 1 (4 players), cycle 2 (l4 r5), cycle 3 (l4), cycle 4 (l4), cycle "
              "5 (l4), cycle 6 (l4), cycle 7 (l4), cycle 8 (l4), cycle 9 (l4), cycle 10 (l4) and "
              "2 more cycles\n"
              "  value       bound   share  worst error  player  cycle\n"
              "  capacity     3918  0.0000          0.0  -           -\n"
              "  stamina       800  0.0000          0.0  -           -\n"
              "  recovery     0.05  0.0000       0.0000  -           -\n"
              "  effort       0.05  0.0000       0.0000  -           -\n"
              "  player cycles  capacity  stamina  recovery  effort\n"
              "  l4         12    0.0000   0.0000    0.0000  0.0000\n"
              "  r8         10    1.0000   0.8000    1.0000  1.0000\n"
              "  r2         10    1.0000   0.9000    1.0000  1.0000\n");
}

TEST(FitnessSvg, DrawsBothPanelsSplitsTheGapsAndMarksOnlyThePlayersSubstitutions) {
    TinyMatch match;
    // r3's estimates of cycles 2 and 4, none of 3: two stretches.
    match.run.rows.push_back({4, 0, 'r', 3, 9, 6000, 0.9, 0.94, 96000});
    std::ostringstream out;
    writeFitnessSvg(out, "a <tiny> match", 'r', 3, match.run, match.truth, 8000, CAPACITY);
    const std::string svg = out.str();
    EXPECT_EQ(svg.compare(0, 4, "<svg"), 0);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    // The title holds angle brackets to check that they are escaped; written raw, they would open
    // a tag inside the picture.
    EXPECT_NE(svg.find(">a &lt;tiny&gt; match: r 3, stamina (upper) and capacity (lower)</text>"),
              std::string::npos);
    // Per panel one line of the truth (cycles 1 and 2) and two stretches of the estimate.
    EXPECT_EQ(count(svg, "<polyline fill=\"none\" stroke=\"#a0a0a0\""), 2u);
    // Two panels with two stretches each. Either stretch is a single estimate, cycle 2 or cycle 4,
    // so a lone point must still get its line, and a line joined across cycle 3 would bring the
    // count down to 2.
    EXPECT_EQ(count(svg, "<polyline fill=\"none\" stroke=\"#e07000\""), 4u);
    // One mark in each panel for the same change.
    EXPECT_EQ(count(svg, "<title>substituted at cycle 1</title>"), 2u);
    EXPECT_EQ(count(svg, "substituted at cycle 2"), 0u);  // l2's
    // r3's capacity never exceeds 100000 in the data, so this label has to come from the capacity
    // passed in.
    EXPECT_NE(svg.find(">130600</text>"), std::string::npos);
    EXPECT_NE(svg.find(">8000</text>"), std::string::npos);
}

// The two recorded fitness matches, each replayed once.
struct Recording {
    // Becomes the end of the test's name, where GoogleTest takes only letters, digits and
    // underscores; the file names, with their dots and hyphens, would not do.
    const char* name;
    const char* recording;
    const char* truth;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Recording. Without it a failure would show the parameter as raw bytes.
void PrintTo(const Recording& r, std::ostream* os) { *os << r.recording; }

class FitnessOverRecordings : public ::testing::TestWithParam<Recording> {};

TEST_P(FitnessOverRecordings, EstimatesEveryFieldPlayerWithinTheBounds) {
    const Recording& r = GetParam();
    std::vector<FitnessRow> truth;
    std::string error;
    ASSERT_TRUE(readFitnessFile(DATA + "/" + r.truth, truth, error)) << error;
    FitnessRun run;
    ASSERT_TRUE(runFitnessEstimate(DATA + "/" + r.recording, run, error)) << error;
    // The recording's own capacity sets the 3% bound in the scoring below, so a wrong one would
    // quietly widen or narrow what counts as right.
    EXPECT_DOUBLE_EQ(run.stamina_capacity, CAPACITY);
    const FitnessScore score = scoreFitness(run.rows, truth, run.stamina_capacity);

    // Written before the checks so that any of them that fails can show the whole table, worst
    // players included.
    std::ostringstream report;
    writeFitnessReport(report, r.recording, r.truth, score, run.stamina_capacity, 5);
    // Cycles 1 to 6000 less 3000, of which the game log has no row.
    EXPECT_EQ(score.player_cycles, 20 * 5999) << report.str();
    // Every field player at every cycle, also the last one, which no view shows.
    EXPECT_EQ(score.missing, 0) << report.str();
    // The shares are over 20 * 5999 = 119980 player-cycles, so 0.95 allows 5999 of them out of
    // bounds and the 0.90 for stamina 11998.
    EXPECT_GE(score.share(score.capacity_ok), 0.95) << report.str();
    EXPECT_GE(score.share(score.stamina_ok), 0.90) << report.str();
    EXPECT_GE(score.share(score.recovery_ok), 0.95) << report.str();
    EXPECT_GE(score.share(score.effort_ok), 0.95) << report.str();
}

INSTANTIATE_TEST_SUITE_P(Recordings, FitnessOverRecordings,
                         ::testing::Values(Recording{"Version18", "fitness-v18-synch.cap.gz",
                                                     "fitness-v18-synch.fitness.csv.gz"},
                                           Recording{"Version9", "fitness-v9.4-synch.cap.gz",
                                                     "fitness-v9.4-synch.fitness.csv.gz"}),
                         [](const ::testing::TestParamInfo<Recording>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vesk
