/*
 * Checks the options themselves and the map that registers them. An option is bound to a variable
 * of the caller: analyze() converts a text and writes the result there, or reports to stderr and
 * leaves the variable alone. The map finds options by long and by short name, refuses clashing or
 * unusable registrations and prints help and values. The options hold pointers and not the values,
 * so the variables must live as long as the options are used, and two maps can share a variable or
 * a whole option.
 */
#include "vesk/param/param_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "tests/param/mask_lines.h"

namespace vesk {
namespace {

// Gives a value of any kind as text, so one table column can hold the expected result for numbers,
// strings, bools and switches alike.
std::string printed(const ParamEntity& param) {
    std::ostringstream os;
    param.printValue(os);
    return os.str();
}

// The common start of the conversion reports. After it come two spaces and the refused text in
// brackets, which makes stray blanks and a carriage return visible.
const char* const BAD_CAST =
    "bad lexical cast: source type value could not be interpreted as target";

TEST(ParamGenericTest, ConvertsOrKeepsTheOldValueWithTheExactReport) {
    struct Case {
        // Picks the option class in the loop below.
        const char* kind;
        const char* text;
        bool ok;
        // The value as printValue() writes it. For a refused text this is the starting value of
        // its kind: 3, 1.5, "false" or "off".
        const char* value_after;
        std::string report;
    };
    // Numbers must fill the whole text, so a blank on either side or a unit behind is refused.
    // 2147483648 is one more than a 32-bit int can hold. Bool words are case-sensitive, which is
    // why "True" fails. The empty text differs by kind: a string stores it, a switch turns on, a
    // number reports it and a bool refuses it silently.
    const Case cases[] = {
        {"int", "50", true, "50", ""},
        {"int", "-7", true, "-7", ""},
        {"int", " 50", false, "3", std::string(BAD_CAST) + "  [ 50]\n"},
        {"int", "50 ", false, "3", std::string(BAD_CAST) + "  [50 ]\n"},
        {"int", "50ms", false, "3", std::string(BAD_CAST) + "  [50ms]\n"},
        {"int", "5.0", false, "3", std::string(BAD_CAST) + "  [5.0]\n"},
        {"int", "", false, "3", std::string(BAD_CAST) + "  []\n"},
        {"int", "2147483648", false, "3", std::string(BAD_CAST) + "  [2147483648]\n"},
        {"double", "9.4", true, "9.4", ""},
        {"double", "0.006", true, "0.006", ""},
        {"double", "1e3", true, "1000", ""},
        {"double", "3", true, "3", ""},
        {"double", "9.4x", false, "1.5", std::string(BAD_CAST) + "  [9.4x]\n"},
        {"double", " 9.4", false, "1.5", std::string(BAD_CAST) + "  [ 9.4]\n"},
        {"double", "6000\r", false, "1.5", std::string(BAD_CAST) + "  [6000\r]\n"},
        {"string", "a b ", true, "a b ", ""},
        {"string", "", true, "", ""},
        {"bool", "true", true, "true", ""},
        {"bool", "on", true, "true", ""},
        {"bool", "1", true, "true", ""},
        {"bool", "yes", true, "true", ""},
        {"bool", "false", true, "false", ""},
        {"bool", "", false, "false", ""},
        {"bool", "True", false, "false",
         "param_map:N ***ERROR*** Unexpected value string: type bool. [True]\n"},
        {"bool", "maybe", false, "false",
         "param_map:N ***ERROR*** Unexpected value string: type bool. [maybe]\n"},
        {"switch", "", true, "on", ""},
        {"switch", "yes", true, "on", ""},
        {"switch", "maybe", false, "off",
         "param_map:N ***ERROR*** Unexpected value string: type switch. [maybe]\n"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " [" + c.text + "]");
        // Fresh starting values for each row. They are declared before param, which points to one
        // of them, and so they outlive it.
        int int_value = 3;
        double double_value = 1.5;
        std::string string_value = "old";
        bool bool_value = false;
        bool switch_value = false;
        ParamPtr param;
        // As a std::string, the comparisons below look at the characters. Comparing the const
        // char* itself would compare addresses.
        const std::string kind = c.kind;
        if (kind == "int") {
            param = std::make_shared<ParamGeneric<int>>("n", "", &int_value, "");
        } else if (kind == "double") {
            param = std::make_shared<ParamGeneric<double>>("n", "", &double_value, "");
        } else if (kind == "string") {
            param = std::make_shared<ParamGeneric<std::string>>("n", "", &string_value, "");
        } else if (kind == "bool") {
            param = std::make_shared<ParamGeneric<bool>>("n", "", &bool_value, "");
        } else {
            // Takes any kind not named above, so a misspelt kind in a new row would be tested as a
            // switch.
            param = std::make_shared<ParamSwitch>("n", "", &switch_value, "");
        }

        testing::internal::CaptureStderr();
        const bool ok = param->analyze(c.text);
        const std::string report = maskLines(testing::internal::GetCapturedStderr());

        EXPECT_EQ(ok, c.ok);
        // Prints through the option, which shows the value it now holds, be it converted or kept.
        EXPECT_EQ(printed(*param), c.value_after);
        EXPECT_EQ(report, c.report);
    }
}

TEST(ParamGenericTest, FalseWordsClearABoolAndASwitch) {
    // Both variables start as true, so a word that was accepted but changed nothing would be
    // noticed.
    for (const char* word : {"false", "off", "0", "no"}) {
        SCOPED_TRACE(word);
        bool bool_value = true;
        bool switch_value = true;
        EXPECT_TRUE(ParamGeneric<bool>("b", "", &bool_value, "").analyze(word));
        EXPECT_TRUE(ParamSwitch("s", "", &switch_value, "").analyze(word));
        EXPECT_FALSE(bool_value);
        EXPECT_FALSE(switch_value);
    }
}

// The kind comes from the option class and not from the variable: "b" and "w" are bound to the
// same bool, yet only the ParamSwitch is a switch.
TEST(ParamGenericTest, OnlyTextOptionsAreStringsAndOnlyFlagsAreSwitches) {
    int i = 0;
    double d = 0;
    bool b = false;
    std::string s;
    EXPECT_FALSE(ParamGeneric<int>("i", "", &i, "").isString());
    EXPECT_FALSE(ParamGeneric<double>("d", "", &d, "").isString());
    EXPECT_FALSE(ParamGeneric<bool>("b", "", &b, "").isString());
    EXPECT_TRUE(ParamGeneric<std::string>("s", "", &s, "").isString());
    EXPECT_FALSE(ParamGeneric<bool>("b", "", &b, "").isSwitch());
    EXPECT_TRUE(ParamSwitch("w", "", &b, "").isSwitch());
    EXPECT_FALSE(ParamSwitch("w", "", &b, "").isString());
}

// Variables for the options to write to. Tests declare it before the map, so it is still there
// when the map is destroyed.
struct Settings {
    int port = 6002;
    std::string host = "localhost";
    double version = 9.4;
    bool use_eye = true;
    bool debug = false;
};

TEST(ParamMapTest, RegistersThroughOneChainAndFindsByBothNames) {
    Settings s;
    ParamMap map("Coach options");
    map.add()("port", "p", &s.port)("host", "h", &s.host, "server host")("version", "", &s.version)(
        "use_eye", "", &s.use_eye)("debug", "", BoolSwitch(&s.debug));

    // An unknown name gives a null result, so the test stops here if the registration did not
    // work, before found options are dereferenced.
    ASSERT_TRUE(map.findLongName("port"));
    // The same object under both names, not two options with one variable.
    EXPECT_EQ(map.findShortName("p"), map.findLongName("port"));
    EXPECT_EQ(map.findShortName("h")->description(), "server host");
    EXPECT_TRUE(map.findLongName("debug")->isSwitch());
    EXPECT_FALSE(map.findLongName("use_eye")->isSwitch());
    // The two name indexes are separate: a short name is not found as a long one, nor the other
    // way round. An empty short name means that there is none, so the three options registered
    // with "" neither clash nor can be found by it.
    EXPECT_FALSE(map.findLongName("p"));
    EXPECT_FALSE(map.findShortName("port"));
    EXPECT_FALSE(map.findShortName(""));

    // The option writes through to the caller's variable.
    EXPECT_TRUE(map.findShortName("p")->analyze("6000"));
    EXPECT_EQ(s.port, 6000);

    // longNameMap() runs in alphabetical order, while help and values are printed in the order of
    // registration.
    std::string names;
    for (const auto& entry : map.longNameMap()) {
        names += entry.first + " ";
    }
    EXPECT_EQ(names, "debug host port use_eye version ");
}

TEST(ParamMapTest, RefusesBadRegistrationsAndKeepsTheFirstOne) {
    struct Case {
        const char* long_name;
        const char* short_name;
        std::string report;
    };
    // One clash is enough to refuse the whole option: "other" is a free name, but its short name p
    // is taken. The character '=' is illegal in both names, as it divides name and value on the
    // command line. An empty long name is refused even with a usable short one.
    const Case cases[] = {
        {"port", "", " ***ERROR***  the option name [port] or [] has already been registered.\n"},
        {"other", "p",
         " ***ERROR***  the option name [other] or [p] has already been registered.\n"},
        {"a=b", "",
         " ***ERROR***  the option name [a=b] or [] contains an illegal character '='.\n"},
        {"ab", "=",
         " ***ERROR***  the option name [ab] or [=] contains an illegal character '='.\n"},
        {"", "x",
         "param_map:N ***ERROR*** ParamMap::add(). Empty parameter name! parameter was not "
         "registered.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.long_name);
        int port = 6002;
        int other = 1;
        ParamMap map("m");
        map.add()("port", "p", &port);

        testing::internal::CaptureStderr();
        map.add()(c.long_name, c.short_name, &other);
        EXPECT_EQ(maskLines(testing::internal::GetCapturedStderr()), c.report);

        // The refused option must leave nothing behind, and p must still lead to the first
        // variable: 7 arrives in port while other stays at 1.
        EXPECT_EQ(map.longNameMap().size(), 1u);
        EXPECT_TRUE(map.findShortName("p")->analyze("7"));
        EXPECT_EQ(port, 7);
        EXPECT_EQ(other, 1);
    }
}

TEST(ParamMapTest, RefusesNullVariablesAndNullOptions) {
    ParamMap map("m");
    testing::internal::CaptureStderr();
    // The casts choose the overload, since a bare nullptr would not say which type of variable is
    // meant. A refused option does not break the chain, so each of the four gets its own report,
    // in order.
    map.add()("i", "", static_cast<int*>(nullptr))("d", "", static_cast<double*>(nullptr))(
        "b", "", static_cast<bool*>(nullptr))("s", "", static_cast<std::string*>(nullptr));
    // An option object that is itself null takes another path and has its own report.
    map.add(ParamPtr());
    EXPECT_EQ(maskLines(testing::internal::GetCapturedStderr()),
              "***ERROR*** detected null pointer for the option i\n"
              "***ERROR*** detected null pointer for the option d\n"
              "***ERROR*** detected null pointer for the option b\n"
              "***ERROR*** detected null pointer for the option s\n"
              "param_map:N ***ERROR*** ParamMap::add(). detected null ParamPtr.\n");
    EXPECT_TRUE(map.longNameMap().empty());
}

// The option has to leave the long names, the short names and the help list together. If one of
// them kept it, the names could not be registered again or the help would show an option that is
// gone.
TEST(ParamMapTest, RemoveDropsTheOptionFromEveryIndexSoTheNamesAreFreeAgain) {
    Settings s;
    int other_port = 0;
    ParamMap map("m");
    map.add()("port", "p", &s.port)("host", "h", &s.host);
    map.remove("port");
    // Removing an unknown name does nothing.
    map.remove("absent");

    EXPECT_FALSE(map.findLongName("port"));
    EXPECT_FALSE(map.findShortName("p"));
    EXPECT_TRUE(map.findShortName("h"));

    std::ostringstream help;
    map.printHelp(help, false);
    EXPECT_EQ(help.str(), "m:\n  --host [ -h ] <Value>\n");

    testing::internal::CaptureStderr();
    // Both names are free again and now lead to the new variable: 5 goes to other_port, and the
    // old one keeps 6002.
    map.add()("port", "p", &other_port);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(map.findShortName("p")->analyze("5"));
    EXPECT_EQ(other_port, 5);
    EXPECT_EQ(s.port, 6002);
}

TEST(ParamMapTest, AddingAnotherMapSharesItsOptionsInOrder) {
    Settings s;
    int port2 = 0;
    ParamMap first("first");
    first.add()("port", "p", &s.port)("host", "h", &s.host);
    ParamMap second("second");
    second.add()("version", "v", &s.version)("port", "", &port2);

    testing::internal::CaptureStderr();
    // Options are taken one by one: port is refused because second has its own, but host behind it
    // is still added. The report shows the names of the refused option, [port] and [p].
    second.add(first);
    // Adding a map to itself changes nothing and reports nothing. Without special treatment each
    // of its names would clash with itself.
    second.add(second);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              " ***ERROR***  the option name [port] or [p] has already been registered.\n");

    std::ostringstream values;
    second.printValues(values);
    // The map's own options come first and the added ones after them. The 0 is port2, so the
    // refused port did not replace it.
    EXPECT_EQ(values.str(), "version\t9.4\nport\t0\nhost\tlocalhost\n");
    // The option is shared and not rebuilt, so a write through second reaches the variable that
    // was registered in first.
    EXPECT_TRUE(second.findShortName("h")->analyze("server"));
    EXPECT_EQ(s.host, "server");
}

TEST(ParamMapTest, PrintsHelpWithNamesKindsAndDefaults) {
    Settings s;
    std::string team_name = "KESTRO_base";
    bool help = false;
    ParamMap map("System options");
    map.add()("help", "", BoolSwitch(&help), "print help message.")("team_name", "t", &team_name)(
        "version", "v", &s.version)("use_eye", "", &s.use_eye)("port", "", &s.port);

    std::ostringstream plain;
    map.printHelp(plain, false);
    // A switch has no <Value>, the bracket appears only with a short name, and a description gets
    // a line of its own, indented by six spaces.
    EXPECT_EQ(plain.str(),
              "System options:\n"
              "  --help\n"
              "      print help message.\n"
              "  --team_name [ -t ] <Value>\n"
              "  --version [ -v ] <Value>\n"
              "  --use_eye <Value>\n"
              "  --port <Value>\n");

    std::ostringstream with_default;
    map.printHelp(with_default, true);
    // The default follows on the option's line, before the description, in the same text form that
    // printValue() gives: "off" for a switch but "true" for a bool.
    EXPECT_EQ(with_default.str(),
              "System options:\n"
              "  --help : (DefaultValue=\"off\")\n"
              "      print help message.\n"
              "  --team_name [ -t ] <Value> : (DefaultValue=\"KESTRO_base\")\n"
              "  --version [ -v ] <Value> : (DefaultValue=\"9.4\")\n"
              "  --use_eye <Value> : (DefaultValue=\"true\")\n"
              "  --port <Value> : (DefaultValue=\"6002\")\n");
}

TEST(ParamMapTest, HelpBreaksDescriptionsAtTheFirstSpaceBeyondSixtySixColumns) {
    // Spaces at 60 and 66 stay inside the first line; the one at 69 ends it. Counted again from
    // the new line start, the space at 66 stays and the one at 68 ends the second line.
    const std::string first_line = std::string(60, 'a') + " bbbbb cc";
    // 68 characters long, against 69 in the first line. The two differ so that a column count not
    // restarted after a break would be noticed.
    const std::string second_line = std::string(66, 'd') + " e";
    const std::string description = first_line + " " + second_line + " f g";
    // A word is never cut: with no space in the first 100 characters the line runs on to the space
    // at column 100.
    const std::string unbroken = std::string(100, 'x') + " y";

    int a = 0;
    int b = 0;
    int c = 0;
    ParamMap map("");
    // The empty description of c prints no line at all, and the empty title of the map prints no
    // heading.
    map.add()("a", "", &a, description.c_str())("b", "", &b, unbroken.c_str())("c", "", &c, "");

    std::ostringstream os;
    map.printHelp(os, false);
    EXPECT_EQ(os.str(), "  --a <Value>\n      " + first_line + "\n      " + second_line +
                            "\n      f g\n"
                            "  --b <Value>\n      " +
                            std::string(100, 'x') + "\n      y\n" + "  --c <Value>\n");
}

// Name and value are divided by a tab, and the order is that of registration, not the alphabetical
// one of longNameMap().
TEST(ParamMapTest, PrintsValuesOneLinePerOptionInRegistrationOrder) {
    Settings s;
    s.debug = true;
    ParamMap map("m");
    map.add()("port", "p", &s.port)("host", "", &s.host)("version", "", &s.version)(
        "use_eye", "", &s.use_eye)("debug", "", BoolSwitch(&s.debug));
    std::ostringstream os;
    map.printValues(os);
    EXPECT_EQ(os.str(), "port\t6002\nhost\tlocalhost\nversion\t9.4\nuse_eye\ttrue\ndebug\ton\n");
}

// Neither map owns the variable or knows of the other, so there is no clash to report: the value
// goes from 1 to 2 through the first and to 3 through the second.
TEST(ParamMapTest, ShareOneVariableBetweenRegistriesAndTheLastWriteWins) {
    int port = 1;
    ParamMap first("first");
    ParamMap second("second");
    first.add()("port", "", &port);
    second.add()("server_port", "", &port);
    EXPECT_TRUE(first.findLongName("port")->analyze("2"));
    EXPECT_TRUE(second.findLongName("server_port")->analyze("3"));
    EXPECT_EQ(port, 3);
}

}  // namespace
}  // namespace vesk
