// Hear messages as the coach receives them, "(hear T (p "TEAM" N) "text")" and the trainer's
// "(hear T SENDER text)", one per input line, through the coach's audio sensor with the parser
// of every kind of say message registered, into one audio memory; eight lines share a time, so
// that the per-time lists and their limits are exercised.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/say_parsers.h"
#include "vesk/codec/audio_memory.h"
#include "vesk/world/coach_audio_sensor.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk::fuzz::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> lines =
        vesk::fuzz::split(vesk::fuzz::toString(data, size), '\n');

    const auto memory = std::make_shared<vesk::AudioMemory>();
    vesk::CoachAudioSensor sensor;
    sensor.setTeamName("ALPHA");
    for (const auto& parser : vesk::fuzz::allSayParsers(memory)) {
        sensor.addParser(parser);
    }

    long index = 0;
    for (const std::string& line : lines) {
        const vesk::GameTime time(index++ / 8, 0);
        sensor.parsePlayerMessage(line.c_str(), time);
        sensor.parseTrainerMessage(line.c_str(), time);
    }
    vesk::fuzz::sink() << sensor.teammateMessages().size() << sensor.trainerMessage()
                       << vesk::fuzz::recordCount(*memory);
    return 0;
}
