/*
 * Wraps AudioMemory so that a run of setter calls can be checked afterwards from one flat list. An
 * override first lets the base class store the message, then reads the newest element back from
 * the matching list and appends a flattened copy to calls through add. The recorded numbers
 * therefore show what the memory kept, not what the caller passed; the free message length and the
 * time come straight from the arguments. The scheme relies on each base setter putting its new
 * record at the back of its list.
 */
#pragma once

// An audio memory that also remembers, in call order, every record it stored, with the values
// as the memory keeps them (opponent numbers less 11, intercept cycles less one), so that tests
// can compare a whole run of heard messages with what the players meant.

#include <string>
#include <vector>

#include "vesk/codec/audio_memory.h"

namespace vesk {

class RecordingAudioMemory : public AudioMemory {
  public:
    // One stored message. The kind fixes the length and order of values: a ball gives four numbers
    // (x, y, then the velocity's x and y), a wait request gives none.
    struct Call {
        std::string kind;  // ball, pass, our_intercept, opp_intercept, goalie, player, ...
        int sender;
        std::vector<double> values;
        GameTime time;
    };

    // Nothing in this class empties the list, so calls from earlier messages stay in front of
    // later ones unless the test clears it.
    std::vector<Call> calls;

    void setBall(int sender, const Vector2D& pos, const Vector2D& vel,
                 const GameTime& current) override {
        // This must come before back(), which would otherwise give the preceding record, or be
        // undefined on an empty list. The qualified name matters too: an unqualified call would
        // dispatch to this override again and recurse without end.
        AudioMemory::setBall(sender, pos, vel, current);
        const Ball& b = ball().back();
        add("ball", b.sender, {b.pos.x, b.pos.y, b.vel.x, b.vel.y}, current);
    }
    void setPass(int sender, int receiver, const Vector2D& pos, const GameTime& current) override {
        AudioMemory::setPass(sender, receiver, pos, current);
        const Pass& p = pass().back();
        // The receiver number needs the explicit conversion because a braced list of doubles
        // rejects an int variable as narrowing.
        add("pass", p.sender, {double(p.receiver), p.receive_pos.x, p.receive_pos.y}, current);
    }
    void setIntercept(int sender, int unum, int cycle, const GameTime& current) override {
        AudioMemory::setIntercept(sender, unum, cycle, current);
        // The test uses the number as passed in and has to agree with the list the base setter
        // chose. Number 14 is read back from the opponents' list, where it is kept as 3.
        if (unum <= 11) {
            const OurIntercept& i = ourIntercept().back();
            add("our_intercept", i.sender, {double(i.unum), double(i.cycle)}, current);
        } else {
            const OppIntercept& i = oppIntercept().back();
            add("opp_intercept", i.sender, {double(i.unum), double(i.cycle)}, current);
        }
    }
    void setOpponentGoalie(int sender, const Vector2D& pos, const AngleDeg& body,
                           const GameTime& current) override {
        AudioMemory::setOpponentGoalie(sender, pos, body, current);
        const Goalie& g = goalie().back();
        add("goalie", g.sender, {g.pos.x, g.pos.y, g.body.degree()}, current);
    }
    void setPlayer(int sender, int unum, const Vector2D& pos, const AngleDeg& body,
                   const double& stamina, const GameTime& current) override {
        AudioMemory::setPlayer(sender, unum, pos, body, stamina, current);
        const Player& p = player().back();
        add("player", p.sender, {double(p.unum), p.pos.x, p.pos.y, p.body.degree(), p.stamina},
            current);
    }
    void setOffsideLine(int sender, const double& x, const GameTime& current) override {
        AudioMemory::setOffsideLine(sender, x, current);
        add("offside_line", offsideLine().back().sender, {offsideLine().back().x}, current);
    }
    void setDefenseLine(int sender, const double& x, const GameTime& current) override {
        AudioMemory::setDefenseLine(sender, x, current);
        add("defense_line", defenseLine().back().sender, {defenseLine().back().x}, current);
    }
    void setWaitRequest(int sender, const GameTime& current) override {
        AudioMemory::setWaitRequest(sender, current);
        add("wait_request", waitRequest().back().sender, {}, current);
    }
    void setPassRequest(int sender, const Vector2D& pos, const GameTime& current) override {
        AudioMemory::setPassRequest(sender, pos, current);
        const PassRequest& p = passRequest().back();
        add("pass_request", p.sender, {p.pos.x, p.pos.y}, current);
    }
    void setStamina(int sender, const double& rate, const GameTime& current) override {
        AudioMemory::setStamina(sender, rate, current);
        add("stamina", stamina().back().sender, {stamina().back().rate}, current);
    }
    void setRecovery(int sender, const double& rate, const GameTime& current) override {
        AudioMemory::setRecovery(sender, rate, current);
        add("recovery", recovery().back().sender, {recovery().back().rate}, current);
    }
    void setDribbleTarget(int sender, const Vector2D& pos, int count,
                          const GameTime& current) override {
        AudioMemory::setDribbleTarget(sender, pos, count, current);
        const Dribble& d = dribbleTarget().back();
        add("dribble", d.sender, {d.target.x, d.target.y, double(d.count)}, current);
    }
    void setFreeMessage(int sender, const std::string& message, const GameTime& current) override {
        AudioMemory::setFreeMessage(sender, message, current);
        // Values can hold only numbers, so the text is represented by its size in bytes: "abc" is
        // recorded as 3.
        add("free_message", freeMessage().back().sender, {double(message.size())}, current);
    }

  private:
    void add(const char* kind, int sender, std::vector<double> values, const GameTime& time) {
        calls.push_back(Call{kind, sender, std::move(values), time});
    }
};

}  // namespace vesk
