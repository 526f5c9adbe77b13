// The journal reader and the resume that replays it. The bytes are a journal file: the reader
// must take exactly its whole entries (framing them again gives back the bytes it took), and
// the team's coach, resumed from it, must replay whatever those entries hold (any datagram,
// command, address or timed action, in any order) as it replays its own journal. The
// parameter singletons start from their standard values for every input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kestro_coach.h"
#include "vesk/agent/basic_client.h"
#include "vesk/agent/journal.h"
#include "vesk/param/player_param.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk::fuzz::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* const bytes = reinterpret_cast<const char*>(data);
    std::vector<vesk::Journal::Entry> entries;
    const size_t taken = vesk::Journal::parse(bytes, size, entries);
    std::string framed;
    for (const vesk::Journal::Entry& e : entries) {
        framed += vesk::Journal::frame(static_cast<vesk::Journal::Kind>(e.kind), e.data.data(),
                                       e.data.size());
    }
    if (taken > size || framed != std::string(bytes, taken)) std::abort();

    vesk::ServerParam::instance().setDefaultParam();
    vesk::PlayerParam::instance().setDefaultParam();
    vesk::PlayerTypeSet::instance() = vesk::PlayerTypeSet();

    vesk::KeeperLink link;
    link.journal = vesk::fuzz::memoryFile(data, size);
    link.resume_signal = 9;
    vesk::BasicClient client;
    client.keepAlive(link);
    KestroCoach coach;
    const char* const argv[] = {"kestro_coach", "--team_name", "ALPHA", nullptr};
    if (!coach.init(&client, 3, argv)) return 0;
    client.setServerAlive(true);
    client.replayJournal(&coach);
    coach.finalize();
    return 0;
}
