#pragma once

// Reads an XPM image file, the C source form image editors write:
//
//   /* XPM */
//   static char *logo[] = {
//   /* columns rows colors chars-per-pixel */
//   "96 40 6 1",
//   "  c None",
//   ...
//   };
//
// into its strings, in order, for TeamGraphic::createXpmTiles to check and cut. The concrete
// coach reads the team's own logo with it.

#include <cstddef>
#include <string>
#include <vector>

namespace vesk {

// No logo the server takes comes near this; a larger file is refused unread.
const std::size_t MAX_XPM_FILE_BYTES = 1 << 20;

// Takes the double-quoted strings between the "{" and the "}" of an XPM image's text, which
// must begin with the comment "/* XPM */". Comments may stand between the parts; a string
// runs to the next double quote on its line, taken as it is (no escapes). Returns false with
// a one-line description in problem when the text is not of that form.
bool parseXpmText(const std::string& text, std::vector<std::string>& strings, std::string& problem);

// Reads the file at path (at most MAX_XPM_FILE_BYTES) and parses it as above.
bool readXpmFile(const std::string& path, std::vector<std::string>& strings, std::string& problem);

}  // namespace vesk
