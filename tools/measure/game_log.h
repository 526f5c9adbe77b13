#pragma once

// Reads the server's game log (the .rcg it writes with game logging on, in the text versions 5
// and 6, plain or gzipped) into the steps of a match: for every step the server logged, stopped
// clock included, the play mode, the score, and every player's type, place and fitness (the
// stamina, effort, recovery and capacity of the "(s ...)" item), with the teams' names and the
// parameters the log opens with. The match page takes the truth from it (kestro_report
// --game-log); the live-match figures count exhausted players, check the coach's substitutions
// and score its fitness estimate and what the players heard against it.
//
// What the server logs: one "(show CYCLE ...)" line per simulation step, except while the play
// mode is before_kick_off (so nothing before the first kick-off, at the pauses between halves,
// nor at the cycle that ends a half) and after the first step of time_over. While the clock
// stands (after a goal, a foul, an offside...) every step is logged with the same cycle.
// "(playmode CYCLE WORD)" and "(team CYCLE LEFT RIGHT SCORE SCORE ...)" come before the show of
// the step in which they changed.

#include <array>
#include <map>
#include <string>
#include <vector>

namespace vesk {

struct GameLogPlayer {
    bool present = false;  // shown in this step
    bool goalie = false;
    int type = 0;
    unsigned long state = 0;  // the server's state bits; 0 when the player is disabled
    double x = 0.0;
    double y = 0.0;
    double stamina = 0.0;
    double effort = 0.0;
    double recovery = 0.0;
    double capacity = 0.0;  // left, as the server shows it (negative: no limit)
};

struct GameLogStep {
    long cycle = 0;
    long stopped = 0;  // the steps logged before it at the same cycle
    std::string mode;  // the referee's word, as the log names it
    int score_left = 0;
    int score_right = 0;
    std::array<GameLogPlayer, 22> players;  // left 1 to 11, then right 1 to 11

    const GameLogPlayer& player(char side, int unum) const {
        return players[(side == 'r' ? 11 : 0) + unum - 1];
    }
};

struct GameLog {
    int version = 0;
    std::string team_left;
    std::string team_right;
    int score_left = 0;  // as the last team line gives it: the final score of a whole log
    int score_right = 0;
    // The numeric parameters of the server_param, player_param and player_type lines.
    std::map<std::string, double> server_param;
    std::map<std::string, double> player_param;
    std::vector<std::map<std::string, double>> player_types;  // in the log's order, with "id"
    std::vector<GameLogStep> steps;
    long bad_lines = 0;  // skipped: too long, or not written as the server writes them
    bool cut = false;    // the last line had no line end (a server killed mid-write): dropped
    bool full = false;   // the log held more steps than were to be read: the rest was not

    // A server or player parameter, or fallback when the log has none.
    double serverParam(const std::string& name, double fallback) const;
    double playerParam(const std::string& name, double fallback) const;
    // The team's side, 'l' or 'r'; 0 when neither team has that name.
    char sideOf(const std::string& team) const;
};

// A bound far above any match (a full match logs some 6300 steps, one with extra time and many
// stoppages fewer than 15000), so that a runaway file cannot take all the memory: a step holds
// about 2 kB.
constexpr long GAME_LOG_MAX_STEPS = 50000;

// Reads a game log, at most max_steps steps of it. False with error when it cannot be opened or
// is no game log of version 5 or 6; lines it cannot read are skipped and counted, never fatal.
bool readGameLog(const std::string& path, GameLog& out, std::string& error,
                 long max_steps = GAME_LOG_MAX_STEPS);

}  // namespace vesk
