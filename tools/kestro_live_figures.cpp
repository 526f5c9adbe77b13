// kestro_live_figures: the figures of a live match against the real server, read from the files
// its folder holds (the server's game log and text log, the coach's match record and fitness
// log); the hindsight bound of a run without substitutions; and the steps each substitution of
// a run spared against a run without them. docs/live-matches.md defines every figure.

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/live/exhaustion.h"
#include "tools/live/figures_report.h"
#include "tools/live/live_figures.h"
#include "tools/live/run_folder.h"
#include "tools/live/substitution_bound.h"

namespace {

// Goes to standard output with exit status 0 for --help, and to standard error after the message
// when the options are bad.
const char USAGE[] =
    "usage: kestro_live_figures RUNDIR --team NAME [--json OUT]\n"
    "       kestro_live_figures bound RUNDIR --team NAME [--json OUT]\n"
    "       kestro_live_figures spared OFFDIR RUNDIR --team NAME [--json OUT]\n"
    "\n"
    "RUNDIR holds match.rcg (the server's game log, version 5 or 6), match.rcl (its text log),\n"
    "coach-NAME.jsonl (the coach's match record), coach-NAME.fitness.csv (its fitness log) and\n"
    "heard-NAME.jsonl (what our players heard of the coach), each also as .gz; only the game\n"
    "log is required, and a figure that needs a missing file is left out with a line saying\n"
    "why. NAME is our team.\n"
    "\n"
    "figures: the score; our changes after the kick-off (the server's time, play mode, player,\n"
    "type, whether the game log shows it, the server's answer, the coach's reason); our\n"
    "exhausted player-steps per half (steps, stopped clock included, in which a field player's\n"
    "stamina is below effort_dec_thr * stamina_max with his capacity used up); the fitness\n"
    "estimate's shares against the game log in regular and extra time; the opponents' changes\n"
    "of type after the kick-off and when the coach identified each; with the players' log\n"
    "heard-NAME.jsonl (live_match.sh --messages on), the coach's fitness messages said and\n"
    "refused and what the players heard of them, scored against the game log.\n"
    "bound: the best subs_max changes at the run's stoppages with at least 200 cycles of the half\n"
    "left, each player at most once a half, each worth the player's exhausted steps to the end\n"
    "of the half less those a fresh player would spend empty, one lasting as long as this one\n"
    "did from the half's kick-off.\n"
    "spared: for each change in RUNDIR, the player's exhausted steps from the change to the end\n"
    "of its half in OFFDIR (a run without changes) less those in RUNDIR.\n"
    "  --json OUT   also write the figures as one JSON object to OUT\n"
    "\n"
    "exit status: 0 figures printed; 1 bad options, or a game log that cannot be read or has no\n"
    "team NAME.\n";

// For a command line that cannot be used: the message is followed by the whole usage text. Returns
// the exit status, so that main can return the call itself.
int usageError(const std::string& message) {
    std::cerr << "kestro_live_figures: " << message << "\n" << USAGE;
    return 1;
}

// For good options whose input cannot be loaded or whose JSON cannot be written; the usage text
// would not help there, so only the message is printed.
int failure(const std::string& message) {
    std::cerr << "kestro_live_figures: " << message << std::endl;
    return 1;
}

// The command line as parseOptions leaves it. An empty team means none was given and is refused;
// an empty json means that no JSON file is written.
struct Options {
    std::string mode;  // "figures", "bound" or "spared"
    // One folder for figures and bound; for spared OFFDIR comes first and RUNDIR second, and main
    // relies on that order.
    std::vector<std::string> dirs;
    std::string team;
    std::string json;
};

// Fills options from the command line. On false, error holds the reason and options may be half
// filled, so they must not be used. When an option is repeated, its last value counts.
bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
    int i = 1;
    options.mode = "figures";
    // The mode word counts only as the first argument. In "--team A bound" the word bound is taken
    // as a folder, and the mode stays figures.
    if (argc > 1 && (std::string(argv[1]) == "bound" || std::string(argv[1]) == "spared")) {
        options.mode = argv[1];
        i = 2;
    }
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--team" || arg == "--json") {
            // Keeps the ++i below inside argv. The value is taken as it stands, even when it
            // starts with a dash.
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            (arg == "--team" ? options.team : options.json) = argv[++i];
        } else if (arg.compare(0, 1, "-") == 0) {
            error = "bad option " + arg;
            return false;
        } else {
            options.dirs.push_back(arg);
        }
    }
    // Checked after the loop because folders and options may come in any order. "spared A --team X
    // B" gives the two folders A and B, while "spared A --team X" is refused.
    const size_t dirs = options.mode == "spared" ? 2 : 1;
    if (options.dirs.size() != dirs) {
        error = options.mode == "spared" ? "spared needs OFFDIR and RUNDIR" : "needs one RUNDIR";
        return false;
    }
    if (options.team.empty()) {
        error = "needs --team NAME";
        return false;
    }
    return true;
}

// Prints with write and, with --json, writes the JSON too.
template <typename Text, typename Json>
int report(const Options& options, Text write, Json json) {
    // The text is printed and flushed before the JSON file is opened, so the figures are already
    // out when that file fails and the exit status becomes 1.
    write(std::cout);
    std::cout << std::flush;
    if (options.json.empty()) return 0;
    std::ofstream out(options.json);
    json(out);
    // One check covers the whole file: a failed open or write leaves the stream in a failed state,
    // and the flush brings out errors still waiting in the buffer.
    if (!out.flush()) return failure("cannot write " + options.json);
    return 0;
}

}  // namespace

// Each mode loads its input, computes its result and ends in report, whose return value is the
// exit status. The figures mode needs the whole run folder; the other two work from game logs
// alone.
int main(int argc, char** argv) {
    // Looked for only in first place; later on the line, --help or -h is refused by parseOptions
    // as a bad option.
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << USAGE;
        return 0;
    }
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) return usageError(error);

    if (options.mode == "figures") {
        vesk::RunFolder run;
        if (!vesk::loadRunFolder(options.dirs[0], options.team, run, error)) {
            return failure(error);
        }
        const vesk::LiveFigures figures = vesk::liveFigures(run);
        // The lambdas hold references to locals, which is fine because report calls them before it
        // returns.
        return report(
            options, [&](std::ostream& os) { vesk::writeLiveFigures(os, figures); },
            [&](std::ostream& os) { vesk::writeLiveFiguresJson(os, figures); });
    }

    // The last folder is RUNDIR in both remaining modes: the only one for bound, the second for
    // spared.
    vesk::GameLog run;
    char side = 0;
    if (!vesk::loadGameLog(options.dirs.back(), options.team, run, side, error)) {
        return failure(error);
    }
    if (options.mode == "bound") {
        const vesk::SubstitutionBound bound = vesk::substitutionBound(run, side);
        return report(
            options, [&](std::ostream& os) { vesk::writeBound(os, bound); },
            [&](std::ostream& os) { vesk::writeBoundJson(os, bound); });
    }

    // The run without changes gets a side of its own, since the team may have played on the other
    // side there.
    vesk::GameLog off;
    char off_side = 0;
    if (!vesk::loadGameLog(options.dirs[0], options.team, off, off_side, error)) {
        return failure(error);
    }
    // The order of arguments matters: the log without changes comes first, then the run whose
    // changes are measured.
    const std::vector<vesk::SparedSteps> spared = vesk::sparedSteps(off, off_side, run, side);
    // Taken from the run with the changes, as sparedSteps does itself, so that the halves printed
    // match those used for counting.
    const vesk::MatchHalves halves = vesk::matchHalves(run);
    return report(
        options, [&](std::ostream& os) { vesk::writeSpared(os, spared, halves); },
        [&](std::ostream& os) { vesk::writeSparedJson(os, spared); });
}
