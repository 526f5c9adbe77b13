// Time to take in one recorded global view as the coach does: parse it, merge it into the world
// model and run the opponent analysis (either one), with or without the fitness estimate. Each
// iteration handles the next view of a whole recorded match, shown as consecutive play-on
// cycles with every opponent under analysis, so that every view is analysed in full.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "vesk/param/player_param.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"
#include "vesk/world/game_mode.h"
#include "vesk/world/global_visual_sensor.h"
#include "vesk/world/global_world_model.h"

namespace {

// The recording's views; its parameters and player types go to the singletons on the way.
std::vector<std::string> loadMatch(char const* file) {
    // A benchmark run before this one may have filled the process's type set with the types
    // of another match; this one analyses against the types of its own recording.
    vesk::PlayerTypeSet::instance() = vesk::PlayerTypeSet();
    std::vector<std::string> views;
    for (std::string const& text : vesk_bench::serverTexts(file)) {
        if (text.compare(0, 14, "(server_param ") == 0) {
            vesk::ServerParam::instance().parse(text.c_str(), 9.4);
            vesk::PlayerTypeSet::instance().resetDefaultType(vesk::ServerParam::i());
        } else if (text.compare(0, 14, "(player_param ") == 0) {
            vesk::PlayerParam::instance().parse(text.c_str(), 9.4);
        } else if (text.compare(0, 13, "(player_type ") == 0) {
            vesk::PlayerTypeSet::instance().insert(
                vesk::PlayerType(vesk::ServerParam::i(), text.c_str(), 9.4));
        } else if (text.compare(0, 12, "(see_global ") == 0) {
            views.push_back(text);
        }
    }
    return views;
}

void runViews(benchmark::State& state, vesk::GlobalWorldModel::TypeInference inference,
              bool fitness) {
    static std::vector<std::string> const views = loadMatch("match-v9.4-realtime.cap");
    if (views.empty()) {
        state.SkipWithError("no recorded views");
        return;
    }
    vesk::GlobalVisualSensor sensor;
    vesk::GlobalWorldModel world;
    world.init(vesk::LEFT);
    world.setTypeInference(inference);
    world.setFitnessEstimate(fitness);
    for (int unum = 2; unum <= 11; ++unum) world.setPlayerType(vesk::RIGHT, unum, -1);
    vesk::GameMode mode;
    mode.update("play_on", vesk::GameTime(0, 0));
    world.updatePlayMode(mode, vesk::GameTime(0, 0));

    // The analysis' conclusions and restarts are written as in the coach, but not shown here.
    vesk_bench::SilenceStandardStreams const silence;
    std::size_t next = 0;
    long cycle = 0;
    for (auto _ : state) {
        vesk::GameTime const now(cycle++, 0);
        sensor.parse(views[next].c_str(), 9.4, now);
        world.updateAfterSeeGlobal(sensor, now);
        benchmark::DoNotOptimize(world.players().size());
        if (++next == views.size()) next = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("per view");
}

// Parse, merge and the motion model's analysis of the opponents' types, the work of every
// coach (with --substitute_tired off and no fitness log or match record, the whole of it).
void BM_GlobalWorldModelView(benchmark::State& state) {
    runViews(state, vesk::GlobalWorldModel::MOTION_INFERENCE, false);
}
BENCHMARK(BM_GlobalWorldModelView);

// The same with every player's fitness estimated, as the coach does by default.
void BM_GlobalWorldModelViewFitness(benchmark::State& state) {
    runViews(state, vesk::GlobalWorldModel::MOTION_INFERENCE, true);
}
BENCHMARK(BM_GlobalWorldModelViewFitness);

// The analysis of kicks and decays after turns (--type_inference classic) instead of the motion
// model's.
void BM_GlobalWorldModelViewClassic(benchmark::State& state) {
    runViews(state, vesk::GlobalWorldModel::CLASSIC_INFERENCE, false);
}
BENCHMARK(BM_GlobalWorldModelViewClassic);

}  // namespace
