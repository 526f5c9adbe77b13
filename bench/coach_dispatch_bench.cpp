// Time for the team's coach to follow a whole recorded full-length match (6000 cycles,
// synchronous mode): every datagram the server sent goes through the agent's dispatch, and
// after each "(think)" the agent acts as its loop does. There is no network: the client has
// no socket, so every command is built and then dropped. One iteration is the whole match on
// a freshly built coach; the report lines are formatted but not written.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "kestro_coach.h"
#include "vesk/agent/basic_client.h"

namespace {

char const* const RECORDING = "full-match-synch.cap.gz";

// The last cycle of the views: the number of simulated cycles the match had.
long lastCycle(std::vector<std::string> const& texts) {
    long last = 0;
    for (std::string const& text : texts) {
        long cycle = 0;
        if (std::sscanf(text.c_str(), "(see_global %ld ", &cycle) == 1 && cycle > last) {
            last = cycle;
        }
    }
    return last;
}

void BM_CoachDispatchFullMatch(benchmark::State& state) {
    static std::vector<std::string> const texts = vesk_bench::serverTexts(RECORDING);
    static long const cycles = lastCycle(texts);
    if (texts.empty() || cycles <= 0) {
        state.SkipWithError("no recorded match");
        return;
    }

    vesk_bench::SilenceStandardStreams const silence;
    char const* const argv[] = {"kestro_coach", "-t", "ALPHA"};
    long reached = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vesk::BasicClient client;  // no socket: sendMessage returns 0
        std::unique_ptr<KestroCoach> coach(new KestroCoach);
        if (!coach->init(&client, 3, argv)) {
            state.SkipWithError("the coach refused its options");
            break;
        }
        state.ResumeTiming();

        for (std::string const& text : texts) {
            coach->parse(text.c_str());
            if (std::strncmp(text.c_str(), "(think)", 7) == 0) coach->action();
        }

        state.PauseTiming();
        reached = coach->currentTime().cycle();
        coach.reset();
        state.ResumeTiming();
    }
    if (reached != cycles) {
        state.SkipWithError("the coach did not follow the match to its end");
        return;
    }

    double const messages = static_cast<double>(texts.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
    state.counters["messages"] = messages;
    state.counters["cycles"] = static_cast<double>(cycles);
    // Inverted rate over the CPU time: CPU seconds per simulated cycle.
    state.counters["per_cycle"] = benchmark::Counter(
        static_cast<double>(cycles),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel("per full match");
}
BENCHMARK(BM_CoachDispatchFullMatch)->Unit(benchmark::kMillisecond);

}  // namespace
