/*
 * Turns JSON text into a tree of JsonValue by recursive descent, and gives the two helpers with
 * which callers pick checked values out of that tree. One reader serves one parse: a single cursor
 * moves forward through the text, and objects and arrays call back into the value reader for what
 * they hold. A failure returns false through all levels at once, and the first message noted is
 * the one reported. What a member or a number means is left to the caller.
 */
#include "tools/measure/json_value.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vesk {

namespace {

class JsonReader {
  public:
    explicit JsonReader(const std::string& text) : M_text(text) {}

    bool document(JsonValue& out) {
        if (!value(out, 0)) return false;
        blanks();
        return M_at == M_text.size() || fail("text after the document");
    }

    const std::string& error() const { return M_error; }

  private:
    // Bounds the recursion, and so the stack, on deeply nested input. The outermost value has
    // depth 0, so "[[1]]" reads its number at depth 2.
    static constexpr int MAX_DEPTH = 64;

    // Returns false in every case, so that callers can end with "return fail(...)" or "take(x) ||
    // fail(...)". The first message stays, with the cursor's position at that moment.
    bool fail(const std::string& what) {
        if (M_error.empty()) M_error = what + " at byte " + std::to_string(M_at);
        return false;
    }

    void blanks() {
        while (M_at < M_text.size() && (M_text[M_at] == ' ' || M_text[M_at] == '\n' ||
                                        M_text[M_at] == '\r' || M_text[M_at] == '\t')) {
            ++M_at;
        }
    }

    bool take(char c) {
        blanks();
        if (M_at < M_text.size() && M_text[M_at] == c) {
            ++M_at;
            return true;
        }
        return false;
    }

    // Moves the cursor only on a full match. What follows the word is left to the caller: "truex"
    // reads as true and then fails as text after the document.
    bool word(const char* w) {
        const std::string s(w);
        if (M_text.compare(M_at, s.size(), s) != 0) return false;
        M_at += s.size();
        return true;
    }

    bool value(JsonValue& out, int depth) {
        if (depth > MAX_DEPTH) return fail("nesting too deep");
        blanks();
        if (M_at >= M_text.size()) return fail("unexpected end");
        const char c = M_text[M_at];
        if (c == '{') return object(out, depth);
        if (c == '[') return array(out, depth);
        if (c == '"') {
            out.kind = JsonValue::STRING;
            return string(out.text);
        }
        if (word("true") || word("false")) {
            out.kind = JsonValue::BOOL;
            // c was taken before word() moved the cursor, so it still tells true from false.
            out.number = c == 't' ? 1.0 : 0.0;
            return true;
        }
        if (word("null")) {
            out.kind = JsonValue::NUL;
            return true;
        }
        return number(out);
    }

    bool number(JsonValue& out) {
        const char* const begin = M_text.c_str() + M_at;
        char* end = nullptr;
        // strtod sets errno only on trouble, so an old ERANGE must be cleared first. The isfinite
        // test below is needed too, because strtod accepts "inf" and "nan" without an error.
        errno = 0;
        const double v = std::strtod(begin, &end);
        if (end == begin || errno == ERANGE || !std::isfinite(v)) return fail("bad value");
        M_at += static_cast<size_t>(end - begin);
        out.kind = JsonValue::NUMBER;
        out.number = v;
        return true;
    }

    bool string(std::string& out) {
        ++M_at;  // the opening quote
        while (M_at < M_text.size() && M_text[M_at] != '"') {
            char c = M_text[M_at++];
            if (c == '\\') {
                if (M_at >= M_text.size()) break;
                c = M_text[M_at++];
                // The truth files' names need no more than the plain escapes.
                if (c == 'u') {
                    if (M_at + 4 > M_text.size()) break;
                    M_at += 4;
                    c = '?';
                } else if (c == 'n') {
                    c = '\n';
                } else if (c == 't') {
                    c = '\t';
                }
            }
            out += c;
        }
        if (M_at >= M_text.size()) return fail("unterminated string");
        ++M_at;
        return true;
    }

    bool array(JsonValue& out, int depth) {
        ++M_at;
        out.kind = JsonValue::ARRAY;
        // The empty array is settled before the loop, since value() needs something to read. For
        // the same reason "[1,]" fails: after the comma, value() meets the bracket.
        if (take(']')) return true;
        do {
            out.items.emplace_back();
            if (!value(out.items.back(), depth + 1)) return false;
        } while (take(','));
        return take(']') || fail("expected ] or ,");
    }

    bool object(JsonValue& out, int depth) {
        ++M_at;
        out.kind = JsonValue::OBJECT;
        if (take('}')) return true;
        do {
            blanks();
            if (M_at >= M_text.size() || M_text[M_at] != '"') return fail("expected a name");
            std::string name;
            if (!string(name)) return false;
            if (!take(':')) return fail("expected :");
            // Duplicate names are all kept, in the order of the text.
            out.members.emplace_back(name, JsonValue());
            if (!value(out.members.back().second, depth + 1)) return false;
        } while (take(','));
        return take('}') || fail("expected } or ,");
    }

    const std::string& M_text;
    size_t M_at = 0;
    std::string M_error;
};

}  // namespace

// A linear search, so for {"a":1,"a":2} it gives the 1. The pointer leads into this value's own
// members and is good only while they stay unchanged.
const JsonValue* JsonValue::member(const std::string& name) const {
    for (const auto& m : members) {
        if (m.first == name) return &m.second;
    }
    return nullptr;
}

bool parseJson(const std::string& text, JsonValue& out, std::string& error) {
    JsonReader reader(text);
    // Clears what a reused value held before. After a failure out may hold the part read so far.
    out = JsonValue();
    if (reader.document(out)) return true;
    error = reader.error();
    return false;
}

bool wholeNumber(const JsonValue& v, long low, long high, long& out) {
    // The range is checked before the cast because casting a double that does not fit a long is
    // undefined. 3.0 passes as 3, 3.5 is refused, and out is then left as it was.
    if (v.kind != JsonValue::NUMBER || v.number != std::floor(v.number) || v.number < low ||
        v.number > high) {
        return false;
    }
    out = static_cast<long>(v.number);
    return true;
}

}  // namespace vesk
