#pragma once

// Reads options from a configuration file: one long option name and its value per line,
// separated by one of the delimiter characters or by blanks; lines beginning with "#", ";" or
// "//" are comments. The coach reads its configuration file with it.

#include <string>

#include "vesk/param/param_map.h"

namespace vesk {

class ConfFileParser : public ParamParser {
  public:
    // Lines longer than this stop the reading; no sane configuration line comes near it.
    static constexpr std::string::size_type MAX_LINE_LENGTH = 8192;

    // The section name is kept but every line is read as belonging to it.
    ConfFileParser(const std::string& file_path, const std::string& delimiters,
                   const std::string& section);

    // Returns false only when the file cannot be opened; bad lines are reported and skipped.
    bool parse(ParamMap& param_map) override;

  private:
    std::string M_file_path;
    std::string M_delimiters;
    std::string M_section;
};

}  // namespace vesk
