// Time to draw the page of a full-length match from its record, as kestro_report does: read and
// check the record and the game log's fitness, and write the page. The record is that of the
// v18 fitness match (6000 cycles), made once from its recording. Its size and the page's are
// reported as counters: a full match's record must stay well below 10 MB.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/measure/fitness_measure.h"
#include "tools/replay/match_replay.h"
#include "tools/report/report_page.h"
#include "tools/report/report_record.h"

namespace {

const std::string DATA = VESK_TEST_DATA_DIR;

void BM_ReportPageOfAFullMatch(benchmark::State& state) {
    char path[] = "/tmp/vesk_bench_record_XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd >= 0) ::close(fd);
    std::string error;
    if (fd < 0 || !vesk::writeRecordOfRecording(DATA + "/fitness-v18-synch.cap.gz", path, error)) {
        state.SkipWithError(("no record: " + error).c_str());
        return;
    }
    std::ostringstream record;
    record << std::ifstream(path).rdbuf();
    std::remove(path);
    std::vector<vesk::FitnessRow> truth;
    if (!vesk::readFitnessFile(DATA + "/fitness-v18-synch.fitness.csv.gz", truth, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    size_t page_bytes = 0;
    for (auto _ : state) {
        vesk::MatchData match;
        if (!vesk::parseMatchRecord(record.str(), match, error) ||
            !vesk::sameMatch(match, truth, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::ostringstream page;
        vesk::writeReportPage(page, match, nullptr, &truth);
        page_bytes = page.str().size();
        benchmark::DoNotOptimize(page_bytes);
    }
    state.counters["record_bytes"] = static_cast<double>(record.str().size());
    state.counters["page_bytes"] = static_cast<double>(page_bytes);
}
BENCHMARK(BM_ReportPageOfAFullMatch)->Unit(benchmark::kMillisecond);

}  // namespace
