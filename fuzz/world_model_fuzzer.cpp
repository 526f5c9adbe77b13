// A stretch of a match as the world model takes it: one server message per input line; global
// views (either grammar, by their opening word) are parsed and merged at the time they carry,
// referee words change the play mode, type-change notices set or open player types. The opponent
// analysis runs after every merged view, over the eighteen player types of a generated match.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"
#include "vesk/world/game_mode.h"
#include "vesk/world/global_visual_sensor.h"
#include "vesk/world/global_world_model.h"

namespace {

// Eighteen types whose abilities differ the way heterogeneous types do, so that the analysis
// has types to rule out.
void insertPlayerTypes() {
    const vesk::ServerParam& sp = vesk::ServerParam::i();
    vesk::PlayerTypeSet& set = vesk::PlayerTypeSet::instance();
    for (int id = 1; id < 18; ++id) {
        const double f = id / 17.0;
        set.insert(vesk::PlayerType(sp, id, 1.05, 45.0 - 15.0 * f, 0.4 + 0.2 * f, 5.0 + 5.0 * f,
                                    0.006 + 0.002 * f, 0.3, 0.7 + 0.2 * f, 0.1 * f, 50.0 * f,
                                    1.0 - 0.2 * f, 0.6 - 0.1 * f));
    }
}

bool startsWith(const std::string& text, const char* head) {
    return text.compare(0, std::char_traits<char>::length(head), head) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk::fuzz::silenceStandardStreams();
    insertPlayerTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> lines =
        vesk::fuzz::split(vesk::fuzz::toString(data, size), '\n');

    vesk::GlobalWorldModel world;
    world.init(vesk::LEFT);
    world.setTeamName(vesk::LEFT, "ALPHA");
    vesk::GlobalVisualSensor sensor;
    vesk::GameMode mode;
    vesk::GameTime time(0, 0);
    std::ostream& out = vesk::fuzz::sink();

    for (const std::string& line : lines) {
        const char* const msg = line.c_str();
        long cycle = 0;
        int unum = 0, type = 0;
        char word[64];
        if (std::sscanf(msg, "(see_global %ld", &cycle) == 1 ||
            std::sscanf(msg, "(see %ld", &cycle) == 1) {
            // The server's clock stands still in some modes: the same cycle counts on.
            time = cycle == time.cycle() ? vesk::GameTime(cycle, time.stopped() + 1)
                                         : vesk::GameTime(cycle, 0);
            sensor.parse(msg, startsWith(line, "(see_global") ? 9.4 : 6.0, time);
            world.updateAfterSeeGlobal(sensor, time);
            out << world.canSendFreeform() << world.existKickablePlayer() << world.getBallStatus()
                << world.heteroID(vesk::RIGHT, 1 + cycle % 11);
            const vesk::GlobalPlayerObject* nearest = world.getPlayerNearestTo(world.ball().pos());
            out << (nearest != nullptr ? nearest->unum() : 0);
        } else if (std::sscanf(msg, "(hear %ld referee %63[^)]", &cycle, word) == 2) {
            if (mode.update(word, time)) world.updatePlayMode(mode, time);
        } else if (std::sscanf(msg, "(change_player_type %d %d", &unum, &type) == 2) {
            world.setPlayerType(vesk::LEFT, unum, type);
        } else if (std::sscanf(msg, "(change_player_type %d", &unum) == 1) {
            world.setPlayerType(vesk::RIGHT, unum, -1);
        }
    }
    world.print(out);
    return 0;
}
