/*
 * Tests the XPM reader at two levels: parseXpmText takes the quoted strings out of a text, and
 * readXpmFile does the same for a file on disk. Both report success as a bool and fill two output
 * arguments, the strings and a one-line problem whose exact wording is compared here. What the
 * strings mean is not judged at this level: a list such as "a", "b" is accepted although it
 * describes no image.
 */
#include "vesk/graphic/xpm_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/temp_file.h"

namespace vesk {
namespace {

const std::string EXAMPLE_LOGO =
    std::string(VESK_TEST_DATA_DIR) + "/../../doc/kestro_coach_logo.xpm";

// An image as an image editor writes it: comments before and among the strings, a tab in a
// colour line, a blank after the values.
const char GIMP_STYLE[] =
    "/* XPM */\n"
    "static char * logo_xpm[] = {\n"
    "/* columns rows colors chars-per-pixel */\n"
    "\"8 8 2 1 \",\n"
    "\" \tc None\",\n"
    "\". c #FFFFFF\",\n"
    "/* pixels */\n"
    "\"        \", \"  ....  \",\n"
    "\"  ....  \",\"  ....  \",\n"
    "\"  ....  \",\n"
    "\"  ....  \", /* a comment /* between */ \"  ....  \",\n"
    "\"        \"};\n";

TEST(XpmFile, TakesTheStringsOfAnImageInOrder) {
    std::vector<std::string> strings;
    std::string problem;
    ASSERT_TRUE(parseXpmText(GIMP_STYLE, strings, problem)) << problem;
    EXPECT_EQ(strings, (std::vector<std::string>{"8 8 2 1 ", " \tc None", ". c #FFFFFF", "        ",
                                                 "  ....  ", "  ....  ", "  ....  ", "  ....  ",
                                                 "  ....  ", "  ....  ", "        "}));

    // Only the strings count: no declaration, a comma before the brace, nothing after it.
    ASSERT_TRUE(parseXpmText("  /*XPM*/{\"a\",\"b\\\",}", strings, problem)) << problem;
    // A backslash is an ordinary character here: the quote after it still ends the string.
    EXPECT_EQ(strings, (std::vector<std::string>{"a", "b\\"}));
    ASSERT_TRUE(parseXpmText("/* XPM */ x[] = {};", strings, problem)) << problem;
    // An empty list is a valid result, and the two strings from the call before are gone.
    EXPECT_TRUE(strings.empty());
}

TEST(XpmFile, NamesWhatMakesATextNoXpmImage) {
    const struct {
        const char* text;
        const char* problem;
    } cases[] = {
        {"", "not an XPM image: it does not begin with /* XPM */"},
        {"static char *x[] = {\"8 8 1 1\"};", "not an XPM image: it does not begin with /* XPM */"},
        {"/* XPM image */ {\"a\"}", "not an XPM image: it does not begin with /* XPM */"},
        {"/* XPM ", "not an XPM image: it does not begin with /* XPM */"},
        {"/* XPM */ static char *x[];", "not an XPM image: no { opens its strings"},
        {"/* XPM */ {\"a\",\n\"b\"", "not an XPM image: it ends before the } after its strings"},
        {"/* XPM */ {\"a\",", "not an XPM image: it ends before the } after its strings"},
        {"/* XPM */ {\"a\"\n\"b\"}",
         "not an XPM image: line 2: a comma or } expected after a string"},
        {"/* XPM */ {\n\n 'a'}", "not an XPM image: line 3: a string or } expected"},
        {"/* XPM */ {\"a\",,\"b\"}", "not an XPM image: line 1: a string or } expected"},
        {"/* XPM */ {\"ab\ncd\"}", "not an XPM image: line 1: a string does not end on its line"},
        {"/* XPM */ {\"ab", "not an XPM image: line 1: a string does not end on its line"},
        {"/* XPM */ {\"a\rb\"}", "not an XPM image: line 1: a control character in a string"},
        {"/* XPM */ {\"a\",\n/* end", "not an XPM image: line 2: a comment does not end"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> strings;
        std::string problem;
        EXPECT_FALSE(parseXpmText(c.text, strings, problem)) << c.text;
        EXPECT_EQ(problem, c.problem) << c.text;
    }
    // A NUL byte could not travel inside a command text.
    std::vector<std::string> strings;
    std::string problem;
    // The length is passed because a plain C string would end at the NUL; 17 characters and the
    // literal's own terminator make 18.
    EXPECT_FALSE(parseXpmText(std::string("/* XPM */ {\"a\0b\"}", 18), strings, problem));
    EXPECT_EQ(problem, "not an XPM image: line 1: a control character in a string");
}

TEST(XpmFile, ReadsAFileAndNamesWhyOneCannotBeRead) {
    std::vector<std::string> strings;
    std::string problem;
    ASSERT_TRUE(readXpmFile(EXAMPLE_LOGO, strings, problem)) << problem;
    // The values line, six colour lines and 40 pixel rows: 47 strings.
    ASSERT_EQ(strings.size(), 1u + 6u + 40u);
    EXPECT_EQ(strings[0], "96 40 6 1 ");

    TempDir dir;
    // The text around the dots takes 14 characters, 12 before and 2 after. This file is therefore
    // 14 bytes over the limit, and the next one has exactly the largest size accepted.
    const TempFile big("/* XPM */ {\"" + std::string(MAX_XPM_FILE_BYTES, '.') + "\"}");
    const TempFile just_fits("/* XPM */ {\"" + std::string(MAX_XPM_FILE_BYTES - 14, '.') + "\"}");
    EXPECT_TRUE(readXpmFile(just_fits.path(), strings, problem)) << problem;
    const struct {
        std::string path;
        const char* problem;
    } cases[] = {
        {dir.file("missing.xpm"), "cannot open: No such file or directory"},
        {dir.path(), "cannot read: Is a directory"},
        {big.path(), "larger than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(readXpmFile(c.path, strings, problem)) << c.path;
        EXPECT_EQ(problem, c.problem) << c.path;
        // On the first pass strings still holds what was read from just_fits, so this shows that a
        // failed read empties it.
        EXPECT_TRUE(strings.empty());
    }
}

}  // namespace
}  // namespace vesk
