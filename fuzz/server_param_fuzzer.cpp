// The server's "server_param" message. The first byte picks the form: even for the named one
// (protocol 9.4), odd for the positional one (protocol 7); the rest is the message. The
// parameters start from their standard values for every input, and the result is printed back.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "vesk/param/rcss_param_parser.h"
#include "vesk/param/server_param.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk::fuzz::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const double version = (vesk::fuzz::takeSelector(data, size) & 1) != 0 ? 7.0 : 9.4;
    const std::string msg = vesk::fuzz::toString(data, size);

    vesk::ServerParam& param = vesk::ServerParam::instance();
    param.setDefaultParam();
    param.parse(msg.c_str(), version);
    vesk::fuzz::sink() << param.toStr();

    // The message splitter on its own, with the unquoting of every value.
    vesk::RCSSParamParser parser(msg.c_str());
    for (const auto& pair : parser.pairs()) {
        vesk::fuzz::sink() << vesk::RCSSParamParser::cleanString(pair.second);
    }
    return 0;
}
