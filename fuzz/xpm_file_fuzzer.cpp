// The team's own logo file: the input becomes the content of a file that the coach reads as an
// XPM image file and, when it reads as one, cuts into tiles; every tile is then printed as the
// coach prints it into its team_graphic commands. The file lives in memory, so no disk is hit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "vesk/graphic/team_graphic.h"
#include "vesk/graphic/xpm_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk::fuzz::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> xpm;
    std::string problem;
    vesk::TeamGraphic graphic;
    if (vesk::readXpmFile(vesk::fuzz::memoryFile(data, size), xpm, problem) &&
        graphic.createXpmTiles(xpm, problem)) {
        graphic.print(vesk::fuzz::sink());
    }
    vesk::fuzz::sink() << problem;
    return 0;
}
