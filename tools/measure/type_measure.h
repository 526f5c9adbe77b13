#pragma once

// The type measurement: runs the coach's message dispatch, world model and one of its analyses
// of the opponents' player types over a recorded match, without the network, and compares what
// the analysis held of every opponent's type, cycle by cycle, with the server's own game log
// (the truth files). The replay tool's "measure" mode prints its figures; tests assert on them.

#include <ostream>
#include <string>
#include <vector>

#include "tools/measure/truth_file.h"

namespace vesk {

// What an analysis held of the opponents' types over a whole recording.
struct TypeAnalysisRun {
    std::string inference;  // "motion" or "classic"
    char their_side = 'r';  // the opponents' side letter
    long last_cycle = 0;
    // Every change of what the analysis held of one opponent: -1 while his type is open.
    struct Change {
        long cycle;
        int unum;
        int type;
    };
    std::vector<Change> changes;
};

// Replays the server's datagrams of a recording (the coach's own init line gives the team name
// and the protocol version) through a coach agent whose --type_inference is inference. The
// coach's output is silenced. False with error when the recording cannot be read or the
// option is refused.
bool runTypeAnalysis(const std::string& recording, const std::string& inference,
                     TypeAnalysisRun& run, std::string& error);

// One period of one opponent on one type, from the first cycle the game log shows it until the
// next period of the same player.
struct TypePeriodScore {
    int unum = 0;
    int type = 0;
    long start = 0;
    long end = -1;         // the next period's start; -1 for the last one
    long identified = -1;  // the first cycle of the period at which the analysis held the type
};

// A change of what the analysis held to a definite type, and whether the game log agrees.
struct TypeConclusion {
    long cycle;
    int unum;
    int type;
    bool right;
};

struct TypeScore {
    std::vector<TypePeriodScore> periods;
    std::vector<TypeConclusion> conclusions;

    int identified() const;
    int wrong() const;
    // Latencies (identified - start) of the identified periods, in increasing order.
    std::vector<long> latencies() const;
};

// Compares a run with the truth of the opponents' side. Players on the default type from the
// start who never changed have nothing to identify and are left out.
TypeScore scoreTypeAnalysis(const TypeAnalysisRun& run, const TypeTimeline& truth);

// The median of sorted values (the mean of the middle two for an even count); 0 when empty.
double medianOf(const std::vector<long>& sorted);

// An SVG picture of the opponents' true type periods as bars, one row per player, with each
// analysis' conclusions as marks above them: right ones green, wrong ones red.
void writeTypeTimelineSvg(std::ostream& os, const std::string& title, const TypeTimeline& truth,
                          const std::vector<TypeAnalysisRun>& runs,
                          const std::vector<TypeScore>& scores);

}  // namespace vesk
