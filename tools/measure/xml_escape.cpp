/*
 * Builds an escaped copy in one pass over the input, so an ampersand written as part of an entity
 * is not itself escaped again.
 */
#include "tools/measure/xml_escape.h"

namespace vesk {

std::string xmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace vesk
