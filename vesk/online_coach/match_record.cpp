/*
 * Writes the course of a match to a file as one JSON object per line, the first of them a header
 * with the match's parameters and player types. The event methods and view() do nothing unless
 * open() succeeded; the private steps behind them rely on that check. Each line begins in line(),
 * which first has start() write the header if it is still due, and goes out through write().
 * view() is meant to be called after each view: it samples positions and fitness at fixed cycle
 * intervals and records team names and player types when they change.
 */
#include "vesk/online_coach/match_record.h"

#include <cmath>

#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"
#include "vesk/world/global_world_model.h"

namespace vesk {

namespace {

const SideID SIDES[2] = {LEFT, RIGHT};

char sideLetter(SideID side) { return side == LEFT ? 'l' : 'r'; }

// A number as the record writes it: fixed decimals, and never a word JSON does not know.
std::string number(double value, int decimals) {
    if (!std::isfinite(value)) value = 0.0;
    char text[48];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

}  // namespace

std::string jsonString(std::string const& text) {
    std::string out = "\"";
    for (char const c : text) {
        // Without the cast a byte above 0x7f could be negative and print as ffffffc3 instead of
        // 00c3. Escaping goes byte by byte, so a two-byte UTF-8 character comes out as two
        // escapes.
        unsigned char const u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7f) {
            // Only ASCII in the record: the server's texts are ASCII, anything else is noise.
            char escaped[8];
            // Six characters and the terminator, which fits the 8 bytes.
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

MatchRecord::MatchRecord() : M_started(false), M_position_cycle(-1), M_fitness_cycle(-1) {
    for (auto& team : M_types) {
        // A start value meant to differ from whatever the world reports, so that the first pass of
        // types() writes a line for each player.
        for (int& type : team) type = -2;
    }
}

bool MatchRecord::open(std::string const& path) {
    // Mode "w" empties an existing file. On failure M_file is null and the recording methods
    // return without doing anything.
    M_file.reset(std::fopen(path.c_str(), "w"));
    return M_file != nullptr;
}

void MatchRecord::start(GlobalWorldModel const& world) {
    if (M_started) return;
    // The header is written once per object, with the parameters as they stand at the first
    // recorded event.
    M_started = true;
    ServerParam const& sp = ServerParam::i();
    // The server announces the halves in seconds of simulator steps.
    long const steps_per_second = 1000 / ServerParam::DEFAULT_SIMULATOR_STEP;
    std::string text = "{\"record\":\"kestro_match\",\"version\":" + std::to_string(VERSION);
    text += ",\"side\":\"";
    text += sideLetter(world.ourSide());
    // With a step of 100 ms there are 10 steps in a second, so a half of 300 seconds is written as
    // 3000 cycles.
    text += "\",\"half_cycles\":" + std::to_string(long(sp.halfTime()) * steps_per_second);
    text += ",\"halves\":" + std::to_string(sp.nrNormalHalfs());
    text += ",\"stamina_max\":" + number(sp.staminaMax(), 0);
    text += ",\"stamina_capacity\":" + number(sp.staminaCapacity(), 0);
    text += ",\"position_every\":" + std::to_string(POSITION_EVERY);
    text += ",\"fitness_every\":" + std::to_string(FITNESS_EVERY);
    // The server sends its types right after its parameters, before any view: what the coach
    // derived from them (with the match's ball size and dash power) is what the page shows.
    text += ",\"player_types\":[";
    for (auto const& [id, type] : PlayerTypeSet::i().playerTypeMap()) {
        // The text ends in an opening bracket only before the first type, so this puts commas
        // between the types and none in front.
        if (text.back() != '[') text += ",";
        text += "[" + std::to_string(id) + "," + number(type.realSpeedMax(), 3) + "," +
                number(type.staminaIncMax(), 2) + "," + number(type.kickableArea(), 3) + "," +
                number(type.effortMin(), 3) + "," + number(type.effortMax(), 3) + "]";
    }
    write(text + "]}");
}

std::string MatchRecord::line(GlobalWorldModel const& world, GameTime const& now,
                              char const* kind) {
    // Has to come first: the header goes to the file here, before the caller passes on the line it
    // is building. The returned object is left open, and the caller adds its fields and the
    // closing brace.
    start(world);
    return "{\"c\":" + std::to_string(now.cycle()) + ",\"s\":" + std::to_string(now.stopped()) +
           ",\"k\":\"" + kind + "\"";
}

// Expects an open file; callers check M_file beforehand.
void MatchRecord::write(std::string text) {
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), M_file.get());
    // A coach that is killed loses at most the line being written.
    std::fflush(M_file.get());
}

void MatchRecord::view(GlobalWorldModel const& world) {
    // A negative see time is taken as no view yet, so neither the header nor a sample is written
    // from an unfilled world.
    if (!M_file || world.seeTime().cycle() < 0) return;
    // A change of either name writes both, so a reader can take the latest such line as it is.
    if (world.teamNameLeft() != M_team_left || world.teamNameRight() != M_team_right) {
        M_team_left = world.teamNameLeft();
        M_team_right = world.teamNameRight();
        write(line(world, world.time(), "teams") + ",\"l\":" + jsonString(M_team_left) +
              ",\"r\":" + jsonString(M_team_right) + "}");
    }
    types(world, world.time());
    long const cycle = world.time().cycle();
    // The cycle can stand still over several views while the game is stopped; remembering the last
    // one sampled gives one line for it instead of one per view.
    if (cycle % POSITION_EVERY == 0 && cycle != M_position_cycle) {
        M_position_cycle = cycle;
        positions(world);
    }
    if (cycle % FITNESS_EVERY == 0 && cycle != M_fitness_cycle) {
        M_fitness_cycle = cycle;
        fitness(world);
    }
}

void MatchRecord::positions(GlobalWorldModel const& world) {
    std::string text = line(world, world.time(), "pos");
    text +=
        ",\"b\":[" + number(world.ball().pos().x, 1) + "," + number(world.ball().pos().y, 1) + "]";
    for (int t = 0; t < 2; ++t) {
        text += ",\"";
        text += sideLetter(SIDES[t]);
        text += "\":[";
        bool first = true;
        for (GlobalPlayerObject const* p : t == 0 ? world.playersLeft() : world.playersRight()) {
            // The number identifies the player in the record, so a player seen without a valid one
            // is left out.
            if (p->unum() < 1 || p->unum() > GlobalWorldModel::MAX_UNUM) continue;
            text += first ? "[" : ",[";
            first = false;
            text += std::to_string(p->unum()) + "," + number(p->pos().x, 1) + "," +
                    number(p->pos().y, 1) + "]";
        }
        text += "]";
    }
    write(text + "}");
}

void MatchRecord::fitness(GlobalWorldModel const& world) {
    std::string text = line(world, world.time(), "fit");
    for (SideID const side : SIDES) {
        text += ",\"";
        text += sideLetter(side);
        text += "\":[";
        bool first = true;
        for (int unum = 1; unum <= GlobalWorldModel::MAX_UNUM; ++unum) {
            FitnessEstimator::Fitness const* f = world.fitness().fitness(side, unum);
            // A player without an estimate is skipped instead of written as zeros, which would
            // look like exhaustion. The first entry may thus belong to any number, which is why
            // the comma depends on a flag and not on unum.
            if (!f) continue;
            text += first ? "[" : ",[";
            first = false;
            text += std::to_string(unum) + "," + number(f->stamina, 0) + "," +
                    number(f->capacity, 0) + "]";
        }
        text += "]";
    }
    write(text + "}");
}

void MatchRecord::playMode(GlobalWorldModel const& world, GameTime const& now,
                           std::string const& word, GameMode const& mode) {
    if (!M_file) return;
    write(line(world, now, "mode") + ",\"mode\":" + jsonString(word) + ",\"sl\":" +
          std::to_string(mode.scoreLeft()) + ",\"sr\":" + std::to_string(mode.scoreRight()) + "}");
}

void MatchRecord::types(GlobalWorldModel const& world, GameTime const& now) {
    if (!M_file) return;
    for (int t = 0; t < 2; ++t) {
        for (int unum = 1; unum <= GlobalWorldModel::MAX_UNUM; ++unum) {
            int const type = world.heteroID(SIDES[t], unum);
            // Writes changes only: if player 7 goes from type 0 to 4, the next call adds a single
            // line with type 4 and later calls add nothing until it changes again.
            if (type == M_types[t][unum - 1]) continue;
            M_types[t][unum - 1] = type;
            std::string text = line(world, now, "type") + ",\"side\":\"";
            text += sideLetter(SIDES[t]);
            write(text + "\",\"unum\":" + std::to_string(unum) +
                  ",\"type\":" + std::to_string(type) + "}");
        }
    }
}

void MatchRecord::substitution(GlobalWorldModel const& world, GameTime const& now, int unum,
                               int type, std::string const& reason) {
    if (!M_file) return;
    write(line(world, now, "sub") + ",\"unum\":" + std::to_string(unum) +
          ",\"type\":" + std::to_string(type) + ",\"why\":" + jsonString(reason) + "}");
}

void MatchRecord::answer(GlobalWorldModel const& world, GameTime const& now,
                         std::string const& text) {
    if (!M_file) return;
    write(line(world, now, "answer") + ",\"text\":" + jsonString(text) + "}");
}

void MatchRecord::freeform(GlobalWorldModel const& world, GameTime const& now,
                           std::string const& text) {
    if (!M_file) return;
    write(line(world, now, "say") + ",\"text\":" + jsonString(text) + "}");
}

// The line is stamped with the time of saying, while "for" holds the cycle the told values belong
// to; the two may differ.
void MatchRecord::tell(GlobalWorldModel const& world, GameTime const& said, long for_cycle,
                       std::string const& text, char const* answer) {
    if (!M_file) return;
    write(line(world, said, "tell") + ",\"for\":" + std::to_string(for_cycle) +
          ",\"text\":" + jsonString(text) +
          ",\"answer\":" + (answer ? jsonString(answer) : std::string("null")) + "}");
}

void MatchRecord::end(GlobalWorldModel const& world, GameTime const& now) {
    if (!M_file) return;
    // The last estimates, which the sampling may have missed.
    fitness(world);
    write(line(world, now, "end") + "}");
}

}  // namespace vesk
