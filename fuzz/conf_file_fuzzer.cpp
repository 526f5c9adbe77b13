// The configuration file: the input becomes the content of a file that the configuration-file
// parser reads into the coach's own options, as the coach reads its configuration file. The
// file lives in memory, so no disk is hit.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "vesk/online_coach/coach_config.h"
#include "vesk/param/conf_file_parser.h"
#include "vesk/param/param_map.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk::fuzz::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = vesk::fuzz::memoryFile(data, size);
    vesk::CoachConfig config;
    vesk::ParamMap map("coach options");
    config.createParamMap(map);
    vesk::ConfFileParser(path, ":=", "").parse(map);
    map.printValues(vesk::fuzz::sink());
    return 0;
}
