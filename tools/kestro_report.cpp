// kestro_report: draws the page of one match from the coach's match record (--match_record):
// one self-contained HTML file to open in a browser. The record and the truth files are read
// and checked whole before anything is written, and the page goes to a temporary file beside
// the output that is renamed at the end: a bad input never leaves a page, whole or half.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/measure/fitness_measure.h"
#include "tools/measure/game_log.h"
#include "tools/measure/game_log_truth.h"
#include "tools/measure/truth_file.h"
#include "tools/report/report_page.h"
#include "tools/report/report_record.h"

namespace {

const char USAGE[] =
    "usage: kestro_report RECORD [--truth TRUTH.json] [--fitness-truth F.csv.gz]\n"
    "                     [--game-log MATCH.rcg] -o PAGE.html\n"
    "Draws the match's page from the coach's match record (kestro_coach --match_record, or\n"
    "kestro_replay match-record). A record cut off in its last line still gives a page.\n"
    "  --truth F          the match's truth file: the true type periods beside the coach's\n"
    "  --fitness-truth F  the game log's fitness rows (.csv or .csv.gz) beside the estimates\n"
    "  --game-log F       the server's game log of the match (.rcg, plain or gzipped): the true\n"
    "                     types and fitness of all 22 players and the score from it, in place\n"
    "                     of --truth and --fitness-truth\n"
    "  -o F               the page to write\n"
    "exit status: 0 the page is written; 1 bad options, a bad record, truth files or a game log\n"
    "of another match, or the page cannot be written.\n";

int fail(const std::string& message) {
    std::cerr << "kestro_report: " << message << std::endl;
    return 1;
}

// Writes the text to path through a temporary file in the same directory.
bool writeWhole(const std::string& path, const std::string& text) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(&temp[0]);
    if (fd < 0) return false;
    // mkstemp makes the file private; the page is for everybody the umask lets read it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::FILE* file = ::fdopen(fd, "w");
    if (!file) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string record_path, truth_path, fitness_path, game_log_path, out_path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << USAGE;
            return 0;
        }
        const bool takes_value =
            arg == "--truth" || arg == "--fitness-truth" || arg == "--game-log" || arg == "-o";
        if (takes_value && i + 1 >= argc) return fail(arg + " needs a value\n" + USAGE);
        if (arg == "--truth") {
            truth_path = argv[++i];
        } else if (arg == "--fitness-truth") {
            fitness_path = argv[++i];
        } else if (arg == "--game-log") {
            game_log_path = argv[++i];
        } else if (arg == "-o") {
            out_path = argv[++i];
        } else if (arg.empty() || arg[0] == '-' || !record_path.empty()) {
            return fail("bad argument " + arg + "\n" + USAGE);
        } else {
            record_path = arg;
        }
    }
    if (record_path.empty() || out_path.empty())
        return fail(std::string("needs a record and -o\n") + USAGE);
    if (!game_log_path.empty() && (!truth_path.empty() || !fitness_path.empty()))
        return fail(std::string("--game-log takes the place of --truth and --fitness-truth\n") +
                    USAGE);

    vesk::MatchData match;
    std::string error;
    if (!vesk::readMatchRecord(record_path, match, error)) return fail(error);

    vesk::TruthMatch truth;
    if (!truth_path.empty()) {
        if (!vesk::readTruthMatch(truth_path, truth, error)) return fail(error);
        if (!vesk::sameMatch(match, truth, error)) {
            return fail(truth_path + ": not the match of " + record_path + ": " + error);
        }
    }
    std::vector<vesk::FitnessRow> fitness;
    if (!fitness_path.empty()) {
        if (!vesk::readFitnessFile(fitness_path, fitness, error)) return fail(error);
        if (!vesk::sameMatch(match, fitness, error)) {
            return fail(fitness_path + ": not the match of " + record_path + ": " + error);
        }
    }

    if (!game_log_path.empty()) {
        vesk::GameLog log;
        if (!vesk::readGameLog(game_log_path, log, error)) return fail(error);
        truth = vesk::truthFromGameLog(log);
        fitness = vesk::fitnessFromGameLog(log);
        const std::string other = game_log_path + ": not the match of " + record_path + ": ";
        if (!vesk::sameMatch(match, truth, error)) return fail(other + error);
        // A log that stops before the record does is another match, or a part of this one.
        const long logged = vesk::lastLoggedCycle(log);
        if (logged < match.last_cycle) {
            return fail(other + std::to_string(logged) + " cycles, the record's " +
                        std::to_string(match.last_cycle));
        }
    }
    const bool truth_given = !truth_path.empty() || !game_log_path.empty();
    const bool fitness_given = !fitness_path.empty() || !game_log_path.empty();

    std::ostringstream page;
    vesk::writeReportPage(page, match, truth_given ? &truth : nullptr,
                          fitness_given ? &fitness : nullptr);
    if (!writeWhole(out_path, page.str())) return fail("cannot write " + out_path);
    return 0;
}
