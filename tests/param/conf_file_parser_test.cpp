/*
 * Checks how a configuration file is read line by line into the options of a ParamMap. A test
 * writes its text to a temporary file, parses it and compares what went to stderr along with the
 * variables bound to the map. A refused value is reported with its line number and leaves the
 * variable as it was, and the reading goes on. The result of parse() therefore says little: it is
 * false when the file cannot be opened, and true even after refused values or a reading that broke
 * off.
 */
#include "vesk/param/conf_file_parser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/param/mask_lines.h"
#include "tests/support/temp_file.h"

namespace vesk {
namespace {

using ConfFile = TempFile;

// The map writes into the fields of this very object, so it must be used in place and not copied.
// The short names are registered although a file cannot use them, which the "p 1" line below
// depends on.
struct Options {
    std::string team_name = "KESTRO_base";
    std::string log_dir = "/tmp";
    int port = 6002;
    double version = 9.4;
    bool use_eye = true;
    bool debug = false;
    ParamMap map{"Coach options"};

    Options() {
        map.add()("team_name", "t", &team_name)("log_dir", "", &log_dir)("port", "p", &port)(
            "version", "v", &version)("use_eye", "", &use_eye)("debug", "", BoolSwitch(&debug));
    }
};

// Both are needed to judge a run, because ok stays true when values are refused and just the
// report tells.
struct Result {
    bool ok;
    std::string report;
};

// The temporary file is a local object and has to outlive parse(). The capture begins after the
// parser is built, so the report holds what parse() itself wrote. As gtest allows one stderr
// capture at a time, a caller must have ended its own before calling this.
Result parseInto(Options& o, const std::string& content) {
    ConfFile file(content);
    ConfFileParser parser(file.path(), ":=", "");
    testing::internal::CaptureStderr();
    const bool ok = parser.parse(o.map);
    return Result{ok, maskLines(testing::internal::GetCapturedStderr())};
}

TEST(ConfFileParserTest, AcceptsEveryDelimiterForm) {
    // Blanks alone separate name and value, so the delimiter may be missing. The value ends at the
    // next blank, which drops "extra words", and the seventh form has no line end.
    const char* const lines[] = {
        "team_name : A\n", "team_name = A\n", "team_name=A\n",  "team_name:A\n",
        "team_name A\n",   "team_name\tA\n",  "  team_name  A", "team_name A extra words\n",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        Options o;
        const Result r = parseInto(o, line);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.report, "");
        EXPECT_EQ(o.team_name, "A");
    }
}

// The first ':' or '=' of a line separates, and later ones belong to the value: "team_name=x=y"
// gives "x=y".
TEST(ConfFileParserTest, ReplacesOnlyTheFirstDelimiter) {
    Options o;
    const Result r = parseInto(o, "log_dir : /tmp/a:b\nteam_name=x=y\n");
    EXPECT_EQ(r.report, "");
    EXPECT_EQ(o.log_dir, "/tmp/a:b");
    EXPECT_EQ(o.team_name, "x=y");
}

TEST(ConfFileParserTest, SkipsCommentsAndBlankLinesButCountsThem) {
    Options o;
    const Result r = parseInto(o,
                               "# port 1\n"
                               "   # port 2\n"
                               "; port 3\n"
                               "\t// port 4\n"
                               "\n"
                               " \t \n"
                               "/ port 5\n"
                               "port 6000\n"
                               "version 9.4.1\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.report,
              "bad lexical cast: source type value could not be interpreted as target  [9.4.1]\n"
              "***ERROR*** ConfFileParser. Parse error at line 9 name=[version] value=[9.4.1]\n");
    EXPECT_EQ(o.port, 6000);
    EXPECT_EQ(o.version, 9.4);
}

TEST(ConfFileParserTest, ReportsBadValuesWithTheirLineAndKeepsTheOldValue) {
    struct Case {
        const char* content;
        std::string report;
        int port;
        std::string team_name;
    };
    // A text option accepts "B\r", while a number refuses "6000\r" because the whole value must
    // convert. In the last row the first line stores 50 before its second line is refused, so 50
    // is the old value that stays.
    const Case cases[] = {
        // A carriage return stays part of the value.
        {"team_name B\r\nport 6000\r\n",
         "bad lexical cast: source type value could not be interpreted as target  [6000\r]\n"
         "***ERROR*** ConfFileParser. Parse error at line 2 name=[port] value=[6000\r]\n",
         6002, "B\r"},
        {"port\n",
         "bad lexical cast: source type value could not be interpreted as target  []\n"
         "***ERROR*** ConfFileParser. Parse error at line 1 name=[port] value=[]\n",
         6002, "KESTRO_base"},
        // A bool needs its value; an empty one fails without a report of its own.
        {"\nuse_eye\n",
         "***ERROR*** ConfFileParser. Parse error at line 2 name=[use_eye] value=[]\n", 6002,
         "KESTRO_base"},
        {"use_eye : maybe\n",
         "param_map:N ***ERROR*** Unexpected value string: type bool. [maybe]\n"
         "***ERROR*** ConfFileParser. Parse error at line 1 name=[use_eye] value=[maybe]\n",
         6002, "KESTRO_base"},
        {"debug maybe\n",
         "param_map:N ***ERROR*** Unexpected value string: type switch. [maybe]\n"
         "***ERROR*** ConfFileParser. Parse error at line 1 name=[debug] value=[maybe]\n",
         6002, "KESTRO_base"},
        {"port 50 ms\nport: 6x\n",
         "bad lexical cast: source type value could not be interpreted as target  [6x]\n"
         "***ERROR*** ConfFileParser. Parse error at line 2 name=[port] value=[6x]\n",
         50, "KESTRO_base"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        Options o;
        const Result r = parseInto(o, c.content);
        // Refused values do not make parse() fail.
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.report, c.report);
        // Words after the value are ignored: "port 50 ms" reads 50.
        EXPECT_EQ(o.port, c.port);
        EXPECT_EQ(o.team_name, c.team_name);
        EXPECT_TRUE(o.use_eye);
        EXPECT_FALSE(o.debug);
    }
}

// These lines are passed over without a report: names this map does not hold, the short name p,
// and lines with nothing before the delimiter. The port on the last line shows that the reading
// continues after them.
TEST(ConfFileParserTest, IgnoresUnknownNamesShortNamesAndNamelessLines) {
    Options o;
    const Result r = parseInto(o,
                               "help\n"
                               "coach-config other.conf\n"
                               "p 1\n"
                               ":\n"
                               "= 5\n"
                               "\r\n"
                               "port 6001\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.report, "");
    EXPECT_EQ(o.port, 6001);
}

// A switch without a value turns on, unlike a plain bool, which refuses an empty value. A later
// "debug off" replaces the earlier "debug".
TEST(ConfFileParserTest, SwitchesAloneTurnOnAndCanBeTurnedOff) {
    Options on;
    EXPECT_EQ(parseInto(on, "debug\n").report, "");
    EXPECT_TRUE(on.debug);

    Options off;
    EXPECT_EQ(parseInto(off, "debug\ndebug off\n").report, "");
    EXPECT_FALSE(off.debug);
}

// Lines apply in file order, so port goes from 6002 to 1 and then 2. The last line counts although
// no line end follows it.
TEST(ConfFileParserTest, TheLastLineWinsEvenWithoutALineEnd) {
    Options o;
    EXPECT_EQ(parseInto(o, "port 1\nport=2\nteam_name last").report, "");
    EXPECT_EQ(o.port, 2);
    EXPECT_EQ(o.team_name, "last");
}

TEST(ConfFileParserTest, FailsOnlyWhenTheFileCannotBeOpened) {
    Options o;
    // Building the parser with a missing path is fine: the file is opened, and the failure
    // reported, in parse().
    ConfFileParser parser("/nonexistent/dir/coach.conf", ":=", "");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(parser.parse(o.map));
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "***ERROR*** ConfFileParser. Failed to open config file [/nonexistent/dir/coach.conf]\n");

    // An empty file is no error, which sets it apart from one that cannot be opened.
    Options empty;
    const Result r = parseInto(empty, "");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.report, "");
}

TEST(ConfFileParserTest, ReportsAReadThatStopsBeforeTheEnd) {
    // A directory opens but cannot be read.
    Options dir;
    ConfFileParser dir_parser("/tmp", ":=", "");
    testing::internal::CaptureStderr();
    // The result is true because the open succeeded, and the broken reading shows in the report
    // alone.
    EXPECT_TRUE(dir_parser.parse(dir.map));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "***ERROR*** ConfFileParser. Parser did not reach the end of file. [/tmp]\n");

    // An overlong line stops the reading; the lines before it count.
    Options o;
    // One character more than the parser takes. "port 6003" behind this line is never reached, so
    // the port stays at 6001.
    const std::string long_line(ConfFileParser::MAX_LINE_LENGTH + 1, 'x');
    ConfFile file("port 6001\n" + long_line + "\nport 6003\n");
    ConfFileParser parser(file.path(), ":=", "");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(parser.parse(o.map));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "***ERROR*** ConfFileParser. Parser did not reach the end of file. [" + file.path() +
                  "]\n");
    EXPECT_EQ(o.port, 6001);

    // A line of exactly the bound is still read.
    Options fits;
    // "port 6004" has 9 characters, so the padding brings the line to exactly MAX_LINE_LENGTH, not
    // counting the line end. The blanks after the value are ignored.
    const std::string padded = "port 6004" + std::string(ConfFileParser::MAX_LINE_LENGTH - 9, ' ');
    EXPECT_EQ(parseInto(fits, padded + "\n").report, "");
    EXPECT_EQ(fits.port, 6004);
}

}  // namespace
}  // namespace vesk
