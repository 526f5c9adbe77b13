#pragma once

// Helpers of the world model's tests: the recorded match parameters in the singletons, views
// built from explicit player states and parsed by the real sensor, the coach's time keeping
// over a recorded match, and report lines without their source line numbers.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "tools/replay/capture_file.h"
#include "vesk/param/player_param.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"
#include "vesk/world/game_mode.h"
#include "vesk/world/global_visual_sensor.h"
#include "vesk/world/global_world_model.h"

namespace vesk {
namespace world_test {

std::string const DATA = VESK_TEST_DATA_DIR;

// Reports carry "unit:123" or "unit 123"; the number moves with every edit of the unit, so
// tests compare everything else exactly and see "N" in its place.
inline std::string maskLines(std::string text, std::string const& unit) {
    for (std::size_t at = text.find(unit); at != std::string::npos; at = text.find(unit, at)) {
        at += unit.size();
        if (at >= text.size() || (text[at] != ':' && text[at] != ' ')) continue;
        ++at;
        std::size_t const end = text.find_first_not_of("0123456789", at);
        if (end == at) continue;
        text.replace(at, end == std::string::npos ? std::string::npos : end - at, "N");
    }
    return text;
}

inline std::vector<CapturedDatagram> readRecording(std::string const& file) {
    std::vector<CapturedDatagram> records;
    std::string error;
    EXPECT_TRUE(readCaptureFile(DATA + "/" + file, records, error)) << error;
    return records;
}

// Hands the server's parameter messages to the singletons as the coach's dispatcher does. A
// process meets one server, so the type set is filled by the first recording only; the types
// are the same in every recording (the server's seed is fixed).
inline bool feedParameters(std::string const& msg) {
    PlayerTypeSet& types = PlayerTypeSet::instance();
    bool const incomplete =
        static_cast<int>(types.playerTypeMap().size()) < PlayerParam::i().playerTypes();
    if (msg.compare(0, 14, "(server_param ") == 0) {
        ServerParam::instance().parse(msg.c_str(), 9.4);
        if (incomplete) types.resetDefaultType(ServerParam::i());
        return true;
    }
    if (msg.compare(0, 14, "(player_param ") == 0) {
        PlayerParam::instance().parse(msg.c_str(), 9.4);
        return true;
    }
    if (msg.compare(0, 13, "(player_type ") == 0) {
        if (incomplete) types.insert(PlayerType(ServerParam::i(), msg.c_str(), 9.4));
        return true;
    }
    return false;
}

// The parameters and the 18 player types of the recorded matches.
inline void loadRecordedParameters() {
    for (CapturedDatagram const& d : readRecording("match-v9.4-realtime.cap")) {
        if (d.from_server && d.text.compare(0, 12, "(see_global ") == 0) break;
        if (d.from_server) feedParameters(d.text);
    }
}

// Changes some server parameters, given as "(name value)..." pairs.
inline void setServerParams(std::string const& pairs) {
    ServerParam::instance().parse(("(server_param " + pairs + ")").c_str(), 9.4);
}

inline void setPlayerTypes(int count) {
    PlayerParam::instance().parse(
        ("(player_param (player_types " + std::to_string(count) + "))").c_str(), 9.4);
}

// One player as a view shows him.
struct Shown {
    SideID side;
    int unum;
    bool goalie;
    Vector2D pos;
    Vector2D vel;
    double body;
    std::string extra;  // pointing direction and/or "t"
};

// A small match shown view by view: the test sets the players and the ball, and see() writes
// the view in the server's grammar and passes it through the real sensor into the model.
class Scene {
  public:
    // The world model runs the given analysis of the opponents' types.
    explicit Scene(SideID our_side = LEFT, GlobalWorldModel::TypeInference inference =
                                               GlobalWorldModel::CLASSIC_INFERENCE) {
        world.init(our_side);
        world.setTypeInference(inference);
    }

    Shown& player(SideID side, int unum) {
        for (Shown& p : players) {
            if (p.side == side && p.unum == unum) return p;
        }
        players.push_back(Shown{side, unum, false, Vector2D(), Vector2D(), 0.0, ""});
        return players.back();
    }

    // Both teams in the usual kick-off formation, standing still.
    void lineUp() {
        for (int unum = 1; unum <= 11; ++unum) {
            double const y = -30.0 + 5.0 * unum;
            player(LEFT, unum) =
                Shown{LEFT, unum, unum == 1, Vector2D(-10.0 - unum, y), Vector2D(), 0.0, ""};
            player(RIGHT, unum) =
                Shown{RIGHT, unum, unum == 1, Vector2D(10.0 + unum, y), Vector2D(), 180.0, ""};
        }
    }

    void referee(std::string const& word, GameTime const& t) {
        mode.update(word, t);
        world.updatePlayMode(mode, t);
    }

    std::string text(GameTime const& t) const {
        std::ostringstream os;
        os << std::setprecision(17) << "(see_global " << t.cycle()
           << " ((g r) 52.5 0) ((g l) -52.5 0) ((b) " << ball_pos.x << ' ' << ball_pos.y << ' '
           << ball_vel.x << ' ' << ball_vel.y << ')';
        for (Shown const& p : players) {
            os << " ((p \"" << (p.side == LEFT ? "ALPHA" : "BETA") << "\" " << p.unum
               << (p.goalie ? " goalie" : "") << ") " << p.pos.x << ' ' << p.pos.y << ' ' << p.vel.x
               << ' ' << p.vel.y << ' ' << p.body << " 0" << (p.extra.empty() ? "" : " ") << p.extra
               << ')';
        }
        os << ')';
        return os.str();
    }

    void see(GameTime const& t) {
        sensor.parse(text(t).c_str(), version, t);
        world.updateAfterSeeGlobal(sensor, t);
    }

    GlobalWorldModel world;
    GlobalVisualSensor sensor;
    double version = 9.4;  // of the protocol the views are read in
    GameMode mode;
    Vector2D ball_pos;
    Vector2D ball_vel;
    std::vector<Shown> players;
};

// The coach agent's time keeping over a recorded match, without the network: views and hear
// messages move the time; while the server's clock stands still every view is a new time.
class Replay {
  public:
    enum Kind { OTHER, VIEW, REFEREE, TYPE_CHANGE };

    explicit Replay(GlobalWorldModel& world) : M_world(world) {}

    GameTime const& current() const { return M_current; }
    GameMode const& mode() const { return M_mode; }
    GlobalVisualSensor const& sensor() const { return M_sensor; }
    // The referee word of the last REFEREE message.
    std::string const& word() const { return M_word; }
    // The opponent named by the last TYPE_CHANGE message; 0 when it was about our team.
    int substitutedOpponent() const { return M_substituted; }

    Kind feed(std::string const& msg) {
        char const* const text = msg.c_str();
        if (feedParameters(msg)) {
            if (msg.compare(0, 14, "(server_param ") == 0) M_world.initFreeformCount();
            return OTHER;
        }
        if (msg.compare(0, 6, "(init ") == 0) {
            char side = '?';
            if (std::sscanf(text, "(init %c ok)", &side) == 1) {
                M_world.init(side == 'l' ? LEFT : side == 'r' ? RIGHT : NEUTRAL);
            }
            return OTHER;
        }
        if (msg.compare(0, 12, "(see_global ") == 0) {
            if (!updateTime(text, true)) return OTHER;
            M_sensor.parse(text, 9.4, M_current);
            M_world.updateAfterSeeGlobal(M_sensor, M_current);
            return VIEW;
        }
        if (msg.compare(0, 6, "(hear ") == 0) {
            if (!updateTime(text, false)) return OTHER;
            char word[512] = "";
            long cycle = 0;
            if (std::sscanf(text, "(hear %ld referee %511[^)]", &cycle, word) != 2) return OTHER;
            M_word = word;
            if (!M_mode.update(M_word, M_current)) return OTHER;
            M_stopped = M_mode.isServerCycleStoppedMode();
            if (!M_mode.isGameEndMode()) M_world.updatePlayMode(M_mode, M_current);
            return REFEREE;
        }
        if (msg.compare(0, 20, "(change_player_type ") == 0) {
            int unum = -1;
            int type = -1;
            M_substituted = 0;
            if (std::sscanf(text, " ( change_player_type %d %d ) ", &unum, &type) == 2) {
                M_world.setPlayerType(M_world.ourSide(), unum, type);
            } else if (std::sscanf(text, " ( change_player_type %d ) ", &unum) == 1) {
                M_world.setPlayerType(M_world.theirSide(), unum, -1);
                M_substituted = unum;
            }
            return TYPE_CHANGE;
        }
        return OTHER;
    }

  private:
    bool updateTime(char const* text, bool by_view) {
        char word[16];
        long cycle = 0;
        if (std::sscanf(text, "(%15s %ld ", word, &cycle) != 2) return false;
        if (!M_stopped || cycle != M_current.cycle()) {
            M_current.assign(cycle, 0);
        } else if (by_view) {
            M_current.assign(cycle, M_current.stopped() + 1);
        }
        return true;
    }

    GlobalWorldModel& M_world;
    GlobalVisualSensor M_sensor;
    GameMode M_mode;
    GameTime M_current;
    bool M_stopped = true;
    std::string M_word;
    int M_substituted = 0;
};

}  // namespace world_test
}  // namespace vesk
