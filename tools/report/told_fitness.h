#pragma once

// The fitness values the coach told its players, as the page draws them beside its estimate and
// the truth: each fitness message the record keeps (kind "tell"), decoded with the hearing
// library the players use, gives every player's stamina and capacity for the cycle the message
// is for. A text the library cannot read gives nothing: the page draws what was told, not a
// guess.

#include <ostream>
#include <vector>

#include "tools/report/report_record.h"

namespace vesk {

struct ToldValue {
    long said = 0;       // the cycle the coach said it
    long for_cycle = 0;  // the cycle the values are for
    char side = 'l';
    int unum = 0;
    double stamina = 0.0;   // NaN: not told
    double capacity = 0.0;  // what is left, a share of stamina_capacity; NaN: not told
    bool refused = false;   // the server did not take the message: the players never heard it
};

// The told values of every known player of every fitness message in the record.
std::vector<ToldValue> toldValues(const MatchData& match);

// Where a player's fitness panel lies on the page: cycles from 0 to end across [left, left +
// width], values from 0 (bottom) to the maximum (top) over [top, top + height].
struct ToldPanel {
    double left;
    double width;
    long end;
    double top;
    double height;
};

// One player's told stamina (an open circle, 0 to stamina_max) and capacity (an open square, 0
// to 1 of stamina_capacity; none where capacity_max is not above 0) at the cycles they were for,
// each with its title; grey for a message the server refused.
void writeToldMarks(std::ostream& os, const std::vector<ToldValue>& told, char side, int unum,
                    const ToldPanel& panel, double stamina_max, double capacity_max);

}  // namespace vesk
