// Time to decode one heard message of a teammate as the coach does: the audio sensor with the
// twelve say-message parsers the team's coach registers, writing into one audio memory. Each
// iteration takes the next message our players said in a recorded full match (valid,
// concatenated and malformed ones alike, as they were heard); the parsers' complaints about
// the malformed ones are formatted but not written.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "vesk/codec/audio_memory.h"
#include "vesk/codec/say_message_parser.h"
#include "vesk/world/coach_audio_sensor.h"
#include "vesk/world/game_mode.h"

namespace {

struct Heard {
    std::string text;
    long cycle;
};

std::vector<Heard> teammateMessages() {
    std::vector<Heard> heard;
    for (std::string const& text : vesk_bench::serverTexts("full-match-synch.cap.gz")) {
        long cycle = 0;
        int n = 0;
        if (std::sscanf(text.c_str(), "(hear %ld (p \"ALPHA\" %n", &cycle, &n) == 1 && n > 0) {
            heard.push_back(Heard{text, cycle});
        }
    }
    return heard;
}

void addCoachParsers(vesk::CoachAudioSensor& sensor, std::shared_ptr<vesk::AudioMemory> const& m) {
    sensor.addParser(std::make_shared<vesk::BallMessageParser>(m));
    sensor.addParser(std::make_shared<vesk::PassMessageParser>(m));
    sensor.addParser(std::make_shared<vesk::InterceptMessageParser>(m));
    sensor.addParser(std::make_shared<vesk::GoalieMessageParser>(m));
    sensor.addParser(std::make_shared<vesk::OffsideLineMessageParser>(m));
    sensor.addParser(std::make_shared<vesk::DefenseLineMessageParser>(m));
    sensor.addParser(std::make_shared<vesk::WaitRequestMessageParser>(m));
    sensor.addParser(std::make_shared<vesk::PassRequestMessageParser>(m));
    sensor.addParser(std::make_shared<vesk::DribbleMessageParser>(m));
    sensor.addParser(std::make_shared<vesk::BallGoalieMessageParser>(m));
    sensor.addParser(std::make_shared<vesk::OnePlayerMessageParser>(m));
    sensor.addParser(std::make_shared<vesk::BallPlayerMessageParser>(m));
}

void BM_CoachAudioSensorHear(benchmark::State& state) {
    static std::vector<Heard> const heard = teammateMessages();
    if (heard.empty()) {
        state.SkipWithError("no recorded teammate messages");
        return;
    }
    std::shared_ptr<vesk::AudioMemory> const memory = std::make_shared<vesk::AudioMemory>();
    vesk::CoachAudioSensor sensor;
    sensor.setTeamName("ALPHA");
    addCoachParsers(sensor, memory);

    vesk_bench::SilenceStandardStreams const silence;
    std::size_t next = 0;
    for (auto _ : state) {
        Heard const& h = heard[next];
        sensor.parsePlayerMessage(h.text.c_str(), vesk::GameTime(h.cycle, 0));
        benchmark::DoNotOptimize(sensor.teammateMessages().data());
        if (++next == heard.size()) next = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["messages"] = static_cast<double>(heard.size());
    state.SetLabel("per teammate message");
}
BENCHMARK(BM_CoachAudioSensorHear);

}  // namespace
