#pragma once

// Reads options from the program arguments. One parser is built from the process arguments and
// handed to every initialisation step, each of which parses it with its own registry; an
// argument stays until some registry consumes it, so leftovers can be reported at the end.

#include <list>
#include <ostream>
#include <string>
#include <vector>

#include "vesk/param/param_map.h"

namespace vesk {

class CmdLineParser : public ParamParser {
  public:
    // Tokenises argv[1] .. argv[argc - 1]: a lone "=" is dropped and "-name=value" is split
    // into "-name" and "value" unless a quote comes before the '=' or the '=' ends the argument.
    CmdLineParser(int argc, const char* const* argv, const std::string& prefix);

    // Takes already tokenised arguments unchanged.
    CmdLineParser(const std::list<std::string>& args, const std::string& prefix);

    // Consumes every argument naming an option of the map, with its value. Returns true when
    // no argument at all is left.
    bool parse(ParamMap& param_map) override;

    // True when an option-like argument was never consumed.
    bool failed() const;

    // Writes every remaining argument followed by one blank.
    std::ostream& print(std::ostream& os) const;

    const std::list<std::string>& args() const { return M_args; }
    const std::vector<std::string>& positionalArgs() const { return M_positional_args; }

  private:
    std::list<std::string> M_args;
    std::string M_prefix;
    std::vector<std::string> M_positional_args;
};

}  // namespace vesk
