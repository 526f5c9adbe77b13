/*
 * Loads a recording with its coach's team and version, then puts the process-wide parameter
 * singletons back to defaults. The coach built here can hear stamina and recovery messages, which
 * its parsers put in one shared memory.
 */
#include "tools/replay/offline_coach.h"

#include <cstdio>
#include <ostream>

#include "vesk/codec/audio_memory.h"
#include "vesk/codec/say_message_parser.h"
#include "vesk/param/player_param.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"

namespace vesk {

bool openRecordedMatch(const std::string& path, RecordedMatch& match, std::string& error) {
    match = RecordedMatch();
    if (!readCaptureFile(path, match.datagrams, error)) return false;
    // The recorded coach's first datagram is its init, which tells the team and the protocol.
    for (const CapturedDatagram& d : match.datagrams) {
        if (d.from_server) continue;
        char name[64];
        char number[16];
        // Two conversions mean both fields were found: "(init ALPHA (version 9.4))" gives "ALPHA"
        // and "9.4". Otherwise the defaults stay.
        if (std::sscanf(d.text.c_str(), "(init %63s (version %15[0-9.])", name, number) == 2) {
            match.team = name;
            match.version = number;
        }
        break;
    }
    ServerParam::instance().setDefaultParam();
    PlayerParam::instance().setDefaultParam();
    PlayerTypeSet::instance() = PlayerTypeSet();
    return true;
}

ListeningCoach::ListeningCoach(bool hear_fitness) {
    if (!hear_fitness) return;
    M_memory = std::make_shared<AudioMemory>();
    setAudioMemory(M_memory);
    addSayMessageParser(std::make_shared<StaminaMessageParser>(M_memory));
    addSayMessageParser(std::make_shared<RecoveryMessageParser>(M_memory));
}

// The swap returns the former buffer, which the destructor puts back, so the stream must outlive
// this object.
Silence::Silence(std::ostream& os) : M_os(os), M_saved(os.rdbuf(&M_null)) {}

Silence::~Silence() { M_os.rdbuf(M_saved); }

}  // namespace vesk
