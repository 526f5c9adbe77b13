// The program arguments: the input cut at NUL bytes gives argv[1..] (argv[0] is the program's
// name), tokenised by the command-line parser and read into the coach's own options, then into
// a second registry that takes some of the leftovers, as several initialisation steps do.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "vesk/online_coach/coach_config.h"
#include "vesk/param/cmd_line_parser.h"
#include "vesk/param/param_map.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk::fuzz::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> args = vesk::fuzz::split(vesk::fuzz::toString(data, size), '\0');
    std::vector<const char*> argv;
    argv.push_back("kestro_coach");
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    argv.push_back(nullptr);

    vesk::CmdLineParser parser(static_cast<int>(argv.size() - 1), argv.data(), "");
    std::ostream& out = vesk::fuzz::sink();

    vesk::CoachConfig config;
    vesk::ParamMap coach_map("coach options");
    config.createParamMap(coach_map);
    out << parser.parse(coach_map);

    bool help = false;
    std::string config_file;
    vesk::ParamMap other_map("other options");
    other_map.add()("help", "", vesk::BoolSwitch(&help))("coach-config", "", &config_file);
    out << parser.parse(other_map) << parser.failed() << parser.positionalArgs().size();
    parser.print(out);
    coach_map.printValues(out);
    other_map.printHelp(out, true);
    return 0;
}
