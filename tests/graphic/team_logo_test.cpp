/*
 * Checks the built-in team logo twice: as raw XPM strings, and after TeamGraphic has cut it into 8
 * x 8 tiles. The strings are indexed directly: one values line, five colour lines, then 24 pixel
 * rows. What each tile should list is worked out from those same strings, so the cutting is tested
 * against the image itself.
 */
#include "team_logo.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vesk/graphic/team_graphic.h"

namespace vesk {
namespace {

using Index = TeamGraphic::Index;

const int COLORS = 5;
const int ROWS = 24;

TEST(TeamLogo, IsASixtyFourByTwentyFourImageInFiveColours) {
    EXPECT_STREQ(team_logo_xpm[0], "64 24 5 1");
    const char* const palette[COLORS] = {" \tc None", ".\tc #FFFFFF", "+\tc #FFD5D5",
                                         "@\tc #FF5D5D", "#\tc #FF0000"};
    for (int c = 0; c < COLORS; ++c) EXPECT_STREQ(team_logo_xpm[1 + c], palette[c]);

    std::set<char> used;
    for (int r = 0; r < ROWS; ++r) {
        const std::string row = team_logo_xpm[1 + COLORS + r];
        EXPECT_EQ(row.size(), 64u) << "row " << r;
        used.insert(row.begin(), row.end());
    }
    // Equality works both ways: a pixel outside the palette fails, and so does a palette colour
    // that no pixel uses.
    EXPECT_EQ(used, (std::set<char>{' ', '.', '+', '@', '#'})) << "draws with its palette";
}

TEST(TeamLogo, CutsIntoTwentyFourTilesEachListingExactlyTheColoursItUses) {
    TeamGraphic graphic;
    ASSERT_TRUE(graphic.createXpmTiles(team_logo_xpm));
    ASSERT_EQ(graphic.tiles().size(), 24u);
    EXPECT_EQ(graphic.tiles().begin()->first, Index(0, 0));
    // Keys are (column, row) and sort by column first; 64 / 8 = 8 columns and 24 / 8 = 3 rows end
    // at (7, 2).
    EXPECT_EQ(graphic.tiles().rbegin()->first, Index(7, 2));

    size_t fewer = 0;
    for (const auto& entry : graphic.tiles()) {
        const int i = entry.first.first, j = entry.first.second;
        const TeamGraphic::XpmTile& tile = *entry.second;
        EXPECT_EQ(tile.width(), 8);
        EXPECT_EQ(tile.height(), 8);
        EXPECT_EQ(tile.cpp(), 1);

        // The colours the tile's own 8 x 8 pixels use, read from the image in palette order.
        std::vector<std::string> expected;
        for (int c = 0; c < COLORS; ++c) {
            const char pixel = team_logo_xpm[1 + c][0];
            bool found = false;
            // Tile (7, 2) reads rows 16 to 23 and, from offset 56, columns 56 to 63.
            for (int r = 8 * j; r < 8 * j + 8; ++r) {
                found =
                    found || std::string(team_logo_xpm[1 + COLORS + r] + 8 * i, 8).find(pixel) !=
                                 std::string::npos;
            }
            if (found) expected.push_back(team_logo_xpm[1 + c]);
        }
        std::vector<std::string> listed;
        for (const auto& color : tile.colors()) listed.push_back(*color);
        EXPECT_EQ(listed, expected) << "tile " << i << "," << j;
        if (listed.size() < static_cast<size_t>(COLORS)) ++fewer;
    }
    // If every tile used all five colours, listing the whole palette each time would pass too.
    EXPECT_GT(fewer, 0u);
}

TEST(TeamLogo, PrintsATileInTheFormTheServerTakes) {
    TeamGraphic graphic;
    ASSERT_TRUE(graphic.createXpmTiles(team_logo_xpm));
    std::ostringstream os;
    graphic.tiles().at(Index(0, 0))->print(os);
    // This corner has no + pixel, so four of the five colours are listed and the values line says
    // 4.
    EXPECT_EQ(os.str(),
              "\"8 8 4 1\" \" \tc None\" \".\tc #FFFFFF\" \"@\tc #FF5D5D\" \"#\tc #FF0000\" "
              "\"        \" \"        \" \"   @@@@@\" \" @######\" \"@#######\" \"@#######\" "
              "\"@#######\" \"@#####..\"");
}

}  // namespace
}  // namespace vesk
