// The global view as the visual sensor reads it. The first byte picks the grammar: even for
// the current one (protocol 9.4), odd for the version-6 one ('n' and 'o' in the seeds); the
// rest is the message. A second parse by the same sensor reads with the team names known.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "vesk/world/global_visual_sensor.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk::fuzz::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const double version = (vesk::fuzz::takeSelector(data, size) & 1) != 0 ? 6.0 : 9.4;
    const std::string msg = vesk::fuzz::toString(data, size);

    vesk::GlobalVisualSensor sensor;
    sensor.parse(msg.c_str(), version, vesk::GameTime(12, 3));
    sensor.print(vesk::fuzz::sink());
    sensor.parse(msg.c_str(), version, vesk::GameTime(13, 0));
    sensor.print(vesk::fuzz::sink());
    return 0;
}
