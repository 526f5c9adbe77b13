/*
 * Cuts an XPM picture into tiles and, the other way round, gathers a picture from messages that
 * carry one tile each. Both createXpmTiles overloads check their input before cutTiles replaces
 * the stored palette and tiles, so refused input leaves the old picture standing; parse adds a
 * single tile per call and lets the picture grow. Colour lines are held by shared pointer, and a
 * tile points at the same strings as the palette. print writes each tile in the bracketed form
 * that parse reads after the side letter.
 */
#include "vesk/graphic/team_graphic.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>

namespace vesk {

namespace {

// The longest quoted text of a tile message (a colour line or a pixel row) that is read.
const size_t MAX_QUOTED = 8191;

// Reads texts the way the scanf patterns of the tile formats would, but with every field
// bounded: a blank in a pattern matches any run of white space (also none), a number that
// does not fit an int fails instead of wrapping, and a quoted text has a length cap.
class Scanner {
  public:
    explicit Scanner(const char* text) : M_pos(text) {}

    const char* pos() const { return M_pos; }

    // Matches a literal pattern; on failure the position is left where it was.
    bool match(const char* pattern) {
        const char* p = M_pos;
        for (; *pattern != '\0'; ++pattern) {
            // A blank also matches at the end of the text, so a pattern of one blank cannot fail
            // and merely skips white space.
            if (*pattern == ' ') {
                p = skipSpace(p);
            } else if (*p == *pattern) {
                ++p;
            } else {
                return false;
            }
        }
        M_pos = p;
        return true;
    }

    bool anyChar(char& c) {
        if (*M_pos == '\0') return false;
        c = *M_pos++;
        return true;
    }

    // Optional white space, an optional sign and at least one digit.
    bool integer(int& value) {
        const char* p = skipSpace(M_pos);
        const bool negative = (*p == '-');
        if (*p == '-' || *p == '+') ++p;
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        long long v = 0;
        for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
            v = v * 10 + (*p - '0');
            // One past INT_MAX is let through so that -2147483648 can be read; the test after the
            // loop refuses it without the minus sign. Checking at each digit keeps v from
            // overflowing on a long run of digits.
            if (v > static_cast<long long>(INT_MAX) + 1) return false;
        }
        if (negative) v = -v;
        if (v > INT_MAX || v < INT_MIN) return false;
        value = static_cast<int>(v);
        M_pos = p;
        return true;
    }

    // Optional white space, then a double-quoted text of 1 to MAX_QUOTED characters.
    bool quoted(std::string& text) {
        const char* p = skipSpace(M_pos);
        if (*p != '"') return false;
        const char* begin = ++p;
        while (*p != '\0' && *p != '"' && static_cast<size_t>(p - begin) < MAX_QUOTED) ++p;
        // An empty text fails, and so does one with no closing quote after at most MAX_QUOTED
        // characters. A backslash does not escape a quote.
        if (p == begin || *p != '"') return false;
        text.assign(begin, p - begin);
        M_pos = p + 1;
        return true;
    }

  private:
    static const char* skipSpace(const char* p) {
        while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
        return p;
    }

    const char* M_pos;
};

}  // namespace

TeamGraphic::XpmTile::XpmTile(int width, int height, int cpp)
    : M_width(width), M_height(height), M_cpp(cpp) {
    M_pixel_lines.reserve(TILE_SIZE);
}

std::ostream& TeamGraphic::XpmTile::print(std::ostream& os) const {
    os << '"' << M_width << ' ' << M_height << ' ' << M_colors.size() << ' ' << M_cpp << '"';
    for (const ColorPtr& color : M_colors) {
        os << " \"" << *color << '"';
    }
    for (const std::string& line : M_pixel_lines) {
        os << " \"" << line << '"';
    }
    return os;
}

TeamGraphic::TeamGraphic() : M_width(0), M_height(0), M_cpp(1) {}

void TeamGraphic::clear() {
    M_width = 0;
    M_height = 0;
    M_cpp = 1;
    M_colors.clear();
    M_tiles.clear();
}

// The array carries no length: it must hold the values line and all the colour lines and rows that
// line promises, or a null pointer where it ends early.
bool TeamGraphic::createXpmTiles(const char* const* xpm) {
    if (!xpm) return false;

    int width = 0, height = 0, n_colors = 0, cpp = 0;
    Scanner header(xpm[0] ? xpm[0] : "");
    if (!(header.integer(width) && header.integer(height) && header.integer(n_colors) &&
          header.integer(cpp)) ||
        width <= 0 || height <= 0 || n_colors <= 0 || cpp <= 0) {
        std::cerr << "Illegal xpm header line [" << (xpm[0] ? xpm[0] : "") << "]" << std::endl;
        return false;
    }

    // The limits come before the loops below, which take n_colors and height as the number of
    // entries to read.
    if (width % TILE_SIZE != 0 || width > MAX_WIDTH || height % TILE_SIZE != 0 ||
        height > MAX_HEIGHT || n_colors > MAX_COLOR || cpp != 1) {
        std::cerr << "Unsupported xpm data. \n"
                  << "  width=" << width << " height=" << height << " nr_colors=" << n_colors
                  << " cpp=" << cpp << "\n  Width must be " << TILE_SIZE
                  << " x N and less then equal " << MAX_WIDTH << "\n  Height must be " << TILE_SIZE
                  << " x N and less then equel " << MAX_HEIGHT
                  << "\n  The number of color must be less than equal " << MAX_COLOR
                  << "\n  And, characters per pixel must be 1." << std::endl;
        return false;
    }

    for (int i = 1; i <= n_colors; ++i) {
        if (!xpm[i]) {
            std::cerr << "Illegal xpm data. The number of color is not valid." << std::endl;
            return false;
        }
    }
    const char* const* rows = xpm + n_colors + 1;
    for (int r = 0; r < height; ++r) {
        // Looking at width + 1 characters is enough to tell that a row is too long: for a width of
        // 64, a row of 1000 counts as 65.
        if (!rows[r] || strnlen(rows[r], width + 1) != static_cast<size_t>(width)) {
            std::cerr << "Illegal xpm data format." << std::endl;
            return false;
        }
    }

    // Everything is valid: only now is the old content replaced.
    cutTiles(width, height, cpp, std::vector<std::string>(xpm + 1, xpm + 1 + n_colors),
             std::vector<std::string>(rows, rows + height));
    return true;
}

// Stricter than the overload above: it also checks the form of the colour lines and that each
// pixel has a colour, but it accepts several characters per pixel. A refusal is explained in
// problem, which is left alone on success.
bool TeamGraphic::createXpmTiles(const std::vector<std::string>& xpm, std::string& problem) {
    int width = 0, height = 0, n_colors = 0, cpp = 0;
    const std::string values_line = xpm.empty() ? std::string() : xpm[0];
    Scanner values(values_line.c_str());
    if (!(values.integer(width) && values.integer(height) && values.integer(n_colors) &&
          values.integer(cpp) && values.match(" ") && *values.pos() == '\0') ||
        width <= 0 || height <= 0 || n_colors <= 0 || cpp <= 0) {
        problem = "bad values line [" + values_line +
                  "]: width, height, colours and characters per pixel expected";
        return false;
    }

    std::ostringstream why;
    if (width % TILE_SIZE != 0 || width > MAX_WIDTH || height % TILE_SIZE != 0 ||
        height > MAX_HEIGHT) {
        why << "bad size " << width << " x " << height << ": width and height must be multiples of "
            << TILE_SIZE << ", at most " << MAX_WIDTH << " x " << MAX_HEIGHT;
        problem = why.str();
        return false;
    }

    // Compared before the loops below so that they stay inside the vector, and summed in size_t
    // because n_colors can be as large as INT_MAX. Three colours and a height of 64 need 1 + 3 +
    // 64 = 68 strings.
    const size_t expected = 1 + static_cast<size_t>(n_colors) + static_cast<size_t>(height);
    if (xpm.size() != expected) {
        why << "expected " << expected << " strings (values line, colour lines, pixel rows), found "
            << xpm.size();
        problem = why.str();
        return false;
    }

    const size_t chars = static_cast<size_t>(cpp);
    std::map<std::string, int> color_of;  // a colour's characters -> its colour line
    for (int c = 1; c <= n_colors; ++c) {
        const std::string& line = xpm[c];
        // The blank is looked for behind the colour's own characters, which may be blanks
        // themselves: with one character per pixel, "  c None" passes and names the blank pixel.
        if (line.size() <= chars || (line[chars] != ' ' && line[chars] != '\t') ||
            line.find_first_not_of(" \t", chars) == std::string::npos) {
            why << "colour line " << c << " is not its characters, a blank and a colour";
            problem = why.str();
            return false;
        }
        // emplace leaves an existing entry alone, so on a repeat inserted.first gives the earlier
        // line to name in the message.
        const auto inserted = color_of.emplace(line.substr(0, chars), c);
        if (!inserted.second) {
            why << "colour line " << c << " repeats the characters [" << inserted.first->first
                << "] of colour line " << inserted.first->second;
            problem = why.str();
            return false;
        }
    }

    const size_t row_length = static_cast<size_t>(width) * chars;
    for (int r = 1; r <= height; ++r) {
        const std::string& row = xpm[n_colors + r];
        if (row.size() != row_length) {
            why << "pixel row " << r << " has " << row.size() << " characters, " << row_length
                << " expected";
            problem = why.str();
            return false;
        }
        for (size_t at = 0; at < row_length; at += chars) {
            if (color_of.count(row.substr(at, chars)) == 0) {
                // Pixels are counted from 1: with two characters each, an unknown pair at offset 6
                // is pixel 4.
                why << "pixel row " << r << ", pixel " << at / chars + 1
                    << ": unknown colour characters [" << row.substr(at, chars) << "]";
                problem = why.str();
                return false;
            }
        }
    }

    cutTiles(width, height, cpp,
             std::vector<std::string>(xpm.begin() + 1, xpm.begin() + 1 + n_colors),
             std::vector<std::string>(xpm.begin() + 1 + n_colors, xpm.end()));
    return true;
}

// Expects rows to hold height strings of width * cpp characters, as both callers have checked;
// substr throws when it starts past the end of a shorter row. Tiles are indexed by column first,
// then row.
void TeamGraphic::cutTiles(int width, int height, int cpp, const std::vector<std::string>& colors,
                           const std::vector<std::string>& rows) {
    M_width = width;
    M_height = height;
    M_cpp = cpp;
    M_colors.clear();
    M_tiles.clear();
    for (const std::string& color : colors) {
        M_colors.push_back(std::make_shared<std::string>(color));
    }

    const size_t chars = static_cast<size_t>(cpp);
    for (int j = 0, top = 0; top < height; ++j, top += TILE_SIZE) {
        const int bottom = std::min(top + TILE_SIZE, height);
        for (int i = 0, left = 0; left < width; ++i, left += TILE_SIZE) {
            const int right = std::min(left + TILE_SIZE, width);
            Ptr tile = std::make_shared<XpmTile>(right - left, bottom - top, cpp);
            for (int r = top; r < bottom; ++r) {
                tile->addPixelLine(rows[r].substr(left * chars, (right - left) * chars));
            }
            M_tiles[Index(i, j)] = tile;
        }
    }

    // Each tile lists, in palette order, the colours whose characters occur among its pixels.
    // A colour line shorter than a pixel names no pixel.
    std::map<std::string, std::vector<size_t>> palette_entries;
    // Colour lines from the array overload may share the same characters, so each key keeps a list
    // and a tile that uses them gets every line of it.
    for (size_t k = 0; k < M_colors.size(); ++k) {
        if (M_colors[k]->size() >= chars) {
            palette_entries[M_colors[k]->substr(0, chars)].push_back(k);
        }
    }
    for (const auto& entry : M_tiles) {
        // The set drops repeats and sorts by position in the palette, which gives the tile its
        // palette order.
        std::set<size_t> used;
        for (const std::string& row : entry.second->pixelLines()) {
            for (size_t at = 0; at + chars <= row.size(); at += chars) {
                const auto found = palette_entries.find(row.substr(at, chars));
                if (found != palette_entries.end()) {
                    used.insert(found->second.begin(), found->second.end());
                }
            }
        }
        for (const size_t k : used) entry.second->addColor(M_colors[k]);
    }
}

// Takes one tile from a message that begins like (team_graphic_l (2 0 and goes on with the quoted
// values line, colour lines and pixel rows. Another beginning is refused quietly; a bad index or
// values line is also reported on standard error.
bool TeamGraphic::parse(const char* msg) {
    if (!msg) return false;

    Scanner scan(msg);
    char side = '\0';
    int x = -1, y = -1;
    if (!(scan.match("(team_graphic_") && scan.anyChar(side) && scan.match(" (") &&
          scan.integer(x) && scan.integer(y) && scan.match(" ")) ||
        (side != 'l' && side != 'r') || x < 0 || y < 0) {
        return false;
    }

    // This bound also keeps the width and height computed from the index at the end within
    // MAX_WIDTH and MAX_HEIGHT.
    if (x >= MAX_WIDTH / TILE_SIZE || y >= MAX_HEIGHT / TILE_SIZE) {
        std::cerr << "Unsupported xpm tile index [" << x << "," << y << "]" << std::endl;
        return false;
    }

    const char* values_start = scan.pos();
    int width = 0, height = 0, n_colors = 0, cpp = 0;
    if (!(scan.match(" \"") && scan.integer(width) && scan.integer(height) &&
          scan.integer(n_colors) && scan.integer(cpp) && scan.match(" \" ")) ||
        width != TILE_SIZE || height != TILE_SIZE || n_colors <= 0 || cpp != 1) {
        std::cerr << "Illegal xpm header [" << values_start << "]" << std::endl;
        return false;
    }

    Ptr tile = std::make_shared<XpmTile>(width, height, cpp);
    std::string text;
    for (int i = 0; i < n_colors; ++i) {
        if (!(scan.quoted(text) && scan.match(" "))) return false;
        // A line already in the palette is reused, so tiles with a colour in common share one
        // string.
        ColorPtr color = findColor(text);
        if (!color) {
            color = std::make_shared<std::string>(text);
            M_colors.push_back(color);
        }
        tile->addColor(color);
    }

    for (int r = 0; r < height; ++r) {
        if (!(scan.quoted(text) && scan.match(" ")) ||
            text.size() != static_cast<size_t>(width * cpp)) {
            return false;
        }
        tile->addPixelLine(text);
    }

    // emplace keeps a tile already stored at this index and drops the new one. The picture grows
    // to take in the index: (2, 0) makes it at least 3 * TILE_SIZE wide and one TILE_SIZE high.
    M_tiles.emplace(Index(x, y), tile);
    M_width = std::max(M_width, (x + 1) * TILE_SIZE);
    M_height = std::max(M_height, (y + 1) * TILE_SIZE);
    return true;
}

// Compares the whole line, so the same colour under other characters is a separate entry. An empty
// pointer means that there is none.
TeamGraphic::ColorPtr TeamGraphic::findColor(const std::string& line) const {
    for (const ColorPtr& color : M_colors) {
        if (*color == line) return color;
    }
    return ColorPtr();
}

std::ostream& TeamGraphic::print(std::ostream& os) const {
    for (const auto& entry : M_tiles) {
        os << '(' << entry.first.first << ' ' << entry.first.second << ' ';
        entry.second->print(os);
        os << ")\n";
    }
    return os;
}

}  // namespace vesk
