#pragma once

// Decides when the coach tells its players every player's fitness, and for which cycle. The
// server delivers a freeform message said in a stoppage at the start of the next step, stamped
// with the cycle it was said in, and holds one said in play clang_mess_delay cycles or until
// play stops; so the values are forecast to that cycle. The allowance of messages must last
// the whole match and keep enough for the opponents' player types, which always go first; within
// it the coach speaks at a chance when what the players last heard is old, or when something
// they would act on has changed. The concrete coach asks it at every action and tells it what
// was said and what the server refused.

#include <vector>

#include "vesk/online_coach/fitness_message.h"
#include "vesk/world/game_mode.h"

class FitnessTelling {
  public:
    // What the coach tells of one player, as it expects it at the hearing.
    using Entry = vesk::FitnessMessageEntry;

    // The moment of an action, as the coach sees it.
    struct Moment {
        vesk::GameTime now;
        vesk::GameMode mode;
        long mode_lasted = 0;  // the steps the mode has lasted: 0 at its announcement
        bool allowed = false;  // the server's freeform rules allow a message now
        // Messages the server still allows (negative: no limit), and those kept for the
        // opponents' player types.
        int allowance_left = 0;
        int reserved = 0;
        double stoppage_rate = 0.0;  // stoppages a cycle, as the plan keeps them
    };

    FitnessTelling();

    // The cycle the players would hear a message said now at, as their hear lines stamp it;
    // -1 when this is no moment to speak: not allowed, a set piece may be taken any moment, or a
    // kick-off is about to restore everybody.
    long hearingCycle(Moment const& m) const;
    // The steps a standing clock will still stand in the mode of the moment after a message
    // said now: the players hear it in the first of them, and the cycle they hear it at ends
    // with the last (the server stands the clock 50 steps after a goal, 30 after an offside or
    // a foul). 0 where the clock moves, or nobody knows for how long it stands.
    static long restingSteps(Moment const& m);
    // The least cycles between two heard messages that lets the allowance last: the time left to
    // the next batch of messages (or the end of the match) over the messages left; -1 when none
    // is left.
    long spacing(Moment const& m) const;
    // The cycles until the server next allows a message, as far as the coach can tell: in a
    // play window, the next window or the next stoppage at the rate seen; 0 elsewhere.
    static long nextChance(Moment const& m);
    // Whether to speak now, for the players to hear at heard, these values (22: the left team
    // 1 to 11, then the right team): what they hold is old, or will be by the next chance, or
    // something they would act on changed.
    bool worthSaying(Moment const& m, long heard, std::vector<Entry> const& entries) const;

    // The coach said the message; the server may still refuse it.
    void said(long heard, std::vector<Entry> const& entries);
    // The server refused the message for that cycle: the players hold what they heard before.
    void refused(long heard);

    long lastHeard() const { return M_heard; }

    // What makes a message due: what the players hold is this old (cycles), or a player's
    // capacity fell by this share of stamina_capacity since they heard it. No two messages are
    // heard closer than MIN_SPACING. A set piece is taken, at the earliest, once it has lasted
    // a few cycles: a message said before it has lasted SET_PIECE_SAFE_STEPS steps is heard
    // before the kick.
    static constexpr long OLD_AGE = 300;
    static constexpr double CAPACITY_CHANGE_SHARE = 0.05;
    static constexpr long MIN_SPACING = 50;
    static constexpr long SET_PIECE_SAFE_STEPS = 3;
    // The server's fixed stands of the clock.
    static constexpr long AFTER_GOAL_WAIT = 50;
    static constexpr long AFTER_FOUL_WAIT = 30;

  private:
    // Whether a player the players hold as before now looks different enough to tell.
    static bool changed(Entry const& before, Entry const& now);

    long M_heard;  // the cycle of the last message heard (or to be heard); -1: none
    std::vector<Entry> M_told;
    // What the players held before the last message, should the server refuse it.
    long M_previous_heard;
    std::vector<Entry> M_previous_told;
};
