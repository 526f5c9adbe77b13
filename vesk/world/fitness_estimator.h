#pragma once

// Follows the fitness of every player of both teams (stamina, effort, recovery and what is left
// of his stamina capacity) from the global view alone. The server shows a player's stamina to
// nobody but himself, but a dash shows in his velocity: between views of consecutive steps the
// new velocity over the decay, less the old velocity, is the dash's acceleration plus a noise,
// and the acceleration gives the dash's power and so its cost. The server's stamina model then
// gives the rest, step by step. While a substituted opponent's type is open, the estimate runs
// for every type at once and the type found later picks its own. Our own players' reports of
// their stamina and recovery narrow their estimates. The world model runs it after every view.

#include <vector>

#include "vesk/geometry/vector_2d.h"
#include "vesk/world/game_mode.h"
#include "vesk/world/global_object.h"

namespace vesk {

class GlobalWorldModel;
class PlayerType;

class FitnessEstimator {
  public:
    struct Fitness {
        double stamina = 0.0;
        double effort = 0.0;
        double recovery = 0.0;
        double capacity = 0.0;  // what is left; negative: no limit
    };

    explicit FitnessEstimator(GlobalWorldModel const& world);

    // Takes the step up to the world model's latest view, once per view.
    void update();
    // The match ended at the world model's time, after steps that no view showed: takes them
    // as the last steps went on.
    void finish();
    // The player was substituted: from his next step he is fresh.
    void substitute(SideID side, int unum);
    // The play mode changed: the kick-off of a normal half restores everybody, the end of
    // regular time everybody's capacity.
    void updatePlayMode(GameMode const& mode);
    // One of our players told his stamina (0 to 1 of stamina_max) or his recovery (0 to 1
    // between recover_min and recover_init), rounded to a step of the say codec.
    void hearStamina(int unum, double rate);
    void hearRecovery(int unum, double rate);

    // The estimate of a player: while his type is open, the mean over the types the motion
    // analysis still holds possible. Null for a bad side or number, or before anything is known.
    Fitness const* fitness(SideID side, int unum) const;
    // The type the estimate follows: -1 while it is open.
    int type(SideID side, int unum) const;
    // The time of the last step taken: that of the latest view, or of the end of the match.
    GameTime const& time() const { return M_updated_time; }
    // The cycle of the player's last restore (a substitution or a half's kick-off); -1 if none.
    long restoredCycle(SideID side, int unum) const;
    // The cycle of the last view that showed the player; -1 before any.
    long seenCycle(SideID side, int unum) const;

    // How hard a player works, over the last WORK_WINDOW_SHARE of a half of play (restores
    // and halves do not reset it): the stamina his dashes cost a step while his stamina was
    // above the exhausted mark, and the capacity he drew a step while he had some, as at a
    // recovery of 1 (what he draws now is that times his recovery). Negative before any step
    // counted.
    double workRate(SideID side, int unum) const;
    double drainRate(SideID side, int unum) const;
    // The player's estimate after resting steps without a dash (a standing clock), then
    // working steps of his work rate, by the server's stamina model. False when nothing is
    // known of him.
    bool forecast(SideID side, int unum, long resting, long working, Fitness& out) const;

    // The window of the work rate: long enough that a burst of running at the start of a half
    // does not stand for the whole half.
    static constexpr double WORK_WINDOW_SHARE = 0.5;
    // The stamina increase a read-back of our players' recovery needs between two of their
    // reports (about 45 steps of full recovery), and how far above the estimate the recovery
    // read back must be to replace it: the reports' rounding of 55 at both ends makes it
    // uncertain by at most 0.055.
    static constexpr double READBACK_INCREASE = 2000.0;
    static constexpr double READBACK_MARGIN = 0.05;

  private:
    // A player as the previous view showed him.
    struct Seen {
        bool valid = false;
        Vector2D pos;
        Vector2D vel;
        double body = 0.0;
    };

    // What the views tell of one step of one player, for the types to read a dash from.
    struct Step {
        bool seen = false;      // both views show him
        bool observed = false;  // and nobody but he and the motion model moved him
        bool no_dash = false;   // he turned, kicked or tackled: no dash
        bool referee = false;   // the referee may have moved him: only the motion model counts
        GlobalPlayerObject const* player = nullptr;
        // Whether he touches something he may have collided with: -1 until asked.
        mutable signed char contact = -1;
        Vector2D vel_before;
        Vector2D vel_after;
        Vector2D displacement;
        Vector2D displacement_error;  // how far the printed places can make it wrong
        Vector2D vel_error;           // twice how far the printed new velocity can be off
        bool still = false;           // at the same place, without velocity, before and after
        double body = 0.0;
    };

    // The estimate for one type of a player whose type is open, kept small: there is one for
    // every type.
    struct Candidate {
        float stamina = 0.0f;
        float effort = 0.0f;
        float recovery = 0.0f;
        float capacity = 0.0f;
        float last_power = 0.0f;  // of the last step measured with this type

        Candidate() = default;
        Candidate(Fitness const& f, double power);
        Fitness fitness() const;
    };

    // A recovery read back from two stamina reports of one of our players: what his dashes
    // cost between them and what recovery at 1 would have given back, while every step
    // recovered in full (stamina low enough, capacity left, recovery not falling).
    struct Readback {
        bool anchored = false;
        double told = 0.0;
        double cost = 0.0;
        double full_increase = 0.0;
        bool clean = true;
    };

    // What one step did: the stamina the dash cost and whether the stamina gained all of
    // recovery * stamina_inc_max.
    struct StepEffect {
        double cost = 0.0;
        bool full_increase = false;
    };

    struct Player {
        int type = 0;  // -1 while open
        Fitness fitness;
        std::vector<Candidate> candidates;  // by type id, while the type is open
        Seen last;
        double last_power = 0.0;      // the power of his last step, for the steps not seen
        double recovery_doubt = 0.0;  // how far the recovery estimate may be off
        bool restore = false;         // substituted: fresh from the next step
        long restored_cycle = -1;
        long seen_cycle = -1;
        // Means over the work window, each a weighted sum and its weight.
        double work_sum = 0.0;
        double work_weight = 0.0;
        double drain_sum = 0.0;
        double drain_weight = 0.0;
        Readback readback;
    };

    void takeHeardReports();
    void readBackRecovery(Player& player, int unum, double told);
    void refreshTypes();
    PlayerType const* typeOf(int id) const;
    Player* find(SideID side, int unum);
    Player const* find(SideID side, int unum) const;
    void followType(Player& player, int type);
    // p: the player in the latest view; null for steps no view shows.
    void stepPlayer(Player& player, GlobalPlayerObject const* p, long steps);
    Step observe(Player const& player, GlobalPlayerObject const& p) const;
    // The types the motion analysis has ruled out for the player, by id; null for our own
    // players and for none.
    std::vector<char> const* excludedTypes(GlobalPlayerObject const* p) const;
    bool touches(Step const& step) const;
    double dashPower(PlayerType const& type, double effort, Step const& step) const;
    StepEffect applyStep(PlayerType const& type, Fitness& f, double power) const;
    // Counts one step of the player into his work rate and his recovery read-back.
    void followWork(Player& player, Fitness const& before, StepEffect const& effect);
    bool countsForWork() const;
    Fitness fresh(PlayerType const& type) const;
    void restoreCapacities();

    GlobalWorldModel const& M_world;
    GameTime M_updated_time;
    GameMode M_mode;                // the last play mode announced
    bool M_extra_time_restored;     // the end of regular time was announced
    long M_restore_capacity_after;  // the capacities come back after this cycle's step; -1: none
    GameTime M_heard_stamina_time;
    GameTime M_heard_recovery_time;
    double M_max_size;                       // the largest player of any type
    std::vector<PlayerType const*> M_types;  // by id, of the set as at the last step
    Player M_players[2][11];                 // [0] the left team, [1] the right team
};

}  // namespace vesk
