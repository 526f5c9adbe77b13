#include "tools/measure/game_log.h"

#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vesk {

namespace {

// The longest line the server writes is the server_param line, some 7 kB; a show line with 22
// players takes about 4.5 kB.
const size_t MAX_LINE = 1 << 20;
const long MAX_CYCLE = 100000000;
const size_t MAX_WORD = 64;

// Reads the text of one line, bounded, from a NUL-terminated buffer.
class Cursor {
  public:
    explicit Cursor(const char* at) : M_at(at) {}

    void blanks() {
        while (*M_at == ' ' || *M_at == '\t' || *M_at == '\r') ++M_at;
    }
    bool peek(char c) {
        blanks();
        return *M_at == c;
    }
    bool literal(const char* text) {
        blanks();
        const size_t n = std::strlen(text);
        if (std::strncmp(M_at, text, n) != 0) return false;
        M_at += n;
        return true;
    }
    bool number(double& out) {
        blanks();
        if (!startsNumber()) return false;
        char* end = nullptr;
        const double v = std::strtod(M_at, &end);
        if (end == M_at || !std::isfinite(v)) return false;
        M_at = end;
        out = v;
        return true;
    }
    // A whole number in decimal, or in hexadecimal with its 0x (the players' state).
    bool whole(long low, long high, long& out) {
        blanks();
        if (!startsNumber()) return false;
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(M_at, &end, 0);
        if (end == M_at || errno != 0 || v < low || v > high) return false;
        M_at = end;
        out = v;
        return true;
    }
    // A run of characters up to a blank or a parenthesis, at most MAX_WORD long.
    bool word(std::string& out) {
        blanks();
        const char* start = M_at;
        while (*M_at && *M_at != ' ' && *M_at != '(' && *M_at != ')' && *M_at != '\t' &&
               *M_at != '\r') {
            ++M_at;
        }
        const size_t n = static_cast<size_t>(M_at - start);
        if (n == 0 || n > MAX_WORD) return false;
        out.assign(start, n);
        return true;
    }
    // Skips a string in double quotes, escapes included.
    bool quoted() {
        if (!literal("\"")) return false;
        while (*M_at && *M_at != '"') {
            if (*M_at == '\\' && M_at[1]) ++M_at;
            ++M_at;
        }
        if (*M_at != '"') return false;
        ++M_at;
        return true;
    }
    // Skips to the end of the item whose opening parenthesis was read: nested items and
    // quoted texts included.
    bool skipItem() {
        int depth = 1;
        while (*M_at && depth > 0) {
            if (*M_at == '"') {
                if (!quoted()) return false;
                continue;
            }
            if (*M_at == '(') ++depth;
            if (*M_at == ')') --depth;
            ++M_at;
        }
        return depth == 0;
    }
    bool atEnd() {
        blanks();
        return *M_at == '\0';
    }

  private:
    bool startsNumber() const {
        const char c = *M_at;
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    }

    const char* M_at;
};

// "(name value)(name value)..." up to the line's closing parenthesis; numbers are kept, texts
// in quotes skipped.
bool readParams(Cursor& in, std::map<std::string, double>& out) {
    while (!in.peek(')')) {
        std::string name;
        if (!in.literal("(") || !in.word(name)) return false;
        double value = 0.0;
        if (in.peek('"')) {
            if (!in.quoted()) return false;
        } else if (in.number(value)) {
            out[name] = value;
        } else {
            return false;
        }
        if (!in.literal(")")) return false;
    }
    return in.literal(")") && in.atEnd();
}

// "(s stamina effort recovery capacity)" after its "(s" was read.
bool readFitness(Cursor& in, GameLogPlayer& p) {
    return in.number(p.stamina) && in.number(p.effort) && in.number(p.recovery) &&
           in.number(p.capacity) && in.literal(")");
}

// One player of a show line after its "((": "l 7) TYPE STATE x y vx vy body neck", an optional
// pointing place, then items such as "(v h 120)", "(fp 0 0)", "(s ...)", "(f l 2)", "(c ...)".
bool readPlayer(Cursor& in, GameLogStep& step) {
    std::string side;
    long unum = 0, type = 0, state = 0;
    if (!in.word(side) || (side != "l" && side != "r") || !in.whole(1, 11, unum) ||
        !in.literal(")") || !in.whole(0, 10000, type) || !in.whole(0, 0xFFFFFFFFL, state)) {
        return false;
    }
    GameLogPlayer p;
    double ignored = 0.0;
    if (!in.number(p.x) || !in.number(p.y) || !in.number(ignored) || !in.number(ignored) ||
        !in.number(ignored) || !in.number(ignored)) {
        return false;
    }
    bool fitness = false;
    while (!in.peek(')')) {
        if (in.literal("(")) {
            std::string tag;
            if (!in.word(tag)) return false;
            if (tag == "s") {
                if (!readFitness(in, p)) return false;
                fitness = true;
            } else if (!in.skipItem()) {
                return false;
            }
        } else if (!in.number(ignored)) {  // the place a pointing player points at
            return false;
        }
    }
    if (!fitness || !in.literal(")")) return false;
    p.present = true;
    p.type = static_cast<int>(type);
    p.state = static_cast<unsigned long>(state);
    p.goalie = (p.state & 0x8) != 0;
    step.players[(side == "r" ? 11 : 0) + unum - 1] = p;
    return true;
}

// The rest of a show line after "(show": "CYCLE ((b) ...) ((l 1) ...) ...)".
bool readShow(Cursor& in, GameLogStep& step) {
    if (!in.whole(0, MAX_CYCLE, step.cycle)) return false;
    while (!in.peek(')')) {
        if (in.literal("((b)")) {
            if (!in.skipItem()) return false;
        } else if (!in.literal("((") || !readPlayer(in, step)) {
            return false;
        }
    }
    return in.literal(")") && in.atEnd();
}

class LineReader {
  public:
    LineReader(GameLog& log, long max_steps) : M_log(log), M_max_steps(max_steps) {}

    // One whole line without its line end.
    void line(const std::string& text) {
        if (!read(text)) ++M_log.bad_lines;
    }

  private:
    bool read(const std::string& text) {
        Cursor in(text.c_str());
        if (in.literal("(show ")) return show(in);
        if (in.literal("(playmode ")) {
            long cycle = 0;
            std::string word;
            if (!in.whole(0, MAX_CYCLE, cycle) || !in.word(word) || !in.literal(")") ||
                !in.atEnd()) {
                return false;
            }
            M_mode = word;
            return true;
        }
        if (in.literal("(team ")) return team(in);
        if (in.literal("(server_param ")) return readParams(in, M_log.server_param);
        if (in.literal("(player_param ")) return readParams(in, M_log.player_param);
        if (in.literal("(player_type ")) {
            std::map<std::string, double> type;
            if (!readParams(in, type)) return false;
            M_log.player_types.push_back(type);
            return true;
        }
        // Messages, team graphics and anything a later server adds: nothing the figures need.
        return in.literal("(");
    }

    bool team(Cursor& in) {
        long cycle = 0, left = 0, right = 0;
        std::string name_left, name_right;
        if (!in.whole(0, MAX_CYCLE, cycle) || !in.word(name_left) || !in.word(name_right) ||
            !in.whole(0, 100000, left) || !in.whole(0, 100000, right)) {
            return false;
        }
        // The penalty shoot-out's figures may follow: not needed.
        M_log.team_left = name_left == "null" ? "" : name_left;
        M_log.team_right = name_right == "null" ? "" : name_right;
        M_log.score_left = static_cast<int>(left);
        M_log.score_right = static_cast<int>(right);
        return true;
    }

    bool show(Cursor& in) {
        if (static_cast<long>(M_log.steps.size()) >= M_max_steps) {
            M_log.full = true;
            return true;
        }
        GameLogStep step;
        if (!readShow(in, step)) return false;
        if (!M_log.steps.empty()) {
            const GameLogStep& last = M_log.steps.back();
            if (step.cycle < last.cycle) return false;  // the server's clock never goes back
            if (step.cycle == last.cycle) step.stopped = last.stopped + 1;
        }
        step.mode = M_mode;
        step.score_left = M_log.score_left;
        step.score_right = M_log.score_right;
        M_log.steps.push_back(std::move(step));
        return true;
    }

    GameLog& M_log;
    const long M_max_steps;
    std::string M_mode;
};

}  // namespace

double GameLog::serverParam(const std::string& name, double fallback) const {
    const auto it = server_param.find(name);
    return it == server_param.end() ? fallback : it->second;
}

double GameLog::playerParam(const std::string& name, double fallback) const {
    const auto it = player_param.find(name);
    return it == player_param.end() ? fallback : it->second;
}

char GameLog::sideOf(const std::string& team) const {
    if (team.empty()) return 0;
    if (team == team_left) return 'l';
    if (team == team_right) return 'r';
    return 0;
}

bool readGameLog(const std::string& path, GameLog& out, std::string& error, long max_steps) {
    out = GameLog();
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    LineReader reader(out, max_steps);
    std::string line;
    bool too_long = false;
    bool header = true;
    char chunk[8192];
    while (gzgets(file, chunk, sizeof(chunk)) != nullptr) {
        const size_t n = std::strlen(chunk);
        const bool ends = n > 0 && chunk[n - 1] == '\n';
        if (!too_long) line.append(chunk, ends ? n - 1 : n);
        if (line.size() > MAX_LINE) {
            too_long = true;
            line.clear();
        }
        if (!ends) continue;
        if (header) {
            header = false;
            if (line == "ULG5" || line == "ULG6") {
                out.version = line[3] - '0';
            } else {
                gzclose(file);
                error = path + ": not a game log of version 5 or 6";
                return false;
            }
        } else if (too_long) {
            ++out.bad_lines;
        } else {
            reader.line(line);
        }
        line.clear();
        too_long = false;
    }
    gzclose(file);
    if (header) {
        error = path + ": not a game log of version 5 or 6";
        return false;
    }
    out.cut = !line.empty() || too_long;
    return true;
}

}  // namespace vesk
