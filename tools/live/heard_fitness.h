#pragma once

// What our players heard of the coach's fitness messages, scored against the server's game log.
// The players log each fitness message they hear as one JSON line, as kestro_hear prints it
// ({"heard": T, "for": C, "side": "l", "players": [{"side": "l", "unum": 2, "stamina": 3900,
// "capacity": 0.87, "recovery": 1.0, "effort": 1.0, "known": true}, ...]}, null for a value the
// message does not give). Each told value is held against the truth at the hearing cycle (the
// last step of that cycle; a cycle the log has no step for, before a kick-off or at the cycle
// that ends a half, is scored at the next step), for our team and the opponents apart; and at
// every cycle of regular time after the first message, the last value heard of each player
// against the truth, which is what the team held. docs/live-matches.md defines the figures.

#include <string>
#include <vector>

#include "tools/measure/game_log.h"

namespace vesk {

// One player's entry of a message; NaN for a value the message does not give.
struct HeardPlayer {
    char side = 'l';
    int unum = 0;
    bool known = false;
    double stamina = 0.0;
    double capacity = 0.0;  // a share of stamina_capacity
    double recovery = 0.0;
    double effort = 0.0;
};

struct HeardFitness {
    long heard = 0;      // the hear line's cycle
    long for_cycle = 0;  // the cycle the values are for
    char side = 'l';     // the coach's
    std::vector<HeardPlayer> players;
};

// Reads the players' log. False with error ("line N: what") at the first line that is not such
// an object; an empty log is no error.
bool parseHeardLog(const std::string& text, std::vector<HeardFitness>& out, std::string& error);

// Told values within their bounds, per value.
struct ToldTally {
    long told = 0;
    long ok = 0;
    double share() const { return told > 0 ? double(ok) / told : 0.0; }
};

struct ToldScore {
    long entries = 0;     // player entries scored: known, and present in the log at that step
    long unknown = 0;     // entries the coach marked as not known well enough
    ToldTally stamina;    // within 800
    ToldTally capacity;   // within 3% of stamina_capacity
    ToldTally recovery;   // within 0.05
    ToldTally effort;     // within 0.05
    ToldTally exhausted;  // exhausted or not as the truth, by the substitution benchmark's rule
};

struct HeardScore {
    long messages = 0;
    long first_heard = -1;  // -1: none heard
    // Between the distinct hearing cycles of regular time: the lower median and the longest;
    // -1 with fewer than two.
    long gap_median = -1;
    long gap_longest = -1;
    // Cycles of regular time at which the server allowed a message while the last one heard was
    // 300 or more cycles old, with none heard in the 70 that followed; a run of such cycles in a
    // row is one chance.
    long missed_chances = 0;
    ToldScore ours, theirs;            // at the hearing
    ToldScore held_ours, held_theirs;  // what the team held, every cycle of regular time
    long held_cycles = 0;              // the cycles of regular time scored for what was held
};

// The cycles up to last at which the server took a freeform message, as the game log's play
// modes tell: any outside play_on but time_over, when the match is over; in play_on those more
// than freeform_wait_period after play resumed whose distance from it, modulo that period, is
// below freeform_send_period. Play resumed at the latest of play_on_starts (the referee's, from
// the text log, in order) up to the cycle, or where the log's modes turn to play_on when that
// is later or there are none.
std::vector<long> freeformAllowedCycles(const GameLog& log, long last,
                                        const std::vector<long>& play_on_starts = {});

// The players' messages (in any order) against the game log, for the team on side ours.
HeardScore scoreHeard(const std::vector<HeardFitness>& heard, const GameLog& log, char ours,
                      const std::vector<long>& play_on_starts = {});

}  // namespace vesk
