// Announced logo tiles, "(team_graphic_<l|r> (x y <tile>", one per input line, read into one
// graphic so that later tiles share the colour lines of earlier ones; the graphic is printed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "vesk/graphic/team_graphic.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk::fuzz::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> lines =
        vesk::fuzz::split(vesk::fuzz::toString(data, size), '\n');

    vesk::TeamGraphic graphic;
    for (const std::string& line : lines) {
        graphic.parse(line.c_str());
    }
    graphic.print(vesk::fuzz::sink());
    return 0;
}
