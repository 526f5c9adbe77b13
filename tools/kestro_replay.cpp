// kestro_replay: a scripted server for coaches. "play" replays a recorded session to a live
// coach over UDP and answers its commands as the server would; "record" sits between a coach
// and a real server as a UDP proxy and writes the session in the same recording format;
// "measure" runs the coach's analyses of the opponents' types, or its fitness estimates, over
// recorded matches offline and compares them with the server's game log; "match-record" writes
// the match record of a recorded match, from which kestro_report draws its page.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "tools/measure/fitness_measure.h"
#include "tools/measure/type_measure.h"
#include "tools/replay/match_replay.h"
#include "tools/replay/play_session.h"
#include "tools/replay/record_proxy.h"
#include "tools/replay/replay_script.h"

namespace {

// Of the type a signal handler may write portably. Nothing here sets it back to 0; play and record
// pass its address to their sessions through options.stop, so a signal ends them from within.
volatile std::sig_atomic_t g_stop = 0;

// Only sets the flag, as little else is allowed inside a signal handler. It has C linkage because
// sigaction is a C interface.
extern "C" void onSignal(int) { g_stop = 1; }

// The same handler serves Ctrl-C, a plain kill and the closing of the terminal.
void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: poll returns at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

const char USAGE[] =
    "usage: kestro_replay play <recording> [options]\n"
    "       kestro_replay record --server-port P --out F [options]\n"
    "       kestro_replay measure <recording>... [options]\n"
    "       kestro_replay match-record <recording> --out F\n"
    "\n"
    "play: waits for a coach's init on the coach port, answers from a fresh port and plays\n"
    "the recorded server datagrams to it, answering its commands as the server would.\n"
    "  --port N                coach port to listen on (default 6002; 0 picks a free one)\n"
    "  --port-file F           also write the port to F\n"
    "  --bind H                local address to listen on (default 127.0.0.1)\n"
    "  --speed F               divide the recorded pacing by F (default 1)\n"
    "  --out F                 write the session in the recording format (.gz: gzipped)\n"
    "  --cycles A-B,C,...      play views and player messages of these cycles only and\n"
    "                          fast-forward the rest (0 is the whole cycle-0 phase)\n"
    "  --silent-after-cycle C  send nothing after cycle C, keep receiving\n"
    "  --garble SEED           interleave bad datagrams, chosen by SEED\n"
    "  --timeout S             end after S seconds without a coach datagram (default: none\n"
    "                          while playing, 10 once the recording has been sent)\n"
    "  --handshake N           play the N-th init exchange of a handshake recording\n"
    "  --no-such-team N        answer the first N inits with (error no_such_team), as a\n"
    "                          server before any player of the team has connected\n"
    "\n"
    "record: a UDP proxy on the coach port between a coach and a real server.\n"
    "  --port N, --port-file F, --bind H   as for play\n"
    "  --server-host H         the server's host (default 127.0.0.1)\n"
    "  --server-port P         the server's coach port (required)\n"
    "  --out F                 the recording to write (required)\n"
    "  --timeout S             end after S seconds with no datagram (default 30)\n"
    "\n"
    "measure: runs the coach's world model and analysis of the opponents' player types over\n"
    "each recording offline and compares every conclusion with the recording's truth file\n"
    "(type_timeline_from_game_log). One line per recording and analysis: type periods (players\n"
    "on the default type from the start who never changed are not counted), identified right,\n"
    "concluded wrong, median and largest latency in cycles from the period's start.\n"
    "  --truth F               the truth file (default: the recording's name with\n"
    "                          .truth.json in place of .cap or .cap.gz; one recording only)\n"
    "  --analysis A            motion, classic or both (default both)\n"
    "  --periods               also list every period with its latency\n"
    "  --svg DIR               draw DIR/<recording>.svg: per opponent the true type periods as\n"
    "                          bars and each conclusion as a mark (green right, red wrong)\n"
    "  --fitness [F]           measure the fitness estimates (stamina, effort, recovery and\n"
    "                          stamina capacity left) instead, against the server's game log:\n"
    "                          F (a name ending in .csv or .csv.gz) once per recording in order,\n"
    "                          by default the recording's name with .fitness.csv.gz in place of\n"
    "                          .cap or .cap.gz. Scored: the last row of each cycle of the field\n"
    "                          players. Per recording:\n"
    "      REC against TRUTH: N player-cycles, M missing\n"
    "        missing: cycle 6000 (20 players), cycle 17 (l7 r2) and K more cycles\n"
    "        (when M > 0: the first ten cycles, up to three players named in each)\n"
    "        value       bound   share  worst error  player  cycle\n"
    "        capacity     3918  0.9998       4012.5  r7       5500\n"
    "        (and stamina, recovery, effort: the largest error an estimate may have, the\n"
    "        share of player-cycles within it, the largest error and where it was)\n"
    "        player cycles  capacity  stamina  recovery  effort\n"
    "        l9       2999    1.0000   0.8500    0.9900  0.9900\n"
    "        (the five players with most values out of bounds, a missing one counting for\n"
    "        four, and their shares)\n"
    "                          With --svg DIR it draws DIR/<recording>-<side><number>.svg per\n"
    "                          player: true and estimated stamina and capacity over the match,\n"
    "                          his substitutions as dashed lines. --truth, --analysis and\n"
    "                          --periods go with the type measure only.\n"
    "\n"
    "match-record: runs the coach's dispatch and world model over the recording offline, with\n"
    "the recorded coach's substitutions and freeform messages as its requests, and writes the\n"
    "match record to F, as the coach's --match_record would have (kestro_report draws its page).\n"
    "\n"
    "exit status: 0 the coach said (bye) (measure: every recording measured; match-record: the\n"
    "record written); 1 bad options,\n"
    "unreadable recording or socket failure; 2 time-out; 3 the recorded init reply was a\n"
    "refusal and was sent; 4 interrupted by SIGINT, SIGTERM or SIGHUP.\n";

// Returns the status for main to exit with, so that a mode can report a bad command line and leave
// in one statement.
int usageError(const std::string& message) {
    std::cerr << "kestro_replay: " << message << "\n" << USAGE;
    return vesk::STATUS_SETUP_FAILED;
}

// Takes text only if all of it is a decimal number in [low, high]; otherwise value keeps what it
// had. With high 65535, "6002" passes, while "6002x" and "70000" are refused.
bool parseLong(const std::string& text, long low, long high, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol reports overflow through errno but never clears it, so an old error would otherwise
    // look like one of this call.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    value = v;
    return true;
}

// Takes text only if all of it is a number from low to 1e9; otherwise value keeps its default.
// That lets callers pass an option's field directly.
bool parseDouble(const std::string& text, double low, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Written as !(v >= low) so that "nan", for which every comparison is false, is refused too.
    // The upper limit also keeps out "inf".
    if (*end != '\0' || !(v >= low) || v > 1e9) return false;
    value = v;
    return true;
}

// Splits "--name=value" or "--name value"; returns false when the value is missing.
bool optionValue(int argc, char** argv, int& i, std::string& name, std::string& value) {
    // Set before a value is looked for, so that callers can name the option when the value is
    // missing.
    name = argv[i];
    const size_t equals = name.find('=');
    if (equals != std::string::npos) {
        // Split at the first '=', so "--out=a=b.cap" gives --out and a=b.cap. Here i stays where
        // it is, and "--out=" counts as a value that is empty.
        value = name.substr(equals + 1);
        name = name.substr(0, equals);
        return true;
    }
    if (i + 1 >= argc) return false;
    // Moves i on to the value, so the caller's loop goes on with the argument after it. The value
    // may itself begin with "-".
    value = argv[++i];
    return true;
}

// Reads the options of "play" and runs the session; the recording must come first, before any
// option.
int play(int argc, char** argv) {
    vesk::PlayOptions options;
    options.stop = &g_stop;
    if (argc < 3 || argv[2][0] == '-') return usageError("play needs a recording");
    options.recording = argv[2];
    for (int i = 3; i < argc; ++i) {
        std::string name, value;
        if (!optionValue(argc, argv, i, name, value)) return usageError(name + " needs a value");
        long number = 0;
        // Each condition tests the name and parses the value together, so a known option with a
        // bad value falls through to the last else: "--port 70000" ends as a bad option. Branches
        // with an empty body need no more, because their condition has already stored the value in
        // options.
        if (name == "--port" && parseLong(value, 0, 65535, number)) {
            options.port = static_cast<int>(number);
        } else if (name == "--port-file") {
            options.port_file = value;
        } else if (name == "--bind") {
            options.bind_host = value;
        } else if (name == "--speed" && parseDouble(value, 1e-3, options.speed)) {
        } else if (name == "--out") {
            options.out_path = value;
        } else if (name == "--cycles" && vesk::parseCycleRanges(value, options.cycles)) {
        } else if (name == "--silent-after-cycle" && parseLong(value, 0, 1L << 30, number)) {
            options.silent_after_cycle = number;
        } else if (name == "--garble" && parseLong(value, 0, 4294967295L, number)) {
            options.garble = true;
            // The range check above ends at the largest 32-bit value, so the cast loses nothing.
            options.garble_seed = static_cast<uint32_t>(number);
        } else if (name == "--timeout" && parseDouble(value, 0.001, options.timeout)) {
        } else if (name == "--handshake" && parseLong(value, 1, 1000000, number)) {
            // Counted from 1, as the usage says, so 0 is refused.
            options.handshake = static_cast<int>(number);
        } else if (name == "--no-such-team" && parseLong(value, 0, 1000000, number)) {
            options.no_such_team = static_cast<int>(number);
        } else {
            return usageError("bad option " + name + " " + value);
        }
    }
    return vesk::runPlay(options, std::cout, std::cerr);
}

// Reads the options of "record" and runs the proxy. There is no recording to name first, so
// options start at argv[2].
int record(int argc, char** argv) {
    vesk::RecordOptions options;
    options.stop = &g_stop;
    for (int i = 2; i < argc; ++i) {
        std::string name, value;
        if (!optionValue(argc, argv, i, name, value)) return usageError(name + " needs a value");
        long number = 0;
        if (name == "--port" && parseLong(value, 0, 65535, number)) {
            options.port = static_cast<int>(number);
        } else if (name == "--port-file") {
            options.port_file = value;
        } else if (name == "--bind") {
            options.bind_host = value;
        } else if (name == "--server-host") {
            options.server_host = value;
        } else if (name == "--server-port" && parseLong(value, 1, 65535, number)) {
            options.server_port = static_cast<int>(number);
        } else if (name == "--out") {
            options.out_path = value;
        } else if (name == "--timeout" && parseDouble(value, 0.001, options.timeout)) {
        } else {
            return usageError("bad option " + name + " " + value);
        }
    }
    // The option refuses 0, so a 0 here means that no server port was given.
    if (options.server_port == 0) return usageError("record needs --server-port");
    if (options.out_path.empty()) return usageError("record needs --out");
    return vesk::runRecord(options, std::cout, std::cerr);
}

// What the command line of measure asks for. It is filled completely before the first fork, and
// each child works on its own copy.
struct MeasureOptions {
    std::vector<std::string> recordings;
    std::string truth;
    std::vector<std::string> analyses = {"classic", "motion"};
    // Tells "--analysis both" from no --analysis at all, which leave the same list in analyses;
    // measure needs the difference to refuse the option beside --fitness.
    bool analysis_given = false;
    bool periods = false;
    std::string svg_dir;
    bool fitness = false;
    std::vector<std::string> fitness_truths;  // one per recording, or none for the default names
};

// The players in the table of the worst of a fitness measurement.
const size_t WORST_PLAYERS = 5;

// The part after the last slash: "runs/game.cap" gives "game.cap", and a name without a slash is
// returned whole.
std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool endsWith(const std::string& text, const std::string& end) {
    // Strictly longer, so a name that is nothing but the ending does not match: ".csv" alone is
    // not taken for a truth file.
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The recording's name with suffix in place of .cap or .cap.gz.
std::string companionOf(const std::string& recording, const std::string& suffix) {
    // With ".truth.json", both "game.cap" and "game.cap.gz" give "game.truth.json". The folder
    // stays in the name, so the companion is looked for beside the recording.
    for (const std::string ext : {".cap.gz", ".cap"}) {
        if (endsWith(recording, ext)) {
            return recording.substr(0, recording.size() - ext.size()) + suffix;
        }
    }
    // A recording with another ending keeps its whole name: "game.txt" gives
    // "game.txt.truth.json".
    return recording + suffix;
}

// Measures one recording with every analysis asked for. Runs in a process of its own: the
// parameters and player types of a match are process-wide, as in the coach.
int measureOne(const MeasureOptions& options, size_t index) {
    const std::string& recording = options.recordings[index];
    vesk::TypeTimeline truth;
    std::string error;
    const std::string truth_path =
        options.truth.empty() ? companionOf(recording, ".truth.json") : options.truth;
    // Read before any analysis runs, so a missing truth file is reported without replaying the
    // match.
    if (!vesk::readTypeTimeline(truth_path, truth, error)) {
        std::cerr << "kestro_replay: " << error << std::endl;
        return vesk::STATUS_SETUP_FAILED;
    }

    std::vector<vesk::TypeAnalysisRun> runs;
    std::vector<vesk::TypeScore> scores;
    for (const std::string& analysis : options.analyses) {
        // The run is filled in place at the end of runs, and its score is appended to scores
        // afterwards. Equal indices therefore belong to the same analysis, also when both lists go
        // to the drawing below.
        runs.emplace_back();
        if (!vesk::runTypeAnalysis(recording, analysis, runs.back(), error)) {
            std::cerr << "kestro_replay: " << recording << ": " << error << std::endl;
            return vesk::STATUS_SETUP_FAILED;
        }
        scores.push_back(vesk::scoreTypeAnalysis(runs.back(), truth));
        // Refers into scores and stays valid only until the next push_back, so it must not be kept
        // beyond this turn of the loop.
        const vesk::TypeScore& score = scores.back();
        const std::vector<long> latencies = score.latencies();
        char line[256];
        // The widths repeat those of the heading that measure prints; change both together to keep
        // the columns aligned. A name longer than 46 characters is not cut but pushes the rest of
        // its line to the right.
        std::snprintf(line, sizeof(line), "%-46s %-8s %7zu %6d %6d", baseName(recording).c_str(),
                      analysis.c_str(), score.periods.size(), score.identified(), score.wrong());
        std::cout << line;
        // With nothing identified there is no median, and back() on an empty vector is undefined,
        // so dashes fill both columns at the same widths.
        if (latencies.empty()) {
            std::cout << "       -        -\n";
        } else {
            // The last element goes under "largest", which relies on latencies() returning them in
            // rising order.
            std::snprintf(line, sizeof(line), " %7.1f %8ld\n", vesk::medianOf(latencies),
                          latencies.back());
            std::cout << line;
        }
        if (options.periods) {
            for (const vesk::TypePeriodScore& p : score.periods) {
                std::cout << "    " << runs.back().their_side << ' ' << p.unum << ": type "
                          << p.type << " from cycle " << p.start;
                // A negative value marks a period that was never identified. Otherwise the latency
                // counts from the period's start: start 3000 and identified 3120 give 120.
                if (p.identified >= 0) {
                    std::cout << ", identified at " << p.identified << " (latency "
                              << p.identified - p.start << ")\n";
                } else {
                    std::cout << ", not identified\n";
                }
            }
            for (const vesk::TypeConclusion& c : score.conclusions) {
                // Right conclusions already show as identified periods above, so only the wrong
                // ones are listed.
                if (!c.right) {
                    std::cout << "    wrong: " << runs.back().their_side << ' ' << c.unum
                              << " type " << c.type << " at cycle " << c.cycle << "\n";
                }
            }
        }
    }

    if (!options.svg_dir.empty()) {
        const std::string path = options.svg_dir + "/" + baseName(recording) + ".svg";
        std::ofstream svg(path);
        vesk::writeTypeTimelineSvg(svg, baseName(recording), truth, runs, scores);
        // Also catches a file that could not be opened, for instance because the folder does not
        // exist: the stream has then failed already and flush does not clear that.
        if (!svg.flush()) {
            std::cerr << "kestro_replay: cannot write " << path << std::endl;
            return vesk::STATUS_SETUP_FAILED;
        }
    }
    // Needed here because the child leaves through _exit, which does not flush the output streams.
    std::cout << std::flush;
    return vesk::STATUS_BYE;
}

// Measures the fitness estimates of one recording, in a process of its own as measureOne.
int measureFitnessOne(const MeasureOptions& options, size_t index) {
    const std::string& recording = options.recordings[index];
    // Truth files given by hand are paired with recordings by position; measure has checked that
    // there are as many of one as of the other.
    const std::string truth_path = options.fitness_truths.empty()
                                       ? companionOf(recording, ".fitness.csv.gz")
                                       : options.fitness_truths[index];
    std::vector<vesk::FitnessRow> truth;
    std::string error;
    if (!vesk::readFitnessFile(truth_path, truth, error)) {
        std::cerr << "kestro_replay: " << error << std::endl;
        return vesk::STATUS_SETUP_FAILED;
    }
    vesk::FitnessRun run;
    // The replay mutes cout and cerr only until it returns, so its error can be printed here.
    if (!vesk::runFitnessEstimate(recording, run, error)) {
        std::cerr << "kestro_replay: " << recording << ": " << error << std::endl;
        return vesk::STATUS_SETUP_FAILED;
    }
    const vesk::FitnessScore score = vesk::scoreFitness(run.rows, truth, run.stamina_capacity);
    vesk::writeFitnessReport(std::cout, baseName(recording), baseName(truth_path), score,
                             run.stamina_capacity, WORST_PLAYERS);

    if (!options.svg_dir.empty()) {
        // The truth holds many rows per player; the set leaves each side and number once, in
        // order. Nobody is filtered out here, so number 1 is included although scoreFitness passes
        // over him.
        std::set<std::pair<char, int>> players;
        for (const vesk::FitnessRow& row : truth) players.insert({row.side, row.unum});
        for (const auto& [side, unum] : players) {
            // The side is a char and is appended as a letter: "game.cap" with side l and number 9
            // gives "game.cap-l9.svg".
            const std::string path = options.svg_dir + "/" + baseName(recording) + "-" + side +
                                     std::to_string(unum) + ".svg";
            std::ofstream svg(path);
            vesk::writeFitnessSvg(svg, baseName(recording), side, unum, run, truth, run.stamina_max,
                                  run.stamina_capacity);
            // The first file that fails ends the measurement of this recording with an error;
            // files written before it stay.
            if (!svg.flush()) {
                std::cerr << "kestro_replay: cannot write " << path << std::endl;
                return vesk::STATUS_SETUP_FAILED;
            }
        }
    }
    // As in measureOne, the report would otherwise be lost when the child leaves.
    std::cout << std::flush;
    return vesk::STATUS_BYE;
}

// A truth file of the fitness measure, as --fitness tells it from a recording.
bool isFitnessFile(const std::string& name) {
    // Decides by the ending alone and does not look whether the file exists.
    return endsWith(name, ".csv") || endsWith(name, ".csv.gz");
}

// Reads the command line of measure, checks which options go together, then measures the
// recordings one after another, each in a child process. Only the children's exit statuses come
// back; their results are printed by the children themselves.
int measure(int argc, char** argv) {
    MeasureOptions options;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options without a fixed value are handled before optionValue, which would take the next
        // argument, possibly a recording, as their value.
        if (arg == "--periods") {
            options.periods = true;
            continue;
        }
        if (arg == "--fitness") {
            options.fitness = true;
            // Its truth file is optional: the next argument when it names one.
            if (i + 1 < argc && isFitnessFile(argv[i + 1])) {
                // In "--fitness a.csv.gz b.cap" the first name is the truth and the second a
                // recording; in "--fitness b.cap" the name is left for the next turn of the loop.
                options.fitness_truths.push_back(argv[++i]);
            }
            continue;
        }
        if (arg.compare(0, 2, "--") != 0) {
            // Recordings may stand anywhere between the options; their order decides which truth
            // file each one gets.
            options.recordings.push_back(arg);
            continue;
        }
        std::string name, value;
        if (!optionValue(argc, argv, i, name, value)) return usageError(name + " needs a value");
        if (name == "--truth") {
            options.truth = value;
        } else if (name == "--analysis" && (value == "motion" || value == "classic")) {
            // Replaces the default list, so a single analysis runs alone, and a later --analysis
            // overrides an earlier one.
            options.analyses = {value};
            options.analysis_given = true;
        } else if (name == "--analysis" && value == "both") {
            options.analyses = {"classic", "motion"};
            options.analysis_given = true;
        } else if (name == "--fitness") {
            // Reached only by the form "--fitness=F", where the value is plainly meant as the
            // truth file and its ending is not checked.
            options.fitness = true;
            options.fitness_truths.push_back(value);
        } else if (name == "--svg") {
            options.svg_dir = value;
        } else {
            return usageError("bad option " + name + " " + value);
        }
    }
    if (options.recordings.empty()) return usageError("measure needs a recording");
    // These checks wait until all arguments are read, because --fitness may come after the options
    // it excludes.
    if (options.fitness) {
        if (!options.truth.empty() || options.analysis_given || options.periods) {
            return usageError("--truth, --analysis and --periods go with the type measure");
        }
        // The option can be repeated, one truth file each time. With two recordings, one truth
        // file is refused, since it would be unclear which recording it belongs to.
        if (!options.fitness_truths.empty() &&
            options.fitness_truths.size() != options.recordings.size()) {
            return usageError("--fitness takes one truth file per recording, in order, or none");
        }
    } else {
        // One truth file describes one match, so it cannot serve several recordings.
        if (!options.truth.empty() && options.recordings.size() > 1) {
            return usageError("--truth goes with one recording");
        }
        std::printf("%-46s %-8s %7s %6s %6s %7s %8s\n", "recording", "analysis", "periods", "right",
                    "wrong", "median", "largest");
        // Flushed before the first fork: a heading still in the buffer would be copied into each
        // child and printed again when the child flushes.
        std::fflush(stdout);
    }

    int status = vesk::STATUS_BYE;
    for (size_t index = 0; index < options.recordings.size(); ++index) {
        // A fresh process per recording starts with the parameters and player types as they were
        // before any match, so one recording cannot affect the next.
        const pid_t child = fork();
        if (child < 0) {
            std::perror("fork");
            return vesk::STATUS_SETUP_FAILED;
        }
        if (child == 0) {
            // _exit ends the child without running the exit handlers and without flushing buffers
            // copied from the parent, and its status tells the parent how the recording went.
            _exit(options.fitness ? measureFitnessOne(options, index) : measureOne(options, index));
        }
        int child_status = 0;
        // The handlers are installed without SA_RESTART, so a signal can break off the wait; it is
        // then repeated, or the child would be left behind. Waiting here also keeps the reports in
        // the order of the recordings.
        while (waitpid(child, &child_status, 0) < 0 && errno == EINTR) {
        }
        // A child killed by a signal, such as one that crashed, counts as failed as well. The loop
        // goes on with the other recordings, and status is never set back, so one failure is
        // enough for a failing exit.
        if (!WIFEXITED(child_status) || WEXITSTATUS(child_status) != vesk::STATUS_BYE) {
            status = vesk::STATUS_SETUP_FAILED;
        }
    }
    return status;
}

// Reads the command line of "match-record" and writes the record in this process: there is just
// one recording, so no child is needed to keep matches apart.
int matchRecord(int argc, char** argv) {
    if (argc < 3 || argv[2][0] == '-') return usageError("match-record needs a recording");
    std::string out;
    for (int i = 3; i < argc; ++i) {
        std::string name, value;
        if (!optionValue(argc, argv, i, name, value)) return usageError(name + " needs a value");
        if (name != "--out") return usageError("bad option " + name + " " + value);
        out = value;
    }
    // Also refuses "--out=", whose value is empty.
    if (out.empty()) return usageError("match-record needs --out");
    std::string error;
    // The coach's output is muted inside this call, so the reason for a failure comes back in
    // error and is printed here.
    if (!vesk::writeRecordOfRecording(argv[2], out, error)) {
        std::cerr << "kestro_replay: " << argv[2] << ": " << error << std::endl;
        return vesk::STATUS_SETUP_FAILED;
    }
    return vesk::STATUS_BYE;
}

}  // namespace

int main(int argc, char** argv) {
    // Empty when the program is started without arguments, which leads to the usage error at the
    // end.
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--help" || mode == "-h" || mode == "help") {
        std::cout << USAGE;
        return 0;
    }
    // Installed before any mode starts, so no session runs without them; the children forked by
    // measure inherit them.
    installSignalHandlers();
    if (mode == "play") return play(argc, argv);
    if (mode == "record") return record(argc, argv);
    if (mode == "measure") return measure(argc, argv);
    if (mode == "match-record") return matchRecord(argc, argv);
    return usageError(mode.empty() ? "no mode given" : "unknown mode " + mode);
}
