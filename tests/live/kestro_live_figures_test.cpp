// kestro_live_figures end to end on the folders of two real live matches (tests/data/live-press:
// pressing players, three changes by our coach, a goal; tests/data/live-extra: a 0-0 that went
// to two extra halves): its exact lines against the hand-checked ones beside the logs, the JSON,
// the bound and the spared steps, a folder holding only the game log, and bad invocations.

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tools/measure/json_value.h"

namespace vesk {
namespace {

// The three paths must stay in this order: constants of one file are initialised from top to
// bottom, and the two folders are built from DATA.
const std::string DATA = VESK_TEST_DATA_DIR;
const std::string PRESS = DATA + "/live-press";
const std::string EXTRA = DATA + "/live-extra";

// The macro has to be a string literal, because the compiler joins it to the tool's name.
std::string binary() { return VESK_BINARY_DIR "/kestro_live_figures"; }

// Reads the bytes unchanged, so the comparisons are exact to the last line end. A file that cannot
// be opened reads as an empty string, so a missing expected file shows up as a mismatch.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A status of -1 with the reason in err also stands for a tool that could not be started.
struct Finished {
    int status;
    std::string out;
    std::string err;
};

Finished run(const std::vector<std::string>& args) {
    ChildProcess child;
    std::string error;
    if (!child.start(binary(), args, &error)) return {-1, "", error};
    // The wait comes before the texts are read, since the tool may still be printing until then.
    const int status = child.wait(60);
    return {status, child.stdoutText(), child.stderrText()};
}

TEST(KestroLiveFigures, PrintsTheHandCheckedFiguresOfRealMatches) {
    for (const std::string& dir : {PRESS, EXTRA}) {
        const Finished f = run({dir, "--team", "ALPHA"});
        EXPECT_EQ(f.status, 0) << f.err;
        // Nothing may go to stderr on success, not even a warning beside the right figures.
        EXPECT_EQ(f.err, "");
        EXPECT_EQ(f.out, readFile(dir + "/figures.txt")) << dir;
    }
    const Finished bound = run({"bound", PRESS, "--team", "ALPHA"});
    EXPECT_EQ(bound.status, 0) << bound.err;
    EXPECT_EQ(bound.out, readFile(PRESS + "/bound.txt"));
}

TEST(KestroLiveFigures, WritesTheFiguresAsJson) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const Finished f = run({EXTRA, "--team", "ALPHA", "--json", dir.file("figures.json")});
    ASSERT_EQ(f.status, 0) << f.err;
    JsonValue v;
    std::string error;
    ASSERT_TRUE(parseJson(readFile(dir.file("figures.json")), v, error)) << error;
    EXPECT_EQ(v.member("exhausted")->member("total")->number, 850);
    // Two regular halves and two extra ones.
    EXPECT_EQ(v.member("exhausted")->member("halves")->items.size(), 4u);
    const JsonValue* extra = v.member("fitness")->member("extra");
    // Stops here if the match has no extra time in the JSON, before the pointer is used below.
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->member("player_cycles")->number, 1980);
    EXPECT_DOUBLE_EQ(extra->member("capacity")->number, 0.6126);
    EXPECT_EQ(v.member("opponents")->member("identified")->number, 2);

    const Finished bound =
        run({"bound", PRESS, "--team", "ALPHA", "--json", dir.file("bound.json")});
    ASSERT_EQ(bound.status, 0) << bound.err;
    ASSERT_TRUE(parseJson(readFile(dir.file("bound.json")), v, error)) << error;
    EXPECT_EQ(v.member("bound")->number, 285);
    // at() throws on an empty list, which fails the test instead of reading past the end.
    EXPECT_EQ(v.member("changes")->items.at(0).member("mode")->text, "kick_in_l");
}

TEST(KestroLiveFigures, GivesTheStepsEachChangeSpared) {
    // A run against itself: each change spared exactly nothing. The fresh players ran empty
    // again (a capacity of 1000): their steps to the half's end, counted apart.
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const Finished f =
        run({"spared", PRESS, PRESS, "--team", "ALPHA", "--json", dir.file("spared.json")});
    EXPECT_EQ(f.status, 0) << f.err;
    // Spared is the count without the change less the count with it: 222 - 222 = 0 for player 11.
    // The first line adds up the three changes.
    EXPECT_EQ(f.out,
              "spared: 0 player-steps by 3 changes\n"
              "  player 11 to type 5 at cycle 52 (half 1): 222 exhausted steps without the "
              "change, 222 with it, spared 0\n"
              "  player 10 to type 14 at cycle 53 (half 1): 224 exhausted steps without the "
              "change, 224 with it, spared 0\n"
              "  player 9 to type 15 at cycle 54 (half 1): 224 exhausted steps without the "
              "change, 224 with it, spared 0\n");
    JsonValue v;
    std::string error;
    ASSERT_TRUE(parseJson(readFile(dir.file("spared.json")), v, error)) << error;
    EXPECT_EQ(v.member("spared")->number, 0);
    EXPECT_EQ(v.member("changes")->items.size(), 3u);
}

TEST(KestroLiveFigures, LeavesOutTheFiguresOfMissingFiles) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    // Only the zipped log is copied, so this also shows that the tool finds it without a plain
    // match.rcg.
    std::filesystem::copy_file(PRESS + "/match.rcg.gz", dir.file("match.rcg.gz"));
    {
        // The inner block closes both streams, which puts their text on disk before the tool runs.
        std::ofstream garbled(dir.file("coach-ALPHA.jsonl"));
        garbled << "{\"record\":\"kestro_match\",\"version\":3}\n";
        std::ofstream fitness(dir.file("coach-ALPHA.fitness.csv"));
        fitness << "cycle,stopped,side,unum,type,stamina,effort,recovery,capacity\n1,0,l,2\n";
    }
    // The slash at the end of the folder must not change the output.
    const Finished f = run({dir.path() + "/", "--team", "ALPHA"});
    EXPECT_EQ(f.status, 0) << f.err;
    // Exhausted steps and the opponents' changes come from the game log alone, so they keep their
    // figures: 1756 + 1635 = 3391. Only the identification needs the record.
    EXPECT_EQ(f.out,
              "score: ALPHA 1 - 0 BETA (ours ALPHA, left)\n"
              "game log: 649 steps to cycle 600, 0 lines skipped\n"
              "record: left out, coach-ALPHA.jsonl: line 1: record version other than 1 or 2\n"
              "changes: left out, cannot open match.rcl\n"
              "exhausted: 3391 player-steps (half 1: 1756, half 2: 1635)\n"
              "fitness: left out, coach-ALPHA.fitness.csv:2: not a fitness row\n"
              "opponents: 2 changed after the kick-off, identified left out (no record)\n"
              "  r7 to type 17 at cycle 52\n"
              "  r9 to type 16 at cycle 281\n");
}

TEST(KestroLiveFigures, RefusesBadInvocationsWithOneLine) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    // Just the first line of stderr is compared; more text may follow it.
    struct Case {
        std::vector<std::string> args;
        std::string first_line;
    };
    const Case cases[] = {
        {{PRESS}, "kestro_live_figures: needs --team NAME"},
        {{"--team", "ALPHA"}, "kestro_live_figures: needs one RUNDIR"},
        {{"spared", PRESS, "--team", "ALPHA"},
         "kestro_live_figures: spared needs OFFDIR and RUNDIR"},
        {{PRESS, "--team"}, "kestro_live_figures: --team needs a value"},
        {{PRESS, "--team", "ALPHA", "--seed", "3"}, "kestro_live_figures: bad option --seed"},
        {{PRESS, "--team", "GAMMA"},
         "kestro_live_figures: " + PRESS +
             "/match.rcg: no team GAMMA (the teams are ALPHA and BETA)"},
        {{dir.path(), "--team", "ALPHA"},
         "kestro_live_figures: cannot open " + dir.file("match.rcg")},
    };
    for (const Case& c : cases) {
        const Finished f = run(c.args);
        // Exactly 1, so a tool that failed to start, with its -1, cannot pass as a refusal.
        EXPECT_EQ(f.status, 1) << c.first_line;
        EXPECT_EQ(f.out, "");
        // Without a line break find gives npos, and substr then takes the whole text.
        EXPECT_EQ(f.err.substr(0, f.err.find('\n')), c.first_line);
    }
}

}  // namespace
}  // namespace vesk
