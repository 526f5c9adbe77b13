// A teammate's say text as the audio sensor hands it on. The first byte picks the sender's
// uniform number (1 to 11); the rest is the text. Every kind's parser reads the text on its
// own, and then the sensor walks it piece by piece through the parsers of the headers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/say_parsers.h"
#include "vesk/codec/audio_memory.h"
#include "vesk/world/coach_audio_sensor.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk::fuzz::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int sender = 1 + vesk::fuzz::takeSelector(data, size) % 11;
    const std::string text = vesk::fuzz::toString(data, size);
    const vesk::GameTime time(42, 0);

    const auto memory = std::make_shared<vesk::AudioMemory>();
    vesk::CoachAudioSensor sensor;
    for (const auto& parser : vesk::fuzz::allSayParsers(memory)) {
        parser->parse(sender, 0.0, text.c_str(), time);
        sensor.addParser(parser);
    }

    vesk::HearMessage message;
    message.unum = sender;
    message.str = text;
    sensor.parseTeammateMessage(message);
    vesk::fuzz::sink() << vesk::fuzz::recordCount(*memory);
    return 0;
}
