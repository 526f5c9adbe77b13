/*
 * Tests the two ways a TeamGraphic is filled: createXpmTiles cuts a whole image into tiles of 8 x
 * 8 pixels, and parse reads one tile from a server message. Either way tiles are kept under an (x,
 * y) index and share their colour lines with the graphic's palette. The tests compare the printed
 * form, which is also the form sent to the server, and check that a refused image leaves the
 * former content alone. The last test feeds recorded commands through parse and print and expects
 * the same text back.
 */
#include "vesk/graphic/team_graphic.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/replay/capture_file.h"

namespace vesk {
namespace {

using Index = TeamGraphic::Index;

// Turns a tile into text so that its values line, colours and rows can be compared in one go.
std::string printed(const TeamGraphic::XpmTile& tile) {
    std::ostringstream os;
    tile.print(os);
    return os.str();
}

// Also serves as a snapshot taken before a refused call. It shows only colours that a tile uses,
// so the tests check the size of the palette separately.
std::string printed(const TeamGraphic& graphic) {
    std::ostringstream os;
    graphic.print(os);
    return os.str();
}

// Lists the indexes in the order in which tiles() yields them: by x first and then by y, so (0, 1)
// comes before (1, 0).
std::vector<Index> keys(const TeamGraphic& graphic) {
    std::vector<Index> out;
    for (const auto& entry : graphic.tiles()) out.push_back(entry.first);
    return out;
}

// A 16 x 16 image in three colours: the top-left tile is all '.', the top-right one holds a
// '#' frame on '.', the bottom row of tiles is '+' with one '#' in the bottom-right tile.
// clang-format off
const char* const SMALL_XPM[] = {
    "16 16 3 1",
    ".\tc #FFFFFF",
    "#\tc #000000",
    "+\tc #808080",
    "........########",
    "........#......#",
    "........#......#",
    "........#......#",
    "........#......#",
    "........#......#",
    "........#......#",
    "........########",
    "++++++++++++++++",
    "++++++++++++++++",
    "++++++++++++++++",
    "++++++++++++++++",
    "++++++++++++++++",
    "++++++++++++++++",
    "++++++++++++++++",
    "+++++++++++++++#",
};
// clang-format on

TEST(TeamGraphic, StartsEmpty) {
    TeamGraphic graphic;
    EXPECT_EQ(graphic.width(), 0);
    EXPECT_EQ(graphic.height(), 0);
    // One character per pixel is the empty state, not zero; clear() has to come back to the same
    // values.
    EXPECT_EQ(graphic.cpp(), 1);
    EXPECT_TRUE(graphic.colors().empty());
    EXPECT_TRUE(graphic.tiles().empty());
}

TEST(TeamGraphic, CutsAnImageIntoTilesColumnByColumn) {
    TeamGraphic graphic;
    ASSERT_TRUE(graphic.createXpmTiles(SMALL_XPM));
    EXPECT_EQ(graphic.width(), 16);
    EXPECT_EQ(graphic.height(), 16);
    EXPECT_EQ(graphic.cpp(), 1);
    ASSERT_EQ(graphic.colors().size(), 3u);
    // The palette keeps each colour line whole, with its characters, the tab and the colour, and
    // holds it through a pointer.
    EXPECT_EQ(*graphic.colors()[1], "#\tc #000000");

    EXPECT_EQ(keys(graphic), (std::vector<Index>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    // Index (1, 0) is the second column of tiles in the first row: pixels 8 to 15 across and 0 to
    // 7 down.
    const TeamGraphic::XpmTile& frame = *graphic.tiles().at(Index(1, 0));
    EXPECT_EQ(frame.pixelLines(),
              (std::vector<std::string>{"########", "#......#", "#......#", "#......#", "#......#",
                                        "#......#", "#......#", "########"}));
    EXPECT_EQ(graphic.tiles().at(Index(0, 1))->pixelLines().back(), "++++++++");
    EXPECT_EQ(graphic.tiles().at(Index(1, 1))->pixelLines().back(), "+++++++#");
}

TEST(TeamGraphic, TileListsExactlyItsColoursInPaletteOrderSharedWithThePalette) {
    TeamGraphic graphic;
    ASSERT_TRUE(graphic.createXpmTiles(SMALL_XPM));
    const auto& palette = graphic.colors();
    const struct {
        Index key;
        std::vector<int> colors;  // palette positions
    } cases[] = {
        {{0, 0}, {0}},     // only '.': one colour
        {{1, 0}, {0, 1}},  // '#' frame on '.'
        {{0, 1}, {2}},
        {{1, 1}, {1, 2}},  // '+' first in the rows, but '#' comes first in the palette
    };
    for (const auto& c : cases) {
        const auto& colors = graphic.tiles().at(c.key)->colors();
        // Has to stop the test on a mismatch, as the loop below indexes both lists by the same k.
        ASSERT_EQ(colors.size(), c.colors.size()) << c.key.first << "," << c.key.second;
        for (size_t k = 0; k < colors.size(); ++k) {
            // Both sides are pointers, so this compares identity and not text: an equal copy of
            // the colour line would fail.
            EXPECT_EQ(colors[k], palette[c.colors[k]]) << "the very palette string is shared";
        }
    }
}

TEST(TeamGraphic, PrintsTilesInTheServersTileForm) {
    TeamGraphic graphic;
    ASSERT_TRUE(graphic.createXpmTiles(SMALL_XPM));
    // The values line is the tile's own: it counts 2 colours, although the image's palette has 3.
    EXPECT_EQ(printed(*graphic.tiles().at(Index(1, 0))),
              "\"8 8 2 1\" \".\tc #FFFFFF\" \"#\tc #000000\" \"########\" \"#......#\" "
              "\"#......#\" \"#......#\" \"#......#\" \"#......#\" \"#......#\" \"########\"");
}

// Each tile stands in parentheses as x, y and its quoted strings, followed by a newline. The two
// halves of the image have one colour each, so each tile must list only its own and count 1.
TEST(TeamGraphic, PrintsEveryTileOnALineOfItsOwnWithItsIndexes) {
    const char* const xpm[] = {"16 8 2 1",         "a\tc #111111",     "b\tc #222222",
                               "aaaaaaaabbbbbbbb", "aaaaaaaabbbbbbbb", "aaaaaaaabbbbbbbb",
                               "aaaaaaaabbbbbbbb", "aaaaaaaabbbbbbbb", "aaaaaaaabbbbbbbb",
                               "aaaaaaaabbbbbbbb", "aaaaaaaabbbbbbbb"};
    TeamGraphic graphic;
    ASSERT_TRUE(graphic.createXpmTiles(xpm));
    std::string rows_a, rows_b;
    for (int r = 0; r < 8; ++r) {
        rows_a += " \"aaaaaaaa\"";
        rows_b += " \"bbbbbbbb\"";
    }
    EXPECT_EQ(printed(graphic), "(0 0 \"8 8 1 1\" \"a\tc #111111\"" + rows_a + ")\n" +
                                    "(1 0 \"8 8 1 1\" \"b\tc #222222\"" + rows_b + ")\n");
}

// Builds an image of the given size in the XPM array layout, all pixels '.'.
struct Image {
    // Owns the characters that pointers refers to. Nothing may be added to texts after
    // construction, and a copy of an Image would still point into the strings of its source.
    std::vector<std::string> texts;
    std::vector<const char*> pointers;

    // The values line is taken as given and need not agree with the colours and rows that are
    // really built; that is how the tests make headers that are wrong on purpose.
    Image(const std::string& values, int colors, int rows, int width) {
        texts.push_back(values);
        for (int c = 0; c < colors; ++c) {
            // The remainder keeps the character within a run of 64 that starts at '0', so
            // characters repeat from colour 65 on (it gets '1', like colour 1). That does no harm
            // in the case of 257 colours, which is refused for its count.
            texts.push_back(std::string(1, c == 0 ? '.' : static_cast<char>('0' + c % 64)) +
                            "\tc #000000");
        }
        for (int r = 0; r < rows; ++r) texts.push_back(std::string(width, '.'));
        // Taken only once texts is complete: a push_back may move the strings to new memory, and a
        // short string usually keeps its characters inside the object, so earlier pointers would
        // dangle.
        for (const std::string& t : texts) pointers.push_back(t.c_str());
    }
    const char* const* xpm() const { return pointers.data(); }
};

// The limits themselves are allowed: 256 / 8 = 32 columns times 64 / 8 = 8 rows make 256 tiles,
// the last of which is (31, 7).
TEST(TeamGraphic, CutsTheLargestImageIntoTwoHundredFiftySixTiles) {
    const Image image("256 64 1 1", 1, 64, 256);
    TeamGraphic graphic;
    ASSERT_TRUE(graphic.createXpmTiles(image.xpm()));
    ASSERT_EQ(graphic.tiles().size(), 256u);
    EXPECT_EQ(graphic.tiles().rbegin()->first, Index(31, 7));
    for (const auto& entry : graphic.tiles()) {
        EXPECT_EQ(entry.second->width(), 8);
        EXPECT_EQ(entry.second->height(), 8);
        EXPECT_EQ(entry.second->pixelLines().size(), 8u);
    }
}

// The report for a readable header whose numbers are outside the limits. It is compared character
// for character, so a change to the wording in the library must be made here too.
std::string unsupportedReport(const std::string& sizes) {
    return "Unsupported xpm data. \n  " + sizes +
           "\n  Width must be 8 x N and less then equal 256"
           "\n  Height must be 8 x N and less then equel 64"
           "\n  The number of color must be less than equal 256"
           "\n  And, characters per pixel must be 1.\n";
}

// Two kinds of refusal are told apart. A header without four positive numbers that fit is illegal
// and is quoted in the report; one that reads well but breaks a limit is unsupported, and its four
// values are listed.
TEST(TeamGraphic, RefusesBadImagesWithTheirReportAndKeepsTheOldContent) {
    std::vector<std::string> rows_short(16, std::string(16, '.'));
    const struct {
        const char* name;
        Image image;
        std::string report;
    } cases[] = {
        {"three values", Image("16 16 1", 1, 16, 16), "Illegal xpm header line [16 16 1]\n"},
        {"a zero", Image("16 0 1 1", 1, 16, 16), "Illegal xpm header line [16 0 1 1]\n"},
        {"a word", Image("16 sixteen 1 1", 1, 16, 16),
         "Illegal xpm header line [16 sixteen 1 1]\n"},
        {"an overflowing number", Image("16 99999999999 1 1", 1, 16, 16),
         "Illegal xpm header line [16 99999999999 1 1]\n"},
        {"too wide", Image("264 8 1 1", 1, 8, 264),
         unsupportedReport("width=264 height=8 nr_colors=1 cpp=1")},
        {"too high", Image("8 72 1 1", 1, 72, 8),
         unsupportedReport("width=8 height=72 nr_colors=1 cpp=1")},
        {"width not a multiple of 8", Image("60 8 1 1", 1, 8, 60),
         unsupportedReport("width=60 height=8 nr_colors=1 cpp=1")},
        {"too many colours", Image("8 8 257 1", 257, 8, 8),
         unsupportedReport("width=8 height=8 nr_colors=257 cpp=1")},
        {"two characters per pixel", Image("8 8 1 2", 1, 8, 16),
         unsupportedReport("width=8 height=8 nr_colors=1 cpp=2")},
    };
    for (const auto& c : cases) {
        TeamGraphic graphic;
        // Loads a good image first, so that a refusal has something to spoil.
        ASSERT_TRUE(graphic.createXpmTiles(SMALL_XPM));
        const std::string before = printed(graphic);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(graphic.createXpmTiles(c.image.xpm())) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report) << c.name;
        // Nothing may be changed before the new image has been accepted as a whole; a graphic half
        // replaced would show up here or in the two checks that follow.
        EXPECT_EQ(printed(graphic), before) << c.name;
        EXPECT_EQ(graphic.width(), 16) << c.name;
        EXPECT_EQ(graphic.colors().size(), 3u) << c.name;
    }
}

// Here the header is good and the fault lies in the strings after it. The array carries no length,
// so the header alone says how many entries are read, and a null entry stands for one that is
// absent.
TEST(TeamGraphic, RefusesMissingColoursAndBadRowsWithTheirReportAndKeepsTheOldContent) {
    const std::string dots(8, '.');
    // Named variables and not temporaries, because the arrays below keep only pointers to their
    // characters.
    const std::string row7(7, '.'), row9(9, '.');
    const char* c = ".\tc #FFFFFF";
    const char* d = dots.c_str();
    // The header promises two colours, but the second entry is null.
    const char* const no_color[] = {"8 8 2 1", c, nullptr, d, d, d, d, d, d, d, d};
    const char* const short_row[] = {"8 8 1 1", c, d, d, d, row7.c_str(), d, d, d, d};
    const char* const long_row[] = {"8 8 1 1", c, d, d, d, d, d, d, d, row9.c_str()};
    // All eight rows are promised; the last one is null.
    const char* const missing_row[] = {"8 8 1 1", c, d, d, d, d, d, d, d, nullptr};
    const struct {
        const char* name;
        const char* const* xpm;
        const char* report;
    } cases[] = {
        {"missing colour", no_color, "Illegal xpm data. The number of color is not valid.\n"},
        {"short row", short_row, "Illegal xpm data format.\n"},
        {"long row", long_row, "Illegal xpm data format.\n"},
        {"missing row", missing_row, "Illegal xpm data format.\n"},
    };
    for (const auto& cs : cases) {
        TeamGraphic graphic;
        ASSERT_TRUE(graphic.createXpmTiles(SMALL_XPM));
        const std::string before = printed(graphic);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(graphic.createXpmTiles(cs.xpm)) << cs.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), cs.report) << cs.name;
        EXPECT_EQ(printed(graphic), before) << cs.name;
        EXPECT_EQ(graphic.colors().size(), 3u) << cs.name;
    }
}

// A null image is refused like a bad one, but with nothing on standard error.
TEST(TeamGraphic, RefusesANullImageSilently) {
    TeamGraphic graphic;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(graphic.createXpmTiles(nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The second image has one tile where the first had four. If its tiles were merged in and not put
// in place of the old ones, the keys (0, 1), (1, 0) and (1, 1) would still be there, and so would
// the old colours.
TEST(TeamGraphic, ReplacesTheWholeContentAndClearEmptiesIt) {
    const char* const one_tile[] = {"8 8 1 1",  "x\tc #123456", "xxxxxxxx", "xxxxxxxx", "xxxxxxxx",
                                    "xxxxxxxx", "xxxxxxxx",     "xxxxxxxx", "xxxxxxxx", "xxxxxxxx"};
    TeamGraphic graphic;
    ASSERT_TRUE(graphic.createXpmTiles(SMALL_XPM));
    ASSERT_TRUE(graphic.createXpmTiles(one_tile));
    EXPECT_EQ(keys(graphic), std::vector<Index>{Index(0, 0)});
    ASSERT_EQ(graphic.colors().size(), 1u);
    EXPECT_EQ(graphic.width(), 8);

    graphic.clear();
    EXPECT_EQ(graphic.width(), 0);
    EXPECT_EQ(graphic.height(), 0);
    EXPECT_EQ(graphic.cpp(), 1);
    EXPECT_TRUE(graphic.colors().empty());
    EXPECT_TRUE(graphic.tiles().empty());
}

// A tile in its printed form: the quoted values, then each colour line and row quoted.
std::string tileText(const std::string& values, const std::vector<std::string>& lines) {
    // Lines are joined by one blank, with none at the end, just as print writes them; the same
    // text is therefore used for expected output, for messages and for reports.
    std::string text = "\"" + values + "\"";
    for (const std::string& line : lines) text += " \"" + line + "\"";
    return text;
}

//
// Images given as the strings of an image file
//

using Strings = std::vector<std::string>;

// 16 x 8 pixels of two characters each. The left tile is "aa" with a "b." square; the right
// one is all "b.", in which ".b" occurs too, but never at a pixel's start.
const Strings TWO_CHARS = {
    "16 8 3 2",
    "aa c #FF0000",
    ".b\tc #0000FF",
    "b. c #00FF00",
    "aaaaaaaab.b.b.b.b.b.b.b.b.b.b.b.",
    "aaaaaaaab.b.b.b.b.b.b.b.b.b.b.b.",
    "aaaab.b.aaaab.b.b.b.b.b.b.b.b.b.",
    "aaaab.b.aaaab.b.b.b.b.b.b.b.b.b.",
    "aaaab.b.aaaab.b.b.b.b.b.b.b.b.b.",
    "aaaaaaaaaaaab.b.b.b.b.b.b.b.b.b.",
    "aaaaaaaaaaaab.b.b.b.b.b.b.b.b.b.",
    "aaaaaaaaaaaab.b.b.b.b.b.b.b.b.b.",
};

// The image is 32 characters wide but 16 pixels, so each row of a tile takes 16 characters.
// Colours have to be looked up in steps of two: a plain search for ".b" would find it across two
// pixels and list a colour that the tile does not use.
TEST(TeamGraphic, CutsAnImageOfSeveralCharactersPerPixel) {
    TeamGraphic graphic;
    std::string problem;
    ASSERT_TRUE(graphic.createXpmTiles(TWO_CHARS, problem)) << problem;
    EXPECT_EQ(graphic.width(), 16);
    EXPECT_EQ(graphic.height(), 8);
    EXPECT_EQ(graphic.cpp(), 2);
    EXPECT_EQ(keys(graphic), (std::vector<Index>{{0, 0}, {1, 0}}));
    EXPECT_EQ(
        printed(*graphic.tiles().at(Index(0, 0))),
        tileText("8 8 2 2", {"aa c #FF0000", "b. c #00FF00", "aaaaaaaab.b.b.b.", "aaaaaaaab.b.b.b.",
                             "aaaab.b.aaaab.b.", "aaaab.b.aaaab.b.", "aaaab.b.aaaab.b.",
                             "aaaaaaaaaaaab.b.", "aaaaaaaaaaaab.b.", "aaaaaaaaaaaab.b."}));
    const TeamGraphic::XpmTile& right = *graphic.tiles().at(Index(1, 0));
    ASSERT_EQ(right.colors().size(), 1u);
    // The tile's only colour is the third of the palette, so its position in the tile differs from
    // its position in the image.
    EXPECT_EQ(right.colors()[0], graphic.colors()[2]) << "the very palette string is shared";
}

// The overload for strings and the one for a plain array must agree on the same image. The list
// here is copied from the array, so a difference can only come from the cutting.
TEST(TeamGraphic, CutsTheSameTilesFromAnImagesStringsAsFromItsArray) {
    Strings strings;
    for (const char* line : SMALL_XPM) strings.push_back(line);
    TeamGraphic from_array, from_strings;
    std::string problem;
    ASSERT_TRUE(from_array.createXpmTiles(SMALL_XPM));
    ASSERT_TRUE(from_strings.createXpmTiles(strings, problem)) << problem;
    EXPECT_EQ(printed(from_strings), printed(from_array));
}

// This overload hands its complaint back in a string, where the array form writes to standard
// error. The text names the place of the fault, with colour lines, rows and pixels counted from 1.
TEST(TeamGraphic, NamesTheFirstProblemOfABadImageAndKeepsTheOldContent) {
    const std::string dots(8, '.');
    // Puts together the values line, the colour lines and then the same row as often as asked. The
    // list has 1 + colours + rows strings, which for one colour and eight rows gives the 10 that
    // the messages expect.
    const auto image = [&](const std::string& values, const Strings& colors, size_t rows,
                           const std::string& row) {
        Strings xpm = {values};
        xpm.insert(xpm.end(), colors.begin(), colors.end());
        xpm.insert(xpm.end(), rows, row);
        return xpm;
    };
    const Strings one = {". c #FFFFFF"};
    Strings short_row = image("8 8 1 1", one, 8, dots);
    // Position 0 is the values line and 1 the colour, so rows start at 2 and position 4 is pixel
    // row 3.
    short_row[4] = ".......";
    Strings stranger = image("8 8 1 1", one, 8, dots);
    // Position 9 is pixel row 8, and the fourth character is pixel 4.
    stranger[9] = "...x....";
    Strings stranger_pair =
        image("8 8 2 2", {".. c #FFFFFF", "aa c #000000"}, 8, std::string(16, '.'));
    // With two colour lines the rows start at position 3. Read in pairs, "...a" is ".." and then
    // ".a", so the unknown pair is pixel 2, although both of its characters occur in known
    // colours.
    stranger_pair[3] = "...a" + std::string(12, '.');
    const struct {
        const char* name;
        Strings xpm;
        std::string problem;
    } cases[] = {
        {"no strings",
         {},
         "bad values line []: width, height, colours and characters per pixel expected"},
        {"three values", image("8 8 1", one, 8, dots),
         "bad values line [8 8 1]: width, height, colours and characters per pixel expected"},
        {"a word after the values", image("8 8 1 1 XPMEXT", one, 8, dots),
         "bad values line [8 8 1 1 XPMEXT]: width, height, colours and characters per pixel "
         "expected"},
        {"no colour", image("8 8 0 1", {}, 8, dots),
         "bad values line [8 8 0 1]: width, height, colours and characters per pixel expected"},
        {"width not a multiple of 8", image("12 8 1 1", one, 8, std::string(12, '.')),
         "bad size 12 x 8: width and height must be multiples of 8, at most 256 x 64"},
        {"too wide", image("264 8 1 1", one, 8, std::string(264, '.')),
         "bad size 264 x 8: width and height must be multiples of 8, at most 256 x 64"},
        {"too high", image("8 72 1 1", one, 72, dots),
         "bad size 8 x 72: width and height must be multiples of 8, at most 256 x 64"},
        {"a row missing", image("8 8 1 1", one, 7, dots),
         "expected 10 strings (values line, colour lines, pixel rows), found 9"},
        {"a string too many", image("8 8 1 1", one, 9, dots),
         "expected 10 strings (values line, colour lines, pixel rows), found 11"},
        {"a colour without its colour", image("8 8 1 1", {". "}, 8, dots),
         "colour line 1 is not its characters, a blank and a colour"},
        {"a colour line too short", image("8 8 1 2", {". c"}, 8, std::string(16, '.')),
         "colour line 1 is not its characters, a blank and a colour"},
        {"a colour named twice", image("8 8 2 1", {". c #FFFFFF", ".\tc None"}, 8, dots),
         "colour line 2 repeats the characters [.] of colour line 1"},
        {"a short row", short_row, "pixel row 3 has 7 characters, 8 expected"},
        {"a row of single characters for two", image("8 8 1 2", {".. c #FFFFFF"}, 8, dots),
         "pixel row 1 has 8 characters, 16 expected"},
        {"an unknown colour", stranger, "pixel row 8, pixel 4: unknown colour characters [x]"},
        {"an unknown pair", stranger_pair, "pixel row 1, pixel 2: unknown colour characters [.a]"},
    };
    for (const auto& c : cases) {
        TeamGraphic graphic;
        ASSERT_TRUE(graphic.createXpmTiles(SMALL_XPM));
        const std::string before = printed(graphic);
        std::string problem;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(graphic.createXpmTiles(c.xpm, problem)) << c.name;
        // The caller decides what to do with the problem, so nothing may be printed as well.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        EXPECT_EQ(problem, c.problem) << c.name;
        EXPECT_EQ(printed(graphic), before) << c.name;
        EXPECT_EQ(graphic.colors().size(), 3u) << c.name;
    }
}

// One tile as the server announces it.
std::string announced(char side, const std::string& where, const std::string& values,
                      const std::vector<std::string>& lines) {
    // The side letter is part of the message's name, and where holds the two indexes as text, so
    // that a test can also pass one index or a negative one.
    return std::string("(team_graphic_") + side + " (" + where + " " + tileText(values, lines) +
           "))";
}

// Positions 0 and 1 are the colour lines and 2 to 9 the pixel rows; the tests that spoil a copy
// rely on these positions.
const std::vector<std::string> FRAME = {".\tc #FFFFFF", "#\tc #000000", "########", "#......#",
                                        "#......#",     "#......#",     "#......#", "#......#",
                                        "#......#",     "########"};

TEST(TeamGraphic, ParsesAnAnnouncedTileAndGrowsToCoverIt) {
    TeamGraphic graphic;
    // A message holds one tile and no image size, so the size follows from the index: x = 3 needs
    // (3 + 1) * 8 = 32 pixels across, y = 1 needs (1 + 1) * 8 = 16 down.
    ASSERT_TRUE(graphic.parse(announced('r', "3 1", "8 8 2 1", FRAME).c_str()));
    EXPECT_EQ(keys(graphic), std::vector<Index>{Index(3, 1)});
    EXPECT_EQ(graphic.width(), 32);
    EXPECT_EQ(graphic.height(), 16);
    const TeamGraphic::XpmTile& tile = *graphic.tiles().at(Index(3, 1));
    EXPECT_EQ(printed(tile), tileText("8 8 2 1", FRAME));
    ASSERT_EQ(graphic.colors().size(), 2u);
    EXPECT_EQ(tile.colors()[0], graphic.colors()[0]);

    // A smaller index leaves the size alone; any white space between the parts is taken.
    const std::string spaced =
        "(team_graphic_l\n(  0\t0\n\" 8 8 2 1 \"\n" + tileText("8 8 2 1", FRAME).substr(9) + " ) )";
    // The quoted values line is 9 characters long; substr(9) cuts it off so that a version with
    // blanks inside the quotes can take its place.
    ASSERT_TRUE(graphic.parse(spaced.c_str()));
    EXPECT_EQ(graphic.width(), 32);
    EXPECT_EQ(graphic.height(), 16);
    EXPECT_EQ(graphic.colors().size(), 2u) << "colour lines met again are stored once";
    // The second tile points at the colour line that the first one brought in, so tiles from
    // separate messages share one palette.
    EXPECT_EQ(graphic.tiles().at(Index(0, 0))->colors()[1], graphic.colors()[1]);
    // The extra white space is not kept: the tile prints in the usual form.
    EXPECT_EQ(printed(*graphic.tiles().at(Index(0, 0))), tileText("8 8 2 1", FRAME));
}

// A second tile for a taken index is no error: parse returns true but leaves the stored tile and
// the palette as they were.
TEST(TeamGraphic, KeepsTheFirstTileOfAKey) {
    std::vector<std::string> other = FRAME;
    // Position 2 is the first pixel row, which makes the two tiles easy to tell apart.
    other[2] = "........";
    TeamGraphic graphic;
    ASSERT_TRUE(graphic.parse(announced('l', "2 2", "8 8 2 1", FRAME).c_str()));
    EXPECT_TRUE(graphic.parse(announced('l', "2 2", "8 8 2 1", other).c_str()));
    EXPECT_EQ(graphic.tiles().size(), 1u);
    EXPECT_EQ(graphic.tiles().at(Index(2, 2))->pixelLines()[0], "########");
    EXPECT_EQ(graphic.colors().size(), 2u);
}

TEST(TeamGraphic, TakesQuotedTextsOfUpTo8191Characters) {
    std::vector<std::string> lines = FRAME;
    // Still a usable line for the colour '.', as only its length is changed.
    lines[0] = std::string(8191, '.');
    TeamGraphic graphic;
    ASSERT_TRUE(graphic.parse(announced('l', "0 0", "8 8 2 1", lines).c_str()));
    EXPECT_EQ(graphic.colors()[0]->size(), 8191u);
    // One character more, 8192 in all, is refused. The message uses another index, so that the
    // rule for a taken index plays no part.
    lines[0] += '.';
    EXPECT_FALSE(graphic.parse(announced('l', "1 0", "8 8 2 1", lines).c_str()));
}

TEST(TeamGraphic, RefusesMalformedAnnouncedTiles) {
    std::vector<std::string> short_row = FRAME, empty_color = FRAME, missing_row = FRAME;
    // The fourth pixel row, one character short.
    short_row[5] = "#.....#";
    empty_color[1] = "";
    missing_row.pop_back();
    const std::string overlong(8192, 'c');
    const struct {
        const char* name;
        std::string msg;
        std::string report;
        // Colour lines are stored as they are read and stay when a later part of the message is
        // refused: a short row leaves both, an empty second colour line leaves one, and a bad
        // header none. In this parse differs from createXpmTiles.
        size_t palette;  // colour lines left in the palette
    } cases[] = {
        {"x of 32", announced('l', "32 0", "8 8 2 1", FRAME), "Unsupported xpm tile index [32,0]\n",
         0},
        {"y of 8", announced('l', "0 8", "8 8 2 1", FRAME), "Unsupported xpm tile index [0,8]\n",
         0},
        {"side x", announced('x', "0 0", "8 8 2 1", FRAME), "", 0},
        {"negative x", announced('l', "-1 0", "8 8 2 1", FRAME), "", 0},
        {"overflowing x", announced('l', "99999999999 0", "8 8 2 1", FRAME), "", 0},
        {"one index", announced('l', "1", "8 8 2 1", FRAME), "", 0},
        {"not a tile", "(team_graphic 1 2)", "", 0},
        {"tile of 16", announced('l', "1 1", "16 16 1 1", FRAME),
         "Illegal xpm header [" + tileText("16 16 1 1", FRAME) + "))]\n", 0},
        {"no colour", announced('l', "1 1", "8 8 0 1", FRAME),
         "Illegal xpm header [" + tileText("8 8 0 1", FRAME) + "))]\n", 0},
        {"two characters per pixel", announced('l', "1 1", "8 8 2 2", FRAME),
         "Illegal xpm header [" + tileText("8 8 2 2", FRAME) + "))]\n", 0},
        {"three values", "(team_graphic_l (1 1  \"8 8 2\" \"x\"))",
         "Illegal xpm header [\"8 8 2\" \"x\"))]\n", 0},
        {"short row", announced('l', "1 1", "8 8 2 1", short_row), "", 2},
        {"empty colour line", announced('l', "1 1", "8 8 2 1", empty_color), "", 1},
        {"missing row", announced('l', "1 1", "8 8 2 1", missing_row), "", 2},
        {"overlong colour line", announced('l', "1 1", "8 8 1 1", {overlong}), "", 0},
    };
    for (const auto& c : cases) {
        TeamGraphic graphic;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(graphic.parse(c.msg.c_str())) << c.name;
        // Only a bad index or a bad header is reported. The header's report quotes the message
        // from the values line to its end, which is why the expected texts close with the two
        // brackets of the message.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report) << c.name;
        EXPECT_TRUE(graphic.tiles().empty()) << c.name;
        EXPECT_EQ(graphic.colors().size(), c.palette) << c.name;
        // The size may grow only once the tile has been accepted, so a refused one leaves the
        // graphic at zero.
        EXPECT_EQ(graphic.width(), 0) << c.name;
    }
}

// A team_graphic command of a recording with what the server made of it.
struct RecordedTile {
    std::string command;
    // Comes from a reply that names the indexes. Both flags can stay false when neither reply is
    // found near the command.
    bool acknowledged = false;  // "(ok team_graphic X Y)" followed
    bool form_refused = false;  // the server called the tile malformed
};

// Collects the tile commands that the coach sent, in order, and looks through the records after
// each one for the server's replies.
std::vector<RecordedTile> recordedTiles(const std::string& file) {
    std::vector<CapturedDatagram> records;
    std::string error;
    EXPECT_TRUE(readCaptureFile(std::string(VESK_TEST_DATA_DIR) + "/" + file, records, error))
        << error;
    std::vector<RecordedTile> tiles;
    for (size_t i = 0; i < records.size(); ++i) {
        // The prefix is 15 characters long. The blank and bracket at its end leave out the
        // server's announcements, where a side suffix follows the name.
        if (records[i].from_server || records[i].text.compare(0, 15, "(team_graphic (") != 0) {
            continue;
        }
        RecordedTile tile;
        tile.command = records[i].text;
        int x = -1, y = -1;
        // A command without two readable indexes is skipped, since its acknowledgement could not
        // be recognised.
        if (std::sscanf(tile.command.c_str(), "(team_graphic (%4d %4d", &x, &y) != 2) continue;
        const std::string ok =
            "(ok team_graphic " + std::to_string(x) + " " + std::to_string(y) + ")";
        bool before_next_command = true;
        // Looks at no more than the next 39 records. An acknowledgement names its tile and may
        // arrive after further commands; an error names none, so it is counted only up to the
        // coach's next datagram.
        for (size_t k = i + 1; k < records.size() && k < i + 40; ++k) {
            // Has to come before the check for a refusal, so that the coach's own datagram already
            // ends the stretch.
            if (!records[k].from_server) before_next_command = false;
            if (records[k].from_server && records[k].text == ok) tile.acknowledged = true;
            if (before_next_command && (records[k].text == "(error invalid_xpm_data)" ||
                                        records[k].text == "(warning invalid_tile_size)")) {
                tile.form_refused = true;
            }
        }
        tiles.push_back(tile);
    }
    return tiles;
}

// Every tile the real server took reads in and prints to the very text that was sent; the
// tiles it refused as malformed do not read in.
TEST(TeamGraphic, ReadsAndPrintsTheTilesTheServerAcceptedByteForByte) {
    const struct {
        const char* file;
        size_t accepted;
        size_t refused;
    } cases[] = {{"match-v9.4-realtime.cap", 24, 0}, {"handshake-errors-commands.cap", 2, 3}};
    for (const auto& c : cases) {
        size_t accepted = 0, refused = 0;
        // Sorts each recorded tile into one of three groups: called malformed by the server,
        // outside the grid, or read in. Only those read in are printed and compared.
        for (const RecordedTile& recorded : recordedTiles(c.file)) {
            // The announced form differs from the command only by the side suffix.
            const std::string announced = "(team_graphic_l" + recorded.command.substr(13);
            // A fresh graphic for each tile, so that no index is taken and begin() below is the
            // tile just read.
            TeamGraphic graphic;
            testing::internal::CaptureStderr();
            const bool parsed = graphic.parse(announced.c_str());
            const std::string report = testing::internal::GetCapturedStderr();
            if (recorded.form_refused) {
                EXPECT_FALSE(parsed) << recorded.command;
                ++refused;
                continue;
            }
            if (!parsed) {
                // The server warns about a tile outside 32 x 8 and still acknowledges it.
                EXPECT_EQ(report.rfind("Unsupported xpm tile index [", 0), 0u) << recorded.command;
                continue;
            }
            // The text is compared for each tile that reads in, but only those the server
            // acknowledged go into the count.
            if (recorded.acknowledged) ++accepted;
            const auto& entry = *graphic.tiles().begin();
            std::ostringstream os;
            // Rebuilds the command around the printed tile, without the side suffix that was added
            // for parse.
            os << "(team_graphic (" << entry.first.first << ' ' << entry.first.second << ' ';
            entry.second->print(os);
            os << "))";
            EXPECT_EQ(os.str(), recorded.command);
        }
        // The counts keep the test from passing on a recording in which no tile was found at all.
        EXPECT_EQ(accepted, c.accepted) << c.file;
        EXPECT_EQ(refused, c.refused) << c.file;
    }
}

}  // namespace
}  // namespace vesk
