#pragma once

// The debug log: time-stamped text records and drawing records (messages, rectangles,
// triangles, circles, lines, points at field positions) for a log viewer. One global
// instance, dlog, serves the process; it stays silent until a file is open, a time is set and
// the record's level is enabled. Records collect in memory and reach the file in large pieces.

#include <cstdint>
#include <cstdio>

#include "vesk/world/game_mode.h"

namespace vesk {

class Logger {
  public:
    static constexpr int SYSTEM = 0x0001;
    static constexpr int SENSOR = 0x0002;
    static constexpr int WORLD = 0x0004;
    static constexpr int ACTION = 0x0008;
    static constexpr int INTERCEPT = 0x0010;
    static constexpr int KICK = 0x0020;
    static constexpr int DRIBBLE = 0x0080;
    static constexpr int PASS = 0x0100;
    static constexpr int CROSS = 0x0200;
    static constexpr int SHOOT = 0x0400;
    static constexpr int CLEAR = 0x0800;
    static constexpr int ROLE = 0x4000;
    static constexpr int TEAM = 0x8000;
    // Written whenever any level is enabled.
    static constexpr int LEVEL_ANY = -1;

    Logger();
    // Writes what is left and closes the file.
    ~Logger();

    Logger(Logger const&) = delete;
    Logger& operator=(Logger const&) = delete;

    // Always stores time (not owned); sets the bits of level when on, clears them otherwise.
    void setLogFlag(GameTime const* time, int level, bool on);

    // Opens path for writing, truncating it. A file already open is flushed and closed first.
    // On failure the logger stays closed; check isOpen.
    void open(char const* path);
    bool isOpen() const { return M_fout != nullptr; }

    // A printf-style text record; the text is cut to 2047 characters.
    void addText(int level, char const* format, ...) __attribute__((format(printf, 3, 4)));

    void addMessage(int level, double const& x, double const& y, char const* msg,
                    char const* color);
    void addMessage(int level, double const& x, double const& y, char const* msg, uint8_t r,
                    uint8_t g, uint8_t b);
    void addRect(int level, double const& left, double const& top, double const& length,
                 double const& width, char const* color);
    void addRect(int level, double const& left, double const& top, double const& length,
                 double const& width, uint8_t r, uint8_t g, uint8_t b);
    void addTriangle(int level, double const& x1, double const& y1, double const& x2,
                     double const& y2, double const& x3, double const& y3, char const* color);
    void addTriangle(int level, double const& x1, double const& y1, double const& x2,
                     double const& y2, double const& x3, double const& y3, uint8_t r, uint8_t g,
                     uint8_t b);
    void addCircle(int level, double const& x, double const& y, double const& radius,
                   char const* color);
    void addCircle(int level, double const& x, double const& y, double const& radius, uint8_t r,
                   uint8_t g, uint8_t b);
    void addLine(int level, double const& x1, double const& y1, double const& x2, double const& y2,
                 char const* color);
    void addLine(int level, double const& x1, double const& y1, double const& x2, double const& y2,
                 uint8_t r, uint8_t g, uint8_t b);
    void addPoint(int level, double const& x, double const& y, char const* color);
    void addPoint(int level, double const& x, double const& y, uint8_t r, uint8_t g, uint8_t b);

    // Writes text straight to the file, bypassing the collected records, without a newline.
    void print(char const* text);

    // Writes the collected records to the file; they are dropped in any case.
    void flush();
    // Drops the collected records without writing them.
    void clear();

  private:
    bool accepts(int level) const;

    GameTime const* M_time;
    std::FILE* M_fout;
    int M_flags;
};

extern Logger dlog;

}  // namespace vesk
