// Cost of the per-datagram compression in the steady state: one global view inflated, one
// command deflated, with the wrappers' buffers already sized.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "vesk/network/gzcompressor.h"

namespace {

// A global view of the size the server sends every cycle (about 1.4 kB), deflated at level 6.
std::string compressedView(std::string& text) {
    text = "(see_global 57 ((g r) 52.5 0) ((g l) -52.5 0) ((b) 7.38742 -34 0.2705 -2.1230)";
    for (int side = 0; side < 2; ++side) {
        for (int unum = 1; unum <= 11; ++unum) {
            // Both sides get the same numbers: player 1 stands at x -44.9, y -13.06 with angle
            // -75, player 11 at x -3.9, y -3.06 with angle 75.
            text += std::string(" ((p \"") + (side == 0 ? "ALPHA" : "BETA") + "\" " +
                    std::to_string(unum) + (unum == 1 ? " goalie" : "") + ") " +
                    std::to_string(-49.0 + unum * 4.1) + " " + std::to_string(-14.06 + unum) +
                    " 0.00293 -2.1e-05 " + std::to_string(unum * 15 - 90) + " 0)";
        }
    }
    text += ")";
    // The NUL becomes part of the string, so size() counts it and it is deflated with the view, as
    // the server ends its datagrams.
    text += '\0';
    vesk::GZCompressor compressor(6);
    std::string datagram;
    compressor.compress(text.data(), static_cast<int>(text.size()), datagram);
    return datagram;
}

void BM_InflateView(benchmark::State& state) {
    std::string plain;
    // Deflating happens once, before the timed loop; plain keeps the uncompressed text for the
    // byte counts below.
    const std::string datagram = compressedView(plain);
    vesk::GZDecompressor decompressor;
    // Declared outside the loop so that the string's storage can be reused from one iteration to
    // the next.
    std::string text;
    for (auto _ : state) {
        decompressor.decompress(datagram.data(), static_cast<int>(datagram.size()), text);
        benchmark::DoNotOptimize(text.data());
    }
    // Throughput is counted in inflated bytes, closing NUL included, not in datagram bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(plain.size()));
    state.counters["view_bytes"] = static_cast<double>(plain.size());
    state.counters["datagram_bytes"] = static_cast<double>(datagram.size());
}
BENCHMARK(BM_InflateView);

void BM_DeflateCommand(benchmark::State& state) {
    // The compression level comes from the Arg values of the registration: 1, 6 and 9.
    vesk::GZCompressor compressor(static_cast<int>(state.range(0)));
    const std::string command =
        "(say (freeform \"(player_types (1 0)(2 -1)(3 4)(4 -1)(5 2)(6 -1)(7 3)(8 -1)(9 5)(10 "
        "-1)(11 7))\"))";
    std::string datagram;
    for (auto _ : state) {
        // The extra byte is the terminating NUL that c_str() guarantees, so the command is
        // deflated with its end mark.
        compressor.compress(command.c_str(), static_cast<int>(command.size()) + 1, datagram);
        benchmark::DoNotOptimize(datagram.data());
    }
}
BENCHMARK(BM_DeflateCommand)->Arg(1)->Arg(6)->Arg(9);

}  // namespace
