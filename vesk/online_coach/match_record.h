#pragma once

// Writes the match record that kestro_report draws a match's page from: one JSON object per
// line, as the match goes (docs/match-report.md gives the format). It holds what the coach saw
// and did and nothing the page can work out itself: the teams, the play modes with the score,
// every player type the coach knew and every restart of an opponent's, its own substitutions
// with the server's answers, its freeform messages, the fitness messages it told its players
// with the server's answers, and every few cycles the fitness estimates
// and the positions. Each line is flushed when written, so that a coach killed mid-match still
// leaves a record with every line whole but perhaps the last. The coach agent owns one when
// --match_record names a file.

#include <cstdio>
#include <memory>
#include <string>

#include "vesk/world/game_mode.h"

namespace vesk {

class GlobalWorldModel;

class MatchRecord {
  public:
    // 2: the fitness messages told to the players ("tell").
    static constexpr int VERSION = 2;
    // Sampling periods in cycles: a full match of 6000 cycles then takes about 1 MB.
    static constexpr long POSITION_EVERY = 5;
    static constexpr long FITNESS_EVERY = 10;

    MatchRecord();

    // Creates the file. False, with the file closed, when it cannot be created.
    bool open(std::string const& path);
    bool isOpen() const { return M_file != nullptr; }

    // After each merged view: the team names and player types that changed, and the samples
    // due at its cycle.
    void view(GlobalWorldModel const& world);
    // The referee announced a play mode (word as heard) at the coach's time now.
    void playMode(GlobalWorldModel const& world, GameTime const& now, std::string const& word,
                  GameMode const& mode);
    // The server told a player type (ours) or a substitution (theirs): the types that changed.
    void types(GlobalWorldModel const& world, GameTime const& now);
    // The coach asked for a substitution, for the reason given.
    void substitution(GlobalWorldModel const& world, GameTime const& now, int unum, int type,
                      std::string const& reason);
    // The server's answer to a command: an acceptance of a substitution or a warning.
    void answer(GlobalWorldModel const& world, GameTime const& now, std::string const& text);
    void freeform(GlobalWorldModel const& world, GameTime const& now, std::string const& text);
    // A fitness message said at said, with the values for the cycle for_cycle, once the server
    // answered it (answer null: it never did).
    void tell(GlobalWorldModel const& world, GameTime const& said, long for_cycle,
              std::string const& text, char const* answer);
    // The referee ended the match.
    void end(GlobalWorldModel const& world, GameTime const& now);

  private:
    // The header, once, before anything else: the record's version, our team's side, the
    // match's parameters the page needs and its player types.
    void start(GlobalWorldModel const& world);
    // Starts a line "{"c":C,"s":S,"k":"kind"" after the header.
    std::string line(GlobalWorldModel const& world, GameTime const& now, char const* kind);
    void write(std::string line);
    void positions(GlobalWorldModel const& world);
    void fitness(GlobalWorldModel const& world);

    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> M_file;
    bool M_started;
    std::string M_team_left;
    std::string M_team_right;
    int M_types[2][11];  // as last written; -2 before the first
    long M_position_cycle;
    long M_fitness_cycle;
};

// The text as a JSON string, quotes included.
std::string jsonString(std::string const& text);

}  // namespace vesk
