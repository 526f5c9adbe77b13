// The referee's play-mode words, one per line, fed to one play mode as the dispatcher feeds
// the words of a match; every predicate the coach uses is asked after each word, and each word
// is read as a card too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "vesk/world/game_mode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk::fuzz::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> words =
        vesk::fuzz::split(vesk::fuzz::toString(data, size), '\n');

    vesk::GameMode mode;
    std::ostream& out = vesk::fuzz::sink();
    long cycle = 0;
    for (const std::string& word : words) {
        mode.update(word, vesk::GameTime(cycle++, 0));
        out << mode.isServerCycleStoppedMode() << mode.isGameEndMode() << mode.isPenaltyKickMode()
            << mode.isPlayersMoveFreely() << mode.isOurSetPlay(vesk::LEFT)
            << mode.isOurSetPlay(vesk::RIGHT) << mode.getServerPlayMode() << mode.scoreLeft()
            << mode.scoreRight();
        mode.print(out);
        vesk::RefereeCard card{vesk::NEUTRAL, 0, false};
        if (vesk::parseRefereeCard(word, &card)) out << card.side << card.unum << card.red;
        vesk::GameMode other;
        other.parse(word);
    }
    return 0;
}
