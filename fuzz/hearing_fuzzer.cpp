// Heard lines as a team's player hands them to the decoder library kestro_hearing, one per
// input line: every line whole (the bytes as they are, so a line may hold NUL bytes) and, for
// the coach's fitness messages, its JSON line. The decoder must report errors, never read
// outside the line, and never give a fitness message that its own JSON cannot write.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kestro_hearing/hearing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> lines =
        vesk::fuzz::split(vesk::fuzz::toString(data, size), '\n');
    for (const std::string& line : lines) {
        // A copy of exactly the line's bytes, so that the sanitizer sees a read past its end.
        const std::vector<char> bytes(line.begin(), line.end());
        const kestro_hearing::Heard heard = kestro_hearing::hear(bytes.data(), bytes.size());
        const std::string json = kestro_hearing::toJson(heard);
        if (heard.kind == kestro_hearing::Kind::FITNESS &&
            (json.empty() || (heard.players.size() != 11 && heard.players.size() != 22))) {
            std::abort();
        }
        if (heard.kind == kestro_hearing::Kind::ERROR && heard.error.empty()) std::abort();
        vesk::fuzz::sink() << json << heard.error;
    }
    return 0;
}
