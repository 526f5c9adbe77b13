/*
 * Prints match figures that were computed elsewhere, each set in two forms: text lines for a
 * reader and one JSON object ended by a newline for a program. Little is worked out here beyond
 * differences and the sum of spared steps; shares, acceptances and worths come from the structs'
 * own methods. A non-empty "missing" string marks a block whose numbers must not be read: the text
 * then gives the reason or drops the block, while the JSON writes null. The helpers in the unnamed
 * namespace write one nested block each, and the caller writes the key or separator before it.
 */
#include "tools/live/figures_report.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "vesk/online_coach/match_record.h"

namespace vesk {

namespace {

// Fixed at four decimals whatever the stream's own precision is, so 2 of 3 prints as 0.6667 in the
// text and in the JSON alike. A ToldTally with nothing told has share 0.0 and prints as 0.0000,
// just like one where every told value was wrong.
std::string share(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.4f", value);
    return text;
}

// Keeps an empty answer or reason visible in the text line. The JSON writer passes such strings on
// empty instead.
std::string orDash(const std::string& text) { return text.empty() ? "-" : text; }

// Only player_cycles and missing are printed raw. The four ok figures go through s.share first, so
// its denominator applies to this line and to writeFitnessJson together.
void writeFitness(std::ostream& os, const char* period, const FitnessScore& s) {
    os << "fitness in " << period << ": " << s.player_cycles << " player-cycles, " << s.missing
       << " missing; capacity " << share(s.share(s.capacity_ok)) << ", stamina "
       << share(s.share(s.stamina_ok)) << ", recovery " << share(s.share(s.recovery_ok))
       << ", effort " << share(s.share(s.effort_ok)) << "\n";
}

// Writes a complete object without key or leading comma, so it can follow any key the caller has
// just written.
void writeFitnessJson(std::ostream& os, const FitnessScore& s) {
    os << "{\"player_cycles\":" << s.player_cycles << ",\"missing\":" << s.missing
       << ",\"capacity\":" << share(s.share(s.capacity_ok))
       << ",\"stamina\":" << share(s.share(s.stamina_ok))
       << ",\"recovery\":" << share(s.share(s.recovery_ok))
       << ",\"effort\":" << share(s.share(s.effort_ok)) << "}";
}

// The shares of told values within their bounds.
void writeTold(std::ostream& os, const std::string& what, const ToldScore& s, const char* told,
               const char* untold) {
    // The caller's text in what must bring its own trailing separator, as in "ours: ", because the
    // count follows directly. The words told and untold differ by use: at the hearing s.unknown
    // counts entries marked not known, but in the held figures it counts players of whom no known
    // entry had been heard yet.
    os << "  " << what << s.entries << ' ' << told << ", " << s.unknown << ' ' << untold
       << "; capacity " << share(s.capacity.share()) << ", stamina " << share(s.stamina.share())
       << ", recovery " << share(s.recovery.share()) << ", effort " << share(s.effort.share())
       << ", exhausted " << share(s.exhausted.share()) << "\n";
}

// The first line and the refusals come from fields of f itself and tell what was said; everything
// after them comes from f.heard and tells what arrived.
void writeHeard(std::ostream& os, const LiveFigures& f) {
    const HeardScore& h = f.heard;
    os << "told: " << f.told_said << " fitness messages said, " << f.told_refused.size()
       << " refused, " << f.told_unanswered << " unanswered; " << f.types_known
       << " opponents' types made known, " << f.types_late
       << " told later than the first cycle allowed\n";
    for (const MatchData::Told& t : f.told_refused) {
        os << "  refused at cycle " << t.cycle << ": " << t.answer << "\n";
    }
    os << "heard: " << h.messages << " fitness messages";
    // Cycle 0 is a valid hearing, so the test is against the -1 that stands for none.
    if (h.first_heard >= 0) os << ", the first at cycle " << h.first_heard;
    os << "; gaps in regular time: ";
    // scoreHeard sets the median and the longest gap together, so testing one covers both. They
    // stay -1 with fewer than two distinct hearing cycles in regular time.
    if (h.gap_median < 0) {
        os << "none";
    } else {
        os << "median " << h.gap_median << ", longest " << h.gap_longest;
    }
    os << "; " << h.missed_chances << " missed chances\n";
    writeTold(os, "at the hearing, ours: ", h.ours, "told", "unknown");
    writeTold(os, "at the hearing, theirs: ", h.theirs, "told", "unknown");
    const std::string held = "held over " + std::to_string(h.held_cycles) + " cycles, ";
    writeTold(os, held + "ours: ", h.held_ours, "held", "untold");
    writeTold(os, held + "theirs: ", h.held_theirs, "held", "untold");
}

// Starts with a comma, so it can never write the first member of an object. It gives the two
// counts and not their share, which leaves told = 0 recognisable to the reader.
void writeTallyJson(std::ostream& os, const char* name, const ToldTally& t) {
    os << ",\"" << name << "\":{\"told\":" << t.told << ",\"ok\":" << t.ok << "}";
}

// The two plain counts have to come first, since each writeTallyJson call begins with a comma.
void writeToldJson(std::ostream& os, const ToldScore& s) {
    os << "{\"entries\":" << s.entries << ",\"unknown\":" << s.unknown;
    writeTallyJson(os, "capacity", s.capacity);
    writeTallyJson(os, "stamina", s.stamina);
    writeTallyJson(os, "recovery", s.recovery);
    writeTallyJson(os, "effort", s.effort);
    writeTallyJson(os, "exhausted", s.exhausted);
    os << "}";
}

// Writes the value of the "heard" key. The -1 that HeardScore uses for "none" becomes null here,
// so a reader never meets it as a cycle or a gap.
void writeHeardJson(std::ostream& os, const LiveFigures& f) {
    const HeardScore& h = f.heard;
    os << "{\"said\":" << f.told_said << ",\"refused\":" << f.told_refused.size()
       << ",\"unanswered\":" << f.told_unanswered << ",\"refusals\":[";
    for (size_t i = 0; i < f.told_refused.size(); ++i) {
        os << (i ? "," : "") << "{\"cycle\":" << f.told_refused[i].cycle
           << ",\"answer\":" << jsonString(f.told_refused[i].answer) << "}";
    }
    os << "],\"types_known\":" << f.types_known << ",\"types_late\":" << f.types_late
       << ",\"messages\":" << h.messages
       << ",\"first\":" << (h.first_heard >= 0 ? std::to_string(h.first_heard) : "null")
       << ",\"gap_median\":" << (h.gap_median >= 0 ? std::to_string(h.gap_median) : "null")
       << ",\"gap_longest\":" << (h.gap_longest >= 0 ? std::to_string(h.gap_longest) : "null")
       << ",\"missed_chances\":" << h.missed_chances << ",\"held_cycles\":" << h.held_cycles
       << ",\"at_hearing\":{\"ours\":";
    writeToldJson(os, h.ours);
    os << ",\"theirs\":";
    writeToldJson(os, h.theirs);
    os << "},\"held\":{\"ours\":";
    writeToldJson(os, h.held_ours);
    os << ",\"theirs\":";
    writeToldJson(os, h.held_theirs);
    // The first brace closes "held", the second the whole object opened at the top.
    os << "}}";
}

// A number as JSON writes it, null for NaN.
std::string numberOrNull(double value) {
    // JSON has no NaN. The value arises for capacity_without when the run without the change does
    // not show the player.
    if (std::isnan(value)) return "null";
    char text[32];
    // Six significant digits: 45231.75 is written as 45231.8, and 130600 stays 130600.
    std::snprintf(text, sizeof(text), "%.6g", value);
    return text;
}

// A cycle, or null for none.
std::string cycleOrNull(long cycle) { return cycle >= 0 ? std::to_string(cycle) : "null"; }

}  // namespace

// The blocks come in a fixed order and each is guarded by its own missing string, so one absent
// source does not suppress the others. The exhausted line has no such guard and is written for
// every match.
void writeLiveFigures(std::ostream& os, const LiveFigures& f) {
    os << "score: " << f.team_left << ' ' << f.score_left << " - " << f.score_right << ' '
       << f.team_right << " (ours " << f.team << ", " << (f.side == 'l' ? "left" : "right")
       << ")\n";
    // The two remarks are independent of each other; a log can get neither, one or both.
    os << "game log: " << f.steps << " steps to cycle " << f.last_cycle << ", " << f.bad_lines
       << " lines skipped" << (f.cut ? ", cut in its last line" : "")
       << (f.full ? ", more steps than it reads" : "") << "\n";
    if (!f.record_missing.empty()) os << "record: left out, " << f.record_missing << "\n";

    if (!f.requests_missing.empty()) {
        os << "changes: left out, " << f.requests_missing << "\n";
    } else {
        // Refused is made less accepted, so the two add up to the number made: 5 made and 3
        // accepted gives 2 refused.
        os << "changes: " << f.changes.size() << " made, " << f.accepted() << " accepted, "
           << f.changes.size() - f.accepted() << " refused, " << f.inPlayOn() << " in play_on\n";
        for (const LiveChange& c : f.changes) {
            os << "  change at " << c.request.cycle << ',' << c.request.stopped << ' ' << c.mode
               << ": player " << c.request.unum << " to type " << c.request.type << ", "
               << (c.accepted ? "accepted from cycle " + std::to_string(c.from_cycle)
                              : std::string("refused"))
               << "; server: " << orDash(c.answer) << "; reason: " << orDash(c.why) << "\n";
        }
    }

    // The bracket is opened by the first half and closed only if there was one. Halves of 40 and
    // 80 steps give "120 player-steps (", the two named counts separated by a comma, and ")"; with
    // no halves the line ends after the total.
    os << "exhausted: " << f.exhausted.total << " player-steps";
    for (size_t h = 0; h < f.exhausted.halves.size(); ++h) {
        os << (h == 0 ? " (" : ", ") << halfName(f.halves, static_cast<int>(h)) << ": "
           << f.exhausted.halves[h];
    }
    os << (f.exhausted.halves.empty() ? "\n" : ")\n");

    if (!f.fitness_missing.empty()) {
        os << "fitness: left out, " << f.fitness_missing << "\n";
    } else {
        writeFitness(os, "regular time", f.regular);
        if (f.extra_time) writeFitness(os, "extra time", f.extra);
    }

    os << "opponents: " << f.opponents.size() << " changed after the kick-off, ";
    // The cycles of identification depend on the record. Without it neither the count nor any
    // o.identified is printed, as "not identified" would then claim something unknown.
    if (f.record_missing.empty()) {
        os << f.identified() << " identified\n";
    } else {
        os << "identified left out (no record)\n";
    }
    for (const OpponentChange& o : f.opponents) {
        os << "  " << o.change.side << o.change.unum << " to type " << o.change.type << " at cycle "
           << o.change.cycle;
        if (!f.record_missing.empty()) {
            os << "\n";
        } else if (o.identified < 0) {
            os << ": not identified\n";
        } else {
            // The delay is counted from the first cycle that shows the new type: a change at 3010
            // identified at 3050 is 40 cycles later.
            os << ": identified at cycle " << o.identified << ", " << o.identified - o.change.cycle
               << " cycles later\n";
        }
    }
    // Only runs with the messages on have the players' log.
    if (f.heard_missing.empty()) writeHeard(os, f);
}

// Unlike the text, this writes every top-level key for every match and puts null where a block is
// left out, so a reader can rely on the keys. The commas between blocks belong to the start of the
// following block; a new block must keep to that.
void writeLiveFiguresJson(std::ostream& os, const LiveFigures& f) {
    const bool record = f.record_missing.empty();
    os << "{\"team\":" << jsonString(f.team) << ",\"side\":\"" << f.side << "\""
       << ",\"teams\":{\"l\":" << jsonString(f.team_left) << ",\"r\":" << jsonString(f.team_right)
       << "},\"score\":{\"l\":" << f.score_left << ",\"r\":" << f.score_right << "}"
       << ",\"game_log\":{\"steps\":" << f.steps << ",\"last_cycle\":" << f.last_cycle
       << ",\"lines_skipped\":" << f.bad_lines << ",\"cut\":" << (f.cut ? "true" : "false")
       << ",\"full\":" << (f.full ? "true" : "false") << "}";

    // Gives the reasons for the nulls further down. heard_missing is not among them: a missing
    // heard block shows only as "heard":null.
    os << ",\"left_out\":{";
    // Becomes a comma after the first entry actually written. The loop position would not do,
    // because entries without a reason are skipped: with only "changes" and "fitness" missing,
    // "changes" must come without a comma.
    const char* comma = "";
    const std::pair<const char*, const std::string*> missing[] = {{"record", &f.record_missing},
                                                                  {"changes", &f.requests_missing},
                                                                  {"fitness", &f.fitness_missing}};
    for (const auto& [name, why] : missing) {
        if (why->empty()) continue;
        os << comma << '"' << name << "\":" << jsonString(*why);
        comma = ",";
    }
    os << "}";

    os << ",\"changes\":";
    if (!f.requests_missing.empty()) {
        os << "null";
    } else {
        os << "{\"made\":" << f.changes.size() << ",\"accepted\":" << f.accepted()
           << ",\"refused\":" << f.changes.size() - f.accepted()
           << ",\"in_play_on\":" << f.inPlayOn() << ",\"list\":[";
        for (size_t i = 0; i < f.changes.size(); ++i) {
            const LiveChange& c = f.changes[i];
            os << (i ? "," : "") << "{\"cycle\":" << c.request.cycle
               << ",\"stopped\":" << c.request.stopped << ",\"mode\":" << jsonString(c.mode)
               << ",\"unum\":" << c.request.unum << ",\"type\":" << c.request.type
               << ",\"accepted\":" << (c.accepted ? "true" : "false")
               << ",\"from_cycle\":" << cycleOrNull(c.from_cycle)
               << ",\"answer\":" << jsonString(c.answer) << ",\"why\":" << jsonString(c.why) << "}";
        }
        os << "]}";
    }

    os << ",\"exhausted\":{\"total\":" << f.exhausted.total << ",\"halves\":[";
    // A bare array in match order, so the index is the half counted from 0.
    for (size_t h = 0; h < f.exhausted.halves.size(); ++h) {
        os << (h ? "," : "") << f.exhausted.halves[h];
    }
    os << "],\"regular_halves\":" << f.halves.normalHalves() << "}";

    os << ",\"fitness\":";
    if (!f.fitness_missing.empty()) {
        os << "null";
    } else {
        // The recovery_off figures appear only in the JSON; the text form has no line for them.
        os << "{\"recovery_off\":{\"cycles\":" << f.recovery_off_cycles
           << ",\"unum\":" << f.recovery_off_unum
           << ",\"from\":" << cycleOrNull(f.recovery_off_from) << "},\"regular\":";
        writeFitnessJson(os, f.regular);
        os << ",\"extra\":";
        // A null here means there was no extra time, while null for the whole of "fitness" means
        // that the figures were left out.
        if (f.extra_time) {
            writeFitnessJson(os, f.extra);
        } else {
            os << "null";
        }
        os << "}";
    }

    // Without the record the count and each entry's "identified" are null. With it, a null entry
    // means the change was not identified, so a reader must look at left_out.record to tell the
    // two apart.
    os << ",\"opponents\":{\"changed\":" << f.opponents.size()
       << ",\"identified\":" << (record ? std::to_string(f.identified()) : "null") << ",\"list\":[";
    for (size_t i = 0; i < f.opponents.size(); ++i) {
        const OpponentChange& o = f.opponents[i];
        os << (i ? "," : "") << "{\"unum\":" << o.change.unum << ",\"type\":" << o.change.type
           << ",\"cycle\":" << o.change.cycle
           << ",\"identified\":" << cycleOrNull(record ? o.identified : -1) << "}";
    }
    os << "]},\"heard\":";
    if (f.heard_missing.empty()) {
        writeHeardJson(os, f);
    } else {
        os << "null";
    }
    os << "}\n";
}

// Each line shows the player's exhausted steps next to those of a fresh player, the two figures to
// compare when judging the worth of a change.
void writeBound(std::ostream& os, const SubstitutionBound& bound) {
    os << "bound: " << bound.total << " player-steps with " << bound.changes.size() << " of "
       << bound.subs_max << " changes\n";
    for (const BoundChange& c : bound.changes) {
        os << "  player " << c.unum << " at cycle " << c.cycle << " (" << c.mode << ", "
           << halfName(bound.halves, c.half) << "): " << c.exhausted
           << " exhausted steps to the end of the half, a fresh player " << c.fresh << ", worth "
           << c.worth() << "\n";
    }
}

void writeBoundJson(std::ostream& os, const SubstitutionBound& bound) {
    os << "{\"bound\":" << bound.total << ",\"subs_max\":" << bound.subs_max << ",\"changes\":[";
    for (size_t i = 0; i < bound.changes.size(); ++i) {
        const BoundChange& c = bound.changes[i];
        // Halves count from 0 in the structs and from 1 in this JSON, so half 0 is written as 1.
        // writeSparedJson does the same, whereas the text forms pass the index to halfName.
        os << (i ? "," : "") << "{\"unum\":" << c.unum << ",\"cycle\":" << c.cycle
           << ",\"mode\":" << jsonString(c.mode) << ",\"half\":" << c.half + 1
           << ",\"exhausted\":" << c.exhausted << ",\"fresh\":" << c.fresh
           << ",\"worth\":" << c.worth() << "}";
    }
    os << "]}\n";
}

// A change can spare a negative number, which lowers the total: 40 without and 10 with gives 30, 5
// without and 12 with gives -7, together 23. The halves serve only to name each change's half.
void writeSpared(std::ostream& os, const std::vector<SparedSteps>& spared,
                 const MatchHalves& halves) {
    long total = 0;
    for (const SparedSteps& s : spared) total += s.spared();
    os << "spared: " << total << " player-steps by " << spared.size() << " changes\n";
    for (const SparedSteps& s : spared) {
        os << "  player " << s.change.unum << " to type " << s.change.type << " at cycle "
           << s.change.cycle << " (" << halfName(halves, s.half) << "): " << s.without
           << " exhausted steps without the change, " << s.with << " with it, spared " << s.spared()
           << "\n";
    }
}

// The total is summed as in writeSpared, so both forms agree. No MatchHalves is needed because the
// half is written as a number, and capacity_without is given only in this form.
void writeSparedJson(std::ostream& os, const std::vector<SparedSteps>& spared) {
    long total = 0;
    for (const SparedSteps& s : spared) total += s.spared();
    os << "{\"spared\":" << total << ",\"changes\":[";
    for (size_t i = 0; i < spared.size(); ++i) {
        const SparedSteps& s = spared[i];
        os << (i ? "," : "") << "{\"unum\":" << s.change.unum << ",\"type\":" << s.change.type
           << ",\"cycle\":" << s.change.cycle << ",\"half\":" << s.half + 1
           << ",\"without\":" << s.without << ",\"with\":" << s.with << ",\"spared\":" << s.spared()
           << ",\"capacity_without\":" << numberOrNull(s.capacity_without) << "}";
    }
    os << "]}\n";
}

}  // namespace vesk
