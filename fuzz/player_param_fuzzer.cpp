// The server's "player_param" message. The first byte picks the form: even for the named one
// (protocol 9.4), odd for the positional one (protocol 7); the rest is the message. The
// parameters start from their standard values for every input.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "vesk/param/player_param.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk::fuzz::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const double version = (vesk::fuzz::takeSelector(data, size) & 1) != 0 ? 7.0 : 9.4;
    const std::string msg = vesk::fuzz::toString(data, size);

    vesk::PlayerParam& param = vesk::PlayerParam::instance();
    param.setDefaultParam();
    param.parse(msg.c_str(), version);
    vesk::fuzz::sink() << param.playerTypes() << param.subsMax() << param.ptMax()
                       << param.allowMultDefaultType();
    return 0;
}
