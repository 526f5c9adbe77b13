/*
 * Checks how the command line is cut into tokens, matched with the options of a ParamMap and what
 * is left over. parse() writes accepted values into the bound variables and takes their tokens out
 * of args(), so a second parse() with another map works on the remainder. It returns true when
 * nothing is left. failed() is a separate question: plain words make parse() return false without
 * counting as a failure.
 */
#include "vesk/param/cmd_line_parser.h"

#include <gtest/gtest.h>

#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "tests/param/mask_lines.h"

namespace vesk {
namespace {

using Args = std::list<std::string>;

// Builds the parser the way the agent does: from argv, program name first.
CmdLineParser fromArgv(const std::vector<std::string>& args) {
    // Slot 0 is the program name, which the parser skips, so {"--port", "1"} is passed with an
    // argc of 3. Tests that hand over an Args list directly leave the program name out.
    std::vector<const char*> argv{"kestro_coach"};
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    return CmdLineParser(static_cast<int>(argv.size()), argv.data(), "");
}

// The map is bound to the addresses of the fields beside it. Use each object where it was created:
// the options in a copied map would still write into the original's fields.
struct Options {
    std::string team_name = "KESTRO_base";
    int port = 6002;
    double version = 9.4;
    bool use_eye = true;
    bool debug = false;
    ParamMap map{"Coach options"};

    Options() {
        // use_eye is a plain bool and needs a value after its name, while BoolSwitch makes debug
        // an option that takes none.
        map.add()("team_name", "t", &team_name)("port", "p", &port)("version", "v", &version)(
            "use_eye", "", &use_eye)("debug", "", BoolSwitch(&debug));
    }
};

TEST(CmdLineParserTest, TokenisesNameEqualsValueArguments) {
    struct Case {
        std::vector<std::string> argv;
        Args tokens;
    };
    // A split needs a leading dash, text after the '=' and no quote before it. Only the first '='
    // counts, so "--a=b=c" becomes "--a" and "b=c". "--port=" stays whole because nothing follows,
    // and a '=' standing alone between name and value is dropped.
    const Case cases[] = {
        {{"--port=6000"}, {"--port", "6000"}},
        {{"-p=6000"}, {"-p", "6000"}},
        {{"--port", "=", "6000"}, {"--port", "6000"}},
        {{"--port="}, {"--port="}},
        {{"--a=b=c"}, {"--a", "b=c"}},
        {{"--name='a=b'"}, {"--name", "'a=b'"}},
        {{"--'a=b'"}, {"--'a=b'"}},
        {{"-\"x=y"}, {"-\"x=y"}},
        {{"a=b", "=x"}, {"a=b", "=x"}},
        {{"-=5"}, {"-", "5"}},
        {{"", "--port", "1"}, {"", "--port", "1"}},
    };
    for (const Case& c : cases) {
        // front() needs at least one argument, so a row with an empty argv cannot be added here.
        // The empty command line has its own checks.
        SCOPED_TRACE(c.argv.front());
        EXPECT_EQ(fromArgv(c.argv).args(), c.tokens);
    }

    // Only argv[1..argc-1] counts.
    const char* const argv[] = {"prog", "--port=1"};
    // The array has two entries but argc is 1, so "--port=1" must not be seen.
    EXPECT_EQ(CmdLineParser(1, argv, "").args(), Args());
    // With argc 0 there is nothing to read, and the null array is accepted.
    EXPECT_EQ(CmdLineParser(0, nullptr, "").args(), Args());
}

TEST(CmdLineParserTest, AcceptsEveryWayOfWritingAnOption) {
    struct Case {
        std::vector<std::string> argv;
        std::string team_name;
        int port;
        bool debug;
    };
    // The last row names one option twice, once long and once short: 1 is stored first and then
    // replaced by 2.
    const Case cases[] = {
        {{"--port", "6000"}, "KESTRO_base", 6000, false},
        {{"-p", "6001"}, "KESTRO_base", 6001, false},
        {{"--port=6003"}, "KESTRO_base", 6003, false},
        {{"-p=6004"}, "KESTRO_base", 6004, false},
        {{"--port", "=", "6005"}, "KESTRO_base", 6005, false},
        {{"-t", "ORION x"}, "ORION x", 6002, false},
        {{"--team_name=A B"}, "A B", 6002, false},
        {{"--debug"}, "KESTRO_base", 6002, true},
        {{"--port", "1", "--debug", "-p", "2"}, "KESTRO_base", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.front());
        // A new object for each row, since the rows rely on the defaults for the options they do
        // not name.
        Options o;
        CmdLineParser parser = fromArgv(c.argv);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(parser.parse(o.map));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(o.team_name, c.team_name);
        EXPECT_EQ(o.port, c.port);
        EXPECT_EQ(o.debug, c.debug);
        EXPECT_FALSE(parser.failed());
        // Names and values that were used are removed, which is what lets parse() return true.
        EXPECT_TRUE(parser.args().empty());
    }
}

TEST(CmdLineParserTest, ReportsBadArgumentsAndLeavesThemWithTheOldValues) {
    struct Case {
        Args args;
        std::string report;
        Args left;
        std::vector<std::string> positional;
        bool failed;
    };
    // Left lists the tokens that were not used, and positional is the part of them that does not
    // look like an option. So "--port 50ms" leaves both words but only "50ms" is positional, while
    // a single "-" counts as a plain word.
    const Case cases[] = {
        // A text option takes whatever follows as its value.
        {{"--team_name", "--port", "6000"}, "", {"6000"}, {"6000"}, false},
        // A switch never takes a value.
        {{"--debug", "off"}, "", {"off"}, {"off"}, false},
        {{"--use_eye"},
         "***ERROR*** CmdLineParser. Value must be specified for [--use_eye]\n",
         {"--use_eye"},
         {},
         true},
        {{"-p"},
         "***ERROR*** CmdLineParser. Value must be specified for [--p]\n",
         {"-p"},
         {},
         true},
        {{"--use_eye", "maybe"},
         "param_map:N ***ERROR*** Unexpected value string: type bool. [maybe]\n"
         "***ERROR*** CmdLineParser. Invalid option. name=[use_eye] value=[maybe]\n",
         {"--use_eye", "maybe"},
         {"maybe"},
         true},
        {{"--port", "50ms"},
         "bad lexical cast: source type value could not be interpreted as target  [50ms]\n"
         "***ERROR*** CmdLineParser. Invalid option. name=[port] value=[50ms]\n",
         {"--port", "50ms"},
         {"50ms"},
         true},
        // The refused value is then looked at as an argument of its own.
        {{"-p", "--debug"},
         "bad lexical cast: source type value could not be interpreted as target  [--debug]\n"
         "***ERROR*** CmdLineParser. Invalid option. name=[p] value=[--debug]\n",
         {"-p"},
         {},
         true},
        {{"--unknown", "5"}, "", {"--unknown", "5"}, {"5"}, true},
        {{"--"}, "***ERROR*** CmdLineParser. Empty parameter name\n", {"--"}, {}, true},
        {{"-", "x"}, "", {"-", "x"}, {"-", "x"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        Options o;
        CmdLineParser parser(c.args, "");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(parser.parse(o.map));
        // The report of a refused bool carries a source line number, so it is masked before the
        // comparison.
        EXPECT_EQ(maskLines(testing::internal::GetCapturedStderr()), c.report);
        EXPECT_EQ(parser.args(), c.left);
        EXPECT_EQ(parser.positionalArgs(), c.positional);
        EXPECT_EQ(parser.failed(), c.failed);
        // These two hold for every row. debug and team_name are not compared, because some rows do
        // set them: "-p --debug" is refused as a port, and then "--debug" turns the switch on.
        EXPECT_EQ(o.port, 6002);
        EXPECT_TRUE(o.use_eye);
    }
}

// "--port" is used up as the team name, so 6000 belongs to no option and the port stays at 6002.
TEST(CmdLineParserTest, TextOptionSwallowsTheFollowingOptionWord) {
    Options o;
    CmdLineParser parser(Args{"--team_name", "--port", "6000"}, "");
    parser.parse(o.map);
    EXPECT_EQ(o.team_name, "--port");
    EXPECT_EQ(o.port, 6002);
}

// The same parser runs over two maps. The first takes --coach-config with its value and --help,
// and leaves "--port 6000" for the second.
TEST(CmdLineParserTest, EachRegistryTakesItsOwnOptionsAndLeftoversArePrinted) {
    bool help = false;
    std::string config_file;
    ParamMap system("System options");
    system.add()("help", "", BoolSwitch(&help))("coach-config", "", &config_file);
    Options o;

    CmdLineParser parser(
        Args{"--port", "6000", "--coach-config", "a.conf", "--unknown", "5", "--help", "pos", "-x"},
        "");
    EXPECT_FALSE(parser.parse(system));
    EXPECT_TRUE(help);
    EXPECT_EQ(config_file, "a.conf");
    // The system map does not know --port, so the first pass must not have touched it.
    EXPECT_EQ(o.port, 6002);

    EXPECT_FALSE(parser.parse(o.map));
    EXPECT_EQ(o.port, 6000);
    EXPECT_TRUE(parser.failed());
    EXPECT_EQ(parser.positionalArgs(), (std::vector<std::string>{"5", "pos"}));

    std::ostringstream os;
    parser.print(os);
    // Leftovers keep their order, and each is followed by a space, the last one too.
    EXPECT_EQ(os.str(), "--unknown 5 pos -x ");
}

// The empty argument list leaves nothing over, so parse() returns true although no option was set.
TEST(CmdLineParserTest, NothingToParseSucceedsAndPrintsNothing) {
    Options o;
    CmdLineParser parser = fromArgv({});
    EXPECT_TRUE(parser.parse(o.map));
    EXPECT_FALSE(parser.failed());
    std::ostringstream os;
    parser.print(os);
    EXPECT_EQ(os.str(), "");
}

TEST(CmdLineParserTest, PrefixedLongNamesAreAcceptedWithAPrefix) {
    Options o;
    // With the prefix "coach", "coach::port" works like "--port", and the dashed form is still
    // accepted beside it. A bare "coach::" has an empty name and is reported just as "--" is.
    CmdLineParser parser(Args{"coach::port", "6000", "--version", "8", "coach::"}, "coach");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(parser.parse(o.map));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "***ERROR*** CmdLineParser. Empty parameter name\n");
    EXPECT_EQ(o.port, 6000);
    EXPECT_EQ(o.version, 8.0);

    // Without a prefix such an argument is a plain word.
    Options plain;
    // Both words are now positional, so parse() returns false while failed() stays false.
    CmdLineParser unprefixed(Args{"coach::port", "6000"}, "");
    EXPECT_FALSE(unprefixed.parse(plain.map));
    EXPECT_EQ(plain.port, 6002);
    EXPECT_FALSE(unprefixed.failed());
}

}  // namespace
}  // namespace vesk
