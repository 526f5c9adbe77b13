#pragma once

// Just enough JSON for our tools' inputs (the truth files, the match records): objects, arrays,
// strings, numbers, true, false and null, read whole and bounded in depth.

#include <string>
#include <utility>
#include <vector>

namespace vesk {

struct JsonValue {
    enum Kind { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } kind = NUL;
    double number = 0.0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // The first member of that name; null when there is none or this is no object.
    const JsonValue* member(const std::string& name) const;
};

// Reads one document. False with error ("what at byte N") when the text is not JSON or has
// anything but blanks after the document.
bool parseJson(const std::string& text, JsonValue& out, std::string& error);

// The value as a whole number within [low, high]; false when it is none.
bool wholeNumber(const JsonValue& v, long low, long high, long& out);

}  // namespace vesk
