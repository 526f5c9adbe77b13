#include "vesk/online_coach/coach_agent.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <sstream>

#include "vesk/agent/basic_client.h"
#include "vesk/agent/logger.h"
#include "vesk/codec/audio_memory.h"
#include "vesk/codec/say_message_parser.h"
#include "vesk/graphic/team_graphic.h"
#include "vesk/online_coach/coach_command.h"
#include "vesk/online_coach/fitness_message.h"
#include "vesk/online_coach/match_record.h"
#include "vesk/param/cmd_line_parser.h"
#include "vesk/param/conf_file_parser.h"
#include "vesk/param/param_map.h"
#include "vesk/param/player_param.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"
#include "vesk/world/coach_audio_sensor.h"
#include "vesk/world/fitness_log.h"
#include "vesk/world/game_mode.h"
#include "vesk/world/global_visual_sensor.h"

namespace vesk {

namespace {

bool startsWith(const char* msg, const char* prefix) {
    return std::strncmp(msg, prefix, std::strlen(prefix)) == 0;
}

// Where a coach that reached the wrong port, or nothing, should turn.
const char* const ONLINE_COACH_PORT_HINT =
    "An online coach connects to the server's olcoach_port, 6002 by default (-p 6002).";

// How long after a "(error no_such_team)" the init goes out again.
const int INIT_RETRY_MSEC = 1000;

// The longest loop interval the server's slow-down factor can stretch the wait to: ten seconds,
// the default interval slowed down 200 times, far beyond any real slow-down.
constexpr long long MAX_SLOWED_INTERVAL_MSEC = 10000;

}  // namespace

// The agent's private state: the coach's clock, the decision flags and the sensors.
class CoachAgentImpl {
  public:
    CoachAgentImpl()
        : M_think_received(false),
          M_server_cycle_stopped(true),
          M_last_decision_time(-1, 0),
          M_current_time(0, 0),
          M_team_graphic_send_time(-1, 0),
          M_team_graphic_send_count(0),
          M_admitted(false),
          M_init_refused(false),
          M_refused_msec(0),
          M_retry_msec(0),
          M_answered(false),
          M_admission_reported(false),
          M_version_printed(false),
          M_stranger_reported(false) {}

    // Moves the coach's time to new_cycle. While the server's clock stands still every view
    // counts as a new time, so that the strategy can act before the kick-off and after goals;
    // hear messages never create such a time. A view that repeats the time of the view before
    // it shows the clock standing also where the play mode does not say so: the server stops
    // it in modes that the referee does not announce.
    void updateCurrentTime(const long& new_cycle, bool by_see_global);

    // Follows the play mode: in some modes the server's cycle counter does not advance.
    void updateServerStatus() { M_server_cycle_stopped = M_game_mode.isServerCycleStoppedMode(); }

    bool M_think_received;
    bool M_server_cycle_stopped;
    GameTime M_last_decision_time;
    GameTime M_current_time;
    GameMode M_game_mode;
    GlobalVisualSensor M_visual_sensor;
    CoachAudioSensor M_audio_sensor;
    FitnessLog M_fitness_log;
    MatchRecord M_match_record;
    // The freeform messages the server has not answered yet, oldest first.
    std::deque<CoachAgent::SaidFreeform> M_said;

    // The per-time budget of logo tiles: the time of the last request and how many requests
    // (refused and failed ones included) were made at that time.
    GameTime M_team_graphic_send_time;
    int M_team_graphic_send_count;

    // The handshake. A team's coach is admitted only once a player of the team has connected,
    // so a team that starts everybody at once meets "(error no_such_team)" first: the
    // init then goes out again a second later, until the server admits the coach or the
    // refusals have lasted the server wait. Time counts in the loop's waits: M_refused_msec
    // sums the waits from the first refusal to the last retry, M_retry_msec is the wait at
    // which the last retry went out since the last refusal.
    bool M_admitted;
    bool M_init_refused;
    long long M_refused_msec;
    int M_retry_msec;
    // Whether the server has sent anything at all: a coach that hears nothing may be aiming at
    // the wrong host or port.
    bool M_answered;
    // The start-up line comes once a run, also when the coach is admitted again later.
    bool M_admission_reported;
    // --program_version was asked for: the run ends before any connection, successfully.
    bool M_version_printed;

    // Whether the first datagram of a stranger has been reported.
    bool M_stranger_reported;
};

void CoachAgentImpl::updateCurrentTime(const long& new_cycle, bool by_see_global) {
    if (!M_server_cycle_stopped && by_see_global && new_cycle == M_current_time.cycle() &&
        M_current_time.stopped() == 0 && M_visual_sensor.time() == M_current_time) {
        M_server_cycle_stopped = true;
    }
    if (M_server_cycle_stopped) {
        if (new_cycle == M_current_time.cycle()) {
            if (!by_see_global) return;
            M_current_time.assign(new_cycle, M_current_time.stopped() + 1);
            dlog.addText(
                Logger::LEVEL_ANY,
                "CYCLE %ld-%ld -------------------- stopped time was updated by see_global",
                new_cycle, M_current_time.stopped());
            return;
        }
        dlog.addText(Logger::LEVEL_ANY, "CYCLE %ld-0 -------------------- return from cycle stop",
                     new_cycle);
        if (!followsDirectly(M_current_time.cycle(), new_cycle)) {
            std::cerr << "coach: server cycle stopped mode:"
                      << " previous server time is incorrect?? " << M_current_time << " -> "
                      << new_cycle << std::endl;
            dlog.addText(Logger::SYSTEM,
                         "server cycle stopped mode: previous server time is incorrect??  "
                         "(%ld, %ld) -> %ld",
                         M_current_time.cycle(), M_current_time.stopped(), new_cycle);
        }
        M_current_time.assign(new_cycle, 0);
        // A stop the mode did not announce ends when the clock moves again.
        updateServerStatus();
        return;
    }

    if (new_cycle != M_current_time.cycle()) {
        dlog.addText(Logger::LEVEL_ANY,
                     "CYCLE %ld-0  -------------------------------------------------", new_cycle);
    }
    M_current_time.assign(new_cycle, 0);
}

CoachAgent::CoachAgent() : M_impl(new CoachAgentImpl) {
    M_world.setAudioMemory(std::make_shared<AudioMemory>());
}

CoachAgent::~CoachAgent() = default;

const GlobalVisualSensor& CoachAgent::visualSensor() const { return M_impl->M_visual_sensor; }
const CoachAudioSensor& CoachAgent::audioSensor() const { return M_impl->M_audio_sensor; }
const GameTime& CoachAgent::currentTime() const { return M_impl->M_current_time; }
const GameTime& CoachAgent::lastDecisionTime() const { return M_impl->M_last_decision_time; }
const GameMode& CoachAgent::gameMode() const { return M_impl->M_game_mode; }

void CoachAgent::setAudioMemory(std::shared_ptr<AudioMemory> memory) {
    M_world.setAudioMemory(std::move(memory));
}

bool CoachAgent::initImpl(CmdLineParser& cmd_parser) {
    bool help = false;
    bool program_version = false;
    std::string coach_config_path;
    // Read by the entry before anything else, from the command line only; registered here so
    // that the help lists it and the parser takes it as known.
    std::string keep_alive = "on";
    ParamMap system_param_map("System options");
    system_param_map.add()("help", "", BoolSwitch(&help), "print help message.")(
        "coach-config", "", &coach_config_path, "specifies coach config file.")(
        "program_version", "", BoolSwitch(&program_version),
        "print the program's version and exit.")(
        "keep_alive", "", &keep_alive,
        "on: a keeper process holds the socket and starts the coach again, resumed, when it "
        "dies; off: one process. Command line only.");

    ParamMap coach_param_map("Coach options");
    M_config.createParamMap(coach_param_map);

    cmd_parser.parse(system_param_map);

    if (help) {
        system_param_map.printHelp(std::cout, true);
        coach_param_map.printHelp(std::cout, true);
        if (M_client) M_client->setServerAlive(false);
        return false;
    }

    // "--version" is the protocol's: the program's own has an option of its own.
    if (program_version) {
        std::cout << "kestro_coach " << programVersion() << std::endl;
        M_impl->M_version_printed = true;
        if (M_client) M_client->setServerAlive(false);
        return false;
    }

    if (!coach_config_path.empty()) {
        ConfFileParser conf_parser(coach_config_path, ":=", "");
        conf_parser.parse(coach_param_map);
    }

    cmd_parser.parse(coach_param_map);

    if (M_config.typeInference() == "motion") {
        M_world.setTypeInference(GlobalWorldModel::MOTION_INFERENCE);
    } else if (M_config.typeInference() == "classic") {
        M_world.setTypeInference(GlobalWorldModel::CLASSIC_INFERENCE);
    } else {
        std::cerr << M_config.teamName() << " coach: ***ERROR*** unknown type_inference \""
                  << M_config.typeInference() << "\": use motion or classic" << std::endl;
        if (M_client) M_client->setServerAlive(false);
        return false;
    }

    // Nobody asks for the players' fitness: the world model spares its estimate.
    M_world.setFitnessEstimate(M_config.substitutesTired() || !M_config.fitnessLog().empty() ||
                               !M_config.matchRecord().empty() || M_config.tellsFitness());

    if (!M_config.fitnessLog().empty() && !M_impl->M_fitness_log.open(M_config.fitnessLog())) {
        std::cerr << M_config.teamName() << " coach: ***WARNING*** cannot write fitness_log ["
                  << M_config.fitnessLog() << "]" << std::endl;
    }

    if (!M_config.matchRecord().empty() && !M_impl->M_match_record.open(M_config.matchRecord())) {
        std::cerr << M_config.teamName() << " coach: ***WARNING*** cannot write match_record ["
                  << M_config.matchRecord() << "]" << std::endl;
    }

    if (M_config.debug()) {
        const GameTime* time = &M_world.time();
        dlog.setLogFlag(time, Logger::SYSTEM, M_config.debugSystem());
        dlog.setLogFlag(time, Logger::SENSOR, M_config.debugSensor());
        dlog.setLogFlag(time, Logger::WORLD, M_config.debugWorld());
        dlog.setLogFlag(time, Logger::ACTION, M_config.debugAction());
        dlog.setLogFlag(time, Logger::INTERCEPT, M_config.debugIntercept());
        dlog.setLogFlag(time, Logger::KICK, M_config.debugKick());
        dlog.setLogFlag(time, Logger::DRIBBLE, M_config.debugDribble());
        dlog.setLogFlag(time, Logger::PASS, M_config.debugPass());
        dlog.setLogFlag(time, Logger::CROSS, M_config.debugCross());
        dlog.setLogFlag(time, Logger::SHOOT, M_config.debugShoot());
        dlog.setLogFlag(time, Logger::CLEAR, M_config.debugClear());
        dlog.setLogFlag(time, Logger::TEAM, M_config.debugTeam());
        dlog.setLogFlag(time, Logger::ROLE, M_config.debugRole());
    }
    return true;
}

bool CoachAgent::handleStart() {
    if (!M_client) return false;

    if (M_config.host().empty()) {
        std::cerr << M_config.teamName() << " coach: ***ERROR*** coach: server host name is empty"
                  << std::endl;
        M_client->setServerAlive(false);
        return false;
    }

    // Until the server has admitted the coach, only a reply to the init may come from a port
    // other than the one the init went to: the server answers from a fresh port of its own,
    // and a repeated init perhaps from yet another one.
    M_client->setHandshakeReplies({"(init ", "(error "});
    if (!M_client->connectTo(M_config.host().c_str(), M_config.port(), M_config.intervalMSec())) {
        std::cerr << M_config.teamName() << " coach: ***ERROR*** Failed to connect." << std::endl;
        M_client->setServerAlive(false);
    }

    // Started again by the keeper: the journal rebuilds the state. A coach that died before
    // the server admitted it starts afresh.
    if (M_client->isServerAlive() && M_client->resuming()) {
        M_client->replayJournal(this);
        if (M_impl->M_admitted) return true;
        M_client->setServerAlive(true);
    }

    sendInitCommand();
    return true;
}

void CoachAgent::sendInitCommand() {
    if (!M_client || !M_client->isServerAlive()) {
        std::cerr << M_config.teamName() << " coach: server is not alive" << std::endl;
        return;
    }

    const std::string coach_name = M_config.useCoachName() ? M_config.coachName() : std::string();
    if (!sendCommand(CoachInitCommand(M_config.teamName(), M_config.version(), coach_name))) {
        std::cerr << M_config.teamName() << " coach: Failed to init coach...\nExit ..."
                  << std::endl;
        M_client->setServerAlive(false);
    }
}

bool CoachAgent::sendCommand(const CoachCommand& com) {
    if (!M_client) return false;
    std::ostringstream os;
    com.toStr(os);
    return sendText(os.str());
}

bool CoachAgent::sendText(const std::string& text) {
    if (!M_client || text.empty()) return false;
    return M_client->sendMessage(text.c_str()) > 0;
}

void CoachAgent::sendByeCommand() {
    sendCommand(CoachByeCommand());
    if (M_client) M_client->setServerAlive(false);
}

void CoachAgent::finalize() {
    // A test of the resume compares the state an unbroken coach ends with and a resumed one's.
    if (const char* const dump = std::getenv("KESTRO_COACH_STATE_DUMP")) {
        std::ofstream out(dump);
        dumpState(out);
    }
    if (M_client && M_client->isServerAlive()) sendByeCommand();
    const long strangers = M_client ? M_client->strangerCount() : 0;
    const char* const datagrams = strangers == 1 ? "datagram" : "datagrams";
    dlog.addText(Logger::SYSTEM, "ignored %ld %s not from the server", strangers, datagrams);
    if (strangers > 0) {
        std::cout << M_config.teamName() << " coach: ignored " << strangers << " " << datagrams
                  << " not from the server" << std::endl;
    }
    std::cout << M_config.teamName() << " coach: finished." << std::endl;
}

void CoachAgent::handleExit() { finalize(); }

const char* CoachAgent::programVersion() { return KESTRO_COACH_VERSION; }

bool CoachAgent::printedVersion() const { return M_impl->M_version_printed; }

void CoachAgent::handleTimedAction() { action(); }

void CoachAgent::dumpState(std::ostream& os) const {
    const CoachAgentImpl& impl = *M_impl;
    os << "time " << impl.M_current_time << " decided " << impl.M_last_decision_time << " think "
       << impl.M_think_received << " stopped " << impl.M_server_cycle_stopped << "\n";
    const GameMode& mode = impl.M_game_mode;
    os << "mode " << mode.type() << " side " << mode.side() << " score " << mode.scoreLeft() << ":"
       << mode.scoreRight() << " at " << mode.time() << "\n";
    os << "admitted " << impl.M_admitted << " refused " << impl.M_init_refused << " "
       << impl.M_refused_msec << " " << impl.M_retry_msec << " stranger "
       << impl.M_stranger_reported << "\n";
    os << "tiles sent " << impl.M_team_graphic_send_time << " " << impl.M_team_graphic_send_count
       << " acknowledged";
    for (const auto& tile : M_team_graphic_ok_set) os << " " << tile.first << "," << tile.second;
    os << "\n";
    os << "compression " << (M_client ? M_client->compressionLevel() : -2) << "\n";
    os << "freeform " << M_world.freeformAllowance() << " " << M_world.freeformSendCount() << " "
       << M_world.canSendFreeform() << "\n";
    os << "teams " << M_world.teamNameLeft() << " " << M_world.teamNameRight() << " we "
       << M_world.ourSide() << " seen " << M_world.seeTime() << "\n";
    M_world.print(os);
    const FitnessEstimator& fitness = M_world.fitness();
    for (const SideID side : {LEFT, RIGHT}) {
        for (int unum = 1; unum <= GlobalWorldModel::MAX_UNUM; ++unum) {
            os << "player " << side << " " << unum << " type " << M_world.heteroID(side, unum)
               << " cards " << M_world.yellowCard(side, unum) << M_world.redCard(side, unum)
               << " fitness type " << fitness.type(side, unum) << " restored "
               << fitness.restoredCycle(side, unum);
            if (const FitnessEstimator::Fitness* f = fitness.fitness(side, unum)) {
                os << " " << f->stamina << " " << f->effort << " " << f->recovery << " "
                   << f->capacity;
            }
            os << "\n";
        }
    }
    for (int unum = 1; unum <= GlobalWorldModel::MAX_UNUM; ++unum) {
        os << "analyzed " << unum << " " << M_world.analyzedType(unum) << "\n";
    }
    ServerParam::i().printValues(os);
    PlayerParam::i().printValues(os);
    for (const auto& entry : PlayerTypeSet::i().playerTypeMap()) {
        const PlayerType& t = entry.second;
        os << "player_type " << t.id() << " " << t.playerSpeedMax() << " " << t.staminaIncMax()
           << " " << t.playerDecay() << " " << t.kickableArea() << " " << t.realSpeedMax() << " "
           << t.cyclesToReachMaxSpeed() << "\n";
    }
}

void CoachAgent::handleResumed(int signal, double msec, const std::string& skipped) {
    const char* const name = ::strsignal(signal);
    char took[32];
    std::snprintf(took, sizeof(took), "%.1f", msec);
    std::cerr << M_config.teamName() << " coach: " << M_world.time()
              << " ***WARNING*** resumed after the coach died by signal " << signal << " ("
              << (name ? name : "?") << "): answering again " << took << " ms after the death"
              << std::endl;
    if (!skipped.empty()) {
        std::cerr << M_config.teamName() << " coach: " << M_world.time()
                  << " ***WARNING*** the coach died twice on a datagram, left out of the resume: ["
                  << skipped.substr(0, 80) << (skipped.size() > 80 ? "..." : "") << "]"
                  << std::endl;
    }
    M_impl->M_match_record.restart(M_world, M_impl->M_current_time, signal);
}

void CoachAgent::action() {
    if (M_impl->M_last_decision_time != M_impl->M_current_time) {
        actionImpl();
        M_impl->M_last_decision_time = M_impl->M_current_time;
    }

    if (M_impl->M_think_received) {
        sendCommand(CoachDoneCommand());
        M_impl->M_think_received = false;
    }
}

void CoachAgent::handleTimeout(int /*timeout_count*/, int waited_msec) {
    if (!M_client) {
        std::cerr << "CoachAgent::handleTimeout(). Client is not registered." << std::endl;
        return;
    }

    // Wide enough that no option value can overflow the limits.
    const long long wait_limit = static_cast<long long>(M_config.serverWaitSeconds()) * 1000;

    CoachAgentImpl& impl = *M_impl;
    if (impl.M_init_refused) {
        const long long refused_msec = impl.M_refused_msec + waited_msec;
        if (refused_msec > wait_limit) {
            std::cout << M_config.teamName() << " coach: waited " << refused_msec / 1000
                      << " seconds. server down??" << std::endl;
            M_client->setServerAlive(false);
        } else if (waited_msec - impl.M_retry_msec >= INIT_RETRY_MSEC) {
            impl.M_retry_msec = waited_msec;
            sendInitCommand();
        }
        return;
    }

    if (waited_msec > wait_limit) {
        // With eye on the server sends a view every cycle, so silence means it is gone; with
        // eye off silence is normal, so the coach asks once per time-out and waits twice as long.
        if (M_config.useEye() || waited_msec > wait_limit * 2) {
            std::cout << M_config.teamName() << " coach: waited " << waited_msec / 1000
                      << " seconds. server down??" << std::endl;
            if (!impl.M_answered) reportNoAnswer();
            M_client->setServerAlive(false);
            return;
        }
        doCheckBall();
    }

    // The slow-down factor is the server's: widened so that no value of it overflows.
    const long long quiet_msec = 20LL * ServerParam::i().slowDownFactor();
    if (M_impl->M_last_decision_time != M_impl->M_current_time &&
        (M_impl->M_visual_sensor.time() == M_impl->M_current_time || waited_msec >= quiet_msec)) {
        dlog.addText(Logger::SYSTEM, "----- TIMEOUT DECISION !! [%d]ms from last sensory",
                     waited_msec);
        M_client->markTimedAction();
        action();
    }
}

bool CoachAgent::doTeamGraphic(int x, int y, const TeamGraphic& team_graphic) {
    CoachAgentImpl& impl = *M_impl;
    if (impl.M_team_graphic_send_time != impl.M_current_time) {
        impl.M_team_graphic_send_count = 0;
    }
    impl.M_team_graphic_send_time = impl.M_current_time;
    ++impl.M_team_graphic_send_count;

    if (impl.M_team_graphic_send_count > M_config.maxTeamGraphicPerCycle()) return false;

    const TeamGraphic::Map::const_iterator tile =
        team_graphic.tiles().find(TeamGraphic::Index(x, y));
    if (tile == team_graphic.tiles().end() || !tile->second) {
        std::cerr << M_config.teamName() << " coach: " << M_world.time()
                  << " ***WARNING*** The xpm tile (" << x << "," << y
                  << ") does not found in the team graphic." << std::endl;
        return false;
    }

    return sendText(teamGraphicTileText(x, y, *tile->second));
}

bool CoachAgent::doSayFreeform(const std::string& msg, long for_cycle) {
    if (msg.empty() || msg.length() > static_cast<std::string::size_type>(
                                          std::max(0, ServerParam::i().coachSayMsgSize()))) {
        std::cerr << M_config.teamName() << " coach: " << M_world.time()
                  << " ***WARNING** invalid free form message length = " << msg.length()
                  << std::endl;
        return false;
    }
    // The server refuses the whole message for one character its parser does not pass.
    if (!isFreeformPassable(msg)) {
        std::cerr << M_config.teamName() << " coach: " << M_world.time()
                  << " ***WARNING*** free form message with a character the server does not"
                  << " pass: " << msg << std::endl;
        return false;
    }
    const SaidFreeform said{M_impl->M_current_time, for_cycle, msg};

    if (M_config.version() < 7.0) {
        if (M_world.gameMode().type() == GameMode::PlayOn) {
            std::cerr << M_config.teamName() << " coach: " << M_world.time()
                      << " ***WARNING*** cannot send message while playon. " << std::endl;
            return false;
        }
        M_world.incFreeformSendCount();
        if (for_cycle < 0) M_impl->M_match_record.freeform(M_world, M_impl->M_current_time, msg);
        M_impl->M_said.push_back(said);
        return sendCommand(CoachSayCommand(msg));
    }

    if (!M_world.canSendFreeform()) {
        std::cerr << M_config.teamName() << " coach: " << M_world.time()
                  << " ***WARNING*** cannot send freeform now. " << std::endl;
        return false;
    }
    M_world.incFreeformSendCount();
    if (for_cycle < 0) M_impl->M_match_record.freeform(M_world, M_impl->M_current_time, msg);
    M_impl->M_said.push_back(said);
    return sendText(freeformText(msg));
}

void CoachAgent::answerSay(const char* msg) {
    if (M_impl->M_said.empty()) return;
    const SaidFreeform said = M_impl->M_said.front();
    M_impl->M_said.pop_front();
    if (said.for_cycle >= 0) {
        M_impl->M_match_record.tell(M_world, said.said, said.for_cycle, said.text, msg);
    }
    handleSayAnswer(said, msg);
}

bool CoachAgent::doChangePlayerType(int unum, int type, const std::string& reason) {
    if (unum < 1 || 11 < unum) {
        std::cerr << M_config.teamName() << "coach: " << M_world.time()
                  << " doChangePlayerType. Illegal player number = " << unum << std::endl;
        return false;
    }
    if (type < 0 || PlayerParam::i().playerTypes() <= type) {
        std::cerr << M_config.teamName() << " coach: " << M_world.time()
                  << "doChangePlayerType. Illegal player type = " << type << std::endl;
        return false;
    }
    M_impl->M_match_record.substitution(M_world, M_impl->M_current_time, unum, type, reason);
    return sendCommand(CoachChangePlayerTypeCommand(unum, type));
}

bool CoachAgent::doChangePlayerTypes(const std::vector<std::pair<int, int>>& types) {
    bool result = false;
    for (const std::pair<int, int>& t : types) {
        result = doChangePlayerType(t.first, t.second);
    }
    return result;
}

bool CoachAgent::doEye(bool on) { return sendCommand(CoachEyeCommand(on)); }
bool CoachAgent::doLook() { return sendCommand(CoachLookCommand()); }
bool CoachAgent::doCheckBall() { return sendCommand(CoachCheckBallCommand()); }
bool CoachAgent::doTeamNames() { return sendCommand(CoachTeamNamesCommand()); }

bool CoachAgent::addSayMessageParser(std::shared_ptr<SayMessageParser> parser) {
    return M_impl->M_audio_sensor.addParser(std::move(parser));
}

bool CoachAgent::removeSayMessageParser(char header) {
    return M_impl->M_audio_sensor.removeParser(header);
}

//
// Server message dispatch.
//

void CoachAgent::handleMessage() {
    if (!M_client) {
        std::cerr << "CoachAgent::handleMessage(). Client is not registered." << std::endl;
        return;
    }

    const GameTime start_time = M_impl->M_current_time;
    int count = 0;
    // The socket does not block: drain everything that is waiting. A handshake that ended the
    // connection ends the batch too: what came with a player's init reply is a player's
    // sensing, no message for a coach.
    while (M_client->recvMessage() > 0) {
        ++count;
        parse(M_client->message());
        if (!M_impl->M_admitted && !M_client->isServerAlive()) break;
    }

    // Anyone on the server's host can send to the coach's port; say so once, count the rest.
    if (!M_impl->M_stranger_reported && M_client->strangerCount() > 0) {
        M_impl->M_stranger_reported = true;
        std::cerr << M_config.teamName() << " coach: " << M_world.time()
                  << " ***WARNING*** ignored a datagram from " << M_client->firstStranger()
                  << ", which is not the server; later ones are only counted" << std::endl;
    }

    // A whole cycle went by inside the batch. Compared without adding to the start cycle: a
    // garbled datagram can carry the largest one.
    const GameTime& current = M_impl->M_current_time;
    if (current.cycle() > start_time.cycle() &&
        !followsDirectly(start_time.cycle(), current.cycle()) && start_time.stopped() == 0 &&
        current.stopped() == 0) {
        std::cerr << M_config.teamName()
                  << " coach: parser used several steps -- missed an action!  received" << count
                  << " messages     start time=" << start_time << " end time=" << current
                  << std::endl;
    }

    if (M_impl->M_think_received) action();
}

void CoachAgent::parse(const char* msg) {
    M_impl->M_answered = true;
    if (startsWith(msg, "(see_global ")) {
        analyzeSeeGlobal(msg);
    } else if (startsWith(msg, "(see ")) {
        // A version-6 coach gets its global view under the word "see".
        analyzeSeeGlobal(msg);
    } else if (startsWith(msg, "(hear ")) {
        analyzeHear(msg);
    } else if (startsWith(msg, "(think)")) {
        M_impl->M_think_received = true;
    } else if (startsWith(msg, "(change_player_type ")) {
        analyzeChangePlayerType(msg);
    } else if (startsWith(msg, "(clang ")) {
        analyzeCLangVer(msg);
    } else if (startsWith(msg, "(player_type ")) {
        analyzePlayerType(msg);
    } else if (startsWith(msg, "(player_param ")) {
        analyzePlayerParam(msg);
    } else if (startsWith(msg, "(server_param ")) {
        analyzeServerParam(msg);
    } else if (startsWith(msg, "(ok ")) {
        analyzeOK(msg);
    } else if (startsWith(msg, "(error ")) {
        analyzeError(msg);
    } else if (startsWith(msg, "(warning ")) {
        analyzeWarning(msg);
    } else if (startsWith(msg, "(score ")) {
        analyzeScore(msg);
    } else if (startsWith(msg, "(init ")) {
        analyzeInit(msg);
    } else if (startsWith(msg, "(include ")) {
        analyzeInclude(msg);
    } else {
        std::cerr << M_config.teamName() << " coach: " << M_world.time()
                  << " received unsupported Message : [" << msg << "]" << std::endl;
    }
}

void CoachAgent::reportReceived(std::ostream& os, const char* msg) const {
    os << M_config.teamName() << " coach: " << M_world.time() << " recv " << msg << std::endl;
}

void CoachAgent::reportUnreadParameters(const char* msg) const {
    // The parameter parsers stay silent about a message without a single parameter in it.
    std::cerr << M_config.teamName() << " coach: " << M_world.time()
              << " ***ERROR*** failed to parse parameters msg=[" << msg << "]" << std::endl;
}

bool CoachAgent::analyzeCycle(const char* msg, bool by_see_global) {
    char word[16];
    long cycle = 0;
    if (std::sscanf(msg, "(%15s %ld ", word, &cycle) != 2) {
        std::cerr << M_config.teamName() << " coach:" << M_world.time()
                  << " ***ERROR*** failed to parse time msg=[" << msg << "]" << std::endl;
        return false;
    }
    M_impl->updateCurrentTime(cycle, by_see_global);
    return true;
}

void CoachAgent::analyzeSeeGlobal(const char* msg) {
    if (!analyzeCycle(msg, true)) return;
    M_impl->M_visual_sensor.parse(msg, M_config.version(), M_impl->M_current_time);
    const GameTime merged = M_world.seeTime();
    M_world.updateAfterSeeGlobal(M_impl->M_visual_sensor, M_impl->M_current_time);
    if (M_world.seeTime() != merged) {
        M_impl->M_fitness_log.write(M_world);
        M_impl->M_match_record.view(M_world);
    }
}

void CoachAgent::analyzeHear(const char* msg) {
    if (!analyzeCycle(msg, false)) return;

    long cycle = 0;
    char sender[128];
    if (std::sscanf(msg, "(hear %ld %127s ", &cycle, sender) != 2) {
        std::cerr << M_config.teamName() << " coach: " << M_world.time()
                  << " Error. failed to parse audio sender. [" << msg << std::endl;
        return;
    }

    if (std::strcmp(sender, "referee") == 0) {
        analyzeHearReferee(msg);
    } else if (std::strncmp(sender, "(p", 2) == 0) {
        analyzeHearPlayer(msg);
    }
}

void CoachAgent::analyzeHearReferee(const char* msg) {
    long cycle = 0;
    char mode[512];
    if (std::sscanf(msg, "(hear %ld referee %511[^)]", &cycle, mode) != 2) {
        std::cerr << M_config.teamName() << " coach: " << M_world.time()
                  << " ***ERROR*** Failed to scan playmode." << msg << std::endl;
        return;
    }

    RefereeCard card;
    if (parseRefereeCard(mode, &card)) {
        M_world.setCard(card.side, card.unum, card.red);
        dlog.addText(Logger::LEVEL_ANY, "referee %s: %s card for the %s player %d", mode,
                     card.red ? "red" : "yellow", card.side == LEFT ? "left" : "right", card.unum);
        return;
    }

    if (!M_impl->M_game_mode.update(mode, M_impl->M_current_time)) return;

    M_impl->updateServerStatus();
    M_impl->M_match_record.playMode(M_world, M_impl->M_current_time, mode, M_impl->M_game_mode);

    if (M_impl->M_game_mode.isGameEndMode()) {
        const GameTime last = M_world.time();
        M_world.endMatch(M_impl->M_current_time);
        if (M_world.time().cycle() > last.cycle()) M_impl->M_fitness_log.write(M_world);
        // A message the server never answered is kept all the same.
        for (const SaidFreeform& said : M_impl->M_said) {
            if (said.for_cycle < 0) continue;
            M_impl->M_match_record.tell(M_world, said.said, said.for_cycle, said.text, nullptr);
        }
        M_impl->M_said.clear();
        M_impl->M_match_record.end(M_world, M_impl->M_current_time);
        // The server announces the end with two words; one farewell is enough.
        if (M_client && M_client->isServerAlive()) sendByeCommand();
    } else {
        M_world.updatePlayMode(M_impl->M_game_mode, M_impl->M_current_time);
    }
}

void CoachAgent::analyzeHearPlayer(const char* msg) {
    if (!M_config.hearSay()) return;
    M_impl->M_audio_sensor.parsePlayerMessage(msg, M_impl->M_current_time);
}

void CoachAgent::analyzeChangePlayerType(const char* msg) {
    int unum = -1;
    int type = -1;

    // A form is recognised by its numbers: whatever follows them, up to the closing parenthesis
    // or not, does not matter. Blanks match any run of white space.
    if (std::sscanf(msg, " ( ok change_player_type %d %d ) ", &unum, &type) == 2) {
        // The server's acknowledgement of our own command: the notice that came before it
        // already told the world model.
        M_impl->M_match_record.answer(M_world, M_impl->M_current_time, msg);
        return;
    }

    unum = type = -1;
    if (std::sscanf(msg, " ( change_player_type %d %d ) ", &unum, &type) == 2) {
        M_world.setPlayerType(M_world.ourSide(), unum, type);
        M_impl->M_match_record.types(M_world, M_impl->M_current_time);
        return;
    }

    unum = -1;
    if (std::sscanf(msg, " ( change_player_type %d ) ", &unum) == 1) {
        // An opponent was substituted; the server does not tell us the new type.
        M_world.setPlayerType(M_world.theirSide(), unum, -1);
        M_impl->M_match_record.types(M_world, M_impl->M_current_time);
        return;
    }

    std::cerr << " ***ERROR*** parse error. " << msg << std::endl;
}

void CoachAgent::analyzeCLangVer(const char* /*msg*/) {}

void CoachAgent::analyzePlayerType(const char* msg) {
    // Each type is derived from the server parameters known when its message arrives. A
    // malformed message still yields a type (the type reports it), and the set decides.
    PlayerTypeSet::instance().insert(PlayerType(ServerParam::i(), msg, M_config.version()));
}

void CoachAgent::analyzePlayerParam(const char* msg) {
    bool no_parameter = false;
    PlayerParam::instance().parse(msg, M_config.version(), &no_parameter);
    if (no_parameter) reportUnreadParameters(msg);
}

void CoachAgent::analyzeServerParam(const char* msg) {
    // Whatever was read takes effect, also from a message cut short. A message without a single
    // parameter changes nothing and must not reset what follows from the parameters: the
    // freeform allowance may have grown since the real ones came.
    bool no_parameter = false;
    ServerParam::instance().parse(msg, M_config.version(), &no_parameter);
    if (no_parameter) {
        reportUnreadParameters(msg);
        return;
    }
    PlayerTypeSet::instance().resetDefaultType(ServerParam::i());
    M_world.initFreeformCount();

    const ServerParam& param = ServerParam::i();
    if (!param.synchMode() && param.slowDownFactor() >= 2 && M_client) {
        // Both factors fit the wide product; an absurd server value stretches the wait only as
        // far as a bound that no real slow-down comes near.
        const long long stretched =
            static_cast<long long>(M_config.intervalMSec()) * param.slowDownFactor();
        M_client->setIntervalMSec(static_cast<long>(std::min(stretched, MAX_SLOWED_INTERVAL_MSEC)));
    }
}

void CoachAgent::analyzeOK(const char* msg) {
    if (startsWith(msg, "(ok say)")) {
        answerSay(msg);
        return;
    }
    if (startsWith(msg, "(ok team_graphic ")) {
        analyzeOKTeamGraphic(msg);
        return;
    }

    const std::string head = M_config.teamName() + " coach: ";
    if (startsWith(msg, "(ok look ")) {
        std::cout << head << M_world.time() << "recv (ok look ..." << std::endl;
    } else if (startsWith(msg, "(ok check_ball ")) {
        std::cout << head << M_world.time() << " recv (ok check_ball ..." << std::endl;
    } else if (startsWith(msg, "(ok change_player_type ")) {
        analyzeChangePlayerType(msg);
    } else if (startsWith(msg, "(ok compression ")) {
        int level = 0;
        if (std::sscanf(msg, "(ok compression %d)", &level) == 1) {
            std::cout << head << M_world.time() << " set compression level " << level << std::endl;
            if (M_client) M_client->setCompressionLevel(level);
        }
    } else if (startsWith(msg, "(ok eye ")) {
        reportReceived(std::cout, msg);
    } else if (startsWith(msg, "(ok team_names ")) {
        reportReceived(std::cout, msg);
        analyzeTeamNames(msg);
    } else {
        reportReceived(std::cout, msg);
    }
}

void CoachAgent::analyzeOKTeamGraphic(const char* msg) {
    int x = -1;
    int y = -1;
    if (std::sscanf(msg, "(ok team_graphic %d %d)", &x, &y) != 2 || x < 0 || y < 0) {
        std::cout << M_config.teamName() << " coach: " << M_world.time()
                  << " recv illegal message. " << msg << std::endl;
        return;
    }
    M_team_graphic_ok_set.insert(std::make_pair(x, y));
}

void CoachAgent::analyzeTeamNames(const char* msg) {
    char left[32];
    char right[32];
    const int n =
        std::sscanf(msg, "(ok team_names (team l %31[^)]) (team r %31[^)]))", left, right);
    if (n == 2) {
        M_world.setTeamName(LEFT, left);
        M_world.setTeamName(RIGHT, right);
    } else if (n == 1) {
        M_world.setTeamName(LEFT, left);
    }
}

void CoachAgent::analyzeError(const char* msg) {
    reportReceived(std::cerr, msg);
    // The errors that refuse a freeform message all name it.
    if (std::strstr(msg, "say") || std::strstr(msg, "freeform")) answerSay(msg);
    CoachAgentImpl& impl = *M_impl;
    if (impl.M_admitted) return;

    // A refused init. The team's players may just not be there yet: ask again; any other
    // refusal is final.
    if (startsWith(msg, "(error no_such_team)")) {
        impl.M_init_refused = true;
        impl.M_refused_msec += impl.M_retry_msec;
        impl.M_retry_msec = 0;
        return;
    }
    // The trainer's port answers this to anyone while the server runs without coach mode.
    if (startsWith(msg, "(error connected_offline_coach_without_coach_mode)")) {
        std::cerr << M_config.teamName() << " coach: ***ERROR*** " << serverAddress()
                  << " is the server's trainer port (coach_port), for an offline coach: it "
                     "answered "
                  << msg << ". " << ONLINE_COACH_PORT_HINT << std::endl;
    }
    if (M_client) M_client->setServerAlive(false);
}

void CoachAgent::analyzeWarning(const char* msg) {
    reportReceived(std::cerr, msg);
    M_impl->M_match_record.answer(M_world, M_impl->M_current_time, msg);
    // Below protocol 7 the server refuses a say in play_on with a warning.
    if (startsWith(msg, "(warning cannot_say_while_playon)")) answerSay(msg);
    handleWarning(msg);
}
void CoachAgent::analyzeScore(const char* msg) { reportReceived(std::cerr, msg); }
void CoachAgent::analyzeInclude(const char* msg) { reportReceived(std::cerr, msg); }

void CoachAgent::analyzeInit(const char* msg) {
    // Only the whole reply admits: a player's reply "(init l 1 before_kick_off)" opens with the
    // same letter.
    const bool left = std::strcmp(msg, "(init l ok)") == 0;
    if (!left && std::strcmp(msg, "(init r ok)") != 0) {
        analyzeInitRefused(msg);
        return;
    }

    // The server keeps the port it admitted the coach from for the whole session.
    if (M_client) M_client->fixServerPort();
    M_impl->M_admitted = true;
    M_impl->M_init_refused = false;
    M_world.init(left ? LEFT : RIGHT);
    if (!M_impl->M_admission_reported) {
        M_impl->M_admission_reported = true;
        reportAdmission();
    }

    if (M_config.debug()) {
        std::string path = M_config.logDir().empty() ? std::string("./") : M_config.logDir();
        if (path.back() != '/') path += '/';
        path += M_config.teamName() + "-coach" + M_config.logExt();
        dlog.open(path.c_str());
        if (!dlog.isOpen()) {
            std::cerr << M_config.teamName() << " coach: "
                      << " Failed to open file [" << path << "]" << std::endl;
        }
    }

    if (M_config.useEye()) doEye(true);

    if (M_config.hearSay()) M_impl->M_audio_sensor.setTeamName(M_config.teamName());

    if (1 <= M_config.compression() && M_config.compression() <= 9) {
        sendCommand(CoachCompressionCommand(M_config.compression()));
    }
}

void CoachAgent::analyzeInitRefused(const char* msg) {
    if (M_client) M_client->setServerAlive(false);

    char side = '?';
    int unum = -1;
    char mode[32];
    int end = 0;
    if (std::sscanf(msg, "(init %c %d %31[a-z_])%n", &side, &unum, mode, &end) == 3 && end > 0 &&
        msg[end] == '\0' && (side == 'l' || side == 'r') && 1 <= unum && unum <= 11) {
        // A player's port took the coach for a player: the farewell disables him, but the
        // server never gives his number back.
        sendByeCommand();
        std::cerr << M_config.teamName() << " coach: ***ERROR*** " << serverAddress()
                  << " is a player port: the server took the coach for player " << unum
                  << " of the team " << M_config.teamName() << " (" << msg
                  << "). The coach said (bye), but the server keeps number " << unum
                  << " counted: restart the server, or reconnect a player as number " << unum
                  << ". " << ONLINE_COACH_PORT_HINT << std::endl;
        return;
    }

    if (std::sscanf(msg, "(init %c", &side) == 1) {
        std::cerr << M_config.teamName() << " coach: " << M_world.time()
                  << " received unexpected init message. " << msg << std::endl;
    }
}

std::string CoachAgent::serverAddress() const {
    return M_config.host() + ":" + std::to_string(M_config.port());
}

void CoachAgent::reportAdmission() const {
    std::cout << M_config.teamName() << " coach: admitted on the "
              << (M_world.ourSide() == LEFT ? "left" : "right") << " by " << serverAddress()
              << ", protocol version " << M_config.version() << ", kestro_coach "
              << programVersion() << std::endl;
}

void CoachAgent::reportNoAnswer() const {
    std::cerr << M_config.teamName() << " coach: ***ERROR*** nothing answered at "
              << serverAddress() << ": is rcssserver running there? " << ONLINE_COACH_PORT_HINT
              << std::endl;
}

}  // namespace vesk
