#pragma once

// Turns a recording (capture_file.h) into what the replay tool plays to a coach: the init
// exchange, the match settings, and the server's datagrams in order with their cycle and
// kind. The server's replies to the recording coach's own commands (every "(ok ...",
// "(error ...", "(warning ..." and the two-number "(change_player_type U T)" notices) are
// left out: the replay answers its own coach's commands instead (server_rules.h).

#include <string>
#include <vector>

#include "tools/replay/capture_file.h"
#include "tools/replay/server_rules.h"

namespace vesk {

enum class EntryKind { VIEW, THINK, PLAYER_HEAR, REFEREE, OTHER };

struct ScriptEntry {
    double time = 0.0;  // seconds, as recorded
    std::string text;   // without the NUL byte
    long cycle = 0;     // the cycle of this or the last view or hear message before it
    EntryKind kind = EntryKind::OTHER;
    // The server's own type assignment of the first kick-off goes out right before this one.
    bool assign_types_before = false;
    // The first view after the recording coach's eye was switched on: the replay lets its
    // own coach's "(eye on)" arrive first.
    bool eye_sync_before = false;
};

struct ReplayScript {
    std::string init_command;  // the recording coach's init
    std::string init_reply;    // the server's first reply to it
    double init_reply_time = 0.0;
    bool refused = false;  // the init reply is an error
    double version = 0.0;  // the protocol version of the recorded init
    MatchSettings settings;
    bool synchronous = false;  // the recording has "(think)" messages
    std::vector<ScriptEntry> entries;
    size_t dropped_replies = 0;
};

// Builds the script. handshake 0 takes the whole recording from its first init; N > 0 takes
// the N-th init command and what followed it up to the next one (the handshake recordings
// hold one init exchange per socket). Returns false with error when there is no such init
// or no reply to it.
bool buildReplayScript(const std::vector<CapturedDatagram>& records, int handshake,
                       ReplayScript& script, std::string& error);

struct CycleRange {
    long first = 0;
    long last = 0;
};

// Parses "A-B,C,D-E" (cycles, inclusive). Returns false on anything else.
bool parseCycleRanges(const std::string& text, std::vector<CycleRange>& ranges);

bool cycleInRanges(long cycle, const std::vector<CycleRange>& ranges);

// Reads the number after a message's leading word, e.g. 12 in "(see_global 12 ...)".
bool messageCycle(const std::string& text, long& cycle);

// Reads the version number of an init command "(init TEAM [NAME] (version V))"; false when
// there is none.
bool initVersion(const std::string& init, double& version);

// Whether the server sends coaches of these two protocol versions the same messages: those of
// one version, or any two from 14 on, which all get the newest form.
bool sameServerForm(double a, double b);

}  // namespace vesk
