#pragma once

// Reads a match record (the coach's --match_record, docs/match-report.md) whole into memory
// and checks every line, for kestro_report to draw a page from. A record is refused with an
// error naming its line when any line but the last is not a record line: a garbled record is
// not drawn. A last line without its line end is dropped: it is a write the coach did not
// finish before it was killed, and the record stays valid up to it.

#include <string>
#include <vector>

#include "tools/measure/fitness_measure.h"
#include "tools/measure/truth_file.h"

namespace vesk {

struct MatchData {
    char our_side = 'l';
    long half_cycles = 0;
    int halves = 0;
    double stamina_max = 0.0;
    double stamina_capacity = 0.0;
    std::string team_left;
    std::string team_right;

    // One of the match's player types as the coach derived it from the server's values; none
    // in a record written before the header carried them.
    struct PlayerType {
        int id;
        double speed;        // the real top speed, metres a cycle
        double stamina_inc;  // the most stamina a cycle restores
        double kickable;     // the kickable area's radius, metres
        double effort_min;
        double effort_max;
    };
    std::vector<PlayerType> player_types;

    struct Mode {
        long cycle;
        std::string word;
        int score_left;
        int score_right;
    };
    struct TypeChange {
        long cycle;
        char side;
        int unum;
        int type;  // -1: open again (an opponent substituted)
    };
    struct Substitution {
        long cycle;
        int unum;
        int type;
        std::string why;
        std::string answer;  // the server's, empty when none came
    };
    struct Text {
        long cycle;
        std::string text;
    };
    // A fitness message told to the players: said at cycle, with the values for for_cycle.
    struct Told {
        long cycle;
        long for_cycle;
        std::string text;
        std::string answer;  // the server's
        bool answered;       // false: the server never answered it
    };
    // One player's value at one sampled cycle: fitness (a: stamina, b: capacity left) or
    // position (a: x, b: y).
    struct Sample {
        long cycle;
        char side;
        int unum;
        double a;
        double b;
    };

    std::vector<Mode> modes;
    std::vector<TypeChange> types;
    std::vector<Substitution> substitutions;
    std::vector<Text> messages;
    std::vector<Told> told;
    std::vector<Sample> fitness;
    std::vector<Sample> positions;
    long last_cycle = 0;
    bool ended = false;    // the record has the end of the match
    bool cut_off = false;  // its last line was dropped unfinished

    char theirSide() const { return our_side == 'l' ? 'r' : 'l'; }
    const std::string& team(char side) const { return side == 'l' ? team_left : team_right; }
};

// Reads the record from its text. False with error ("line N: what") when it is not a record.
bool parseMatchRecord(const std::string& text, MatchData& out, std::string& error);
// The same from a file; error starts with the path.
bool readMatchRecord(const std::string& path, MatchData& out, std::string& error);

// Whether the truth file is of the record's match: the same teams, the same length of a half,
// a score the record's does not exceed (and equals when the record has the end), and for each
// of our players the type the record last gave him among his true types. False with the
// difference in error.
bool sameMatch(const MatchData& record, const TruthMatch& truth, std::string& error);
// The same for the game log's fitness rows: each of our players' last type among his rows'.
bool sameMatch(const MatchData& record, const std::vector<FitnessRow>& truth, std::string& error);

}  // namespace vesk
