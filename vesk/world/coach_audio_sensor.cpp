/*
 * Turns raw hear messages into stored text and hands teammates' text to the registered parsers. A
 * player message passes through a header scan, a cut at its closing mark and a team check before
 * it is kept and decoded; a trainer message is only cut and stored. Both the team name and the
 * parsers have to be set beforehand: without a name player messages are dropped silently, and
 * without a matching parser decoding stops. Kept teammate messages share one game time.
 */
#include "vesk/world/coach_audio_sensor.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <utility>

#include "vesk/agent/logger.h"

namespace vesk {

namespace {

// The position after the next blank and all blanks that follow it.
const char* skipToNextWord(const char* p) {
    while (*p != '\0' && *p != ' ') {
        ++p;
    }
    while (*p == ' ') {
        ++p;
    }
    return p;
}

}  // namespace

// Cycle -1 lies before any real cycle, so the first message, even at cycle 0, counts as a new
// time.
CoachAudioSensor::CoachAudioSensor()
    : M_teammate_message_time(-1, 0), M_trainer_message_time(-1, 0) {}

// The stored form always has at least its two quotes, which the substr in parsePlayerMessage
// relies on to recover the bare name.
void CoachAudioSensor::setTeamName(const std::string& name) { M_team_name = '"' + name + '"'; }

bool CoachAudioSensor::addParser(std::shared_ptr<SayMessageParser> parser) {
    if (!parser) {
        std::cerr << "coach_audio_sensor:" << __LINE__ << " "
                  << " ***ERROR*** CoachAudioSensor::addParser()"
                  << " NULL parser object." << std::endl;
        return false;
    }
    // Read before the pointer is moved into the map, since it is needed as the key.
    const char header = parser->header();
    if (M_parsers.count(header) != 0) {
        std::cerr << "coach_audio_sensor:" << __LINE__ << " "
                  << " ***ERROR*** CoachAudioSensor::addParser()"
                  << " parser for [" << header << "] is already registered." << std::endl;
        return false;
    }
    M_parsers.emplace(header, std::move(parser));
    return true;
}

bool CoachAudioSensor::removeParser(char header) {
    // This drops only the map's share of the parser; it lives on while someone else holds it.
    if (M_parsers.erase(header) == 0) {
        std::cerr << " ***WARNING*** CoachAudioSensor::removeParser()"
                  << " header [" << header << "] is not registered." << std::endl;
        return false;
    }
    return true;
}

void CoachAudioSensor::parsePlayerMessage(const char* msg, const GameTime& current) {
    if (M_team_name.empty() || !msg) {
        return;
    }

    long cycle = 0;
    char sender[8] = {};
    char team[32] = {};
    int unum = 0;
    int n_read = 0;
    // Widths 7 and 31 leave room for the terminating zero. %n is not counted in the result, so
    // four fields are expected and n_read is tested separately.
    if (std::sscanf(msg, " ( hear %ld ( %7s %31s %d %n ", &cycle, sender, team, &unum, &n_read) !=
            4 ||
        sender[0] != 'p' || n_read == 0) {
        std::cerr << current << " ***ERROR*** CoachAudioSensor::parsePlayerMessage()"
                  << " heard unsupported message. [" << msg << "]" << std::endl;
        return;
    }
    if (unum < 1 || 11 < unum) {
        std::cerr << current << " ***ERROR*** CoachAudioSensor::parsePlayerMessage."
                  << " Illegal player number = " << unum << std::endl;
        return;
    }

    // After the number comes either a lone ")" or one more word ending in it; skipping one word
    // covers both. From `(hear 120 (p "Us" 7) "abc")` this leaves `"abc")`.
    const char* text = skipToNextWord(msg + n_read);
    char terminator = ')';
    if (*text == '"') {
        ++text;
        terminator = '"';
    }

    HearMessage message;
    message.unum = unum;
    message.dir = 0.0;
    message.str = text;
    // Searching from the end keeps a terminator inside the text: `a)b)` without quotes becomes
    // `a)b`.
    const std::string::size_type end = message.str.rfind(terminator);
    if (end == std::string::npos) {
        std::cerr << current << " ***ERROR*** CoachAudioSensor::parsePlayerMessage."
                  << " Illegal quated message. [" << message.str << "]" << std::endl;
        return;
    }
    message.str.erase(end);

    // Old protocols write the team name without quotes; our team is heard either way.
    const std::string bare_name = M_team_name.substr(1, M_team_name.size() - 2);
    if (message.str.empty() || (M_team_name != team && bare_name != team)) {
        return;
    }

    // The old list stays until a teammate is heard at another time, so readers should compare its
    // time. It must be updated before decoding, which passes it to the parsers.
    if (M_teammate_message_time != current) {
        M_teammate_message_time = current;
        M_teammate_messages.clear();
        dlog.addText(Logger::SENSOR, "CoachAudioSensor: new cycle teammate audio [%ld,%ld]",
                     current.cycle(), current.stopped());
    }
    if (M_teammate_messages.size() < MAX_TEAMMATE_MESSAGES) {
        M_teammate_messages.push_back(message);
    }
    parseTeammateMessage(message);
}

void CoachAudioSensor::parseTrainerMessage(const char* msg, const GameTime& current) {
    if (!msg) {
        return;
    }
    long cycle = 0;
    char sender[32] = {};
    int n_read = 0;
    // The sender is read only to step over it and is not checked here.
    if (std::sscanf(msg, " ( hear %ld %31s %n ", &cycle, sender, &n_read) != 2 || n_read == 0) {
        std::cerr << current << " ***ERRORR*** failed to parse trainer message. [" << msg << "]"
                  << std::endl;
        return;
    }

    const char* text = msg + n_read;
    while (*text == ' ') {
        ++text;
    }
    char terminator = ')';
    if (*text == '"') {
        ++text;
        terminator = '"';
    }

    M_trainer_message_time = current;
    M_trainer_message = text;
    const std::string::size_type end = M_trainer_message.rfind(terminator);
    if (end == std::string::npos) {
        std::cerr << current << " ***ERROR*** CoachAudioSensor::parsePlayerMessage."
                  << " Illegal quated message. [" << M_trainer_message << "]" << std::endl;
        return;
    }
    M_trainer_message.erase(end);
}

void CoachAudioSensor::parseTeammateMessage(const HearMessage& message) {
    const char* const text = message.str.c_str();
    const char* p = text;
    std::size_t rest = message.str.size();
    while (rest > 0) {
        const auto it = M_parsers.find(*p);
        if (it == M_parsers.end()) {
            // An unknown header gives no length to skip by, so the remainder is dropped; pieces
            // already parsed are not undone.
            dlog.addText(Logger::SENSOR, "CoachAudioSensor: unsupported message [%s] in [%s]", p,
                         text);
            return;
        }
        const int used = it->second->parse(message.unum, message.dir, p, M_teammate_message_time);
        // A parser that claims nothing, or more than is left, would stall the loop or carry it
        // past the text: either ends the decoding like a failure.
        if (used <= 0 || static_cast<std::size_t>(used) > rest) {
            return;
        }
        // With 5 characters left and 3 used, the next header is the fourth and 2 remain.
        p += used;
        rest -= static_cast<std::size_t>(used);
    }
}

}  // namespace vesk
