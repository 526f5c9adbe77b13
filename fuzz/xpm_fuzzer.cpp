// An XPM image in the array layout (values line, colour lines, pixel rows), one array entry
// per input line, cut into tiles as the coach cuts its logo; every tile is then printed as
// the coach prints it into its team_graphic commands.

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
    std::vector<const char*> xpm;
    for (const std::string& line : lines) {
        xpm.push_back(line.c_str());
    }
    xpm.push_back(nullptr);

    vesk::TeamGraphic graphic;
    if (graphic.createXpmTiles(xpm.data())) {
        std::ostream& out = vesk::fuzz::sink();
        graphic.print(out);
        for (const auto& entry : graphic.tiles()) {
            entry.second->print(out);
        }
    }
    return 0;
}
