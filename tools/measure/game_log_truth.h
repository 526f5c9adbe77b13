#pragma once

// The truth of a match as the server's own game log holds it, in the forms the page and the
// live-match figures compare the coach with: the teams, the final score, the length of a half
// and every player's type periods (as a truth file gives them), and every player's fitness after
// every step (as a fitness file's rows). So a match against any team, whose game log is all there
// is, is measured as the recordings are.

#include <vector>

#include "tools/measure/fitness_measure.h"
#include "tools/measure/game_log.h"
#include "tools/measure/truth_file.h"

namespace vesk {

// A type period starts at the first step that shows the player with that type.
TruthMatch truthFromGameLog(const GameLog& log);

// One row per player present in each step, in the order of the steps, left team first.
std::vector<FitnessRow> fitnessFromGameLog(const GameLog& log);

// The last cycle the log shows; 0 when it has no step.
long lastLoggedCycle(const GameLog& log);

}  // namespace vesk
