#pragma once

// The team's coach: the strategy on top of the coach agent. Before the kick-off it uploads
// the team logo and gives the field players the fastest player types; throughout the match it
// tells its players the opponents' player types in freeform messages whenever one has newly
// become known. The process holds exactly one, created by the entry.

#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "fitness_telling.h"
#include "substitution_plan.h"
#include "vesk/graphic/team_graphic.h"
#include "vesk/online_coach/coach_agent.h"

namespace vesk {
class AudioMemory;
class PlayerType;
}  // namespace vesk

// Orders player types fastest first: by real top speed, but types whose top speeds lie within
// 0.005 of each other by the cycles they need to reach it. Not a strict weak ordering when
// three or more speeds chain within 0.005: the order then depends on the sort's exact steps.
struct RealSpeedMaxCmp {
    bool operator()(const vesk::PlayerType* a, const vesk::PlayerType* b) const;
};

class KestroCoach : public vesk::CoachAgent {
  public:
    KestroCoach();
    ~KestroCoach() override;

    bool initImpl(vesk::CmdLineParser& cmd_parser) override;
    bool handleStart() override;
    void handleResumed(int signal, double msec, const std::string& skipped) override;

    // Uploads the logo tiles the server has not acknowledged, within the per-cycle budget.
    void sendTeamGraphic();
    // Runs the first substitution once per process, at cycle 0 with a stopped count above 10.
    void doSubstitute();
    // Hands the fastest player types to the field players in a fixed order of numbers.
    void doFirstSubstitute();
    // Takes the best remaining candidate out of the list and returns its id; -1 when empty.
    static int getFastestType(std::vector<const vesk::PlayerType*>& candidates);
    // Changes one player's type, within the substitution limit and the types still available.
    void substituteTo(int unum, int type, const std::string& reason = std::string());
    // Tells the players the opponents' types when one has changed and a freeform may go out.
    void sayPlayerTypes();
    // Tells the players every player's fitness, both teams, when a message is due and the
    // allowance lets it go (tell_fitness on).
    void tellFitness();
    // Changes tired field players for the best types the team may still field, by the rule the
    // substitute_tired option names: the plan over the whole match, or once a player's capacity
    // is nearly used up during a stoppage, while enough of the half is left.
    void substituteTired();
    // The cycles left in the current half at cycle, regular or extra; 0 after the last.
    static long cyclesLeftInHalf(long cycle);

    // The coach agent's state, then the strategy's own: substitutions, types, the plan.
    void dumpState(std::ostream& os) const override;

    const std::list<int>& availablePlayerTypes() const { return M_available_player_types; }
    int substituteCount() const { return M_substitute_count; }
    // The changes of tired players sent and not answered yet.
    std::size_t pendingChanges() const { return M_pending.size(); }
    const vesk::TeamGraphic& teamGraphic() const { return M_team_graphic; }

    // What the tired-player rule uses; the numbers are explained where they are defined.
    static constexpr double TIRED_CAPACITY_SHARE = 0.05;
    static constexpr long MIN_CYCLES_LEFT = 200;
    static constexpr long RESTORED_RECENTLY = 50;
    static constexpr long REPLY_WAIT = 5;
    // A player no view has shown for more cycles than this is not told.
    static constexpr long UNSEEN_CYCLES = 20;

  protected:
    void actionImpl() override;
    void handleWarning(const char* msg) override;
    void handleSayAnswer(const SaidFreeform& said, const char* answer) override;

  private:
    // Cuts the team's own logo out of an XPM image file: the whole image or none of it. A
    // problem is reported in one line and leaves the coach without a logo.
    void readTeamGraphicFile(const std::string& path);

    // Counts, by type id, how often our team has used each type since the kick-off: the types
    // on the field at the kick-off and every change the server confirmed since.
    void countTypeUses();
    // Our field players as the plan sees them.
    std::vector<SubstitutionPlan::Player> planPlayers() const;
    // The changes the plan asks for now.
    void changeByPlan();
    // The change of an exhausted player, if one is due.
    void changeExhausted();
    // Announces a change of a tired player and waits for the server's answer.
    void changeTired(int unum, int type, const std::string& reason);
    // Marks the changes waiting for an answer where a resume began: the dead process may have
    // journaled one without sending it, or received its answer without journaling it.
    void markPendingAtResume();
    // Every player's forecast for the end of the cycle heard, after resting steps of a standing
    // clock, the left team first.
    std::vector<FitnessTelling::Entry> fitnessAt(long heard, long resting) const;
    // The text of the fitness message for those values; empty when it cannot be made.
    std::string fitnessMessage(long heard, const std::vector<FitnessTelling::Entry>& entries);
    // The tired player most in need of a change, or 0.
    int mostTiredPlayer() const;
    // The best type the server still lets our team use, or -1.
    int bestTypeLeft() const;

    int M_substitute_count;
    std::list<int> M_available_player_types;
    int M_opponent_player_types[11];
    vesk::TeamGraphic M_team_graphic;
    std::shared_ptr<vesk::AudioMemory> M_audio_memory;

    std::vector<int> M_type_uses;  // empty before the kick-off
    int M_our_types[11];           // our players' types as last counted
    // The changes of tired players the server has not answered yet, in the order sent: the
    // server answers each, in order.
    struct Pending {
        int unum;
        int type;
        long cycle;
        int taken;     // the entries of the type the availability list gave up
        bool resumed;  // pending when a resume began: no answer in time undoes it
    };
    std::deque<Pending> M_pending;
    // Takes back the counting of a change the server never answered, so that it is decided
    // again.
    void undoChange(const Pending& pending);
    SubstitutionPlan M_plan;
    // A refusal in play_on blocks the rule for the rest of the stoppage it was sent in.
    vesk::GameTime M_blocked_mode_time;
    // The announcement of the last play mode the plan was asked about.
    vesk::GameTime M_planned_stoppage;

    bool M_told_left;     // the last message of one team carried the left one
    FitnessTelling M_telling;
};
