/*
 * Turns the text of an XPM image into the list of its quoted strings, without judging what they
 * say. The file reader loads the bytes up to a size limit and hands them to the parser, which
 * checks the opening comment, skips to the first brace and then alternates between a string and a
 * comma or closing brace. One cursor moves forward through the text and counts lines, so that a
 * report can name where parsing stopped. Both entry points empty the list first; after a failure
 * it may hold the strings read so far.
 */
#include "vesk/graphic/xpm_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace vesk {

namespace {

const char NOT_XPM[] = "not an XPM image: ";

// A position in the text that knows its line, for the reports.
class Cursor {
  public:
    explicit Cursor(const std::string& text) : M_text(text) {}

    bool atEnd() const { return M_pos >= M_text.size(); }
    // Neither this nor advance() checks for the end, so callers test atEnd() first.
    char peek() const { return M_text[M_pos]; }
    int line() const { return M_line; }

    void advance() {
        if (M_text[M_pos] == '\n') ++M_line;
        ++M_pos;
    }

    // Skips white space and comments; false when a comment does not end.
    bool skipBlanks() {
        for (;;) {
            while (!atEnd() && std::isspace(static_cast<unsigned char>(peek()))) advance();
            // At the text's end M_pos equals its size, which compare() accepts: the empty rest
            // differs from the comment opening, so the result is true.
            if (M_text.compare(M_pos, 2, "/*") != 0) return true;
            const size_t end = M_text.find("*/", M_pos + 2);
            // The cursor still stands on the comment's opening, so the report names the line where
            // the comment begins.
            if (end == std::string::npos) return false;
            while (M_pos < end + 2) advance();
        }
    }

    // Reads a string whose opening quote is the current character. Stops, with false, at a
    // line end, a control character (none may travel in a tile's text) or the text's end.
    bool quoted(std::string& text) {
        advance();
        const size_t begin = M_pos;
        while (!atEnd() && peek() != '"') {
            const unsigned char c = static_cast<unsigned char>(peek());
            // The cursor stays on the offending character, from which the caller picks its
            // message. Bytes from 0x80 up pass, because c is unsigned.
            if (c < 0x20 && c != '\t') return false;
            advance();
        }
        if (atEnd()) return false;
        text.assign(M_text, begin, M_pos - begin);
        advance();
        return true;
    }

  private:
    // A reference, not a copy: the text must outlive the cursor.
    const std::string& M_text;
    size_t M_pos = 0;
    int M_line = 1;
};

bool fail(std::string& problem, const std::string& why) {
    problem = NOT_XPM + why;
    return false;
}

bool failAt(std::string& problem, const Cursor& at, const std::string& why) {
    std::ostringstream os;
    os << "line " << at.line() << ": " << why;
    return fail(problem, os.str());
}

// True when the text begins, after white space, with the comment "/* XPM */".
bool beginsWithXpmComment(const std::string& text) {
    const size_t open = text.find_first_not_of(" \t\r\n");
    if (open == std::string::npos || text.compare(open, 2, "/*") != 0) return false;
    const size_t close = text.find("*/", open + 2);
    if (close == std::string::npos) return false;
    std::istringstream words(text.substr(open + 2, close - open - 2));
    std::string word, more;
    return (words >> word) && word == "XPM" && !(words >> more);
}

}  // namespace

bool parseXpmText(const std::string& text, std::vector<std::string>& strings,
                  std::string& problem) {
    strings.clear();
    if (!beginsWithXpmComment(text)) return fail(problem, "it does not begin with /* XPM */");

    Cursor at(text);
    // The declaration "static char *name[] =" up to the opening brace is not examined.
    while (!at.atEnd() && at.peek() != '{') at.advance();
    if (at.atEnd()) return fail(problem, "no { opens its strings");
    at.advance();

    for (;;) {
        if (!at.skipBlanks()) return failAt(problem, at, "a comment does not end");
        if (at.atEnd()) return fail(problem, "it ends before the } after its strings");
        // Reached before the first string and after each comma, so an empty list and a trailing
        // comma are both accepted. Text behind the brace is not looked at.
        if (at.peek() == '}') return true;
        if (at.peek() != '"') return failAt(problem, at, "a string or } expected");

        std::string string;
        if (!at.quoted(string)) {
            const bool line_end = at.atEnd() || at.peek() == '\n';
            return failAt(
                problem, at,
                line_end ? "a string does not end on its line" : "a control character in a string");
        }
        strings.push_back(string);

        if (!at.skipBlanks()) return failAt(problem, at, "a comment does not end");
        if (at.atEnd()) return fail(problem, "it ends before the } after its strings");
        if (at.peek() == '}') return true;
        if (at.peek() != ',') return failAt(problem, at, "a comma or } expected after a string");
        at.advance();
    }
}

bool readXpmFile(const std::string& path, std::vector<std::string>& strings, std::string& problem) {
    strings.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        problem = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }

    std::string text;
    char buffer[1 << 16];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        text.append(buffer, got);
        // Tested after each block, so at most one buffer beyond the limit is held in memory. A
        // file of exactly the limit passes.
        if (text.size() > MAX_XPM_FILE_BYTES) {
            std::fclose(file);
            problem = "larger than " + std::to_string(MAX_XPM_FILE_BYTES) + " bytes";
            return false;
        }
    }
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose(), which may change errno.
    const int read_error = errno;
    std::fclose(file);
    if (failed) {
        problem = std::string("cannot read: ") + std::strerror(read_error);
        return false;
    }
    return parseXpmText(text, strings, problem);
}

}  // namespace vesk
