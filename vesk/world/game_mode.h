#pragma once

// The simulator's time stamp (GameTime), the sides of the field (SideID) and the current play
// mode (GameMode) with the referee's vocabulary. The message dispatcher feeds referee words
// into GameMode::update; the world model, the opponent analysis and the strategy read it.

#include <limits>
#include <ostream>
#include <string>
#include <utility>

namespace vesk {

// A cycle together with the number of updates received while the server's cycle counter
// stood still at that cycle.
class GameTime {
  public:
    GameTime() : M_cycle(0), M_stopped(0) {}
    GameTime(long const& cycle, long const& stopped) : M_cycle(cycle), M_stopped(stopped) {}

    long const& cycle() const { return M_cycle; }
    long const& stopped() const { return M_stopped; }

    GameTime& assign(long const& cycle, long const& stopped) {
        M_cycle = cycle;
        M_stopped = stopped;
        return *this;
    }

    bool operator==(GameTime const& t) const {
        return M_cycle == t.M_cycle && M_stopped == t.M_stopped;
    }
    bool operator!=(GameTime const& t) const { return !(*this == t); }

  private:
    long M_cycle;
    long M_stopped;
};

// "[cycle, stopped]", the form every log and error line uses for a time.
std::ostream& operator<<(std::ostream& os, GameTime const& t);

// after == before + 1 for cycles or stopped counts, compared without the addition: a garbled
// message can carry the largest value.
inline bool followsDirectly(long before, long after) {
    return after > before && after - 1 == before;
}

// time + period and to - from, held at the ends of long where the exact value lies beyond
// them: a garbled message can carry any cycle, and what is computed from it must stay defined.
inline long addCycles(long time, long period) {
    long sum = 0;
    if (!__builtin_add_overflow(time, period, &sum)) return sum;
    return period > 0 ? std::numeric_limits<long>::max() : std::numeric_limits<long>::min();
}
inline long cyclesBetween(long from, long to) {
    long difference = 0;
    if (!__builtin_sub_overflow(to, from, &difference)) return difference;
    return to > from ? std::numeric_limits<long>::max() : std::numeric_limits<long>::min();
}

enum SideID {
    LEFT = 1,
    NEUTRAL = 0,
    RIGHT = -1,
};

class GameMode {
  public:
    // The numbers matter: the predicates and the server numbering are defined on them.
    enum Type {
        BeforeKickOff = 0,
        TimeOver = 1,
        PlayOn = 2,
        KickOff = 3,
        KickIn = 4,
        FreeKick = 5,
        CornerKick = 6,
        GoalKick = 7,
        AfterGoal = 8,
        Offside = 9,
        PenaltyKick = 10,
        HalfTime = 11,
        Pause = 12,
        HumanJudge = 13,
        FoulCharge = 14,
        FoulPush = 15,
        FoulMultipleAttack = 16,
        FoulBallOut = 17,
        BackPass = 18,
        FreeKickFault = 19,
        CatchFault = 20,
        IndirectFreeKick = 21,
        PenaltySetup = 22,
        PenaltyReady = 23,
        PenaltyTaken = 24,
        PenaltyMiss = 25,
        PenaltyScore = 26,
        PenaltyOnfield = 27,
        PenaltyFoul = 28,
        GoalieCatch = 29,
        TimeExtend = 30,
        IllegalDefense = 31,
        UnknownMode = 32,
    };

    GameMode();

    GameTime const& time() const { return M_time; }
    Type type() const { return M_type; }
    SideID side() const { return M_side; }
    int scoreLeft() const { return M_score_left; }
    int scoreRight() const { return M_score_right; }

    // The type and side a referee word stands for; (UnknownMode, NEUTRAL) for any other word.
    // A goal word also stores the announced score of the scoring side.
    std::pair<Type, SideID> parse(std::string const& word);

    // Takes the word as the new mode announced at current. Returns false and changes nothing
    // when the word is not a play mode.
    bool update(std::string const& word, GameTime const& current);

    // The server's cycle counter does not advance in these modes.
    bool isServerCycleStoppedMode() const;
    // The players act on their own in these modes, so that their motion shows their abilities.
    bool isPlayersMoveFreely() const;
    bool isGameEndMode() const { return M_type == TimeOver; }
    bool isPenaltyKickMode() const { return PenaltySetup <= M_type && M_type <= PenaltyFoul; }
    // The restart belongs to our_side (for offender modes: the other side offended).
    bool isOurSetPlay(SideID our_side) const;

    // The server's own play-mode number for this mode.
    int getServerPlayMode() const;

    // One debug line: the time, a type word and a side word.
    std::ostream& print(std::ostream& os) const;

  private:
    GameTime M_time;
    Type M_type;
    SideID M_side;
    int M_score_left;
    int M_score_right;
};

// A card the referee shows: "yellow_card_l_5" or "red_card_r_3" name the booked player's side
// and uniform number. Cards leave the play mode as it is.
struct RefereeCard {
    SideID side;
    int unum;
    bool red;
};

// Reads a card word; false, with card untouched, for any other word.
bool parseRefereeCard(std::string const& word, RefereeCard* card);

}  // namespace vesk
