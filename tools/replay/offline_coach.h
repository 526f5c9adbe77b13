#pragma once

// What kestro_replay's offline modes share (measuring the type analysis and the fitness
// estimate, making a match record): a recording read with the team and protocol its coach
// spoke, a coach that only listens, with the real coach's dispatch and world model, and a
// silencer for the report lines it writes on the way.

#include <iosfwd>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "tools/replay/capture_file.h"
#include "vesk/online_coach/coach_agent.h"

namespace vesk {

class AudioMemory;

// A recording and what its coach's init said (ALPHA at 9.4 when it has none).
struct RecordedMatch {
    std::vector<CapturedDatagram> datagrams;
    std::string team = "ALPHA";
    std::string version = "9.4";
};

// Reads the recording, and starts the process-wide parameters and player types from the
// defaults, as a new coach process finds them: a match only adds to them (the first type of an
// id stays), so a run must not depend on the recordings replayed before it. False, with error
// set, when the recording cannot be read.
bool openRecordedMatch(const std::string& path, RecordedMatch& match, std::string& error);

// A coach without a strategy or a client to send through; with the players' stamina and
// recovery reports heard when asked, as the real coach hears them when it follows their fitness.
class ListeningCoach : public CoachAgent {
  public:
    explicit ListeningCoach(bool hear_fitness);

  protected:
    void actionImpl() override {}

  private:
    std::shared_ptr<AudioMemory> M_memory;
};

// Sends everything written to a stream nowhere while it lives.
class Silence {
  public:
    explicit Silence(std::ostream& os);
    ~Silence();
    Silence(const Silence&) = delete;
    Silence& operator=(const Silence&) = delete;

  private:
    struct NullBuffer : std::streambuf {
        int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
    };
    NullBuffer M_null;
    std::ostream& M_os;
    std::streambuf* M_saved;
};

}  // namespace vesk
