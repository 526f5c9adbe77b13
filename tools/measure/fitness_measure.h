#pragma once

// The fitness measurement: runs the coach's dispatch and world model over a recorded match,
// without the network, collects the fitness estimate of every player after every view, and
// compares it with the server's own game log (the recordings' *.fitness.csv.gz). The replay
// tool's "measure --fitness" prints its figures; tests assert on them.

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace vesk {

// One row of a fitness file: one player after one step.
struct FitnessRow {
    long cycle = 0;
    long stopped = 0;
    char side = 'l';
    int unum = 0;
    int type = 0;
    double stamina = 0.0;
    double effort = 0.0;
    double recovery = 0.0;
    double capacity = 0.0;
};

// The header line of a fitness file, without its line end.
extern const char FITNESS_CSV_HEADER[];

// Writes one row as a line of a fitness file, numbers to six significant digits.
void writeFitnessRow(std::ostream& os, const FitnessRow& row);

// Reads a fitness file (plain or gzipped). False with error when it cannot be read or a line
// does not follow the format.
bool readFitnessFile(const std::string& path, std::vector<FitnessRow>& out, std::string& error);

// A substitution seen in the recording or made by the coach: the cycle, the side and the number.
struct FitnessEvent {
    long cycle;
    char side;
    int unum;
};

// The coach's estimates over a whole recording.
struct FitnessRun {
    std::vector<FitnessRow> rows;
    std::vector<FitnessEvent> substitutions;
    // The match's stamina_max and stamina_capacity, as the coach was told them (or the
    // server's defaults where its protocol does not tell them).
    double stamina_max = 0.0;
    double stamina_capacity = 0.0;
};

// Replays the server's datagrams of a recording through a listening coach (the recorded
// coach's init gives the team and the protocol version) with the players' stamina and recovery
// reports heard, and collects a row per player with an estimate after every view.
bool runFitnessEstimate(const std::string& recording, FitnessRun& run, std::string& error);

// Per-cycle scores: the last row of each cycle of the truth against the last row of the same
// cycle of the estimate, for the field players (not the goalies) of both teams.
struct FitnessScore {
    long player_cycles = 0;  // truth rows of field players scored
    long missing = 0;        // of those, with no estimate
    long capacity_ok = 0;    // within 3% of stamina_capacity
    long stamina_ok = 0;     // within 800
    long recovery_ok = 0;    // within 0.05
    long effort_ok = 0;      // within 0.05
    // The largest errors, and where they were: side, number and cycle.
    struct Worst {
        double error = 0.0;
        char side = 'l';
        int unum = 0;
        long cycle = 0;
    };
    Worst capacity, stamina, recovery, effort;
    // Per player ("l7"): player-cycles and those within each bound, for the table of the worst.
    struct PlayerScore {
        long cycles = 0;
        long capacity_ok = 0;
        long stamina_ok = 0;
        long recovery_ok = 0;
        long effort_ok = 0;
    };
    std::map<std::pair<char, int>, PlayerScore> players;
    // The player-cycles with no estimate, in the order of the truth (by cycle, side, number).
    struct Place {
        long cycle = 0;
        char side = 'l';
        int unum = 0;
    };
    std::vector<Place> missed;

    double share(long ok) const { return player_cycles > 0 ? double(ok) / player_cycles : 0.0; }
};

// Scores estimates, a replay's (FitnessRun::rows) or a coach's own fitness log, against the
// truth.
FitnessScore scoreFitness(const std::vector<FitnessRow>& estimate,
                          const std::vector<FitnessRow>& truth, double stamina_capacity);

// Prints the figures of one recording (the format is in the replay tool's usage text): the
// player-cycles and the missing ones (their first ten cycles), per value its bound, share and worst
// error, and a table of the players with most values out of bounds, at most worst_players of them.
void writeFitnessReport(std::ostream& os, const std::string& recording, const std::string& truth,
                        const FitnessScore& score, double stamina_capacity, size_t worst_players);

// An SVG picture of one player: true and estimated stamina (upper panel, 0 to stamina_max) and
// capacity (lower panel, 0 to stamina_capacity) over the match, the last row of each cycle,
// with the player's substitutions as vertical lines.
void writeFitnessSvg(std::ostream& os, const std::string& title, char side, int unum,
                     const FitnessRun& run, const std::vector<FitnessRow>& truth,
                     double stamina_max, double stamina_capacity);

}  // namespace vesk
