/*
 * Keeps what was heard from other players, with a separate list and time stamp for each kind of
 * message. A setter builds a record and passes it to store, which decides whether the list starts
 * afresh or grows. Lists are not emptied as the game goes on, so a reader must compare a list's
 * time with the current one before using its records. The setters also write a debug line through
 * dlog, except setStamina.
 */
#include "vesk/codec/audio_memory.h"

#include <algorithm>

#include "vesk/agent/logger.h"

namespace vesk {

namespace {

// The one rule of every list: a record of a new game time replaces all records of the old one;
// records of the same time add up.
template <typename Record>
void store(std::vector<Record>& list, GameTime& list_time, const Record& record,
           const GameTime& current) {
    // Tests for a different time, not a later one, so an earlier time empties the list too. Three
    // records of one time stand together; the first record of another time then stands alone.
    if (list_time != current) {
        list.clear();
    }
    // When the list is full, the earliest records of that time stay and further ones are dropped.
    if (list.size() < AudioMemory::MAX_RECORDS) {
        list.push_back(record);
    }
    // Comes last because the test above needs the old time. It is set even when the record was
    // dropped.
    list_time = current;
}

}  // namespace

// Lists that were never written carry a time no message can have.
AudioMemory::AudioMemory()
    : M_ball_time(-1, 0),
      M_pass_time(-1, 0),
      M_our_intercept_time(-1, 0),
      M_opp_intercept_time(-1, 0),
      M_goalie_time(-1, 0),
      M_player_time(-1, 0),
      M_offside_line_time(-1, 0),
      M_defense_line_time(-1, 0),
      M_wait_request_time(-1, 0),
      M_pass_request_time(-1, 0),
      M_stamina_time(-1, 0),
      M_recovery_time(-1, 0),
      M_dribble_target_time(-1, 0),
      M_free_message_time(-1, 0) {}

AudioMemory::~AudioMemory() = default;

void AudioMemory::setBall(int sender, const Vector2D& pos, const Vector2D& vel,
                          const GameTime& current) {
    dlog.addText(Logger::WORLD,
                 "audio_memory: set heard ball: sender=%d pos=(%.3f, %.3f) vel=(%.2f, %.2f)",
                 sender, pos.x, pos.y, vel.x, vel.y);
    store(M_ball, M_ball_time, Ball{sender, pos, vel}, current);
}

void AudioMemory::setPass(int sender, int receiver, const Vector2D& pos, const GameTime& current) {
    dlog.addText(Logger::WORLD,
                 "audio_memory: set heard pass: sender=%d receiver=%d, pos=(%.2f, %.2f)", sender,
                 receiver, pos.x, pos.y);
    // Sender and receiver are both int, so swapping them would compile unnoticed; the sender must
    // stay first.
    store(M_pass, M_pass_time, Pass{sender, receiver, pos}, current);
}

void AudioMemory::setIntercept(int sender, int unum, int cycle, const GameTime& current) {
    // Stores one cycle less than was heard, but never below 0: 5 becomes 4, while 1 and 0 both
    // become 0. The log lines show the number as heard.
    const int cycles_left = std::max(0, cycle - 1);
    // Numbers above 11 mean opponents and are shifted down, so 14 is stored as opponent 3. Each
    // side has its own list and time, so a report about one side never clears the other's.
    if (unum <= 11) {
        dlog.addText(Logger::WORLD,
                     "audio_memory: set heard teammate intercept: sender=%d unum=%d cycle=%d",
                     sender, unum, cycle);
        store(M_our_intercept, M_our_intercept_time, OurIntercept{sender, unum, cycles_left},
              current);
    } else {
        dlog.addText(Logger::WORLD,
                     "audio_memory: set heard opponent intercept: sender=%d unum=%d cycle=%d",
                     sender, unum, cycle);
        store(M_opp_intercept, M_opp_intercept_time, OppIntercept{sender, unum - 11, cycles_left},
              current);
    }
}

void AudioMemory::setOpponentGoalie(int sender, const Vector2D& pos, const AngleDeg& body,
                                    const GameTime& current) {
    dlog.addText(Logger::WORLD,
                 "audio_memory: set heard goalie: sender=%d pos=(%.2f, %.2f) body=%.1f", sender,
                 pos.x, pos.y, body.degree());
    // Goes to a list of its own; the records of setPlayer are not affected.
    store(M_goalie, M_goalie_time, Goalie{sender, pos, body}, current);
}

void AudioMemory::setPlayer(int sender, int unum, const Vector2D& pos, const AngleDeg& body,
                            const double& stamina, const GameTime& current) {
    dlog.addText(Logger::WORLD,
                 "audio_memory: set heard player. sender=%d unum=%d pos=(%.2f, %.2f) body=%.1f",
                 sender, unum, pos.x, pos.y, body.degree());
    // The stamina is stored with the record although the log line leaves it out.
    store(M_player, M_player_time, Player{sender, unum, pos, body, stamina}, current);
}

void AudioMemory::setOffsideLine(int sender, const double& x, const GameTime& current) {
    dlog.addText(Logger::WORLD, "audio_memory: set heard offside line. sender=%d x=%.1f", sender,
                 x);
    // The record keeps x in full; only the log line rounds it to one decimal.
    store(M_offside_line, M_offside_line_time, OffsideLine{sender, x}, current);
}

void AudioMemory::setDefenseLine(int sender, const double& x, const GameTime& current) {
    dlog.addText(Logger::WORLD, "audio_memory: set heard defense line. sender=%d x=%.1f", sender,
                 x);
    store(M_defense_line, M_defense_line_time, DefenseLine{sender, x}, current);
}

void AudioMemory::setWaitRequest(int sender, const GameTime& current) {
    dlog.addText(Logger::WORLD, "audio_memory: set heard wait request. sender=%d", sender);
    // The record holds nothing but the sender: the request consists in its being listed under the
    // current time.
    store(M_wait_request, M_wait_request_time, WaitRequest{sender}, current);
}

void AudioMemory::setPassRequest(int sender, const Vector2D& pos, const GameTime& current) {
    dlog.addText(Logger::WORLD, "audio_memory: set heard pass request. sender=%d pos=(%.1f %.1f)",
                 sender, pos.x, pos.y);
    store(M_pass_request, M_pass_request_time, PassRequest{sender, pos}, current);
}

void AudioMemory::setStamina(int sender, const double& rate, const GameTime& current) {
    store(M_stamina, M_stamina_time, Stamina{sender, rate}, current);
}

void AudioMemory::setRecovery(int sender, const double& rate, const GameTime& current) {
    dlog.addText(Logger::WORLD, "audio_memory: set heard recovery. sender=%d rate=%.3f", sender,
                 rate);
    // The rate is stored as given, with no check of its range.
    store(M_recovery, M_recovery_time, Recovery{sender, rate}, current);
}

void AudioMemory::setDribbleTarget(int sender, const Vector2D& pos, int count,
                                   const GameTime& current) {
    dlog.addText(Logger::WORLD,
                 "audio_memory: set heard dribble target. sender=%d target=(%.1f %.1f) count=%d",
                 sender, pos.x, pos.y, count);
    store(M_dribble_target, M_dribble_target_time, Dribble{sender, pos, count}, current);
}

void AudioMemory::setFreeMessage(int sender, const std::string& message, const GameTime& current) {
    // Logs twice at different levels: SENSOR gets only the length, WORLD the text itself. The text
    // is an argument for %s and not the format, so a percent sign in it is printed as it stands.
    dlog.addText(Logger::SENSOR, "FreeMessageParser::parse() success! length=%d",
                 static_cast<int>(message.size()));
    dlog.addText(Logger::WORLD, "audio_memory: set heard free message. sender=%d message=[%s]",
                 sender, message.c_str());
    // Stores the whole message, even where the log line was cut to the logger's text limit.
    store(M_free_message, M_free_message_time, FreeMessage{sender, message}, current);
}

}  // namespace vesk
