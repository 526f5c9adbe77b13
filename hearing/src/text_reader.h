#pragma once

// A cursor over a text for the decoders: reads exact words and bounded decimal numbers and
// never moves past the end. Internal to the library.

#include <cstddef>
#include <string_view>

namespace kestro_hearing {

class TextReader {
  public:
    explicit TextReader(std::string_view text) : M_text(text) {}

    std::size_t place() const { return M_place; }
    std::size_t left() const { return M_text.size() - M_place; }
    bool atEnd() const { return M_place == M_text.size(); }
    std::string_view rest() const { return M_text.substr(M_place); }

    // Takes word when the text goes on with it.
    bool take(std::string_view word) {
        if (rest().substr(0, word.size()) != word) return false;
        M_place += word.size();
        return true;
    }

    // Takes a decimal number of 1 to max_digits digits, without sign or leading zero (but for
    // "0" itself), optionally after a minus sign when negative is set ("-0" is no number).
    bool number(int max_digits, long& value, bool negative = false) {
        std::size_t at = M_place;
        const bool minus = negative && at < M_text.size() && M_text[at] == '-';
        if (minus) ++at;
        const std::size_t first = at;
        long v = 0;
        while (at < M_text.size() && M_text[at] >= '0' && M_text[at] <= '9') {
            if (static_cast<int>(at - first) == max_digits) return false;
            v = v * 10 + (M_text[at] - '0');
            ++at;
        }
        if (at == first || (M_text[first] == '0' && at - first > 1) || (minus && v == 0)) {
            return false;
        }
        value = minus ? -v : v;
        M_place = at;
        return true;
    }

    // Takes one character of the given ones and returns it, or 0.
    char oneOf(std::string_view chars) {
        if (atEnd() || chars.find(M_text[M_place]) == std::string_view::npos) return 0;
        return M_text[M_place++];
    }

  private:
    std::string_view M_text;
    std::size_t M_place = 0;
};

}  // namespace kestro_hearing
