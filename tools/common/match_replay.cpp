#include "tools/common/match_replay.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>

#include "tools/common/capture_file.h"
#include "vesk/codec/audio_memory.h"
#include "vesk/codec/say_message_parser.h"
#include "vesk/online_coach/coach_agent.h"
#include "vesk/param/player_param.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"

namespace vesk {

namespace {

// The coach's dispatch with its players' fitness reports heard, as the real coach hears them
// when it follows their fitness; its decisions are the recorded coach's commands.
class ReplayCoach : public CoachAgent {
  public:
    ReplayCoach() : M_memory(std::make_shared<AudioMemory>()) {
        setAudioMemory(M_memory);
        addSayMessageParser(std::make_shared<StaminaMessageParser>(M_memory));
        addSayMessageParser(std::make_shared<RecoveryMessageParser>(M_memory));
    }

  protected:
    void actionImpl() override {}

  private:
    std::shared_ptr<AudioMemory> M_memory;
};

const char FREEFORM_HEAD[] = "(say (freeform \"";
const char FREEFORM_TAIL[] = "\"))";

// Passes one command of the recorded coach to the coach's own requests.
void request(ReplayCoach& coach, const std::string& text) {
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

// Sends everything written to a stream nowhere while it lives.
class Silence {
  public:
    explicit Silence(std::ostream& os) : M_os(os), M_saved(os.rdbuf(nullptr)) {}
    ~Silence() {
        M_os.rdbuf(M_saved);
        M_os.clear();
    }
    Silence(const Silence&) = delete;
    Silence& operator=(const Silence&) = delete;

  private:
    std::ostream& M_os;
    std::streambuf* M_saved;
};

}  // namespace

bool writeRecordOfRecording(const std::string& recording, const std::string& record_path,
                            std::string& error) {
    std::vector<CapturedDatagram> datagrams;
    if (!readCaptureFile(recording, datagrams, error)) return false;

    std::string team = "ALPHA";
    std::string version = "9.4";
    for (const CapturedDatagram& d : datagrams) {
        if (d.from_server) continue;
        char name[64];
        char number[16];
        if (std::sscanf(d.text.c_str(), "(init %63s (version %15[0-9.])", name, number) == 2) {
            team = name;
            version = number;
        }
        break;
    }
    // Parameters and player types are process-wide: start from the defaults, as a coach does.
    ServerParam::instance().setDefaultParam();
    PlayerParam::instance().setDefaultParam();
    PlayerTypeSet::instance() = PlayerTypeSet();

    // Created here, so that a path that cannot be written is told rather than warned about.
    if (!std::ofstream(record_path)) {
        error = "cannot write " + record_path;
        return false;
    }
    ReplayCoach coach;
    Silence quiet_out(std::cout);
    Silence quiet_err(std::cerr);
    const char* const argv[] = {
        "kestro_replay",    "-t", team.c_str(), "-v", version.c_str(), "--match_record",
        record_path.c_str()};
    if (!coach.init(nullptr, sizeof(argv) / sizeof(argv[0]), argv)) {
        error = "the coach refused its options";
        return false;
    }
    for (const CapturedDatagram& d : datagrams) {
        if (d.from_server) {
            coach.parse(d.text.c_str());
        } else {
            request(coach, d.text);
        }
    }
    return true;
}

}  // namespace vesk
