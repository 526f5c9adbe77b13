#pragma once

// A team logo held as 8 x 8 XPM tiles, the unit in which the server takes and acknowledges a
// logo. The concrete coach cuts its built-in image or the team's own image file with
// createXpmTiles; the coach agent prints single tiles into its team_graphic commands.

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

class TeamGraphic {
  public:
    static const int MAX_WIDTH = 256;
    static const int MAX_HEIGHT = 64;
    static const int MAX_COLOR = 256;
    static const int TILE_SIZE = 8;

    // A colour line is shared between the palette and every tile that uses it.
    using ColorPtr = std::shared_ptr<std::string>;
    using Index = std::pair<int, int>;  // (x index, y index)

    class XpmTile {
      public:
        XpmTile(int width, int height, int cpp);

        int width() const { return M_width; }
        int height() const { return M_height; }
        int cpp() const { return M_cpp; }
        const std::vector<ColorPtr>& colors() const { return M_colors; }
        const std::vector<std::string>& pixelLines() const { return M_pixel_lines; }

        void addColor(ColorPtr color) { M_colors.push_back(std::move(color)); }
        void addPixelLine(const std::string& line) { M_pixel_lines.push_back(line); }

        // Writes the tile on one line: the quoted values "W H colours cpp", then each colour
        // line and each pixel row quoted, each after a blank.
        std::ostream& print(std::ostream& os) const;

      private:
        int M_width;
        int M_height;
        int M_cpp;
        std::vector<ColorPtr> M_colors;
        std::vector<std::string> M_pixel_lines;
    };

    using Ptr = std::shared_ptr<XpmTile>;
    // Ordered by x index first: the tiles are walked column by column.
    using Map = std::map<Index, Ptr>;

    TeamGraphic();

    void clear();

    // Replaces the whole content with the tiles of an image given in the XPM array layout
    // (values line, colour lines, pixel rows). Returns false with a report on standard error,
    // and leaves the graphic unchanged, when the image is malformed or outside the limits.
    bool createXpmTiles(const char* const* xpm);

    // The same for an image of one or more characters per pixel, given as the strings of an
    // image file (see xpm_file.h). Every pixel must be one of the image's colours and every
    // colour's characters must be unique. Returns false with a one-line description of the
    // first problem in problem, and leaves the graphic unchanged, when the image is malformed
    // or outside the limits.
    bool createXpmTiles(const std::vector<std::string>& xpm, std::string& problem);

    // Adds one tile read from "(team_graphic_<l|r> (x y <tile as XpmTile::print writes it>".
    // Returns false when the text is malformed; a tile whose key is stored already is dropped.
    bool parse(const char* msg);

    int width() const { return M_width; }
    int height() const { return M_height; }
    int cpp() const { return M_cpp; }
    const std::vector<ColorPtr>& colors() const { return M_colors; }
    const Map& tiles() const { return M_tiles; }

    // The palette entry whose text equals line, or an empty pointer.
    ColorPtr findColor(const std::string& line) const;

    // Writes "(x y <tile>)" and a line end for each tile in map order.
    std::ostream& print(std::ostream& os) const;

  private:
    // Replaces the content with the tiles of a checked image: rows holds height rows of
    // width * cpp characters.
    void cutTiles(int width, int height, int cpp, const std::vector<std::string>& colors,
                  const std::vector<std::string>& rows);

    int M_width;
    int M_height;
    int M_cpp;
    std::vector<ColorPtr> M_colors;
    Map M_tiles;
};

}  // namespace vesk
