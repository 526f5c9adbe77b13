#include "tools/live/text_log.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace vesk {

namespace {

// A request line is short; longer lines (players' messages) are passed over whole.
const size_t MAX_LINE = 4096;

bool readRequest(const char* line, const std::string& coach, CoachRequest& out) {
    long cycle = 0, stopped = 0;
    char name[128] = {0};
    int unum = 0, type = 0, used = 0;
    if (std::sscanf(line, "%18ld,%18ld\tRecv %127[^:]: (change_player_type %9d %9d)%n", &cycle,
                    &stopped, name, &unum, &type, &used) != 5 ||
        used == 0 || coach != name || cycle < 0 || stopped < 0) {
        return false;
    }
    out = {cycle, stopped, unum, type};
    return true;
}

// Calls take(line) for every whole line of the file that fits MAX_LINE.
template <typename Take>
bool eachLine(const std::string& path, std::string& error, Take take) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    char chunk[MAX_LINE];
    bool line_start = true;
    while (gzgets(file, chunk, sizeof(chunk)) != nullptr) {
        const size_t n = std::strlen(chunk);
        const bool ends = n > 0 && chunk[n - 1] == '\n';
        // A whole line fits the chunk; the rest of a longer one is never a line's start.
        if (line_start && ends) take(chunk);
        line_start = ends;
    }
    gzclose(file);
    return true;
}

}  // namespace

bool readPlayOnStarts(const std::string& path, std::vector<long>& out, std::string& error) {
    out.clear();
    return eachLine(path, error, [&out](const char* line) {
        long cycle = 0, stopped = 0;
        int used = 0;
        if (std::sscanf(line, "%18ld,%18ld\t(referee play_on)%n", &cycle, &stopped, &used) == 2 &&
            used > 0 && cycle >= 0) {
            out.push_back(cycle);
        }
    });
}

bool readCoachRequests(const std::string& path, const std::string& team,
                       std::vector<CoachRequest>& out, std::string& error) {
    out.clear();
    const std::string coach = team + "_Coach";
    return eachLine(path, error, [&](const char* line) {
        CoachRequest r;
        if (readRequest(line, coach, r)) out.push_back(r);
    });
}

}  // namespace vesk
