/*
 * Turns log calls into text lines, gathers them in one string and writes that string to a file in
 * large pieces. An add method first asks accepts, then appends a head with the cycle, the level
 * and a type letter, and closes the line with its text or colour. Of the add methods, only addText
 * checks the size and flushes; drawing records wait for that, for a direct flush, or for the file
 * to be closed. The string and the format buffer are shared by all loggers without a lock, so
 * calls must not overlap between threads.
 */
#include "vesk/agent/logger.h"

#include <cstdarg>
#include <string>

namespace vesk {

namespace {

// Records collect here until they are written out; a match then costs few file writes.
constexpr std::string::size_type RESERVED_SIZE = 32768;
// Lies 8192 bytes below the reserve. A text record adds at most 31 + 2047 + 1 bytes, so the one
// that crosses this limit still fits without a reallocation.
constexpr std::string::size_type FLUSH_SIZE = 24576;

// Shared by every Logger. Built on first use, so a Logger constructed during static
// initialisation in any unit finds it ready, and it outlives every such Logger.
std::string& collected() {
    static std::string S_str;
    return S_str;
}

// The formatted text of a text record.
char g_buffer[2048];

// Formats the head of a drawing record; a head too long for its buffer is cut.
__attribute__((format(printf, 1, 2))) void appendHead(char const* format, ...) {
    // A triangle has the longest head: six values such as "-52.5000 " take 54 characters, which
    // leaves ample room for the cycle and the level.
    char head[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(head, sizeof(head), format, args);
    va_end(args);
    collected() += head;
}

// "#rrggbb" in lowercase hexadecimal.
void appendColor(std::string& out, uint8_t r, uint8_t g, uint8_t b) {
    // Seven characters and the terminator. The uint8_t parts never need more than two digits each:
    // 255, 128, 0 gives "#ff8000".
    char color[8];
    std::snprintf(color, sizeof(color), "#%02x%02x%02x", r, g, b);
    out += color;
}

// The named colour (nothing when null) and the line end of a drawing record.
void endDrawing(char const* color) {
    std::string& out = collected();
    if (color != nullptr) {
        out += color;
    }
    out += '\n';
}

void endDrawing(uint8_t r, uint8_t g, uint8_t b) {
    std::string& out = collected();
    appendColor(out, r, g, b);
    out += '\n';
}

// A null msg still ends the line, so the next record cannot run into this one.
void appendMessage(std::string& out, char const* msg) {
    if (msg != nullptr) {
        out += msg;
    }
    out += '\n';
}

}  // namespace

Logger dlog;

Logger::Logger() : M_time(nullptr), M_fout(nullptr), M_flags(0) {
    // Besides reserving, this call completes the string's construction before the Logger's own, so
    // the string is destroyed later and the destructor can still flush it.
    collected().reserve(RESERVED_SIZE);
    g_buffer[0] = '\0';
}

// The flush must precede fclose because it writes through M_fout. A Logger without a file leaves
// the shared string untouched.
Logger::~Logger() {
    if (M_fout != nullptr) {
        flush();
        std::fclose(M_fout);
        M_fout = nullptr;
    }
}

// A level may combine bits: with flags 0x0005, switching off 0x0004 leaves 0x0001. The time is
// read anew for each record, so the object must live as long as records are added. A null time
// silences the logger whatever the flags.
void Logger::setLogFlag(GameTime const* time, int level, bool on) {
    M_time = time;
    if (on) {
        M_flags |= level;
    } else {
        M_flags &= ~level;
    }
}

void Logger::open(char const* path) {
    // Flushing first puts the old records into the old file rather than the new one. A null path
    // stops after this step and so just closes.
    if (M_fout != nullptr) {
        flush();
        std::fclose(M_fout);
        M_fout = nullptr;
    }
    if (path != nullptr) {
        M_fout = std::fopen(path, "w");
    }
}

// LEVEL_ANY has all bits set, so it passes once a single flag is on and fails when M_flags is 0.
// The add methods rely on the time test here before they call cycle().
bool Logger::accepts(int level) const {
    return M_fout != nullptr && (level & M_flags) != 0 && M_time != nullptr;
}

void Logger::addText(int level, char const* format, ...) {
    if (!accepts(level) || format == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_buffer, sizeof(g_buffer), format, args);
    va_end(args);

    // At cycle 120 and level 4, the text "ok" becomes the line "120 4 T ok".
    char head[32];
    std::snprintf(head, sizeof(head), "%ld %d T ", M_time->cycle(), level);
    std::string& out = collected();
    out += head;
    out += g_buffer;
    out += '\n';
    // Tested only once the line is complete, so this flush never splits a record.
    if (out.size() > FLUSH_SIZE) {
        flush();
    }
}

void Logger::addMessage(int level, double const& x, double const& y, char const* msg,
                        char const* color) {
    if (!accepts(level)) return;
    appendHead("%ld %d m %.4f %.4f ", M_time->cycle(), level, x, y);
    std::string& out = collected();
    // The colour stands ahead of the message: "120 4 m 1.0000 2.0000 (c red) hi". Without a colour
    // the whole parenthesis is left out.
    if (color != nullptr) {
        out += "(c ";
        out += color;
        out += ") ";
    }
    appendMessage(out, msg);
}

void Logger::addMessage(int level, double const& x, double const& y, char const* msg, uint8_t r,
                        uint8_t g, uint8_t b) {
    if (!accepts(level)) return;
    appendHead("%ld %d m %.4f %.4f ", M_time->cycle(), level, x, y);
    std::string& out = collected();
    out += "(c ";
    appendColor(out, r, g, b);
    out += ") ";
    appendMessage(out, msg);
}

void Logger::addRect(int level, double const& left, double const& top, double const& length,
                     double const& width, char const* color) {
    if (!accepts(level)) return;
    appendHead("%ld %d r %.4f %.4f %.4f %.4f ", M_time->cycle(), level, left, top, length, width);
    endDrawing(color);
}

void Logger::addRect(int level, double const& left, double const& top, double const& length,
                     double const& width, uint8_t r, uint8_t g, uint8_t b) {
    if (!accepts(level)) return;
    appendHead("%ld %d r %.4f %.4f %.4f %.4f ", M_time->cycle(), level, left, top, length, width);
    endDrawing(r, g, b);
}

void Logger::addTriangle(int level, double const& x1, double const& y1, double const& x2,
                         double const& y2, double const& x3, double const& y3, char const* color) {
    if (!accepts(level)) return;
    appendHead("%ld %d t %.4f %.4f %.4f %.4f %.4f %.4f ", M_time->cycle(), level, x1, y1, x2, y2,
               x3, y3);
    endDrawing(color);
}

void Logger::addTriangle(int level, double const& x1, double const& y1, double const& x2,
                         double const& y2, double const& x3, double const& y3, uint8_t r, uint8_t g,
                         uint8_t b) {
    if (!accepts(level)) return;
    appendHead("%ld %d t %.4f %.4f %.4f %.4f %.4f %.4f ", M_time->cycle(), level, x1, y1, x2, y2,
               x3, y3);
    endDrawing(r, g, b);
}

// Here c is the record type in the third field; in a message record "(c" opens the colour.
void Logger::addCircle(int level, double const& x, double const& y, double const& radius,
                       char const* color) {
    if (!accepts(level)) return;
    appendHead("%ld %d c %.4f %.4f %.4f ", M_time->cycle(), level, x, y, radius);
    endDrawing(color);
}

void Logger::addCircle(int level, double const& x, double const& y, double const& radius, uint8_t r,
                       uint8_t g, uint8_t b) {
    if (!accepts(level)) return;
    appendHead("%ld %d c %.4f %.4f %.4f ", M_time->cycle(), level, x, y, radius);
    endDrawing(r, g, b);
}

void Logger::addLine(int level, double const& x1, double const& y1, double const& x2,
                     double const& y2, char const* color) {
    if (!accepts(level)) return;
    appendHead("%ld %d l %.4f %.4f %.4f %.4f ", M_time->cycle(), level, x1, y1, x2, y2);
    endDrawing(color);
}

void Logger::addLine(int level, double const& x1, double const& y1, double const& x2,
                     double const& y2, uint8_t r, uint8_t g, uint8_t b) {
    if (!accepts(level)) return;
    appendHead("%ld %d l %.4f %.4f %.4f %.4f ", M_time->cycle(), level, x1, y1, x2, y2);
    endDrawing(r, g, b);
}

void Logger::addPoint(int level, double const& x, double const& y, char const* color) {
    if (!accepts(level)) return;
    appendHead("%ld %d p %.4f %.4f ", M_time->cycle(), level, x, y);
    endDrawing(color);
}

void Logger::addPoint(int level, double const& x, double const& y, uint8_t r, uint8_t g,
                      uint8_t b) {
    if (!accepts(level)) return;
    appendHead("%ld %d p %.4f %.4f ", M_time->cycle(), level, x, y);
    endDrawing(r, g, b);
}

// Skips accepts, so level and time play no part. The text can land ahead of records added earlier
// but still collected; call flush first where the order matters.
void Logger::print(char const* text) {
    if (M_fout != nullptr && text != nullptr) {
        std::fputs(text, M_fout);
    }
}

void Logger::flush() {
    std::string& out = collected();
    if (M_fout != nullptr && !out.empty()) {
        std::fwrite(out.data(), 1, out.size(), M_fout);
        // Hands the data on to the operating system, so it is not lost in the stream's buffer if
        // the process crashes.
        std::fflush(M_fout);
    }
    out.clear();
}

// Drops the pending records of every Logger, since they share the string.
void Logger::clear() { collected().clear(); }

}  // namespace vesk
