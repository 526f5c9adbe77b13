/*
 * Checks how a message in parentheses is split into name and value strings, how quoted values lose
 * their quotes, and how the pairs reach plain variables through a ParamMap. The constructor splits
 * the text and reports malformed input on standard error; parse() then applies the pairs it kept.
 * The tests capture standard error around the step that may write and compare whole texts, so the
 * wording of the messages is part of what is fixed here.
 */
#include "vesk/param/rcss_param_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "vesk/param/param_map.h"

namespace vesk {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(RCSSParamParser, SplitsMessagesIntoNameValuePairs) {
    struct Case {
        const char* msg;
        Pairs pairs;
        const char* error;
    } const cases[] = {
        {"(server_param (a 1)(b 2.5))", {{"a", "1"}, {"b", "2.5"}}, ""},
        {"  ( player_param  (a 1) )", {{"a", "1"}}, ""},
        // A quoted value keeps blanks and parentheses and ends at the next double quote.
        {"(p (s \"a b)c\")(n 1))", {{"s", "a b)c"}, {"n", "1"}}, ""},
        {"(p (s \"a\\\"b\")(n 1))", {{"s", "a\\"}, {"n", "1"}}, ""},
        {"(p (s \"\")(n 1))", {{"s", ""}, {"n", "1"}}, ""},
        // A single-quoted value is split like a plain one, then loses its quotes.
        {"(p (s 'it\\'s')(n 1))", {{"s", "it's"}, {"n", "1"}}, ""},
        {"(p (s a b)(n  1))", {{"s", "a b"}, {"n", " 1"}}, ""},
        {"(p (s 1) tail", {{"s", "1"}}, ""},
        {"(p)", {}, ""},
        {"(p (a 1)(b",
         {},
         "***ERROR*** RCSSParamParser. Failed to parse parameter name. (p (a 1)(b\n"},
        {"(p (a 1)(b 2",
         {},
         "***ERROR*** RCSSParamParser. Failed to parse parameter value for [b] in (p (a 1)(b 2\n"},
        {"(p (a 1)(b \"2)",
         {},
         "***ERROR*** RCSSParamParser. Failed to parse string parameter value for [b] in "
         "(p (a 1)(b \"2)\n"},
        {"p (a 1)",
         {},
         "***ERROR*** RCSSParamParser. Failed to parse parameter type name. p (a 1)\n"},
        {"(", {}, "***ERROR*** RCSSParamParser. Failed to parse parameter type name. (\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        CaptureStderr();
        // Splitting happens in the constructor, so the capture has to start before the parser is
        // built.
        const RCSSParamParser parser(c.msg);
        EXPECT_EQ(GetCapturedStderr(), c.error);
        EXPECT_EQ(parser.pairs(), c.pairs);
    }
}

TEST(RCSSParamParser, KeepsTheTypeWord) {
    EXPECT_EQ(RCSSParamParser("(player_param (a 1))").typeName(), "player_param");
    // The word is read into a bounded buffer: a longer one is cut, nothing overflows.
    const std::string long_word(100, 'w');
    // The joined string is a temporary that lives until the full expression ends, so the pointer
    // from c_str() stays valid while the word is read.
    EXPECT_EQ(RCSSParamParser(("(" + long_word + " (a 1))").c_str()).typeName(),
              std::string(31, 'w'));
}

// Outer quotes go only when both ends carry the same kind, and only escapes of that kind unfold. A
// lone quote is no pair and stays.
TEST(RCSSParamParser, CleansQuotedValues) {
    struct Case {
        const char* value;
        const char* cleaned;
    } const cases[] = {
        {"plain", "plain"},
        {"'single'", "single"},
        {"\"double\"", "double"},
        {"'it\\'s'", "it's"},
        {"\"say \\\"hi\\\"\"", "say \"hi\""},
        // Each replacement searches again from the start, so a quote escaped twice unfolds.
        {"'x\\\\'y'", "x'y"},
        {"\"a\\'b\"", "a\\'b"},
        {"'a\\\"b'", "a\\\"b"},
        {"'", "'"},
        {"''", ""},
        {"'open", "'open"},
        {"\"mixed'", "\"mixed'"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RCSSParamParser::cleanString(c.value), c.cleaned) << c.value;
    }
}

TEST(RCSSParamParser, AppliesEveryPairAndReportsTheOnesItCannot) {
    int count = 1;
    double rate = 0.5;
    bool flag = false;
    bool sw = false;
    std::string path = "old";
    ParamMap map("test");
    map.add()("count", "", &count)("rate", "", &rate)("flag", "", &flag)("sw", "", BoolSwitch(&sw))(
        "path", "", &path);

    // The refused pairs stand between good ones, so flag, sw, path and the second count show that
    // a failure does not end the run.
    RCSSParamParser parser(
        "(test (count 7)(nothing 1)(rate x)(flag 1)(sw 1)(path \"a b\")(count 8))");
    CaptureStderr();
    // The result is true although two of the seven pairs were refused.
    EXPECT_TRUE(parser.parse(map));
    EXPECT_EQ(GetCapturedStderr(),
              "***ERROR*** RCSSParamParser. unknown parameter name or invalid value. "
              "name=[nothing] value=[1]\n"
              "bad lexical cast: source type value could not be interpreted as target  [x]\n"
              "***ERROR*** RCSSParamParser. unknown parameter name or invalid value. "
              "name=[rate] value=[x]\n");
    EXPECT_EQ(count, 8);  // the last one wins
    // A value that does not convert leaves its variable as it was.
    EXPECT_DOUBLE_EQ(rate, 0.5);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(sw);
    EXPECT_EQ(path, "a b");
}

TEST(RCSSParamParser, ParseFailsWhenThereIsNoPair) {
    int count = 1;
    ParamMap map("test");
    map.add()("count", "", &count);
    // The second message breaks off inside a name, which also discards the complete pair (count 2)
    // before it.
    for (const char* msg : {"(test)", "(test (count 2)(count"}) {
        CaptureStderr();
        RCSSParamParser parser(msg);
        EXPECT_FALSE(parser.parse(map)) << msg;
        // This also ends the capture; gtest allows only one at a time, so the next round could not
        // start without it.
        GetCapturedStderr();
        EXPECT_EQ(count, 1) << msg;
    }
}

}  // namespace
}  // namespace vesk
