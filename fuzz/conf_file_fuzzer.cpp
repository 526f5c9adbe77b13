// The configuration file: the input becomes the content of a file that the configuration-file
// parser reads into the coach's own options, as the coach reads its configuration file. The
// file lives in memory (an anonymous memory file reached by its /proc path), so no disk is hit.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "vesk/online_coach/coach_config.h"
#include "vesk/param/conf_file_parser.h"
#include "vesk/param/param_map.h"

namespace {

int S_fd = -1;
std::string S_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk::fuzz::silenceStandardStreams();
    S_fd = memfd_create("vesk-conf-fuzz", 0);
    if (S_fd < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    S_path = "/proc/self/fd/" + std::to_string(S_fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ftruncate(S_fd, 0) != 0 || pwrite(S_fd, data, size, 0) != static_cast<ssize_t>(size)) {
        std::perror(S_path.c_str());
        std::abort();
    }

    vesk::CoachConfig config;
    vesk::ParamMap map("coach options");
    config.createParamMap(map);
    vesk::ConfFileParser(S_path, ":=", "").parse(map);
    map.printValues(vesk::fuzz::sink());
    return 0;
}
