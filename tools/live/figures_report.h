#pragma once

// Writes the live-match figures as kestro_live_figures prints them, in exact lines
// (docs/live-matches.md gives each), and the same figures as one JSON object for the live tests
// and the benchmark to read.

#include <ostream>
#include <vector>

#include "tools/live/exhaustion.h"
#include "tools/live/live_figures.h"
#include "tools/live/substitution_bound.h"

namespace vesk {

void writeLiveFigures(std::ostream& os, const LiveFigures& f);
void writeLiveFiguresJson(std::ostream& os, const LiveFigures& f);

void writeBound(std::ostream& os, const SubstitutionBound& bound);
void writeBoundJson(std::ostream& os, const SubstitutionBound& bound);

void writeSpared(std::ostream& os, const std::vector<SparedSteps>& spared,
                 const MatchHalves& halves);
void writeSparedJson(std::ostream& os, const std::vector<SparedSteps>& spared);

}  // namespace vesk
