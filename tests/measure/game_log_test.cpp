// The game-log reader on real logs of the server (tests/data/live-*), checked by hand against
// their text, on a log cut in a line and on lines the server never writes.

#include "tools/measure/game_log.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <random>
#include <string>

#include "tests/support/temp_dir.h"

namespace vesk {
namespace {

// PRESS is built from DATA, and globals of one source file are initialised in the order they are
// defined, so DATA has to stay first.
const std::string DATA = VESK_TEST_DATA_DIR;
const std::string PRESS = DATA + "/live-press/match.rcg.gz";

// Gives the whole unpacked text, from which the tests below make plain, cut and garbled copies. A
// file that does not open gives an empty string, and a read error ends the loop like the end of
// the file does, leaving the text read so far.
std::string inflate(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    std::string text;
    if (!file) return text;
    char chunk[65536];
    int n = 0;
    while ((n = gzread(file, chunk, sizeof(chunk))) > 0) text.append(chunk, n);
    gzclose(file);
    return text;
}

// Binary mode writes the bytes unchanged, which the cut and garbled copies depend on. An existing
// file is replaced, and the stream closes on return, so the text is on file before the reader
// opens it.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The cycle alone does not name a step, because the clock can stand: cycle 281 of the real log has
// steps with stopped from 0 to 50. The result points into log.steps, or is null when there is no
// such step.
const GameLogStep* find(const GameLog& log, long cycle, long stopped) {
    for (const GameLogStep& step : log.steps) {
        if (step.cycle == cycle && step.stopped == stopped) return &step;
    }
    return nullptr;
}

TEST(GameLog, ReadsTheTeamsScoreAndParametersOfARealLog) {
    GameLog log;
    std::string error;
    ASSERT_TRUE(readGameLog(PRESS, log, error)) << error;
    EXPECT_EQ(log.version, 6);
    EXPECT_EQ(log.team_left, "ALPHA");
    EXPECT_EQ(log.team_right, "BETA");
    EXPECT_EQ(log.score_left, 1);
    EXPECT_EQ(log.score_right, 0);
    EXPECT_EQ(log.sideOf("BETA"), 'r');
    // An unknown team name gives 0, which is neither 'l' nor 'r'.
    EXPECT_EQ(log.sideOf("GAMMA"), 0);
    EXPECT_EQ(log.bad_lines, 0);
    EXPECT_FALSE(log.cut);
    EXPECT_FALSE(log.full);
    // One show line per step: 600 cycles, less the half-time cycle 300, plus 50 stopped steps
    // after the goal at 281.
    EXPECT_EQ(log.steps.size(), 649u);
    EXPECT_EQ(log.serverParam("half_time", 0), 30);
    EXPECT_EQ(log.serverParam("stamina_capacity", 0), 1000);
    EXPECT_EQ(log.serverParam("effort_dec_thr", 0), 0.3);
    // The second argument comes back when the log has no such parameter.
    EXPECT_EQ(log.serverParam("no_such_parameter", -7), -7);
    EXPECT_EQ(log.playerParam("subs_max", 0), 3);
    ASSERT_EQ(log.player_types.size(), 18u);
    // Index 17 holds the type with id 17, the last of the 18. A missing key would make at() throw,
    // which fails the test instead of adding an empty entry.
    EXPECT_EQ(log.player_types[17].at("id"), 17);
    EXPECT_EQ(log.player_types[17].at("stamina_inc_max"), 43.4993);
}

TEST(GameLog, ReadsEveryStepAsTheServerWroteIt) {
    GameLog log;
    std::string error;
    ASSERT_TRUE(readGameLog(PRESS, log, error)) << error;
    struct Case {
        long cycle, stopped;
        const char* mode;
        int score_left;
        char side;
        int unum, type;
        bool goalie;
        double x, y, stamina, effort, recovery, capacity;
    };
    const Case cases[] = {
        {1, 0, "kick_off_l", 0, 'l', 11, 11, false, -8, 20, 8000, 0.936985, 1, 1000},
        {1, 0, "kick_off_l", 0, 'r', 1, 0, true, 50, 0, 8000, 1, 1, 1000},
        {1, 0, "kick_off_l", 0, 'l', 7, 10, false, -19.3974, -0.0036, 7940.31, 0.824975, 1,
         959.694},
        // The coach's change of 11 to type 5, asked for at 51: a fresh player from 52.
        {51, 0, "kick_in_l", 0, 'l', 11, 11, false, 7.4315, -5.6767, 5700, 0.936985, 1, 0},
        {52, 0, "kick_in_l", 0, 'l', 11, 5, false, 7.3257, -6.3234, 7949.04, 0.906053, 1, 950.956},
        {150, 0, "play_on", 0, 'l', 7, 10, false, 15.65, -21.6193, 0, 0.454975, 0.852, 0},
        // The goal's step and the last of the 50 steps the clock stands after it.
        {281, 0, "goal_l", 1, 'l', 11, 5, false, 18.3689, -0.2137, 0, 0.506053, 0.69, 0},
        {281, 0, "goal_l", 1, 'r', 1, 0, true, 51.036, 7.282, 7700, 1, 1, 0},
        {281, 50, "goal_l", 1, 'l', 9, 15, false, -8, -20, 0, 0.472944, 0.586, 0},
        {600, 0, "time_over", 1, 'l', 7, 10, false, -1.0062, -7.0811, 0, 0.424975, 0.576, 0},
    };
    for (const Case& c : cases) {
        // Names the failing case in the output, for example "281,50 l9" for the last stopped step
        // after the goal.
        SCOPED_TRACE(std::to_string(c.cycle) + "," + std::to_string(c.stopped) + " " + c.side +
                     std::to_string(c.unum));
        const GameLogStep* step = find(log, c.cycle, c.stopped);
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->mode, c.mode);
        EXPECT_EQ(step->score_left, c.score_left);
        EXPECT_EQ(step->score_right, 0);
        const GameLogPlayer& p = step->player(c.side, c.unum);
        EXPECT_TRUE(p.present);
        EXPECT_EQ(p.type, c.type);
        EXPECT_EQ(p.goalie, c.goalie);
        EXPECT_NE(p.state, 0u);
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so the values must match the
        // log's text to practically full double precision.
        EXPECT_DOUBLE_EQ(p.x, c.x);
        EXPECT_DOUBLE_EQ(p.y, c.y);
        EXPECT_DOUBLE_EQ(p.stamina, c.stamina);
        EXPECT_DOUBLE_EQ(p.effort, c.effort);
        EXPECT_DOUBLE_EQ(p.recovery, c.recovery);
        EXPECT_DOUBLE_EQ(p.capacity, c.capacity);
    }
    // No step while the mode is before_kick_off: nothing at 0, nor at half time.
    EXPECT_EQ(log.steps.front().cycle, 1);
    EXPECT_EQ(find(log, 300, 0), nullptr);
    // The goal's own step has stopped 0 and the 50 after it count from 1 to 50, so 51 must not
    // exist.
    EXPECT_EQ(find(log, 281, 51), nullptr);
    EXPECT_NE(find(log, 301, 0), nullptr);
}

TEST(GameLog, ReadsVersion5AndPlainFilesAlike) {
    GameLog v5;
    std::string error;
    ASSERT_TRUE(readGameLog(DATA + "/live-v5/match.rcg.gz", v5, error)) << error;
    EXPECT_EQ(v5.version, 5);
    EXPECT_EQ(v5.bad_lines, 0);
    EXPECT_EQ(v5.steps.size(), 59u);  // two halves of 30 cycles, without cycle 30
    EXPECT_EQ(v5.serverParam("game_log_version", 0), 5);
    EXPECT_DOUBLE_EQ(v5.steps[4].player('l', 4).effort, 0.909078);
    EXPECT_DOUBLE_EQ(v5.steps[4].player('l', 4).capacity, 300);

    TempDir dir;
    ASSERT_TRUE(dir.ok());
    writeFile(dir.file("plain.rcg"), inflate(PRESS));
    GameLog plain, packed;
    ASSERT_TRUE(readGameLog(dir.file("plain.rcg"), plain, error)) << error;
    ASSERT_TRUE(readGameLog(PRESS, packed, error)) << error;
    // Equal lengths are needed before the last steps are compared, as otherwise back() could stand
    // for different cycles in the two logs.
    ASSERT_EQ(plain.steps.size(), packed.steps.size());
    EXPECT_DOUBLE_EQ(plain.steps.back().player('r', 9).stamina,
                     packed.steps.back().player('r', 9).stamina);
}

TEST(GameLog, DropsALastLineCutByAKilledServer) {
    const std::string text = inflate(PRESS);
    // Cut inside the show line of cycle 200.
    const size_t at = text.find("\n(show 200 ") + 500;
    ASSERT_LT(at, text.size());
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    writeFile(dir.file("cut.rcg"), text.substr(0, at));
    GameLog log;
    std::string error;
    ASSERT_TRUE(readGameLog(dir.file("cut.rcg"), log, error)) << error;
    EXPECT_TRUE(log.cut);
    // A line cut at the end of the file is reported by the cut flag alone and is not counted as a
    // bad line.
    EXPECT_EQ(log.bad_lines, 0);
    EXPECT_EQ(log.steps.back().cycle, 199);
    EXPECT_EQ(log.steps.size(), 199u);

    // Cut right after a line end: nothing is dropped.
    writeFile(dir.file("whole.rcg"), text.substr(0, text.find("\n(show 200 ") + 1));
    // The + 1 in the line above keeps the newline that ends the line of cycle 199, so the file
    // ends on a whole line. The log object is used again from the read before: the flag must go
    // back to false and the steps must stay 199, not add up to 398, so a read has to start by
    // clearing what the log held.
    ASSERT_TRUE(readGameLog(dir.file("whole.rcg"), log, error)) << error;
    EXPECT_FALSE(log.cut);
    EXPECT_EQ(log.steps.size(), 199u);
}

TEST(GameLog, SkipsAndCountsLinesTheServerNeverWrites) {
    // The quoted directory has a space in it, which must not upset the reading of the parameters;
    // half_time is checked at the end.
    const std::string head = "ULG6\n(server_param (half_time 30)(game_log_dir \"/tmp/a b\"))\n";
    // A line with one player of the 22 is still a good step. The group after s holds stamina,
    // effort, recovery and capacity, in that order.
    const std::string good =
        "(show 5 ((b) 0 0 0 0) ((l 2) 3 0x1 -35 -20 0 0 10 0 (v h 120) (fp 0 0) "
        "(s 7000 0.9 1 900) (c 0 0 5 0 60 0 0 0 0 0 0 0)))";
    // The line of cycle 4 is bad just because the good line of cycle 5 is written before it, so
    // the good line has to come first in the file.
    const char* const bad[] = {
        "(show 6 ((l 2) 3 0x1 -35 -20 0 0 10 0 (v h 120) (c 0 0)))",    // no fitness
        "(show 6 ((l 12) 3 0x1 -35 -20 0 0 10 0 (s 7000 0.9 1 900)))",  // no such player
        "(show 6 ((l 2) 3 0x1 -35 -20 0 0 10 0 (s 7000 nan 1 900)))",
        "(show 6 ((l 2) 3 0x1 -35 -20 0 0 10 0 (s 7000 0.9 1 900))",  // unclosed
        "(show 6 ((l 2) 3 0x1 -35 -20 0 0 10 0 (s 7000 0.9 1 900))) trailing",
        "(show 4 ((l 2) 3 0x1 -35 -20 0 0 10 0 (s 7000 0.9 1 900)))",  // the clock went back
        "(show x)",
        "(show 99999999999999999999)",
        "(playmode 7)",
        "(team 7 A)",
        "(server_param (half_time))",
        "show 6",
        "",
    };
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string text = head + good + "\n";
    for (const char* line : bad) text += std::string(line) + "\n";
    text += std::string(2 << 20, '(') + "\n";  // longer than any line the server writes
    // The good line comes again after the bad ones, to show that reading goes on after the
    // overlong line. It also shows that no rejected line of cycle 6 moved the clock on, since
    // cycle 5 would then be a step back and be refused.
    text += good + "\n";
    writeFile(dir.file("bad.rcg"), text);

    GameLog log;
    std::string error;
    ASSERT_TRUE(readGameLog(dir.file("bad.rcg"), log, error)) << error;
    // The 13 lines of the table, the empty one included, and the overlong line make 14.
    EXPECT_EQ(log.bad_lines, static_cast<long>(sizeof(bad) / sizeof(bad[0])) + 1);
    ASSERT_EQ(log.steps.size(), 2u);
    EXPECT_EQ(log.steps[1].stopped, 1);  // the same cycle again: the clock stood
    EXPECT_DOUBLE_EQ(log.steps[1].player('l', 2).capacity, 900);
    EXPECT_EQ(log.serverParam("half_time", 0), 30);
}

TEST(GameLog, StopsAtTheBoundOnSteps) {
    GameLog log;
    std::string error;
    // The fourth argument bounds the steps kept, here 100 of the 649 in the log.
    ASSERT_TRUE(readGameLog(PRESS, log, error, 100)) << error;
    EXPECT_TRUE(log.full);
    ASSERT_EQ(log.steps.size(), 100u);
    EXPECT_EQ(log.steps.back().cycle, 100);
    // Show lines past the bound are left out without being counted as bad. The score below comes
    // from the goal at 281, well after the last step kept.
    EXPECT_EQ(log.bad_lines, 0);
    EXPECT_EQ(log.score_left, 1);  // the lines after the bound are read all the same
}

TEST(GameLog, SurvivesARealLogWithGarbledBytes) {
    const std::string text = inflate(PRESS);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    // The fixed seed gives the same bytes in each run, so a failure can be repeated. The generator
    // lives outside the loop, so each round garbles different places.
    std::mt19937 random(7);
    for (int round = 0; round < 3; ++round) {
        std::string garbled = text;
        for (int i = 0; i < 2000; ++i) {
            // The index runs from 1 to size - 1, so the first byte of the header is never changed.
            // The new byte can be any value, NUL and newline included, so lines may be split or
            // joined as well as altered.
            garbled[1 + random() % (garbled.size() - 1)] = static_cast<char>(random() % 256);
        }
        writeFile(dir.file("garbled.rcg"), garbled);
        GameLog log;
        std::string error;
        ASSERT_TRUE(readGameLog(dir.file("garbled.rcg"), log, error)) << error;
        // Garbling may lose steps but must not yield more than the 649 of the whole log.
        EXPECT_LE(log.steps.size(), 649u);
        EXPECT_GT(log.bad_lines, 0);
    }
}

TEST(GameLog, RefusesWhatIsNoGameLogOfVersion5Or6) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    // An older version, an empty file, a header without its line end and a different format are
    // all refused with the same message.
    const std::pair<const char*, const char*> files[] = {
        {"v4.rcg", "ULG4\n(show 1)\n"},
        {"empty.rcg", ""},
        {"header-cut.rcg", "ULG6"},
        {"record.jsonl", "{\"record\":\"kestro_match\"}\n"},
    };
    for (const auto& [name, text] : files) {
        writeFile(dir.file(name), text);
        GameLog log;
        std::string error;
        EXPECT_FALSE(readGameLog(dir.file(name), log, error)) << name;
        EXPECT_EQ(error, dir.file(name) + ": not a game log of version 5 or 6");
    }
    GameLog log;
    std::string error;
    // A file that cannot be opened has its own message, so a caller can tell it from a file of the
    // wrong format.
    EXPECT_FALSE(readGameLog(dir.file("missing.rcg"), log, error));
    EXPECT_EQ(error, "cannot open " + dir.file("missing.rcg"));
}

}  // namespace
}  // namespace vesk
