#pragma once

// Parser of the server's named parameter messages, "(server_param (name value)...)" and
// "(player_param (name value)...)". The message is split into (name, value) pairs once, when
// the parser is built; a message with any syntax error yields no pair at all, so it changes no
// parameter.

#include <string>
#include <utility>
#include <vector>

#include "vesk/param/param_map.h"

namespace vesk {

class RCSSParamParser : public ParamParser {
  public:
    // Splits the message; reports a syntax error on standard error and keeps no pair then.
    explicit RCSSParamParser(const char* msg);

    // Hands every pair to the registry. Returns false when there is no pair; an unknown name or
    // a refused value is reported and skipped.
    bool parse(ParamMap& param_map) override;

    // True when the message split cleanly into no pair: it holds no parameter at all, which
    // the parser does not report.
    bool holdsNoParameter() const { return !M_failed && M_pairs.empty(); }

    const std::string& typeName() const { return M_type_name; }
    const std::vector<std::pair<std::string, std::string>>& pairs() const { return M_pairs; }

    // Strips the quotes of a quoted value and unescapes the quotes inside it.
    static std::string cleanString(std::string str);

  private:
    bool split(const std::string& msg);

    bool M_failed = false;
    std::string M_type_name;
    std::vector<std::pair<std::string, std::string>> M_pairs;
};

}  // namespace vesk
