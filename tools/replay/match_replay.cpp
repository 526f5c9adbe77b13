#include "tools/replay/match_replay.h"

#include <cstdio>
#include <fstream>
#include <iostream>

#include "tools/replay/offline_coach.h"

namespace vesk {

namespace {

const char FREEFORM_HEAD[] = "(say (freeform \"";
const char FREEFORM_TAIL[] = "\"))";

// Passes one command of the recorded coach to the coach's own requests.
void request(ListeningCoach& coach, const std::string& text) {
    int unum = 0, type = 0;
    if (std::sscanf(text.c_str(), "(change_player_type %9d %9d)", &unum, &type) == 2) {
        coach.doChangePlayerType(unum, type, "the recorded coach's command");
        return;
    }
    const std::string head(FREEFORM_HEAD), tail(FREEFORM_TAIL);
    if (text.size() >= head.size() + tail.size() && text.compare(0, head.size(), head) == 0 &&
        text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
        coach.doSayFreeform(text.substr(head.size(), text.size() - head.size() - tail.size()));
    }
}

}  // namespace

bool writeRecordOfRecording(const std::string& recording, const std::string& record_path,
                            std::string& error) {
    RecordedMatch match;
    if (!openRecordedMatch(recording, match, error)) return false;

    // Created here, so that a path that cannot be written is told rather than warned about.
    if (!std::ofstream(record_path)) {
        error = "cannot write " + record_path;
        return false;
    }
    // Its decisions are the recorded coach's commands, passed to its own requests.
    ListeningCoach coach(true);
    Silence quiet_out(std::cout);
    Silence quiet_err(std::cerr);
    const char* const argv[] = {
        "kestro_replay",    "-t", match.team.c_str(), "-v", match.version.c_str(), "--match_record",
        record_path.c_str()};
    if (!coach.init(nullptr, sizeof(argv) / sizeof(argv[0]), argv)) {
        error = "the coach refused its options";
        return false;
    }
    for (const CapturedDatagram& d : match.datagrams) {
        if (d.from_server) {
            coach.parse(d.text.c_str());
        } else {
            request(coach, d.text);
        }
    }
    return true;
}

}  // namespace vesk
