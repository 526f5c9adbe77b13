// The server's "player_type" message. The first byte picks the form: even for the named one
// (protocol 9.4), odd for the positional one (protocol 7); the rest is the message. The type
// is built with the standard server parameters, put into a set, and its derived abilities are
// used the way the world model and the opponent analysis use them.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk::fuzz::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const double version = (vesk::fuzz::takeSelector(data, size) & 1) != 0 ? 7.0 : 9.4;
    const std::string msg = vesk::fuzz::toString(data, size);
    const vesk::ServerParam& param = vesk::ServerParam::i();

    const vesk::PlayerType type(param, msg.c_str(), version);
    std::ostream& out = vesk::fuzz::sink();
    out << type.kickableArea() << type.realSpeedMax() << type.cyclesToReachMaxSpeed()
        << type.dashDistanceTable().size() << type.getDashPowerToKeepMaxSpeed(param)
        << type.getOneStepStaminaComsumption(param);
    double stamina = param.staminaMax();
    double effort = type.effortMax();
    double recovery = param.recoverInit();
    for (int i = 0; i < 3; ++i) {
        type.predictStaminaAfterOneDash(param, param.maxPower(), &stamina, &effort, &recovery);
    }
    out << stamina << effort << recovery;

    vesk::PlayerTypeSet set;
    set.insert(type);
    const vesk::PlayerType* stored = set.get(type.id());
    const vesk::PlayerType* fallback = set.get(-1);
    out << (stored != nullptr ? stored->id() : -2) << (fallback != nullptr ? fallback->id() : -2);
    return 0;
}
