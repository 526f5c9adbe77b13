#pragma once

// Writes the match's page for kestro_report: one self-contained HTML file (inline CSS and SVG,
// no script, nothing fetched) drawn from a match record, with the match at a glance (score,
// goals, play modes), the opponents' types as the coach knew them, every player's fitness, the
// teams' formations and heat maps, and tables of the coach's substitutions and messages. With
// the truth files the true type periods and the game log's fitness go beside the coach's.
// Every mark carries a data-mark attribute and every chart a data-chart one, so that tests can
// count them in the browser's document.

#include <ostream>
#include <vector>

#include "tools/measure/fitness_measure.h"
#include "tools/measure/truth_file.h"
#include "tools/report/report_record.h"

namespace vesk {

// truth and fitness_truth may be null.
void writeReportPage(std::ostream& os, const MatchData& match, const TruthMatch* truth,
                     const std::vector<FitnessRow>* fitness_truth);

}  // namespace vesk
