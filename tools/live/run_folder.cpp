/*
 * Loads a match folder in two tiers. The game log must be readable and name the team, or loading
 * stops with false; after it, an optional file that fails only leaves its reason in a text of its
 * own, and the next is tried. Each name is resolved once to its plain or gzipped form, and that
 * path serves both the reading and the reason.
 */
#include "tools/live/run_folder.h"

#include <sys/stat.h>
#include <zlib.h>

namespace vesk {

namespace {

// A match record is some hundreds of kB; this leaves room for any match and no more.
const size_t MAX_RECORD = size_t(1) << 28;

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder without the slashes that may end it.
std::string folder(const std::string& dir) {
    // "runs/7//" gives "runs/7"; an empty text or one of slashes alone comes back unchanged.
    const size_t end = dir.find_last_not_of('/');
    return end == std::string::npos ? dir : dir.substr(0, end + 1);
}

// The file's name in the folder: as given, or gzipped; as given when neither exists.
std::string inFolder(const std::string& dir, const std::string& name) {
    const std::string plain = folder(dir) + "/" + name;
    if (!exists(plain) && exists(plain + ".gz")) return plain + ".gz";
    return plain;
}

// The name without the folder, for the reasons the figures print.
std::string shortName(const std::string& dir, const std::string& path) {
    // The path must come from inFolder with the same dir, as the folder's length and one slash are
    // cut off.
    return path.substr(folder(dir).size() + 1);
}

bool readWhole(const std::string& path, std::string& text) {
    // gzopen also reads files that are not compressed, so both forms take this path.
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return false;
    text.clear();
    char chunk[65536];
    int n = 0;
    while ((n = gzread(file, chunk, sizeof(chunk))) > 0 && text.size() < MAX_RECORD) {
        text.append(chunk, static_cast<size_t>(n));
    }
    gzclose(file);
    // gzread gives 0 at the end and -1 on an error, so text read before an error does not count as
    // success.
    return n >= 0;
}

}  // namespace

bool loadGameLog(const std::string& dir, const std::string& team, GameLog& log, char& side,
                 std::string& error) {
    if (!readGameLog(inFolder(dir, "match.rcg"), log, error)) return false;
    side = log.sideOf(team);
    if (side == 0) {
        error = folder(dir) + "/match.rcg: no team " + team + " (the teams are " + log.team_left +
                " and " + log.team_right + ")";
        return false;
    }
    return true;
}

bool loadRunFolder(const std::string& dir, const std::string& team, RunFolder& out,
                   std::string& error) {
    out = RunFolder();
    out.dir = dir;
    out.team = team;
    if (!loadGameLog(dir, team, out.log, out.side, error)) return false;

    const std::string text_log = inFolder(dir, "match.rcl");
    // Both readers fail only when the file does not open, so one reason covers both.
    if (!readCoachRequests(text_log, team, out.requests, error) ||
        !readPlayOnStarts(text_log, out.play_on_starts, error)) {
        out.requests_missing = "cannot open " + shortName(dir, text_log);
    }

    const std::string record = inFolder(dir, "coach-" + team + ".jsonl");
    std::string text;
    if (!readWhole(record, text)) {
        out.record_missing = "cannot open " + shortName(dir, record);
    } else if (!parseMatchRecord(text, out.record, error)) {
        out.record_missing = shortName(dir, record) + ": " + error;
    } else if (out.record.our_side != out.side) {
        // The record stays filled here, so only the reason tells that it is unfit for use.
        out.record_missing = shortName(dir, record) + ": the coach's side is " +
                             out.record.our_side + ", the team's in the game log " + out.side;
    }

    const std::string fitness = inFolder(dir, "coach-" + team + ".fitness.csv");
    if (!exists(fitness)) {
        out.fitness_missing = "cannot open " + shortName(dir, fitness);
    } else if (!readFitnessFile(fitness, out.fitness, error)) {
        // An error that begins with the path loses its folder; any other is kept whole.
        out.fitness_missing = error.substr(error.find(fitness) == 0 ? folder(dir).size() + 1 : 0);
    }
    const std::string heard = inFolder(dir, "heard-" + team + ".jsonl");
    if (!readWhole(heard, text)) {
        out.heard_missing = "cannot open " + shortName(dir, heard);
    } else if (!parseHeardLog(text, out.heard, error)) {
        out.heard_missing = shortName(dir, heard) + ": " + error;
    } else {
        // This reason starts as "not read", so success has to clear it.
        out.heard_missing.clear();
    }
    error.clear();
    return true;
}

}  // namespace vesk
