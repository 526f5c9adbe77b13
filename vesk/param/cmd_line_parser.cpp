#include "vesk/param/cmd_line_parser.h"

#include <iostream>
#include <iterator>

namespace vesk {

namespace {

bool startsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

// Arguments of this form are meant as option names, whether or not some registry knows them.
bool isOptionLike(const std::string& arg) {
    return startsWith(arg, "--") || (arg.size() > 1 && arg[0] == '-');
}

// Splits "-name=value" into its two words. A quote before the '=' marks the '=' as part of a
// quoted text, and a trailing '=' has no value to split off.
void appendToken(const std::string& arg, std::list<std::string>& args) {
    if (arg == "=") {
        return;
    }
    const std::string::size_type eq = arg.find('=');
    if (arg[0] == '-' && eq != std::string::npos && eq > 0 && eq != arg.size() - 1 &&
        arg.find_first_of("\"'") > eq) {
        args.push_back(arg.substr(0, eq));
        args.push_back(arg.substr(eq + 1));
        return;
    }
    args.push_back(arg);
}

}  // namespace

CmdLineParser::CmdLineParser(int argc, const char* const* argv, const std::string& prefix)
    : M_prefix(prefix) {
    for (int i = 1; argv && i < argc; ++i) {
        if (argv[i]) {
            appendToken(argv[i], M_args);
        }
    }
}

CmdLineParser::CmdLineParser(const std::list<std::string>& args, const std::string& prefix)
    : M_args(args), M_prefix(prefix) {}

bool CmdLineParser::parse(ParamMap& param_map) {
    const std::string prefix_mark = M_prefix + "::";

    auto it = M_args.begin();
    while (it != M_args.end()) {
        std::string name;
        bool long_name = true;
        if (!M_prefix.empty() && startsWith(*it, prefix_mark)) {
            name = it->substr(prefix_mark.size());
        } else if (startsWith(*it, "--")) {
            name = it->substr(2);
        } else if (isOptionLike(*it)) {
            name = it->substr(1);
            long_name = false;
        } else {
            ++it;
            continue;
        }

        if (name.empty()) {
            std::cerr << "***ERROR*** CmdLineParser. Empty parameter name" << std::endl;
            ++it;
            continue;
        }

        // An unknown name may belong to another registry; it waits for that one's parse.
        const ParamPtr param =
            long_name ? param_map.findLongName(name) : param_map.findShortName(name);
        if (!param) {
            ++it;
            continue;
        }

        // A switch never takes the next argument as its value.
        if (param->isSwitch()) {
            param->analyze("");
            it = M_args.erase(it);
            continue;
        }

        const auto value_it = std::next(it);
        if (value_it == M_args.end()) {
            std::cerr << "***ERROR*** CmdLineParser. Value must be specified for [--" << name << "]"
                      << std::endl;
            ++it;
            continue;
        }
        if (!param->analyze(*value_it)) {
            std::cerr << "***ERROR*** CmdLineParser. Invalid option. name=[" << name << "] value=["
                      << *value_it << "]" << std::endl;
            ++it;
            continue;
        }
        M_args.erase(it);
        it = M_args.erase(value_it);
    }

    M_positional_args.clear();
    for (const std::string& arg : M_args) {
        if (!isOptionLike(arg)) {
            M_positional_args.push_back(arg);
        }
    }
    return M_args.empty();
}

bool CmdLineParser::failed() const {
    for (const std::string& arg : M_args) {
        if (isOptionLike(arg)) {
            return true;
        }
    }
    return false;
}

std::ostream& CmdLineParser::print(std::ostream& os) const {
    for (const std::string& arg : M_args) {
        os << arg << ' ';
    }
    os << std::flush;
    return os;
}

}  // namespace vesk
