#pragma once

// Plans the changes of our tired field players over the whole match. A player whose stamina
// capacity runs out is exhausted until the next kick-off of a normal half restores him; a fresh
// player put in early enough lasts to that kick-off. So the plan forecasts, for every field
// player, when his capacity runs out in the current half (from the estimate's recent drain) and
// how long a fresh player would last at his work rate, keeps the rate of the stoppages in which
// the server accepts a change, and at each such moment changes the players for whom changing
// now spares more exhausted player-steps than any later use of the change would: later in the
// half, in a half still to come, or at the pause before extra time, when the server restores
// the capacity alone and a player who ended regular time empty plays on with his recovery lost.
// The concrete coach feeds it every view and asks it at every stoppage.

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "vesk/world/game_mode.h"
#include "vesk/world/match_halves.h"

class SubstitutionPlan {
  public:
    // One of our field players as the fitness estimate shows him.
    struct Player {
        int unum = 0;  // 2 to 11
        double stamina = 0.0;
        double recovery = 0.0;
        double capacity = 0.0;
        double stamina_inc_max = 0.0;  // of his type
        long restored_cycle = -1;      // his last restore; -1 before any
        // His work rate and capacity drain a step (as at recovery 1) over the estimate's long
        // window (negative: not known, the plan's own track then tells them), the same the
        // fitness messages forecast from.
        double work = -1.0;
        double drain = -1.0;
        bool changeable = false;  // not the goalie, not sent off, his type known
    };

    // A change the plan asks for now, with what it expects of it.
    struct Change {
        int unum = 0;
        double spared = 0.0;   // exhausted player-steps a change now spares
        double waiting = 0.0;  // what the best later use of the change was worth
        std::string reason;    // for the output line and the match record
    };

    SubstitutionPlan();

    // Follows our players and the play modes, once per view from the first kick-off on.
    void observe(vesk::GameTime const& time, vesk::GameMode const& mode,
                 std::vector<Player> const& players);

    // At a moment the server accepts a change: whom to change now, best first, with at most
    // changes_left changes. new_inc_max: the stamina_inc_max of the type a fresh player gets.
    std::vector<Change> decide(vesk::GameTime const& time, vesk::GameMode const& mode,
                               int changes_left, double new_inc_max) const;

    // Stoppages in which the server accepts a change, per cycle of the match so far, with a
    // prior of one in PRIOR_STOPPAGE_SHARE of a half.
    double stoppageRate() const;
    // The chance that regular time ends in a draw, from the score at mode and the goals so far.
    double drawChance(vesk::GameMode const& mode, long cycle) const;

    // The numbers of the plan, in shares of a half so that short halves plan alike;
    // docs/fitness.md explains them.
    static constexpr double DRAIN_WINDOW_SHARE = 0.1;      // the capacity that gives the drain
    static constexpr double MIN_SAMPLES_SHARE = 1.0 / 60;  // seen since a restore to forecast
    static constexpr double PRIOR_STOPPAGE_SHARE = 0.2;    // one stoppage in this much
    static constexpr double PRIOR_GOAL_SHARE = 2.0;        // one goal a team in this much
    static constexpr double MIN_SPARED_SHARE = 0.01;       // player-steps a change must spare
    static constexpr double FRESH_MARGIN = 0.05;           // taken off what a fresh player lasts
    // The players most worth a change now among whom the plan looks for whom to change.
    static constexpr std::size_t MAX_CANDIDATES = 8;

  private:
    // What the plan keeps of one player since his last restore.
    struct Track {
        long restored = -2;
        std::deque<std::pair<long, double>> capacities;  // (cycle, capacity), the last window
        long last_cycle = -1;
        double last_stamina = 0.0;
        double last_capacity = 0.0;
        double spent = 0.0;            // stamina his dashes took while he was free to dash
        long spent_cycles = 0;         // the cycles of that
        long empty_since = -1;         // the first cycle his capacity was gone
        long exhausted_since = -1;     // and his stamina below the exhausted threshold
        double working_stamina = 0.0;  // summed over the cycles with capacity left
        long working_cycles = 0;
    };

    // How long a player in one's place lasts, as last seen: kept across his changes.
    struct Profile {
        bool known = false;
        double lasts = 0.0;  // cycles from his restore or the kick-off to his exhaustion
        double work = 0.0;
        double working = 0.0;
        double fall = 0.0;
    };

    // A player's forecast at a decision.
    struct Forecast {
        int unum = 0;
        double empty = 0.0;      // the cycle his capacity runs (ran) out; huge: not before the end
        double exhausted = 0.0;  // the cycle he is (was) exhausted from: stamina low, none left
        double fall = 0.0;       // cycles from his capacity's end to his exhaustion
        double work = 0.0;       // stamina he spends a cycle when free to
        double working = 0.0;    // the stamina he keeps while he has capacity
        long now = 0;            // the cycle of the forecast
        double stamina = 0.0;
        double recovery = 0.0;
        double inc_max = 0.0;
        double lasts = 0.0;        // cycles to his exhaustion from the kick-off (or his restore)
        double fresh_lasts = 0.0;  // cycles a fresh player's capacity lasts at his work rate
        long half_start = 0;       // the kick-off of the half the forecast was made in
    };

    struct Context;
    // The cycles in a share of the match's half, at least one.
    static long cyclesOf(double share);
    static bool sampled(Track const& track, Player const& p, long cycle);
    // What a player's track tells now.
    struct Estimate {
        double drain = 0.0;  // capacity drawn a cycle, lately
        double work = 0.0;   // stamina spent a cycle while free to
        double working = 0.0;
        double fall = 0.0;
        double empty = 0.0;
        double exhausted = 0.0;
    };
    static Estimate estimate(Track const& track, Player const& p, long cycle);
    // The exhausted player-steps a change at cycle s spares, the player's exhaustion starting at
    // exhausted in that half.
    double gainAt(Forecast const& f, double exhausted, long s, Context const& c) const;
    // The steps of extra time in which he is exhausted, with this recovery and type (inc_max)
    // when his capacity runs out at empty (if before the end of regular time).
    double extraTimeExhausted(Forecast const& f, double empty, double recovery, double inc_max,
                              Context const& c) const;
    double expectedBest(Forecast const& f, double exhausted, long from, long to,
                        Context const& c) const;
    std::string reason(Forecast const& f, long cycle, Context const& c, double spared,
                       double waiting) const;

    std::vector<Player> M_players;
    Track M_tracks[11];
    Profile M_profiles[11];
    long M_first_kick_off;
    long M_last_cycle;
    bool M_stopped;  // in a stoppage that counted
    int M_stoppages;
};
