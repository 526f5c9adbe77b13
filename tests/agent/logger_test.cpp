/*
 * Checks the logger's output byte for byte by writing records to a temporary file and reading it
 * back. Records stay in memory until a flush, a size threshold, a change of file or the end of the
 * logger, so the moment of reading matters. Most tests therefore use a helper that opens a file,
 * sets time and levels, runs a lambda and reads after the logger is destroyed. Tests about when
 * writing happens, or about missing files, handle the logger themselves.
 */
#include "vesk/agent/logger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace vesk {
namespace {

// A file that does not exist reads as an empty string, just like an empty one, so a check for ""
// covers both.
std::string readFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file of its own for each test, since ctest runs tests side by side.
std::string logPath() {
    // The name comes from the running test, so this must be called inside one. Within a test the
    // path stays the same, and repeated calls of logged() expect just their own record, which
    // relies on open() starting with an empty file.
    return testing::TempDir() + "logger_test_" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
}

// Writes the records made by write with a logger that has a file, a time at cycle and the
// given levels enabled, and returns the file's text after the logger is gone.
std::string logged(long cycle, int levels, std::function<void(Logger&)> const& write) {
    std::string const path = logPath();
    // The second argument, 5, does not show up in the expected records: they carry the cycle
    // alone.
    GameTime const time(cycle, 5);
    {
        // The inner scope matters: the logger must be destroyed, and its buffer written, before
        // the file is read.
        Logger log;
        log.open(path.c_str());
        EXPECT_TRUE(log.isOpen());
        log.setLogFlag(&time, levels, true);
        write(log);
    }
    return readFile(path);
}

TEST(LoggerTest, LevelsHaveTheirBits) {
    int const levels[] = {Logger::SYSTEM,    Logger::SENSOR, Logger::WORLD,   Logger::ACTION,
                          Logger::INTERCEPT, Logger::KICK,   Logger::DRIBBLE, Logger::PASS,
                          Logger::CROSS,     Logger::SHOOT,  Logger::CLEAR,   Logger::ROLE,
                          Logger::TEAM};
    // Paired with levels by index, so both arrays must keep the same order. The values skip
    // 0x0040, 0x1000 and 0x2000, so a level's bit cannot be worked out from its place in the list.
    int const bits[] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0080,
                        0x0100, 0x0200, 0x0400, 0x0800, 0x4000, 0x8000};
    for (size_t i = 0; i < sizeof(bits) / sizeof(bits[0]); ++i) {
        EXPECT_EQ(levels[i], bits[i]);
    }
    // As -1 has all bits set, a record of this level matches as soon as one level is enabled.
    EXPECT_EQ(Logger::LEVEL_ANY, -1);
}

TEST(LoggerTest, TextRecordCarriesCycleAndLevel) {
    std::string const text = logged(120, Logger::SYSTEM, [](Logger& log) {
        log.addText(Logger::SYSTEM, "----- TIMEOUT DECISION !! [%d]ms from last sensory", 40);
        // The level is written as a signed decimal number, so this record starts with "120 -1"
        // even though SYSTEM is what let it through.
        log.addText(Logger::LEVEL_ANY, "%s at %.1f", "any", 2.5);
    });
    EXPECT_EQ(text,
              "120 1 T ----- TIMEOUT DECISION !! [40]ms from last sensory\n"
              "120 -1 T any at 2.5\n");
}

TEST(LoggerTest, DrawingRecordsHaveTheirHeadsAndColours) {
    // Each line starts with cycle 7 and level 4, the bit of WORLD. Coordinates are rounded to four
    // decimals, so 6.00006 becomes 6.0001. Colour numbers become two lower-case hex digits each:
    // 0, 128, 255 gives #0080ff. A null colour leaves a rectangle's line ending in a space, while
    // a message loses its whole "(c ...)" part.
    struct Case {
        char const* what;
        std::function<void(Logger&)> write;
        char const* line;
    } const cases[] = {
        {"circle", [](Logger& l) { l.addCircle(Logger::WORLD, 1.5, -2.0, 0.3, "red"); },
         "7 4 c 1.5000 -2.0000 0.3000 red\n"},
        {"circle rgb", [](Logger& l) { l.addCircle(Logger::WORLD, 0, 0, 1, 0, 128, 255); },
         "7 4 c 0.0000 0.0000 1.0000 #0080ff\n"},
        {"rect", [](Logger& l) { l.addRect(Logger::WORLD, -52.5, -34, 105, 68, "white"); },
         "7 4 r -52.5000 -34.0000 105.0000 68.0000 white\n"},
        {"rect null colour", [](Logger& l) { l.addRect(Logger::WORLD, 1, 2, 3, 4, nullptr); },
         "7 4 r 1.0000 2.0000 3.0000 4.0000 \n"},
        {"rect rgb", [](Logger& l) { l.addRect(Logger::WORLD, 1, 2, 3, 4, 255, 255, 255); },
         "7 4 r 1.0000 2.0000 3.0000 4.0000 #ffffff\n"},
        {"triangle",
         [](Logger& l) { l.addTriangle(Logger::WORLD, 1, 2, 3, 4, 5, 6.00006, "blue"); },
         "7 4 t 1.0000 2.0000 3.0000 4.0000 5.0000 6.0001 blue\n"},
        {"triangle rgb", [](Logger& l) { l.addTriangle(Logger::WORLD, 0, 0, 1, 0, 0, 1, 1, 2, 3); },
         "7 4 t 0.0000 0.0000 1.0000 0.0000 0.0000 1.0000 #010203\n"},
        {"line", [](Logger& l) { l.addLine(Logger::WORLD, -1, -2, 3, 4, "green"); },
         "7 4 l -1.0000 -2.0000 3.0000 4.0000 green\n"},
        {"line rgb", [](Logger& l) { l.addLine(Logger::WORLD, 0, 0, 0, 0, 16, 0, 171); },
         "7 4 l 0.0000 0.0000 0.0000 0.0000 #1000ab\n"},
        {"point", [](Logger& l) { l.addPoint(Logger::WORLD, 0.12344, -0.5, "black"); },
         "7 4 p 0.1234 -0.5000 black\n"},
        {"point rgb", [](Logger& l) { l.addPoint(Logger::WORLD, 0, 0, 0, 0, 0); },
         "7 4 p 0.0000 0.0000 #000000\n"},
        {"message", [](Logger& l) { l.addMessage(Logger::WORLD, 1, 2, "pass here", "red"); },
         "7 4 m 1.0000 2.0000 (c red) pass here\n"},
        {"message null colour",
         [](Logger& l) { l.addMessage(Logger::WORLD, 1, 2, "no colour", nullptr); },
         "7 4 m 1.0000 2.0000 no colour\n"},
        {"message rgb", [](Logger& l) { l.addMessage(Logger::WORLD, 1, 2, "hi", 0, 128, 255); },
         "7 4 m 1.0000 2.0000 (c #0080ff) hi\n"},
        {"level any", [](Logger& l) { l.addPoint(Logger::LEVEL_ANY, 1, 1, "red"); },
         "7 -1 p 1.0000 1.0000 red\n"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(logged(7, Logger::WORLD, c.write), c.line) << c.what;
    }
}

TEST(LoggerTest, RecordsNeedAFileATimeAndAnEnabledLevel) {
    std::string const path = logPath();
    GameTime const time(3, 0);
    // A record is written when its level shares a bit with the enabled ones. KICK | PASS is
    // 0x0120, which meets an enabled KICK in 0x0020. With no level enabled even LEVEL_ANY meets
    // nothing.
    struct Case {
        char const* what;
        bool open;
        bool set_time;
        int levels;
        int level;
        bool written;
    } const cases[] = {
        {"all set", true, true, Logger::SENSOR, Logger::SENSOR, true},
        {"no flags, any level", true, true, 0, Logger::LEVEL_ANY, false},
        {"no flags", true, true, 0, Logger::SENSOR, false},
        {"other level", true, true, Logger::SENSOR, Logger::WORLD, false},
        {"one level, any record", true, true, Logger::TEAM, Logger::LEVEL_ANY, true},
        {"record of several levels", true, true, Logger::KICK, Logger::KICK | Logger::PASS, true},
        {"no time", true, false, Logger::SENSOR, Logger::SENSOR, false},
        {"no file", false, true, Logger::SENSOR, Logger::SENSOR, false},
    };
    for (Case const& c : cases) {
        {
            // Each case starts without a file, so text left by another case or run cannot be taken
            // for its own. This counts most where the case opens no file.
            std::remove(path.c_str());
            Logger log;
            if (c.open) log.open(path.c_str());
            // setLogFlag always stores its time argument; a null time keeps records out.
            log.setLogFlag(c.set_time ? &time : nullptr, c.levels, true);
            // Three kinds of record go through the check. Where nothing may be written, all three
            // must be held back; where something is expected, one is enough to pass.
            log.addText(c.level, "text");
            log.addCircle(c.level, 0, 0, 1, "red");
            log.addMessage(c.level, 0, 0, "m", 1, 2, 3);
        }
        std::string const text = readFile(path);
        EXPECT_EQ(!text.empty(), c.written) << c.what << ": " << text;
    }
}

TEST(LoggerTest, SetLogFlagClearsOnlyTheGivenBits) {
    std::string const text = logged(1, Logger::SYSTEM | Logger::WORLD, [](Logger& log) {
        GameTime const later(9, 0);
        // Takes SYSTEM out of the enabled 0x0005 and leaves WORLD, 0x0004.
        log.setLogFlag(&later, Logger::SYSTEM, false);
        log.addText(Logger::SYSTEM, "dropped");
        log.addText(Logger::WORLD, "kept");
    });
    // The last time given stamps the records.
    EXPECT_EQ(text, "9 4 T kept\n");
}

TEST(LoggerTest, LongTextIsCutTo2047Characters) {
    std::string const long_text(5000, 'x');
    std::string const text = logged(2, Logger::SYSTEM, [&](Logger& log) {
        log.addText(Logger::SYSTEM, "%s", long_text.c_str());
    });
    // The limit applies to the formatted text alone: with the six characters of the head and the
    // newline the line is 2054 long.
    EXPECT_EQ(text, "2 1 T " + std::string(2047, 'x') + "\n");
}

TEST(LoggerTest, TextPastTheThresholdIsWrittenAtOnce) {
    std::string const path = logPath();
    GameTime const time(1, 0);
    Logger log;
    log.open(path.c_str());
    log.setLogFlag(&time, Logger::SYSTEM, true);
    // Each record is "1 1 T " + 94 characters + "\n" = 101 characters.
    std::string const body(94, 'a');
    size_t records = 0;
    // Fills the buffer as far as it goes without passing 24576: 243 records make 24543 characters,
    // and one more would make 24644.
    while ((records + 1) * 101 <= 24576) {
        log.addText(Logger::SYSTEM, "%s", body.c_str());
        ++records;
    }
    EXPECT_EQ(readFile(path), "") << "nothing written at " << records * 101 << " characters";
    // Record 244 passes the threshold, and the whole buffer is written, this record included.
    log.addText(Logger::SYSTEM, "%s", body.c_str());
    ++records;
    EXPECT_EQ(readFile(path).size(), records * 101);
    // The buffer was emptied by the write: the next record waits for the next flush.
    log.addText(Logger::SYSTEM, "after");
    EXPECT_EQ(readFile(path).size(), records * 101);
    log.flush();
    // "1 1 T after" and its newline are the 12 characters added.
    EXPECT_EQ(readFile(path).size(), records * 101 + 12);
}

TEST(LoggerTest, DrawingRecordsNeverWriteOnTheirOwn) {
    std::string const path = logPath();
    GameTime const time(1, 0);
    Logger log;
    log.open(path.c_str());
    log.setLogFlag(&time, Logger::WORLD, true);
    // 2000 lines of 31 characters make 62000, well past the threshold that makes addText() write,
    // yet the file must stay empty until flush().
    for (int i = 0; i < 2000; ++i) {
        log.addCircle(Logger::WORLD, 1, 2, 3, "red");
    }
    EXPECT_EQ(readFile(path), "");
    log.flush();
    std::string const line = "1 4 c 1.0000 2.0000 3.0000 red\n";
    std::string expected;
    for (int i = 0; i < 2000; ++i) expected += line;
    EXPECT_EQ(readFile(path), expected);
}

TEST(LoggerTest, ClearDropsAndPrintBypassesTheRecords) {
    std::string const text = logged(4, Logger::SYSTEM, [](Logger& log) {
        log.addText(Logger::SYSTEM, "dropped");
        // Discards what is still in the buffer; text already in the file would stay.
        log.clear();
        log.addText(Logger::SYSTEM, "kept");
        // Goes straight to the file while "kept" still waits in the buffer, so it comes first
        // although it was called later.
        log.print("straight ");
        // A null pointer is accepted and adds nothing.
        log.print(nullptr);
    });
    EXPECT_EQ(text, "straight 4 1 T kept\n");
}

TEST(LoggerTest, UnopenableFileLeavesTheLoggerClosed) {
    GameTime const time(1, 0);
    Logger log;
    // The directory does not exist, so the file cannot be created. The calls after this have no
    // result to check; the test asks that they return without harm.
    log.open("/nonexistent-directory/x/coach.log");
    EXPECT_FALSE(log.isOpen());
    log.setLogFlag(&time, Logger::LEVEL_ANY, true);
    log.addText(Logger::SYSTEM, "dropped");
    log.print("dropped");
    log.flush();
}

TEST(LoggerTest, ReopeningWritesTheFirstFileBeforeSwitching) {
    std::string const first = logPath() + ".first";
    std::string const second = logPath() + ".second";
    GameTime const time(6, 0);
    {
        Logger log;
        // Time and levels are set before any file is open and hold through both open() calls.
        log.setLogFlag(&time, Logger::SYSTEM, true);
        log.open(first.c_str());
        log.addText(Logger::SYSTEM, "one");
        // The buffered "one" has to be written to the first file before the switch, or it would be
        // lost or land in the second.
        log.open(second.c_str());
        log.addText(Logger::SYSTEM, "two");
    }
    EXPECT_EQ(readFile(first), "6 1 T one\n");
    EXPECT_EQ(readFile(second), "6 1 T two\n");
}

TEST(LoggerTest, GlobalLogIsWrittenAtProcessExit) {
    std::string const path = logPath();
    // With any old file gone, the text read at the end can only come from the child process.
    std::remove(path.c_str());
    // The statement runs in a child process, so this process's global logger stays unopened. The
    // child calls exit() without a flush, and the record has to be written during that exit.
    EXPECT_EXIT(
        {
            static GameTime const time(33, 0);
            dlog.open(path.c_str());
            dlog.setLogFlag(&time, Logger::SENSOR, true);
            dlog.addText(Logger::SENSOR, "left in the buffer");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(path), "33 2 T left in the buffer\n");
}

}  // namespace
}  // namespace vesk
