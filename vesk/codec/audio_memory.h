/*
 * Files decoded messages by kind and hands them out again as plain records. A setter takes one
 * record together with the game time at which it was heard, and a reader gets the list and that
 * time through a pair of const accessors. The kinds keep separate times, so one list may be
 * current while another is many cycles old. A reader therefore has to compare the time of a list
 * with the present time before treating its records as fresh.
 */
#pragma once

// What the coach heard its players say, one list per kind of message, each list holding the
// records of the latest game time at which that kind was heard. The say-message parsers write
// it; the coach, the world model and the parsers share it.

#include <string>
#include <vector>

#include "vesk/geometry/angle_deg.h"
#include "vesk/geometry/vector_2d.h"
#include "vesk/world/game_mode.h"

namespace vesk {

// The sender in the records is the uniform number of the speaking player: SelfMessageParser files
// its record with sender as the unum too. Several records of one kind can share a time, since more
// than one player may speak and some kinds come from more than one parser.
class AudioMemory {
  public:
    struct Ball {
        int sender;
        Vector2D pos;
        Vector2D vel;
    };
    // Holds the receiver's side of the pass. The ball told in the same message is filed in the
    // ball list by PassMessageParser.
    struct Pass {
        int sender;
        int receiver;
        Vector2D receive_pos;
    };
    struct OurIntercept {
        int sender;
        int unum;
        int cycle;  // cycles until the teammate reaches the ball
    };
    // Here unum is already the opponent's own number, so a told 14 appears as 3.
    struct OppIntercept {
        int sender;
        int unum;  // 1 to 11
        int cycle;
    };
    struct Goalie {
        int sender;
        Vector2D pos;
        AngleDeg body;
    };
    // Filled from three kinds of message. SelfMessageParser gives stamina in absolute units, not
    // as a rate, while OnePlayerMessageParser and BallPlayerMessageParser pass -1.0, so test for a
    // negative value before using it.
    struct Player {
        int sender;
        int unum;
        Vector2D pos;
        AngleDeg body;
        double stamina;  // -1.0 when not told
    };
    struct OffsideLine {
        int sender;
        double x;
    };
    struct DefenseLine {
        int sender;
        double x;
    };
    struct WaitRequest {
        int sender;
    };
    struct PassRequest {
        int sender;
        Vector2D pos;
    };
    // Multiply rate by the server's staminaMax() to get the stamina itself.
    struct Stamina {
        int sender;
        double rate;  // 0 to 1
    };
    // The rate is a place between the server's recoverMin() at 0 and recoverInit() at 1, not the
    // recovery value.
    struct Recovery {
        int sender;
        double rate;  // 0 to 1
    };
    // The parser delivers a count from 1 to 10.
    struct Dribble {
        int sender;
        Vector2D target;
        int count;
    };
    struct FreeMessage {
        int sender;
        std::string message;
    };

    // Records kept per list and game time; later records of the same time are dropped, so that
    // a flood of messages within one time cannot grow the memory without end.
    static constexpr std::size_t MAX_RECORDS = 1024;

    AudioMemory();
    // Virtual because the setters can be overridden, so a subclass may be deleted through an
    // AudioMemory pointer.
    virtual ~AudioMemory();

    virtual void setBall(int sender, const Vector2D& pos, const Vector2D& vel,
                         const GameTime& current);
    virtual void setPass(int sender, int receiver, const Vector2D& pos, const GameTime& current);
    // unum 1 to 11 is a teammate, 12 to 22 the opponent unum - 11. The cycles stored are one
    // less than told, never below 0.
    virtual void setIntercept(int sender, int unum, int cycle, const GameTime& current);
    virtual void setOpponentGoalie(int sender, const Vector2D& pos, const AngleDeg& body,
                                   const GameTime& current);
    virtual void setPlayer(int sender, int unum, const Vector2D& pos, const AngleDeg& body,
                           const double& stamina, const GameTime& current);
    virtual void setOffsideLine(int sender, const double& x, const GameTime& current);
    virtual void setDefenseLine(int sender, const double& x, const GameTime& current);
    virtual void setWaitRequest(int sender, const GameTime& current);
    virtual void setPassRequest(int sender, const Vector2D& pos, const GameTime& current);
    virtual void setStamina(int sender, const double& rate, const GameTime& current);
    virtual void setRecovery(int sender, const double& rate, const GameTime& current);
    virtual void setDribbleTarget(int sender, const Vector2D& pos, int count,
                                  const GameTime& current);
    virtual void setFreeMessage(int sender, const std::string& message, const GameTime& current);

    // The accessors return references to the live members, not copies. A later setter call of the
    // same kind may change the list and invalidate iterators or element references into it, so
    // copy what must outlast the next message.
    const std::vector<Ball>& ball() const { return M_ball; }
    const GameTime& ballTime() const { return M_ball_time; }
    const std::vector<Pass>& pass() const { return M_pass; }
    const GameTime& passTime() const { return M_pass_time; }
    const std::vector<OurIntercept>& ourIntercept() const { return M_our_intercept; }
    const GameTime& ourInterceptTime() const { return M_our_intercept_time; }
    const std::vector<OppIntercept>& oppIntercept() const { return M_opp_intercept; }
    const GameTime& oppInterceptTime() const { return M_opp_intercept_time; }
    const std::vector<Goalie>& goalie() const { return M_goalie; }
    const GameTime& goalieTime() const { return M_goalie_time; }
    const std::vector<Player>& player() const { return M_player; }
    const GameTime& playerTime() const { return M_player_time; }
    const std::vector<OffsideLine>& offsideLine() const { return M_offside_line; }
    const GameTime& offsideLineTime() const { return M_offside_line_time; }
    const std::vector<DefenseLine>& defenseLine() const { return M_defense_line; }
    const GameTime& defenseLineTime() const { return M_defense_line_time; }
    const std::vector<WaitRequest>& waitRequest() const { return M_wait_request; }
    const GameTime& waitRequestTime() const { return M_wait_request_time; }
    const std::vector<PassRequest>& passRequest() const { return M_pass_request; }
    const GameTime& passRequestTime() const { return M_pass_request_time; }
    const std::vector<Stamina>& stamina() const { return M_stamina; }
    const GameTime& staminaTime() const { return M_stamina_time; }
    const std::vector<Recovery>& recovery() const { return M_recovery; }
    const GameTime& recoveryTime() const { return M_recovery_time; }
    const std::vector<Dribble>& dribbleTarget() const { return M_dribble_target; }
    const GameTime& dribbleTargetTime() const { return M_dribble_target_time; }
    const std::vector<FreeMessage>& freeMessage() const { return M_free_message; }
    const GameTime& freeMessageTime() const { return M_free_message_time; }

  private:
    // A list and the time declared after it belong together: the time tells when the records in
    // the list were heard. Code that changes one has to keep the other in step.
    std::vector<Ball> M_ball;
    GameTime M_ball_time;
    std::vector<Pass> M_pass;
    GameTime M_pass_time;
    std::vector<OurIntercept> M_our_intercept;
    GameTime M_our_intercept_time;
    std::vector<OppIntercept> M_opp_intercept;
    GameTime M_opp_intercept_time;
    std::vector<Goalie> M_goalie;
    GameTime M_goalie_time;
    std::vector<Player> M_player;
    GameTime M_player_time;
    std::vector<OffsideLine> M_offside_line;
    GameTime M_offside_line_time;
    std::vector<DefenseLine> M_defense_line;
    GameTime M_defense_line_time;
    std::vector<WaitRequest> M_wait_request;
    GameTime M_wait_request_time;
    std::vector<PassRequest> M_pass_request;
    GameTime M_pass_request_time;
    std::vector<Stamina> M_stamina;
    GameTime M_stamina_time;
    std::vector<Recovery> M_recovery;
    GameTime M_recovery_time;
    std::vector<Dribble> M_dribble_target;
    GameTime M_dribble_target_time;
    std::vector<FreeMessage> M_free_message;
    GameTime M_free_message_time;
};

}  // namespace vesk
