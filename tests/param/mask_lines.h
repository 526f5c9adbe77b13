#pragma once

#include <string>

namespace vesk {

// Some reports carry the source line of their check ("param_map:123"); tests compare every
// other character of such a report exactly and replace the number by "N".
inline std::string maskLines(std::string text) {
    const std::string mark = "param_map:";
    for (auto pos = text.find(mark); pos != std::string::npos; pos = text.find(mark, pos)) {
        pos += mark.size();
        const auto end = text.find_first_not_of("0123456789", pos);
        text.replace(pos, end == std::string::npos ? std::string::npos : end - pos, "N");
    }
    return text;
}

}  // namespace vesk
