// The example configuration file that we install beside the coach: it names every coach
// option once, each with a comment line above it, and loading it sets every option to its
// default without a single error line.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "vesk/online_coach/coach_config.h"
#include "vesk/param/conf_file_parser.h"
#include "vesk/param/param_map.h"

namespace vesk {
namespace {

const std::string EXAMPLE = std::string(VESK_TEST_DATA_DIR) + "/../../doc/kestro_coach.conf";

// Every registered option's printed value, by long name.
std::map<std::string, std::string> values(const ParamMap& map) {
    std::map<std::string, std::string> result;
    // Keying by long name lets the values of two separate configurations be compared as whole
    // maps.
    for (const auto& entry : map.longNameMap()) {
        std::ostringstream os;
        entry.second->printValue(os);
        result[entry.first] = os.str();
    }
    return result;
}

bool isComment(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t");
    // A blank line is not a comment, so a caller looking for options has to rule out blank lines
    // itself.
    if (first == std::string::npos) return false;
    return line[first] == '#' || line[first] == ';' || line.compare(first, 2, "//") == 0;
}

// Moves every option away from its default, so that loading the file has to set each one.
void spoil(const ParamMap& map) {
    for (const auto& entry : map.longNameMap()) {
        const ParamPtr& option = entry.second;
        std::ostringstream os;
        option->printValue(os);
        const std::string value = os.str();
        std::string other = "12345";  // int and double
        // Choices come first because they accept only their own words. The loop keeps the last
        // spelling that stands for another rule than the current one; comparing the spelling
        // itself would not do, since several words can mean the same rule.
        if (const auto choice = std::dynamic_pointer_cast<ParamChoice>(option)) {
            for (const auto& spelling : choice->spellings()) {
                if (spelling.second != value) other = spelling.first;
            }
        } else if (option->isSwitch()) {
            other = value == "on" ? "off" : "on";
        } else if (option->isString()) {
            other = value + "_spoilt";
        } else if (value == "true" || value == "false") {
            // A boolean that is not a switch is recognised only by its printed value, after string
            // options have been handled, so a string that happens to read "true" is not flipped.
            other = value == "true" ? "false" : "true";
        }
        // A failure leaves only this function, not the test that called it.
        ASSERT_TRUE(option->analyze(other)) << entry.first;
    }
}

TEST(CoachConfigExample, LoadsSilentlyAndRestoresEveryDefault) {
    CoachConfig defaults;
    ParamMap default_map("Coach options");
    defaults.createParamMap(default_map);
    const std::map<std::string, std::string> expected = values(default_map);

    CoachConfig config;
    ParamMap map("Coach options");
    config.createParamMap(map);
    spoil(map);
    const std::map<std::string, std::string> spoilt = values(map);
    for (const auto& entry : expected) {
        // Without this check, an option that still had its default would pass the final comparison
        // even if the file never set it.
        ASSERT_NE(spoilt.at(entry.first), entry.second) << entry.first;
    }

    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ConfFileParser parser(EXAMPLE, ":=", "");
    const bool opened = parser.parse(map);
    // Both captures end before the first assertion on the result, so a missing file cannot leave
    // the output redirected.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened) << EXAMPLE;
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, "");
    EXPECT_EQ(values(map), expected);
}

TEST(CoachConfigExample, NamesEveryOptionOnceWithACommentAbove) {
    CoachConfig config;
    ParamMap map("Coach options");
    config.createParamMap(map);

    std::ifstream file(EXAMPLE);
    ASSERT_TRUE(file.good()) << EXAMPLE;
    // A multiset keeps duplicates, so an option named twice in the file makes the final comparison
    // fail.
    std::multiset<std::string> named;
    std::string line, previous;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        const bool option = !isComment(line) && line.find_first_not_of(" \t") != std::string::npos;
        if (option) {
            std::istringstream words(line);
            std::string name;
            words >> name;
            // Cuts the word at the first separator, so "port:6000" yields "port"; without a
            // separator the whole word is kept.
            named.insert(name.substr(0, name.find_first_of(":=")));
            // The comment must be on the line directly above. A blank line between the two fails,
            // and so does an option on the first line, where previous is still empty.
            EXPECT_TRUE(isComment(previous)) << "no comment above line " << number << ": " << line;
        }
        previous = line;
    }

    std::multiset<std::string> registered;
    for (const auto& entry : map.longNameMap()) registered.insert(entry.first);
    EXPECT_EQ(named, registered);
}

}  // namespace
}  // namespace vesk
