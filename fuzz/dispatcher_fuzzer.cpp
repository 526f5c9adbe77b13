// The whole coach without a network: the team's coach, given its options as a user would, fed
// arbitrary server datagrams through its message hook, as the client loop would: a client
// without a socket hands the coach the datagrams of one batch, the hook drains them all, and
// then the loop's next time-out comes (its requests go nowhere). The first byte picks the
// protocol version: '7' for 7, '6' for 6, anything else for 9.4; the rest is the datagrams,
// each ended by a NUL byte as the server ends its datagrams, and an empty one (a second NUL in
// a row) ends a batch. The parameter singletons start from their standard values for every
// input.
//
// A few function-local statics of the strategy (the first-substitution flag, the logo send
// counter) and of the analysis (the largest kickable area) live for the whole process, as they
// do in the coach; a finding that depends on them replays from the input that set them.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kestro_coach.h"
#include "vesk/agent/basic_client.h"
#include "vesk/param/player_param.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk::fuzz::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t selector = vesk::fuzz::takeSelector(data, size);
    const char* const version = selector == '7' ? "7" : selector == '6' ? "6" : "9.4";
    const std::vector<std::string> datagrams =
        vesk::fuzz::split(vesk::fuzz::toString(data, size), '\0');

    vesk::ServerParam::instance().setDefaultParam();
    vesk::PlayerParam::instance().setDefaultParam();
    vesk::PlayerTypeSet::instance() = vesk::PlayerTypeSet();

    vesk::BasicClient client;
    KestroCoach coach;
    const char* const argv[] = {"kestro_coach", "--team_name",        "ALPHA", "--version",
                                version,        "--use_team_graphic", "true",  nullptr};
    if (!coach.init(&client, 7, argv)) {
        return 0;
    }
    // The loop's flag, as a connected client has it; the hooks may clear it.
    client.setServerAlive(true);

    auto endBatch = [&] {
        coach.handleMessage();
        // The interval in force, which the server's parameters may have stretched.
        coach.handleTimeout(1, static_cast<int>(std::min<long>(client.intervalMSec(), INT_MAX)));
    };
    bool queued = false;
    for (const std::string& datagram : datagrams) {
        if (datagram.empty()) {
            if (queued) endBatch();
            queued = false;
            continue;
        }
        client.queueDatagram(datagram + '\0');
        queued = true;
    }
    if (queued) endBatch();
    coach.finalize();
    return 0;
}
