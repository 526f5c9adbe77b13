#include "kestro_coach.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "plain_sort.h"
#include "team_logo.h"
#include "vesk/agent/basic_client.h"
#include "vesk/codec/audio_memory.h"
#include "vesk/codec/say_message_parser.h"
#include "vesk/graphic/xpm_file.h"
#include "vesk/online_coach/coach_command.h"
#include "vesk/online_coach/fitness_message.h"
#include "vesk/param/cmd_line_parser.h"
#include "vesk/param/player_param.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"
#include "vesk/world/match_halves.h"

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
    // The 1000 also lies above the starting best_cycles of 100 in getFastestType, so such a type
    // wins there only by sorting first while nothing in the speed window needs fewer than 100
    // cycles.
    const int cycles = type->cyclesToReachMaxSpeed();
    return cycles < 0 ? 1000 : cycles;
}

// The server reads datagrams of the size we read: a longer tile command would reach it cut, and
// the logo would never be whole.
bool tilesFitADatagram(const vesk::TeamGraphic& graphic, std::string& problem) {
    for (const auto& entry : graphic.tiles()) {
        const int x = entry.first.first, y = entry.first.second;
        // One byte is counted on top of the text, so a text of exactly MAX_MESG characters is
        // already too long.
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

}  // namespace

bool RealSpeedMaxCmp::operator()(const PlayerType* a, const PlayerType* b) const {
    // Three speeds show how ties chain: 1.050 and 1.046 are ranked by cycles, and so are 1.046 and
    // 1.042, yet 1.050 beats 1.042 on speed alone. That is why getFastestType sorts with
    // plainSort.
    if (std::fabs(a->realSpeedMax() - b->realSpeedMax()) < 0.005) {
        return reachCycles(a) < reachCycles(b);
    }
    return a->realSpeedMax() > b->realSpeedMax();
}

KestroCoach::KestroCoach()
    : M_substitute_count(0), M_our_types{}, M_blocked_mode_time(-1, 0), M_told_left(false) {
    std::shared_ptr<vesk::AudioMemory> memory = std::make_shared<vesk::AudioMemory>();
    M_audio_memory = memory;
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

    if (config().tellFitness() && !config().tellsFitness()) {
        std::cerr << config().teamName()
                  << " coach: ***WARNING*** tell_fitness needs protocol 7 or later: below it"
                  << " the opponents hear the coach too. Left off." << std::endl;
    }

    // The players' reports of their stamina and recovery sharpen the fitness estimates that the
    // rule for tired players, the fitness log and the fitness messages use.
    if (config().substitutesTired() || !config().fitnessLog().empty() || config().tellsFitness()) {
        addSayMessageParser(std::make_shared<vesk::StaminaMessageParser>(M_audio_memory));
        addSayMessageParser(std::make_shared<vesk::RecoveryMessageParser>(M_audio_memory));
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
    // The steps run in this order and stop at the first failure, so problem holds the message of
    // the step that failed.
    if (vesk::readXpmFile(path, xpm, problem) && M_team_graphic.createXpmTiles(xpm, problem) &&
        tilesFitADatagram(M_team_graphic, problem)) {
        return;
    }
    // The tiles may already be complete when only the datagram check failed, so they have to be
    // dropped here. With no tiles and none acknowledged, the sizes compared in actionImpl are
    // equal and no upload starts.
    M_team_graphic.clear();
    std::cerr << config().teamName() << " coach: ***WARNING*** team_graphic_file [" << path
              << "]: " << problem << ". No logo is sent." << std::endl;
}

bool KestroCoach::handleStart() {
    const bool resuming = M_client && M_client->resuming();
    if (!CoachAgent::handleStart()) return false;
    // Here, where the replay ended and before the first live datagram: a later replay marks
    // the same changes where the journal shows this resume.
    if (resuming) markPendingAtResume();
    return true;
}

void KestroCoach::handleResumed(int signal, double msec, const std::string& skipped) {
    CoachAgent::handleResumed(signal, msec, skipped);
    // Live, this comes after the first datagrams: the marks were made at the start.
    if (msec < 0.0) markPendingAtResume();
}

void KestroCoach::actionImpl() {
    if (world().time().cycle() == 0 && config().useTeamGraphic() &&
        M_team_graphic.tiles().size() != teamGraphicOKSet().size()) {
        sendTeamGraphic();
    }
    doSubstitute();
    substituteTired();
    // The opponents' types go first: a fitness message never holds them back.
    sayPlayerTypes();
    tellFitness();
}

void KestroCoach::sendTeamGraphic() {
    int count = 0;
    // Highest column first and, within a column, highest row first.
    for (vesk::TeamGraphic::Map::const_reverse_iterator tile = M_team_graphic.tiles().rbegin();
         tile != M_team_graphic.tiles().rend(); ++tile) {
        if (teamGraphicOKSet().count(tile->first) > 0) continue;
        // A false return ends the upload for this call. Tiles not reached, and tiles sent but not
        // yet acknowledged, get their turn in the next call.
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
        // Set whatever became of the single changes: a second run would append every copy to
        // M_available_player_types again.
        S_first_substituted = true;
    }
}

void KestroCoach::doFirstSubstitute() {
    const ServerParam& param = ServerParam::i();
    const PlayerParam& player_param = PlayerParam::i();

    std::cerr << "id speed step inc  power  stam  karea\n";

    // Two lists are filled in step, one entry per copy of a type: candidates is used up by
    // getFastestType, M_available_player_types by substituteTo. With a pt_max of 2, a type stands
    // twice in both and can go to two players.
    std::vector<const PlayerType*> candidates;
    for (const std::pair<const int, PlayerType>& entry : PlayerTypeSet::i().playerTypeMap()) {
        const PlayerType& type = entry.second;
        int copies = 0;
        if (type.id() != vesk::Hetero_Default) {
            copies = player_param.ptMax();
        } else if (player_param.allowMultDefaultType()) {
            // More than the ten field players can use, so the default type never runs out. When
            // several of it are not allowed, copies stays 0 and it is not handed out at all.
            copies = 12;
        }
        // The server's pt_max is outside input: never more copies than a team can use.
        if (copies > MAX_COPIES_PER_TYPE) copies = MAX_COPIES_PER_TYPE;
        // A zero or negative pt_max adds no copies. The pointers refer to entries of the type map
        // itself, not to copies of them.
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

    // When the candidates run out, the numbers at the end of the order keep the type they have.
    for (const int unum : SUBSTITUTE_ORDER) {
        const int type = getFastestType(candidates);
        if (type != -1) substituteTo(unum, type, "before the kick-off: the fastest types first");
    }
}

int KestroCoach::getFastestType(std::vector<const PlayerType*>& candidates) {
    if (candidates.empty()) return -1;

    // Each call sorts the list as the previous call left it. As the comparator can chain ties,
    // that starting order can influence the result.
    plainSort(candidates, RealSpeedMaxCmp());

    const ServerParam& param = ServerParam::i();
    std::vector<const PlayerType*>::iterator best = candidates.begin();
    double best_speed = (*best)->realSpeedMax();
    int best_cycles = 100;

    for (std::vector<const PlayerType*>::iterator it = candidates.begin(); it != candidates.end();
         ++it) {
        // The window follows the current best, so it can slide down past the first entry.
        if (best_speed - 0.01 > (*it)->realSpeedMax()) break;

        // With sorted entries of 1.050 (20 cycles), 1.044 (15) and 1.036 (10), the second wins on
        // cycles and lowers the window's floor from 1.040 to 1.034, so the third is still looked
        // at and wins. At equal cycles the lower stamina use per step decides.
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

    // The id is read before the erase, which invalidates best. Only this one copy goes; further
    // copies of the type stay for later calls.
    const int id = (*best)->id();
    candidates.erase(best);
    return id;
}

void KestroCoach::substituteTo(int unum, int type, const std::string& reason) {
    // Changes at cycle 0 neither count towards subsMax nor are limited by it; only the list of
    // available types limits them.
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

    // Reached only after both checks, so a rejected request leaves the list and the count as they
    // were. One copy is taken, not every copy of the type.
    M_available_player_types.erase(available);
    if (after_kick_off) ++M_substitute_count;
    doChangePlayerType(unum, type, reason);
    std::cout << config().teamName() << " coach: "
              << "change player " << unum << " to type " << type << std::endl;
}

void KestroCoach::sayPlayerTypes() {
    // Returning before the comparison loses nothing: M_opponent_player_types keeps the old values,
    // and the difference is found once a freeform may go out.
    if (!config().useFreeform() || !world().canSendFreeform()) return;

    int changes = 0;
    for (int unum = 1; unum <= 11; ++unum) {
        const int type = world().heteroID(world().theirSide(), unum);
        if (type != M_opponent_player_types[unum - 1]) {
            M_opponent_player_types[unum - 1] = type;
            // A type that becomes unknown is stored but not announced. When it is known again it
            // differs from the stored -1 and does count.
            if (type != -1) ++changes;
        }
    }
    if (changes == 0) return;

    std::string msg;
    msg.reserve(128);
    msg += "(player_types ";
    // The message carries all eleven types, not just the changed ones. An item such as "(11 17)"
    // has 7 characters and fills the buffer exactly with its terminator.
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

void KestroCoach::dumpState(std::ostream& os) const {
    CoachAgent::dumpState(os);
    os << "substitutes " << M_substitute_count << " available";
    for (const int type : M_available_player_types) os << " " << type;
    os << "\nopponent types";
    for (const int type : M_opponent_player_types) os << " " << type;
    os << "\ntype uses";
    for (const int uses : M_type_uses) os << " " << uses;
    os << "\nour types";
    for (const int type : M_our_types) os << " " << type;
    os << "\npending";
    for (const Pending& p : M_pending) {
        os << " " << p.unum << ":" << p.type << "@" << p.cycle << (p.resumed ? "r" : "");
    }
    os << "\nplan stoppages " << M_plan.stoppageRate() << " blocked " << M_blocked_mode_time
       << " planned " << M_planned_stoppage << " logo " << M_team_graphic.tiles().size() << "\n";
}

long KestroCoach::cyclesLeftInHalf(long cycle) {
    return vesk::MatchHalves::fromServerParam().cyclesLeftInHalf(cycle);
}

void KestroCoach::countTypeUses() {
    const vesk::SideID our = world().ourSide();
    // The number comes from the server, so it is held between 0 and 1000 before it sizes a vector.
    const int types = std::max(0, std::min(PlayerParam::i().playerTypes(), 1000));
    // A second (player_param ...) may change the number of types during the match: the
    // counts grow with it and are never read past their end.
    if (!M_type_uses.empty() && static_cast<int>(M_type_uses.size()) < types) {
        M_type_uses.resize(types, 0);
    }
    if (M_type_uses.empty()) {
        // The kick-off: the server counts the types on the field from here on.
        M_type_uses.assign(types, 0);
        // Four players starting on type 3 make M_type_uses[3] start at 4. These first types are a
        // baseline, so nothing pending is settled here.
        for (int unum = 1; unum <= 11; ++unum) {
            M_our_types[unum - 1] = world().heteroID(our, unum);
            const int type = M_our_types[unum - 1];
            if (type >= 0 && type < types) ++M_type_uses[type];
        }
        return;
    }
    for (int unum = 1; unum <= 11; ++unum) {
        const int type = world().heteroID(our, unum);
        if (type == M_our_types[unum - 1]) continue;
        M_our_types[unum - 1] = type;
        // Uses only add up: a player going from type 3 to type 5 raises the count of 5 and leaves
        // that of 3 alone, because a type once used stays used.
        if (type >= 0 && type < static_cast<int>(M_type_uses.size())) ++M_type_uses[type];
        // The server took it: nothing to wait for.
        M_pending.erase(std::remove_if(M_pending.begin(), M_pending.end(),
                                       [unum](const Pending& p) { return p.unum == unum; }),
                        M_pending.end());
    }
}

int KestroCoach::mostTiredPlayer() const {
    const ServerParam& sp = ServerParam::i();
    if (sp.staminaCapacity() < 0.0) return 0;  // no capacity to run out of
    const vesk::SideID our = world().ourSide();
    const long cycle = world().time().cycle();
    int tired = 0;
    // The threshold doubles as the running minimum. With a capacity of 100000 a player must be at
    // 5000 or below to qualify, and each one found lowers the bar for the rest; on a tie the later
    // in the list wins.
    double lowest = TIRED_CAPACITY_SHARE * sp.staminaCapacity();
    for (const vesk::GlobalPlayerObject* p :
         our == vesk::LEFT ? world().playersLeft() : world().playersRight()) {
        const int unum = p->unum();
        if (unum < 2 || unum > 11 || p->goalie() || p->redCard()) continue;
        const vesk::FitnessEstimator::Fitness* f = world().fitness().fitness(our, unum);
        if (!f || world().fitness().type(our, unum) < 0) continue;
        const long restored = world().fitness().restoredCycle(our, unum);
        // A negative cycle means no known restoration. A player restored at cycle 3000 is passed
        // over until 3049 and considered again from 3050.
        if (restored >= 0 && cycle - restored < RESTORED_RECENTLY) continue;
        if (f->capacity <= lowest) {
            lowest = f->capacity;
            tired = unum;
        }
    }
    return tired;
}

int KestroCoach::bestTypeLeft() const {
    const PlayerParam& pp = PlayerParam::i();
    std::vector<const PlayerType*> candidates;
    for (const auto& [id, type] : PlayerTypeSet::i().playerTypeMap()) {
        if (id < 0 || id >= static_cast<int>(M_type_uses.size())) continue;
        const bool limited = id != vesk::Hetero_Default || !pp.allowMultDefaultType();
        // A change the server has not answered yet uses its type too.
        const long pending = std::count_if(M_pending.begin(), M_pending.end(),
                                           [id = id](const Pending& p) { return p.type == id; });
        // With a pt_max of 1, a type with no uses but one pending change is already full. Without
        // the pending part, two changes sent together could claim the same last copy.
        if (limited && M_type_uses[id] + pending >= pp.ptMax()) continue;
        candidates.push_back(&type);
    }
    return getFastestType(candidates);
}

void KestroCoach::substituteTired() {
    const std::string& rule = config().substituteTired();
    if (world().time().cycle() <= 0) return;
    // The fitness messages forecast the next stoppage from the plan's rate of them.
    if (rule == "plan" || config().tellsFitness()) {
        M_plan.observe(world().time(), world().gameMode(), planPlayers());
    }
    if (rule == "off") return;
    countTypeUses();

    // The server answers every change at once; a missing answer is not waited for long. One
    // pending at a resume may never have gone out: it is given back, to be decided again.
    const long cycle = world().time().cycle();
    if (!M_pending.empty() && cycle - M_pending.front().cycle <= REPLY_WAIT) return;
    for (const Pending& pending : M_pending) {
        if (pending.resumed) undoChange(pending);
    }
    M_pending.clear();

    const vesk::GameMode& mode = world().gameMode();
    if (mode.time() == M_blocked_mode_time) return;
    if (M_substitute_count >= PlayerParam::i().subsMax()) return;
    if (rule == "plan") {
        changeByPlan();
    } else {
        changeExhausted();
    }
}

std::vector<SubstitutionPlan::Player> KestroCoach::planPlayers() const {
    std::vector<SubstitutionPlan::Player> players;
    const vesk::SideID our = world().ourSide();
    for (const vesk::GlobalPlayerObject* p :
         our == vesk::LEFT ? world().playersLeft() : world().playersRight()) {
        const int unum = p->unum();
        const vesk::FitnessEstimator::Fitness* f = world().fitness().fitness(our, unum);
        const PlayerType* type = PlayerTypeSet::i().get(world().fitness().type(our, unum));
        if (unum < 2 || unum > 11 || !f || !type) continue;
        SubstitutionPlan::Player player;
        player.unum = unum;
        player.stamina = f->stamina;
        player.recovery = f->recovery;
        player.capacity = f->capacity;
        player.stamina_inc_max = type->staminaIncMax();
        player.restored_cycle = world().fitness().restoredCycle(our, unum);
        player.work = world().fitness().workRate(our, unum);
        player.drain = world().fitness().drainRate(our, unum);
        player.changeable = !p->goalie() && !p->redCard();
        players.push_back(player);
    }
    return players;
}

void KestroCoach::changeByPlan() {
    // Once a stoppage, at its first view: a player's kick ends a set piece the moment the server
    // reads it, so a change sent in the same cycle as the kick may come too late, and the later
    // in a stoppage, the likelier that is. Within a stoppage the forecasts hardly move.
    const vesk::GameTime& stoppage = world().gameMode().time();
    if (stoppage == M_planned_stoppage) return;
    // Noted before the checks below, so a stoppage in which no type is left is not tried again
    // either.
    M_planned_stoppage = stoppage;
    const int left = PlayerParam::i().subsMax() - M_substitute_count;
    // The plan needs the stamina recovery of a fresh player, and the best type still free supplies
    // it for all the changes it decides on now.
    const int first_type = bestTypeLeft();
    const PlayerType* fresh = PlayerTypeSet::i().get(first_type);
    if (!fresh) return;
    for (const SubstitutionPlan::Change& change :
         M_plan.decide(world().time(), world().gameMode(), left, fresh->staminaIncMax())) {
        // Asked anew for each change, since changeTired has just added a pending entry that may
        // have used up the previous type.
        const int type = bestTypeLeft();
        if (type < 0) return;
        changeTired(change.unum, type, change.reason);
    }
}

void KestroCoach::changeExhausted() {
    // The server refuses changes in play_on; a new half restores everybody anyway.
    switch (world().gameMode().type()) {
        case vesk::GameMode::PlayOn:
        case vesk::GameMode::BeforeKickOff:
        case vesk::GameMode::HalfTime:
        case vesk::GameMode::TimeExtend:
        case vesk::GameMode::TimeOver:
            return;
        default:
            break;
    }
    // With 200 cycles left a change is still made, with 199 it is not.
    if (cyclesLeftInHalf(world().time().cycle()) < MIN_CYCLES_LEFT) return;

    // One player per call: the pending entry then keeps substituteTired from coming back here
    // until it is settled or has waited too long.
    const int unum = mostTiredPlayer();
    if (unum == 0) return;
    const int type = bestTypeLeft();
    if (type < 0) return;

    // The pointer cannot be null here, because mostTiredPlayer passes over players without an
    // estimate.
    const vesk::FitnessEstimator::Fitness& f = *world().fitness().fitness(world().ourSide(), unum);
    char reason[160];
    std::snprintf(reason, sizeof(reason),
                  "player %d exhausted (stamina ~%.0f, capacity ~%.0f, recovery %.2f)", unum,
                  f.stamina, f.capacity, f.recovery);
    changeTired(unum, type, reason);
}

void KestroCoach::changeTired(int unum, int type, const std::string& reason) {
    // The reason goes to the output line and to the match record.
    std::cout << config().teamName() << " coach: " << reason << ": change to type " << type
              << std::endl;
    ++M_substitute_count;
    const int taken = static_cast<int>(
        std::count(M_available_player_types.begin(), M_available_player_types.end(), type));
    M_available_player_types.remove(type);
    M_pending.push_back({unum, type, world().time().cycle(), taken, false});
    doChangePlayerType(unum, type, reason);
}

void KestroCoach::markPendingAtResume() {
    for (Pending& pending : M_pending) pending.resumed = true;
}

void KestroCoach::undoChange(const Pending& pending) {
    --M_substitute_count;
    // The list is in the order of the type ids: the entries go back where they were.
    std::list<int>::iterator at = M_available_player_types.begin();
    while (at != M_available_player_types.end() && *at < pending.type) ++at;
    M_available_player_types.insert(at, pending.taken, pending.type);
}

void KestroCoach::tellFitness() {
    if (!config().tellsFitness()) return;
    FitnessTelling::Moment m;
    m.now = world().time();
    m.mode = world().gameMode();
    // How long the mode has lasted: in cycles, or in the steps of a standing clock.
    const vesk::GameTime& since = world().gameMode().time();
    m.mode_lasted = m.now.cycle() != since.cycle() ? m.now.cycle() - since.cycle()
                                                   : m.now.stopped() - since.stopped();
    m.allowed = world().canSendFreeform();
    m.allowance_left = world().freeformAllowance() < 0
                           ? -1
                           : std::max(0, world().freeformAllowance() - world().freeformSendCount());
    // One message for each change the opponents may still make, and one more, for their types.
    if (config().useFreeform()) {
        m.reserved = std::max(0, PlayerParam::i().subsMax() - world().theirSubstitutions()) + 1;
    }
    m.stoppage_rate = M_plan.stoppageRate();
    const long heard = M_telling.hearingCycle(m);
    if (heard < 0 || M_telling.spacing(m) < 0) return;

    const std::vector<FitnessTelling::Entry> entries =
        fitnessAt(heard, FitnessTelling::restingSteps(m));
    if (!M_telling.worthSaying(m, heard, entries)) return;
    const std::string text = fitnessMessage(heard, entries);
    if (text.empty()) return;
    if (!doSayFreeform(text, heard)) return;
    M_telling.said(heard, entries);
    std::cout << config().teamName() << " coach: " << world().time() << " tell fitness for "
              << heard << " " << text << std::endl;
}

std::vector<FitnessTelling::Entry> KestroCoach::fitnessAt(long heard, long resting) const {
    const ServerParam& sp = ServerParam::i();
    const long now = world().time().cycle();
    std::vector<FitnessTelling::Entry> entries;
    for (const vesk::SideID side : {vesk::LEFT, vesk::RIGHT}) {
        for (int unum = 1; unum <= 11; ++unum) {
            FitnessTelling::Entry e;
            vesk::FitnessEstimator::Fitness f;
            // A player no view has shown for a while is not known well enough: a lost view
            // must never make him look empty.
            const long seen = world().fitness().seenCycle(side, unum);
            if (seen >= 0 && now - seen <= UNSEEN_CYCLES &&
                world().fitness().forecast(side, unum, resting, heard - now, f)) {
                e.known = true;
                e.stamina = f.stamina;
                e.capacity = sp.staminaCapacity() < 0.0 ? -1.0 : f.capacity;
                e.recovery = f.recovery;
                e.effort = f.effort;
            }
            entries.push_back(e);
        }
    }
    return entries;
}

std::string KestroCoach::fitnessMessage(long heard,
                                        const std::vector<FitnessTelling::Entry>& entries) {
    const std::size_t size = std::max(0, ServerParam::i().coachSayMsgSize());
    const vesk::FitnessMessageScale scale = vesk::FitnessMessageScale::fromParams();
    const std::string both = vesk::encodeFitnessMessage(heard, entries, scale, size);
    if (!both.empty()) return both;
    // A server that allows shorter messages hears one team at a time, in turn.
    M_told_left = !M_told_left;
    return vesk::encodeFitnessMessage(
        heard, entries, scale, size,
        M_told_left ? vesk::FitnessMessageSides::LEFT : vesk::FitnessMessageSides::RIGHT);
}

void KestroCoach::handleSayAnswer(const SaidFreeform& said, const char* answer) {
    if (said.for_cycle < 0 || std::string(answer).compare(0, 8, "(ok say)") == 0) return;
    M_telling.refused(said.for_cycle);
}

void KestroCoach::handleWarning(const char* msg) {
    // Without a pending change, a warning cannot concern a tired player's change.
    if (M_pending.empty()) return;
    // The server answers in order: a type it already gave us settles that change first.
    countTypeUses();
    if (M_pending.empty()) return;
    const Pending pending = M_pending.front();
    const std::string text(msg);
    const auto says = [&text](const char* word) { return text.find(word) != std::string::npos; };
    if (says("no_subs_left")) {
        // Raising the count to the limit makes substituteTired stop before it picks anyone.
        M_substitute_count = PlayerParam::i().subsMax();
    } else if (says("cannot_sub_while_playon")) {
        // The refused change used up no substitution. The stored mode time then keeps
        // substituteTired idle until another play mode is announced.
        --M_substitute_count;
        M_blocked_mode_time = world().gameMode().time();
    } else if (says("no_left_of_that_type") || says("max_of_that_type_on_field")) {
        // The server knows better: never ask for that type again.
        --M_substitute_count;
        // A count at pt_max makes bestTypeLeft pass over the type wherever the limit applies to
        // it.
        if (pending.type >= 0 && pending.type < static_cast<int>(M_type_uses.size())) {
            M_type_uses[pending.type] = PlayerParam::i().ptMax();
        }
    } else {
        // Some other warning: the change stays pending, as its own answer may still come.
        return;
    }
    M_pending.pop_front();
}
