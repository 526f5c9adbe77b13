#pragma once

// The coach's hearing: takes the hear messages of players, keeps those of its own team, and
// splits each text into sub-messages that the say-message parsers registered by header
// character decode into the audio memory. Also keeps the last trainer message.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vesk/codec/say_message_parser.h"
#include "vesk/world/game_mode.h"

namespace vesk {

// One heard message of a teammate.
struct HearMessage {
    int unum = -1;     // the sender's uniform number
    double dir = 0.0;  // direction of the sender; the coach hears no direction
    std::string str;   // the text without quotes

    HearMessage() { str.reserve(10); }
};

class CoachAudioSensor {
  public:
    // Messages kept per game time; later ones are still decoded but not kept, so that a flood
    // within one time cannot grow the list without end.
    static constexpr std::size_t MAX_TEAMMATE_MESSAGES = 256;

    CoachAudioSensor();

    // Stores the name enclosed in double quotes, as the server writes it in hear messages.
    void setTeamName(const std::string& name);

    // False, with a report, for an empty pointer or a header already registered (the first
    // parser stays).
    bool addParser(std::shared_ptr<SayMessageParser> parser);
    // False, with a warning, when no parser is registered for the header.
    bool removeParser(char header);

    // One hear message whose sender is a player: decoded when the speaker is a teammate.
    void parsePlayerMessage(const char* msg, const GameTime& current);
    // One hear message whose sender is the trainer: its text is kept.
    void parseTrainerMessage(const char* msg, const GameTime& current);
    // Decodes the text piece by piece, each piece by the parser of its first character, and
    // stops at the first piece that no parser takes or that fails.
    void parseTeammateMessage(const HearMessage& message);

    const std::string& teamName() const { return M_team_name; }
    const GameTime& teammateMessageTime() const { return M_teammate_message_time; }
    const std::vector<HearMessage>& teammateMessages() const { return M_teammate_messages; }
    const GameTime& trainerMessageTime() const { return M_trainer_message_time; }
    const std::string& trainerMessage() const { return M_trainer_message; }

  private:
    std::string M_team_name;
    std::map<char, std::shared_ptr<SayMessageParser>> M_parsers;
    GameTime M_teammate_message_time;
    std::vector<HearMessage> M_teammate_messages;
    GameTime M_trainer_message_time;
    std::string M_trainer_message;
};

}  // namespace vesk
