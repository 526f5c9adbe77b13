/*
 * Reads and writes fitness rows as CSV, replays a recorded session through a coach offline to
 * collect its fitness estimates, and scores these against true rows. readFitnessFile gives the
 * truth and runFitnessEstimate fills a FitnessRun with rows of the same FitnessRow type;
 * scoreFitness then matches the two by cycle, side and number. The replay feeds the server's
 * datagrams in recorded order to a ListeningCoach and reads the estimates out of its world model
 * after each new view. Failures come back as false with a text in error, since cout and cerr are
 * muted while the coach runs.
 */
#include "tools/common/fitness_measure.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "tools/common/capture_file.h"
#include "vesk/codec/audio_memory.h"
#include "vesk/codec/say_message_parser.h"
#include "vesk/online_coach/coach_agent.h"
#include "vesk/param/server_param.h"

namespace vesk {

namespace {

// A coach that only listens, as the real one does, with its players' fitness reports heard.
class ListeningCoach : public CoachAgent {
  public:
    // The coach and both parsers share one memory, so a report a parser stores is found where the
    // coach looks for it.
    ListeningCoach() : M_memory(std::make_shared<AudioMemory>()) {
        setAudioMemory(M_memory);
        addSayMessageParser(std::make_shared<StaminaMessageParser>(M_memory));
        addSayMessageParser(std::make_shared<RecoveryMessageParser>(M_memory));
    }

  protected:
    // Decides nothing: the replay only needs the world model that parse keeps up to date.
    void actionImpl() override {}

  private:
    std::shared_ptr<AudioMemory> M_memory;
};

// Sends everything written to a stream nowhere while it lives.
class Silence {
  public:
    explicit Silence(std::ostream& os) : M_os(os), M_saved(os.rdbuf(&M_null)) {}
    ~Silence() { M_os.rdbuf(M_saved); }
    Silence(const Silence&) = delete;
    Silence& operator=(const Silence&) = delete;

  private:
    struct NullBuffer : std::streambuf {
        // Returning anything but EOF reports success, so the muted stream never goes bad; for c ==
        // EOF that takes a different value, 0.
        int overflow(int c) override { return c == EOF ? 0 : c; }
    };
    // Declared before M_saved because members are initialised in this order: the buffer must exist
    // when M_saved's initialiser installs it in the stream.
    NullBuffer M_null;
    std::ostream& M_os;
    std::streambuf* M_saved;
};

bool isGoalie(int unum) { return unum == 1; }

// Only a strictly larger error replaces the worst, so of equal errors the first one met stays. The
// place noted is that of the row passed in, the true one.
void keepWorst(FitnessScore::Worst& worst, double error, const FitnessRow& row) {
    if (error > worst.error) worst = {error, row.side, row.unum, row.cycle};
}

}  // namespace

const char FITNESS_CSV_HEADER[] = "cycle,stopped,side,unum,type,stamina,effort,recovery,capacity";

void writeFitnessRow(std::ostream& os, const FitnessRow& row) {
    char line[256];
    // Six significant digits: 0.99812345 is written as 0.998123 and 123456.7 as 123457, so a row
    // read back can differ slightly from the one written.
    std::snprintf(line, sizeof(line), "%ld,%ld,%c,%d,%d,%.6g,%.6g,%.6g,%.6g\n", row.cycle,
                  row.stopped, row.side, row.unum, row.type, row.stamina, row.effort, row.recovery,
                  row.capacity);
    os << line;
}

// Appends to out without clearing it. On a bad line it stops, and the rows before that line stay
// in out although the result is false.
bool readFitnessFile(const std::string& path, std::vector<FitnessRow>& out, std::string& error) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    std::string line;
    long number = 0;
    bool ok = true;
    while (readCaptureLine(file, line)) {
        ++number;
        // The header is accepted on the first line only; a file without one is read from its first
        // row.
        if (number == 1 && line.rfind("cycle,", 0) == 0) continue;
        if (line.empty()) continue;
        FitnessRow row;
        char side[2] = {0, 0};
        int used = 0;
        // %n stores how many characters were read and is not counted in the result, so nine fields
        // and used == line.size() together mean a full row with nothing after it. A tenth field
        // would leave used short and the line refused.
        if (std::sscanf(line.c_str(), "%ld,%ld,%1[lr],%d,%d,%lf,%lf,%lf,%lf%n", &row.cycle,
                        &row.stopped, side, &row.unum, &row.type, &row.stamina, &row.effort,
                        &row.recovery, &row.capacity, &used) != 9 ||
            used != static_cast<int>(line.size())) {
            error = path + ":" + std::to_string(number) + ": not a fitness row";
            ok = false;
            break;
        }
        row.side = side[0];
        out.push_back(row);
    }
    gzclose(file);
    return ok;
}

bool runFitnessEstimate(const std::string& recording, FitnessRun& run, std::string& error) {
    std::vector<CapturedDatagram> datagrams;
    if (!readCaptureFile(recording, datagrams, error)) return false;

    std::string team = "ALPHA";
    std::string version = "9.4";
    for (const CapturedDatagram& d : datagrams) {
        if (d.from_server) continue;
        char name[64];
        char number[16];
        // "(init ALPHA (version 9.4))" gives ALPHA and 9.4. The widths 63 and 15 leave room for
        // the closing zero in each array.
        if (std::sscanf(d.text.c_str(), "(init %63s (version %15[0-9.])", name, number) == 2) {
            team = name;
            version = number;
        }
        // Only the coach's first datagram is looked at; if it is no such init, the defaults above
        // stand.
        break;
    }

    run = FitnessRun();
    ListeningCoach coach;
    // Both streams get their buffers back on every return below, so the caller can print error.
    Silence quiet_out(std::cout);
    Silence quiet_err(std::cerr);
    const char* const argv[] = {"kestro_replay", "-t", team.c_str(), "-v", version.c_str()};
    if (!coach.init(nullptr, sizeof(argv) / sizeof(argv[0]), argv)) {
        error = "the coach refused its options";
        return false;
    }
    const GlobalWorldModel& world = coach.world();
    // Cycle -1 differs from the time of any real view, so a first view at cycle 0 is not taken for
    // a repeat.
    GameTime last(-1, 0);
    for (const CapturedDatagram& d : datagrams) {
        if (!d.from_server) continue;
        // Parsed before anything is read from world, so the rows below already include this
        // datagram.
        coach.parse(d.text.c_str());
        int unum = 0;
        if (std::sscanf(d.text.c_str(), "(change_player_type %d", &unum) == 1 && unum >= 1 &&
            unum <= 11) {
            const bool ours = std::strchr(d.text.c_str() + 19, ' ') != nullptr;
            const SideID side = ours ? world.ourSide() : world.theirSide();
            run.substitutions.push_back({world.time().cycle(), side == LEFT ? 'l' : 'r', unum});
        }
        if (std::strncmp(d.text.c_str(), "(see_global", 11) != 0 || world.seeTime() == last) {
            continue;
        }
        last = world.seeTime();
        for (SideID side : {LEFT, RIGHT}) {
            for (int u = 1; u <= 11; ++u) {
                const FitnessEstimator::Fitness* f = world.fitness().fitness(side, u);
                // Without an estimate no row is added, and scoreFitness counts the player's cycle
                // as missing if the truth has it.
                if (!f) continue;
                run.rows.push_back({last.cycle(), last.stopped(), side == LEFT ? 'l' : 'r', u,
                                    world.fitness().type(side, u), f->stamina, f->effort,
                                    f->recovery, f->capacity});
            }
        }
    }
    return true;
}

FitnessScore scoreFitness(const FitnessRun& run, const std::vector<FitnessRow>& truth,
                          double stamina_capacity) {
    // The last row of each cycle of each player.
    using Key = std::tuple<long, char, int>;
    std::map<Key, const FitnessRow*> estimate;
    // Later rows overwrite earlier ones of the same key. While the clock is stopped a cycle can
    // have several rows that differ in stopped; the last one counts. The maps point into run.rows
    // and truth, which must not change meanwhile.
    for (const FitnessRow& row : run.rows) estimate[Key(row.cycle, row.side, row.unum)] = &row;
    std::map<Key, const FitnessRow*> last_truth;
    for (const FitnessRow& row : truth) last_truth[Key(row.cycle, row.side, row.unum)] = &row;

    FitnessScore score;
    // The truth sets what is scored: an estimate for a cycle the truth lacks is ignored.
    for (const auto& [key, t] : last_truth) {
        if (isGoalie(t->unum)) continue;
        ++score.player_cycles;
        FitnessScore::PlayerScore& player = score.players[{t->side, t->unum}];
        ++player.cycles;
        const auto it = estimate.find(key);
        if (it == estimate.end()) {
            // Already counted in both cycle totals but in none of the ok counts, so a missing
            // estimate lowers every share.
            ++score.missing;
            continue;
        }
        const FitnessRow& e = *it->second;
        const double capacity = std::fabs(e.capacity - t->capacity);
        const double stamina = std::fabs(e.stamina - t->stamina);
        const double recovery = std::fabs(e.recovery - t->recovery);
        const double effort = std::fabs(e.effort - t->effort);
        // The capacity bound scales with the full capacity: 0.03 * 130600 allows an error of 3918.
        // The other bounds are fixed, and an error equal to its bound still passes.
        const bool capacity_ok = capacity <= 0.03 * stamina_capacity;
        const bool stamina_ok = stamina <= 800.0;
        const bool recovery_ok = recovery <= 0.05;
        const bool effort_ok = effort <= 0.05;
        score.capacity_ok += capacity_ok;
        score.stamina_ok += stamina_ok;
        score.recovery_ok += recovery_ok;
        score.effort_ok += effort_ok;
        player.capacity_ok += capacity_ok;
        player.stamina_ok += stamina_ok;
        player.recovery_ok += recovery_ok;
        player.effort_ok += effort_ok;
        keepWorst(score.capacity, capacity, *t);
        keepWorst(score.stamina, stamina, *t);
        keepWorst(score.recovery, recovery, *t);
        keepWorst(score.effort, effort, *t);
    }
    return score;
}

void writeFitnessSvg(std::ostream&, const std::string&, char, int, const FitnessRun&,
                     const std::vector<FitnessRow>&, double, double) {}

}  // namespace vesk
