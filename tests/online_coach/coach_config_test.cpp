/*
 * Checks how the coach's settings get their values: from defaults, from a configuration file, from
 * the command line and from a reset. createParamMap() ties the options of a ParamMap to a
 * CoachConfig, so parsing into the map changes the configuration. snapshot() flattens a
 * configuration into strings that are compared with DEFAULTS. The two lists and the case table of
 * the per-option test share one order, so a new option has to go into all three at the same
 * position.
 */
#include "vesk/online_coach/coach_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/coach_help.h"
#include "tests/support/temp_file.h"
#include "vesk/param/cmd_line_parser.h"
#include "vesk/param/conf_file_parser.h"

namespace vesk {
namespace {

// Every accessor's value as text, in registration order of the options.
std::vector<std::string> snapshot(const CoachConfig& c) {
    std::vector<std::string> values;
    // Turns values of different types into comparable text. boolalpha gives true and false, while
    // the help text and the command line can also use on and off.
    auto add = [&values](const auto& value) {
        std::ostringstream os;
        os << std::boolalpha << value;
        values.push_back(os.str());
    };
    add(c.teamName());
    add(c.version());
    add(c.coachName());
    add(c.useCoachName());
    add(c.intervalMSec());
    add(c.serverWaitSeconds());
    add(c.host());
    add(c.port());
    add(c.compression());
    add(c.useEye());
    add(c.hearSay());
    add(c.analyzePlayerType());
    add(c.typeInference());
    add(c.useAdvise());
    add(c.useFreeform());
    add(c.useHetero());
    add(c.useTeamGraphic());
    add(c.maxTeamGraphicPerCycle());
    add(c.teamGraphicFile());
    add(c.substituteTired());
    add(c.fitnessLog());
    add(c.logDir());
    add(c.logExt());
    add(c.debug());
    add(c.debugSystem());
    add(c.debugSensor());
    add(c.debugWorld());
    add(c.debugAction());
    add(c.debugIntercept());
    add(c.debugKick());
    add(c.debugDribble());
    add(c.debugPass());
    add(c.debugCross());
    add(c.debugShoot());
    add(c.debugClear());
    add(c.debugTeam());
    add(c.debugRole());
    return values;
}

// Entry i is the default of the i-th add() in snapshot(): index 7, for example, is "6002" and
// belongs to port(). A swapped pair would show up as two wrong settings.
const std::vector<std::string> DEFAULTS = {
    "KESTRO_base", "9.4",   "Coach_base", "false", "50",     "5",     "localhost", "6002",
    "-1",          "true",  "true",       "true",  "motion", "true",  "true",      "true",
    "false",       "32",    "",           "plan",  "",       "/tmp",  ".log",      "false",
    "false",       "false", "false",      "false", "false",  "false", "false",     "false",
    "false",       "false", "false",      "false", "false",
};

using ConfFile = TempFile;

// The command line as the process receives it, program name first.
CmdLineParser commandLine(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"kestro_coach"};
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    // The count includes the program name, so the arguments {"-p", "1"} are passed as three.
    return CmdLineParser(static_cast<int>(argv.size()), argv.data(), "");
}

// The file first, then the command line, as the coach agent fills its configuration.
void fill(CoachConfig& config, const std::string& file_content,
          const std::vector<std::string>& args) {
    // The map lives only for this call; what was parsed stays in config.
    ParamMap map("Coach options");
    config.createParamMap(map);
    ConfFile file(file_content);
    // The results of both parse() calls are dropped, so callers judge by the settings and by what
    // was printed on stderr.
    ConfFileParser(file.path(), ":=", "").parse(map);
    // Parses into the same map after the file, and that order is what lets the command line
    // override it.
    commandLine(args).parse(map);
}

TEST(CoachConfigTest, StartsWithTheDefaults) { EXPECT_EQ(snapshot(CoachConfig()), DEFAULTS); }

TEST(CoachConfigTest, PrintsTheHelpOfEveryOptionWithItsDefault) {
    CoachConfig config;
    ParamMap map("Coach options");
    config.createParamMap(map);
    std::ostringstream os;
    // Compared as one exact text, so a changed default, description or order of options also needs
    // a change in COACH_OPTIONS_HELP.
    map.printHelp(os, true);
    EXPECT_EQ(os.str(), COACH_OPTIONS_HELP);
}

TEST(CoachConfigTest, GivesThePiecesOfTheProgramHelp) {
    bool help = false;
    std::string config_file;
    ParamMap system("System options");
    // Each call registers one option and can be followed directly by the next. The switch is
    // listed without <Value> and with "off" as its default, unlike the string option.
    system.add()("help", "", BoolSwitch(&help), "print help message.")(
        "coach-config", "", &config_file, "specifies coach config file.");
    CoachConfig config;
    ParamMap coach("Coach options");
    config.createParamMap(coach);

    std::ostringstream os;
    // The two maps print one after the other into the same stream, each under its own title and
    // with no line between them.
    system.printHelp(os, true);
    coach.printHelp(os, true);
    EXPECT_EQ(os.str(), std::string("System options:\n"
                                    "  --help : (DefaultValue=\"off\")\n"
                                    "      print help message.\n"
                                    "  --coach-config <Value> : (DefaultValue=\"\")\n"
                                    "      specifies coach config file.\n") +
                            COACH_OPTIONS_HELP);
}

TEST(CoachConfigTest, EveryOptionSetsItsOwnSettingOnly) {
    // The arguments are a list because the forms differ: a name and a value as two words,
    // name=value in one, or a bare switch.
    struct Case {
        std::vector<std::string> args;
        std::string value;
    };
    // One case per option, in registration order, so case i must change snapshot entry i.
    const Case cases[] = {
        {{"-t", "ORION"}, "ORION"},
        {{"-v", "15.1"}, "15.1"},
        {{"--coach_name", "Trainer"}, "Trainer"},
        {{"--use_coach_name", "on"}, "true"},
        {{"--interval_msec", "20"}, "20"},
        {{"--server_wait_seconds", "9"}, "9"},
        {{"-h", "10.0.0.1"}, "10.0.0.1"},
        {{"-p", "6001"}, "6001"},
        {{"--compression", "6"}, "6"},
        {{"--use_eye", "off"}, "false"},
        {{"--hear_say", "no"}, "false"},
        {{"--analyze_player_type", "0"}, "false"},
        {{"--type_inference", "classic"}, "classic"},
        {{"--use_advise", "false"}, "false"},
        {{"--use_freeform=off"}, "false"},
        {{"--use_hetero", "off"}, "false"},
        {{"--use_team_graphic", "yes"}, "true"},
        {{"--max_team_graphic_per_cycle", "8"}, "8"},
        {{"--team_graphic_file", "logo.xpm"}, "logo.xpm"},
        {{"--substitute_tired", "exhausted"}, "exhausted"},
        {{"--fitness_log", "fitness.csv"}, "fitness.csv"},
        {{"--log_dir", "/var/log"}, "/var/log"},
        {{"--log_ext", ".txt"}, ".txt"},
        {{"--debug"}, "true"},
        {{"--debug_system"}, "true"},
        {{"--debug_sensor"}, "true"},
        {{"--debug_world"}, "true"},
        {{"--debug_action"}, "true"},
        {{"--debug_intercept"}, "true"},
        {{"--debug_kick"}, "true"},
        {{"--debug_dribble"}, "true"},
        {{"--debug_pass"}, "true"},
        {{"--debug_cross"}, "true"},
        {{"--debug_shoot"}, "true"},
        {{"--debug_clear"}, "true"},
        {{"--debug_team"}, "true"},
        {{"--debug_role"}, "true"},
    };
    // Has to hold before the loop, which uses the case number as an index into a copy of DEFAULTS.
    ASSERT_EQ(std::size(cases), DEFAULTS.size());

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.args.front());
        // Every case starts from a new configuration, so a setting changed by one cannot hide a
        // fault in the next.
        CoachConfig config;
        ParamMap map("Coach options");
        config.createParamMap(map);
        EXPECT_TRUE(commandLine(c.args).parse(map));

        std::vector<std::string> expected = DEFAULTS;
        // Only this entry may differ. For "-p 6001" index 7 changes from "6002" to "6001", and an
        // option tied to the wrong setting would show up as two differences.
        expected[i] = c.value;
        EXPECT_EQ(snapshot(config), expected);
    }
}

// The rule for tired players is named by a word; the yes and no words it took as a switch keep
// their meaning, and anything else is refused like any bad value.
TEST(CoachConfigTest, SubstituteTiredTakesItsWordsAndTheFormerSwitchWords) {
    const struct {
        const char* value;
        const char* rule;
    } cases[] = {{"plan", "plan"}, {"exhausted", "exhausted"}, {"off", "off"},
                 {"on", "plan"},   {"true", "plan"},           {"1", "plan"},
                 {"yes", "plan"},  {"false", "off"},           {"0", "off"},
                 {"no", "off"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CoachConfig config;
        ParamMap map("Coach options");
        config.createParamMap(map);
        EXPECT_TRUE(commandLine({"--substitute_tired", c.value}).parse(map));
        // The accessor returns the rule and not the word that was typed: "yes" reads back as
        // "plan" and "0" as "off".
        EXPECT_EQ(config.substituteTired(), c.rule);
        EXPECT_EQ(config.substitutesTired(), std::string(c.rule) != "off");
    }
    CoachConfig config;
    ParamMap map("Coach options");
    config.createParamMap(map);
    testing::internal::CaptureStderr();
    // The words are case sensitive, so "Plan" is refused and parse() returns false.
    EXPECT_FALSE(commandLine({"--substitute_tired", "Plan"}).parse(map));
    // Only the first 11 characters are compared, which is the length of "param_map:1"; the rest of
    // the message is left open.
    EXPECT_EQ(testing::internal::GetCapturedStderr().substr(0, 11), "param_map:1");
    EXPECT_EQ(config.substituteTired(), "plan") << "the default stays";
}

TEST(CoachConfigTest, TheCommandLineWinsOverTheFile) {
    CoachConfig config;
    testing::internal::CaptureStderr();
    // The file uses a colon, an equals sign and a plain space as separators. "debug" alone turns
    // the switch on and "debug off" turns it off again, so the final true can only come from the
    // command line. "help" and "coach-config" are not in this map and are passed over without a
    // message.
    fill(config,
         "# coach settings\n"
         "port : 6000\n"
         "team_name = FileTeam\n"
         "host=server\n"
         "debug\n"
         "debug off\n"
         "help\n"
         "coach-config other.conf\n"
         "log_dir /data/logs\n",
         {"--port", "6001", "-t", "CmdTeam", "--debug"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(config.port(), 6001);
    EXPECT_EQ(config.teamName(), "CmdTeam");
    EXPECT_EQ(config.host(), "server");
    EXPECT_EQ(config.logDir(), "/data/logs");
    EXPECT_TRUE(config.debug());
}

TEST(CoachConfigTest, BadValuesKeepTheEarlierOnes) {
    CoachConfig config;
    testing::internal::CaptureStderr();
    // Lines end at the newline only, so the carriage return stays in the value and "6000\r" is not
    // a number. Parsing goes on after each bad value: the next line of the file still sets
    // interval_msec, and the bad version is still reported after the bad interval.
    fill(config, "port : 6000\r\ninterval_msec 20\n", {"--interval_msec", "50ms", "--version=x"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "bad lexical cast: source type value could not be interpreted as target  [6000\r]\n"
              "***ERROR*** ConfFileParser. Parse error at line 1 name=[port] value=[6000\r]\n"
              "bad lexical cast: source type value could not be interpreted as target  [50ms]\n"
              "***ERROR*** CmdLineParser. Invalid option. name=[interval_msec] value=[50ms]\n"
              "bad lexical cast: source type value could not be interpreted as target  [x]\n"
              "***ERROR*** CmdLineParser. Invalid option. name=[version] value=[x]\n");
    EXPECT_EQ(config.port(), 6002);
    // The 20 comes from the file: a refused command line value leaves the last good one in place
    // and does not return to the default of 50.
    EXPECT_EQ(config.intervalMSec(), 20);
    EXPECT_EQ(config.version(), 9.4);
}

TEST(CoachConfigTest, SetDefaultParamRestoresEverySetting) {
    CoachConfig config;
    fill(config, "",
         {"-t", "X", "-p", "1", "--use_eye", "off", "--debug", "--debug_role", "--log_ext", ".x"});
    // Makes sure that something did change, since otherwise the comparison after the reset would
    // prove nothing.
    ASSERT_NE(snapshot(config), DEFAULTS);
    // The map that fill() used is already gone, so the reset works on the configuration alone.
    config.setDefaultParam();
    EXPECT_EQ(snapshot(config), DEFAULTS);
}

}  // namespace
}  // namespace vesk
