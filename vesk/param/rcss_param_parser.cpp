/*
 * Cuts a message into name and value texts while the parser is being built, then lets parse()
 * offer each pair to the registry. split() moves one position forward through the text, from one
 * opening parenthesis to the next, and sends every value through cleanString(). A syntax error
 * sets M_failed, which later tells a broken message from one without parameters.
 */
#include "vesk/param/rcss_param_parser.h"

#include <cstdio>
#include <iostream>

namespace vesk {

namespace {

const char* const ERROR_HEAD = "***ERROR*** RCSSParamParser. ";

// Replaces every escaped quote by the quote itself, searching again from the start after each
// replacement.
void unescapeQuote(std::string& str, const char quote) {
    const std::string escaped = std::string("\\") + quote;
    std::string::size_type pos;
    while ((pos = str.find(escaped)) != std::string::npos) {
        str.replace(pos, 2, 1, quote);
    }
}

}  // namespace

RCSSParamParser::RCSSParamParser(const char* msg) {
    if (!split(msg ? msg : "")) {
        M_failed = true;
        // split() stores pairs as it finds them, so those read before the error are dropped here.
        M_pairs.clear();
    }
}

std::string RCSSParamParser::cleanString(std::string str) {
    // A lone quote character would otherwise count as both the opening and the closing quote.
    if (str.size() < 2) {
        return str;
    }
    const char first = str.front();
    if ((first == '\'' || first == '"') && str.back() == first) {
        str = str.substr(1, str.size() - 2);
        unescapeQuote(str, first);
    }
    return str;
}

bool RCSSParamParser::split(const std::string& msg) {
    char type_name[32];
    // %n adds nothing to the count sscanf returns, so a value still at -1 shows that the scan
    // never got that far.
    int n_read = -1;
    if (std::sscanf(msg.c_str(), " ( %31s %n", type_name, &n_read) != 1 || n_read < 0) {
        std::cerr << ERROR_HEAD << "Failed to parse parameter type name. " << msg << std::endl;
        return false;
    }
    M_type_name = type_name;

    std::string::size_type pos = static_cast<std::string::size_type>(n_read);
    while ((pos = msg.find('(', pos)) != std::string::npos) {
        const std::string::size_type name_end = msg.find(' ', pos + 1);
        if (name_end == std::string::npos) {
            std::cerr << ERROR_HEAD << "Failed to parse parameter name. " << msg << std::endl;
            return false;
        }
        const std::string name = msg.substr(pos + 1, name_end - pos - 1);

        // Whichever comes first decides the form: in (goal_width 14.02) the parenthesis ends the
        // value, while a quote starts a string that may itself hold parentheses.
        const std::string::size_type value_end = msg.find_first_of(")\"", name_end);
        if (value_end == std::string::npos) {
            std::cerr << ERROR_HEAD << "Failed to parse parameter value for [" << name << "] in "
                      << msg << std::endl;
            return false;
        }

        std::string value;
        if (msg[value_end] == '"') {
            const std::string::size_type quote_end = msg.find('"', value_end + 1);
            if (quote_end == std::string::npos) {
                std::cerr << ERROR_HEAD << "Failed to parse string parameter value for [" << name
                          << "] in " << msg << std::endl;
                return false;
            }
            value = msg.substr(value_end, quote_end - value_end + 1);
            // Going on behind the closing quote keeps a parenthesis inside the string from being
            // taken for the next parameter.
            pos = quote_end + 1;
        } else {
            value = msg.substr(name_end + 1, value_end - name_end - 1);
            pos = value_end;
        }
        M_pairs.emplace_back(name, cleanString(value));
    }
    return true;
}

bool RCSSParamParser::parse(ParamMap& param_map) {
    if (M_pairs.empty()) {
        return false;
    }
    for (const auto& pair : M_pairs) {
        const ParamPtr param = param_map.findLongName(pair.first);
        if (!param || !param->analyze(pair.second)) {
            std::cerr << ERROR_HEAD << "unknown parameter name or invalid value. name=["
                      << pair.first << "] value=[" << pair.second << "]" << std::endl;
        }
    }
    return true;
}

}  // namespace vesk
