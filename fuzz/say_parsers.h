#pragma once

// The parsers of every kind of say message, sharing one audio memory, for the targets that
// feed heard texts; and the number of records the memory holds, so that it is read.

#include <cstddef>
#include <memory>
#include <vector>

#include "vesk/codec/audio_memory.h"
#include "vesk/codec/say_message_parser.h"

namespace vesk {
namespace fuzz {

inline std::vector<std::shared_ptr<SayMessageParser>> allSayParsers(
    const std::shared_ptr<AudioMemory>& memory) {
    return {
        std::make_shared<BallMessageParser>(memory),
        std::make_shared<PassMessageParser>(memory),
        std::make_shared<InterceptMessageParser>(memory),
        std::make_shared<GoalieMessageParser>(memory),
        std::make_shared<OffsideLineMessageParser>(memory),
        std::make_shared<DefenseLineMessageParser>(memory),
        std::make_shared<WaitRequestMessageParser>(memory),
        std::make_shared<PassRequestMessageParser>(memory),
        std::make_shared<StaminaMessageParser>(memory),
        std::make_shared<RecoveryMessageParser>(memory),
        std::make_shared<DribbleMessageParser>(memory),
        std::make_shared<BallGoalieMessageParser>(memory),
        std::make_shared<OnePlayerMessageParser>(memory),
        std::make_shared<SelfMessageParser>(memory),
        std::make_shared<BallPlayerMessageParser>(memory),
    };
}

inline std::size_t recordCount(const AudioMemory& memory) {
    return memory.ball().size() + memory.pass().size() + memory.ourIntercept().size() +
           memory.oppIntercept().size() + memory.goalie().size() + memory.player().size() +
           memory.offsideLine().size() + memory.defenseLine().size() + memory.waitRequest().size() +
           memory.passRequest().size() + memory.stamina().size() + memory.recovery().size() +
           memory.dribbleTarget().size() + memory.freeMessage().size();
}

}  // namespace fuzz
}  // namespace vesk
