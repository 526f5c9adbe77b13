#pragma once

// The parsers of the players' say messages. A heard text is a run of sub-messages written back
// to back, each starting with the header character of its kind and of a fixed length; the
// coach's audio sensor hands each one to the parser of its header, which decodes it with the
// audio codec into the shared audio memory and says how many characters it used.

#include <memory>

#include "vesk/codec/audio_memory.h"
#include "vesk/world/game_mode.h"

namespace vesk {

class SayMessageParser {
  public:
    virtual ~SayMessageParser() = default;

    virtual char header() const = 0;

    // Decodes the sub-message at msg (the heard text goes on after it to its NUL). Returns 0
    // when msg does not start with the header, -1 when the sub-message is too short or cannot
    // be decoded (the memory is left untouched), otherwise the characters used. dir, the
    // direction of the voice, is not used by any kind.
    virtual int parse(int sender, const double& dir, const char* msg, const GameTime& current) = 0;
};

// A ball position and velocity: 'b', 6 characters.
class BallMessageParser : public SayMessageParser {
  public:
    explicit BallMessageParser(std::shared_ptr<AudioMemory> memory);

    static char sheader() { return 'b'; }
    static int slength() { return 6; }

    char header() const override { return sheader(); }
    int parse(int sender, const double& dir, const char* msg, const GameTime& current) override;

  private:
    std::shared_ptr<AudioMemory> M_memory;
};

// A pass: receiver, receive position, ball position and velocity: 'p', 10 characters.
class PassMessageParser : public SayMessageParser {
  public:
    explicit PassMessageParser(std::shared_ptr<AudioMemory> memory);

    static char sheader() { return 'p'; }
    static int slength() { return 10; }

    char header() const override { return sheader(); }
    int parse(int sender, const double& dir, const char* msg, const GameTime& current) override;

  private:
    std::shared_ptr<AudioMemory> M_memory;
};

// Who reaches the ball first and in how many cycles: 'i', 3 characters.
class InterceptMessageParser : public SayMessageParser {
  public:
    explicit InterceptMessageParser(std::shared_ptr<AudioMemory> memory);

    static char sheader() { return 'i'; }
    static int slength() { return 3; }

    char header() const override { return sheader(); }
    int parse(int sender, const double& dir, const char* msg, const GameTime& current) override;

  private:
    std::shared_ptr<AudioMemory> M_memory;
};

// The opponent goalie's position and body: 'g', 5 characters.
class GoalieMessageParser : public SayMessageParser {
  public:
    explicit GoalieMessageParser(std::shared_ptr<AudioMemory> memory);

    static char sheader() { return 'g'; }
    static int slength() { return 5; }

    char header() const override { return sheader(); }
    int parse(int sender, const double& dir, const char* msg, const GameTime& current) override;

  private:
    std::shared_ptr<AudioMemory> M_memory;
};

// The x of the offside line: 'o', 2 characters.
class OffsideLineMessageParser : public SayMessageParser {
  public:
    explicit OffsideLineMessageParser(std::shared_ptr<AudioMemory> memory);

    static char sheader() { return 'o'; }
    static int slength() { return 2; }

    char header() const override { return sheader(); }
    int parse(int sender, const double& dir, const char* msg, const GameTime& current) override;

  private:
    std::shared_ptr<AudioMemory> M_memory;
};

// The x of the defense line: 'd', 2 characters.
class DefenseLineMessageParser : public SayMessageParser {
  public:
    explicit DefenseLineMessageParser(std::shared_ptr<AudioMemory> memory);

    static char sheader() { return 'd'; }
    static int slength() { return 2; }

    char header() const override { return sheader(); }
    int parse(int sender, const double& dir, const char* msg, const GameTime& current) override;

  private:
    std::shared_ptr<AudioMemory> M_memory;
};

// A request to wait, the header alone: 'w', 1 character.
class WaitRequestMessageParser : public SayMessageParser {
  public:
    explicit WaitRequestMessageParser(std::shared_ptr<AudioMemory> memory);

    static char sheader() { return 'w'; }
    static int slength() { return 1; }

    char header() const override { return sheader(); }
    int parse(int sender, const double& dir, const char* msg, const GameTime& current) override;

  private:
    std::shared_ptr<AudioMemory> M_memory;
};

// A request for a pass to a position: 'h', 4 characters.
class PassRequestMessageParser : public SayMessageParser {
  public:
    explicit PassRequestMessageParser(std::shared_ptr<AudioMemory> memory);

    static char sheader() { return 'h'; }
    static int slength() { return 4; }

    char header() const override { return sheader(); }
    int parse(int sender, const double& dir, const char* msg, const GameTime& current) override;

  private:
    std::shared_ptr<AudioMemory> M_memory;
};

// The speaker's stamina rate: 's', 2 characters.
class StaminaMessageParser : public SayMessageParser {
  public:
    explicit StaminaMessageParser(std::shared_ptr<AudioMemory> memory);

    static char sheader() { return 's'; }
    static int slength() { return 2; }

    char header() const override { return sheader(); }
    int parse(int sender, const double& dir, const char* msg, const GameTime& current) override;

  private:
    std::shared_ptr<AudioMemory> M_memory;
};

// The speaker's recovery rate: 'r', 2 characters.
class RecoveryMessageParser : public SayMessageParser {
  public:
    explicit RecoveryMessageParser(std::shared_ptr<AudioMemory> memory);

    static char sheader() { return 'r'; }
    static int slength() { return 2; }

    char header() const override { return sheader(); }
    int parse(int sender, const double& dir, const char* msg, const GameTime& current) override;

  private:
    std::shared_ptr<AudioMemory> M_memory;
};

// A dribble target and count: 'D', 4 characters.
class DribbleMessageParser : public SayMessageParser {
  public:
    explicit DribbleMessageParser(std::shared_ptr<AudioMemory> memory);

    static char sheader() { return 'D'; }
    static int slength() { return 4; }

    char header() const override { return sheader(); }
    int parse(int sender, const double& dir, const char* msg, const GameTime& current) override;

  private:
    std::shared_ptr<AudioMemory> M_memory;
};

// The ball and the opponent goalie: 'G', 10 characters.
class BallGoalieMessageParser : public SayMessageParser {
  public:
    explicit BallGoalieMessageParser(std::shared_ptr<AudioMemory> memory);

    static char sheader() { return 'G'; }
    static int slength() { return 10; }

    char header() const override { return sheader(); }
    int parse(int sender, const double& dir, const char* msg, const GameTime& current) override;

  private:
    std::shared_ptr<AudioMemory> M_memory;
};

// One player's number, position and body: 'P', 5 characters.
class OnePlayerMessageParser : public SayMessageParser {
  public:
    explicit OnePlayerMessageParser(std::shared_ptr<AudioMemory> memory);

    static char sheader() { return 'P'; }
    static int slength() { return 5; }

    char header() const override { return sheader(); }
    int parse(int sender, const double& dir, const char* msg, const GameTime& current) override;

  private:
    std::shared_ptr<AudioMemory> M_memory;
};

// The speaker's own position, body and stamina: 'S', 5 characters.
class SelfMessageParser : public SayMessageParser {
  public:
    explicit SelfMessageParser(std::shared_ptr<AudioMemory> memory);

    static char sheader() { return 'S'; }
    static int slength() { return 5; }

    char header() const override { return sheader(); }
    int parse(int sender, const double& dir, const char* msg, const GameTime& current) override;

  private:
    std::shared_ptr<AudioMemory> M_memory;
};

// The ball and one player: 'B', 10 characters.
class BallPlayerMessageParser : public SayMessageParser {
  public:
    explicit BallPlayerMessageParser(std::shared_ptr<AudioMemory> memory);

    static char sheader() { return 'B'; }
    static int slength() { return 10; }

    char header() const override { return sheader(); }
    int parse(int sender, const double& dir, const char* msg, const GameTime& current) override;

  private:
    std::shared_ptr<AudioMemory> M_memory;
};

}  // namespace vesk
