// Time to take in one recorded global view. Each iteration handles the next view of a whole
// recorded match, so the figure is the time per view averaged over every kind of view the
// server sent (before kick-off, in play, after goals). The same for the frozen copy of the
// parser the sensor replaced, so that one run gives the figures before and after.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/reference_global_visual_sensor.h"
#include "vesk/world/global_visual_sensor.h"

namespace {

std::vector<std::string> recordedViews(char const* file) {
    std::vector<std::string> views;
    for (std::string const& text : vesk_bench::serverTexts(file)) {
        if (text.compare(0, 12, "(see_global ") == 0) views.push_back(text);
    }
    return views;
}

template <typename Sensor>
void parseViews(benchmark::State& state) {
    static std::vector<std::string> const views = recordedViews("match-v9.4-realtime.cap");
    if (views.empty()) {
        state.SkipWithError("no recorded views");
        return;
    }
    Sensor sensor;
    std::size_t next = 0;
    long cycle = 0;
    for (auto _ : state) {
        sensor.parse(views[next].c_str(), 9.4, vesk::GameTime(++cycle, 0));
        benchmark::DoNotOptimize(sensor.players().data());
        if (++next == views.size()) next = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("per view");
}

void BM_GlobalVisualSensorParse(benchmark::State& state) {
    parseViews<vesk::GlobalVisualSensor>(state);
}
BENCHMARK(BM_GlobalVisualSensorParse);

// The parser as it was, number by number with from_chars.
void BM_GlobalVisualSensorParseReference(benchmark::State& state) {
    parseViews<vesk::ReferenceGlobalVisualSensor>(state);
}
BENCHMARK(BM_GlobalVisualSensorParseReference);

}  // namespace
