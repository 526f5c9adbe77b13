#include "kestro_coach.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "team_logo.h"
#include "vesk/agent/basic_client.h"
#include "vesk/codec/audio_memory.h"
#include "vesk/codec/say_message_parser.h"
#include "vesk/graphic/xpm_file.h"
#include "vesk/online_coach/coach_command.h"
#include "vesk/param/cmd_line_parser.h"
#include "vesk/param/player_param.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"

using vesk::PlayerParam;
using vesk::PlayerType;
using vesk::PlayerTypeSet;
using vesk::ServerParam;

namespace {

// The order in which the field players get the fastest types; the goalie keeps his.
const int SUBSTITUTE_ORDER[] = {11, 2, 3, 9, 10, 6, 4, 5, 7, 8};

// No team ever needs more copies of one type than this: ten field players get a type once.
const int MAX_COPIES_PER_TYPE = 12;

// The cycles a type needs to reach its top speed. A type that never gets there within the
// simulated dashes (-1) must rank behind every type that does, not before it.
int reachCycles(const PlayerType* type) {
    const int cycles = type->cyclesToReachMaxSpeed();
    return cycles < 0 ? 1000 : cycles;
}

// The server reads datagrams of the size we read: a longer tile command would reach it cut, and
// the logo would never be whole.
bool tilesFitADatagram(const vesk::TeamGraphic& graphic, std::string& problem) {
    for (const auto& entry : graphic.tiles()) {
        const int x = entry.first.first, y = entry.first.second;
        const std::size_t bytes = vesk::teamGraphicTileText(x, y, *entry.second).size() + 1;
        if (bytes > static_cast<std::size_t>(vesk::BasicClient::MAX_MESG)) {
            problem = "tile (" + std::to_string(x) + "," + std::to_string(y) + ") needs " +
                      std::to_string(bytes) + " bytes, more than the " +
                      std::to_string(vesk::BasicClient::MAX_MESG) + " of a datagram";
            return false;
        }
    }
    return true;
}

// Sorts with a comparator that need not be a strict weak ordering: an insertion sort only
// compares neighbours inside the range and ends after at most n * (n - 1) / 2 swaps whatever
// the comparator answers.
void sortCandidates(std::vector<const PlayerType*>& list) {
    const RealSpeedMaxCmp before;
    for (std::size_t i = 1; i < list.size(); ++i) {
        for (std::size_t j = i; j > 0 && before(list[j], list[j - 1]); --j) {
            std::swap(list[j], list[j - 1]);
        }
    }
}

}  // namespace

bool RealSpeedMaxCmp::operator()(const PlayerType* a, const PlayerType* b) const {
    if (std::fabs(a->realSpeedMax() - b->realSpeedMax()) < 0.005) {
        return reachCycles(a) < reachCycles(b);
    }
    return a->realSpeedMax() > b->realSpeedMax();
}

KestroCoach::KestroCoach() : M_substitute_count(0) {
    std::shared_ptr<vesk::AudioMemory> memory = std::make_shared<vesk::AudioMemory>();
    setAudioMemory(memory);

    addSayMessageParser(std::make_shared<vesk::BallMessageParser>(memory));
    addSayMessageParser(std::make_shared<vesk::PassMessageParser>(memory));
    addSayMessageParser(std::make_shared<vesk::InterceptMessageParser>(memory));
    addSayMessageParser(std::make_shared<vesk::GoalieMessageParser>(memory));
    addSayMessageParser(std::make_shared<vesk::OffsideLineMessageParser>(memory));
    addSayMessageParser(std::make_shared<vesk::DefenseLineMessageParser>(memory));
    addSayMessageParser(std::make_shared<vesk::WaitRequestMessageParser>(memory));
    addSayMessageParser(std::make_shared<vesk::PassRequestMessageParser>(memory));
    addSayMessageParser(std::make_shared<vesk::DribbleMessageParser>(memory));
    addSayMessageParser(std::make_shared<vesk::BallGoalieMessageParser>(memory));
    addSayMessageParser(std::make_shared<vesk::OnePlayerMessageParser>(memory));
    addSayMessageParser(std::make_shared<vesk::BallPlayerMessageParser>(memory));

    for (int& type : M_opponent_player_types) type = vesk::Hetero_Default;
}

KestroCoach::~KestroCoach() = default;

bool KestroCoach::initImpl(vesk::CmdLineParser& cmd_parser) {
    if (!CoachAgent::initImpl(cmd_parser)) {
        if (M_client) M_client->setServerAlive(false);
        return false;
    }

    if (cmd_parser.failed()) {
        std::cerr << "coach: ***WARNING*** detected invalid options: ";
        cmd_parser.print(std::cerr);
        std::cerr << std::endl;
    }

    if (config().useTeamGraphic()) {
        if (config().teamGraphicFile().empty()) {
            M_team_graphic.createXpmTiles(team_logo_xpm);
        } else {
            readTeamGraphicFile(config().teamGraphicFile());
        }
    }
    return true;
}

void KestroCoach::readTeamGraphicFile(const std::string& path) {
    std::vector<std::string> xpm;
    std::string problem;
    if (vesk::readXpmFile(path, xpm, problem) && M_team_graphic.createXpmTiles(xpm, problem) &&
        tilesFitADatagram(M_team_graphic, problem)) {
        return;
    }
    M_team_graphic.clear();
    std::cerr << config().teamName() << " coach: ***WARNING*** team_graphic_file [" << path
              << "]: " << problem << ". No logo is sent." << std::endl;
}

void KestroCoach::actionImpl() {
    if (world().time().cycle() == 0 && config().useTeamGraphic() &&
        M_team_graphic.tiles().size() != teamGraphicOKSet().size()) {
        sendTeamGraphic();
    }
    doSubstitute();
    sayPlayerTypes();
}

void KestroCoach::sendTeamGraphic() {
    int count = 0;
    // Highest column first and, within a column, highest row first.
    for (vesk::TeamGraphic::Map::const_reverse_iterator tile = M_team_graphic.tiles().rbegin();
         tile != M_team_graphic.tiles().rend(); ++tile) {
        if (teamGraphicOKSet().count(tile->first) > 0) continue;
        if (!doTeamGraphic(tile->first.first, tile->first.second, M_team_graphic)) break;
        ++count;
    }

    if (count > 0) {
        std::cout << config().teamName() << " coach: " << world().time() << " send team_graphic "
                  << count << " tiles" << std::endl;
    }
}

void KestroCoach::doSubstitute() {
    static bool S_first_substituted = false;

    if (config().useHetero() && !S_first_substituted && world().time().cycle() == 0 &&
        world().time().stopped() > 10) {
        doFirstSubstitute();
        S_first_substituted = true;
    }
}

void KestroCoach::doFirstSubstitute() {
    const ServerParam& param = ServerParam::i();
    const PlayerParam& player_param = PlayerParam::i();

    std::cerr << "id speed step inc  power  stam  karea\n";

    std::vector<const PlayerType*> candidates;
    for (const std::pair<const int, PlayerType>& entry : PlayerTypeSet::i().playerTypeMap()) {
        const PlayerType& type = entry.second;
        int copies = 0;
        if (type.id() != vesk::Hetero_Default) {
            copies = player_param.ptMax();
        } else if (player_param.allowMultDefaultType()) {
            copies = 12;
        }
        // The server's pt_max is outside input: never more copies than a team can use.
        if (copies > MAX_COPIES_PER_TYPE) copies = MAX_COPIES_PER_TYPE;
        for (int i = 0; i < copies; ++i) {
            M_available_player_types.push_back(type.id());
            candidates.push_back(&type);
        }

        char row[128];
        std::snprintf(row, sizeof(row), " %d %.3f  %2d  %.1f %5.1f %5.1f  %.3f\n", type.id(),
                      type.realSpeedMax(), type.cyclesToReachMaxSpeed(), type.staminaIncMax(),
                      type.getDashPowerToKeepMaxSpeed(param),
                      type.getOneStepStaminaComsumption(param), type.kickableArea());
        std::cerr << row;
    }
    std::cerr << std::flush;

    for (const int unum : SUBSTITUTE_ORDER) {
        const int type = getFastestType(candidates);
        if (type != -1) substituteTo(unum, type);
    }
}

int KestroCoach::getFastestType(std::vector<const PlayerType*>& candidates) {
    if (candidates.empty()) return -1;

    sortCandidates(candidates);

    const ServerParam& param = ServerParam::i();
    std::vector<const PlayerType*>::iterator best = candidates.begin();
    double best_speed = (*best)->realSpeedMax();
    int best_cycles = 100;

    for (std::vector<const PlayerType*>::iterator it = candidates.begin(); it != candidates.end();
         ++it) {
        // The window follows the current best, so it can slide down past the first entry.
        if (best_speed - 0.01 > (*it)->realSpeedMax()) break;

        if (reachCycles(*it) < best_cycles) {
            best = it;
            best_speed = (*it)->realSpeedMax();
            best_cycles = reachCycles(*it);
        } else if (reachCycles(*it) == best_cycles &&
                   (*best)->getOneStepStaminaComsumption(param) >
                       (*it)->getOneStepStaminaComsumption(param)) {
            best = it;
            best_speed = (*it)->realSpeedMax();
        }
    }

    const int id = (*best)->id();
    candidates.erase(best);
    return id;
}

void KestroCoach::substituteTo(int unum, int type) {
    const bool after_kick_off = world().time().cycle() > 0;

    if (after_kick_off && M_substitute_count >= PlayerParam::i().subsMax()) {
        std::cerr << "***Warning*** " << config().teamName() << " coach: over the substitution max."
                  << " cannot change the player " << unum << " to type " << type << std::endl;
        return;
    }

    std::list<int>::iterator available = M_available_player_types.begin();
    while (available != M_available_player_types.end() && *available != type) ++available;
    if (available == M_available_player_types.end()) {
        std::cerr << "***ERROR*** " << config().teamName() << " coach: "
                  << " cannot change the player " << unum << " to type " << type << std::endl;
        return;
    }

    M_available_player_types.erase(available);
    if (after_kick_off) ++M_substitute_count;
    doChangePlayerType(unum, type);
    std::cout << config().teamName() << " coach: "
              << "change player " << unum << " to type " << type << std::endl;
}

void KestroCoach::sayPlayerTypes() {
    if (!config().useFreeform() || !world().canSendFreeform()) return;

    int changes = 0;
    for (int unum = 1; unum <= 11; ++unum) {
        const int type = world().heteroID(world().theirSide(), unum);
        if (type != M_opponent_player_types[unum - 1]) {
            M_opponent_player_types[unum - 1] = type;
            if (type != -1) ++changes;
        }
    }
    if (changes == 0) return;

    std::string msg;
    msg.reserve(128);
    msg += "(player_types ";
    for (int unum = 1; unum <= 11; ++unum) {
        char item[8];
        // What does not fit the item is cut, never written past it.
        std::snprintf(item, sizeof(item), "(%d %d)", unum, M_opponent_player_types[unum - 1]);
        msg += item;
    }
    msg += ")";

    doSayFreeform(msg);
    std::cout << config().teamName() << " Coach: " << world().time() << " send freeform " << msg
              << std::endl;
}
