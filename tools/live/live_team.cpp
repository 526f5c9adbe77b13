/*
 * Runs a team's eleven players in one loop, which polls all their sockets and hands each datagram
 * to a handler that updates the state or replies for that player. Connecting is a chain: the init
 * reply of one member triggers the request of the next. The side, the server parameters and the
 * player types are kept once for the team, while each member has its own brain and latest full
 * state. A full state is stored first, then acted on at once, or at the next think message in
 * synchronous mode. The result is 0 only after a full state reports time over.
 */
#include "tools/live/live_team.h"

#include <poll.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

#include "kestro_hearing/hearing.h"
#include "tools/live/player_link.h"
#include "tools/live/player_voice.h"

namespace vesk {

namespace {

const int TEAM_SIZE = 11;
const double INIT_RETRY_SECONDS = 1.0;
// Counts distinct cycles, not messages; the lowest cycle goes first, so with 1 to 50 held, a
// message of cycle 51 drops cycle 1.
const size_t HEARD_CYCLES_KEPT = 50;

// A steady clock, because retries and the silence limit rest on differences that a change of the
// wall clock must not disturb.
double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The brain exists only from the init reply on, and the state means something only once has_state
// is set.
struct Member {
    PlayerLink link;
    bool asked = false;
    bool connected = false;
    double asked_at = 0;
    int unum = 0;
    std::unique_ptr<PlayerBrain> brain;
    LiveFullState state;
    bool has_state = false;
    // Starts at -1 so that a first reading of 0 is not reported as running out.
    double capacity = -1;  // as last seen, to tell when it runs out
};

class TeamLoop {
  public:
    TeamLoop(const LiveTeamOptions& options, std::ostream& out, std::ostream& err)
        : M_options(options), M_out(out), M_err(err) {}

    int run(volatile std::sig_atomic_t* stop);

  private:
    bool ask(int index);
    // Handles one datagram of member index. False ends the run with failure.
    bool handle(int index, const std::string& text);
    void act(Member& member);
    void noteCapacity(Member& member);
    void hear(Member& member, const std::string& text);
    void sayBye();
    const std::string& team() const { return M_options.team; }

    const LiveTeamOptions& M_options;
    std::ostream& M_out;
    std::ostream& M_err;
    Member M_members[TEAM_SIZE];
    // Equals TEAM_SIZE once all are connected, and is then no longer a valid index.
    int M_next = 0;  // the member whose init is under way
    char M_side = 0;
    LiveServerParam M_param;
    std::vector<LivePlayerType> M_types;
    bool M_over = false;
    std::ofstream M_hear_log;
    std::ofstream M_heard_lines;
    std::map<long, std::set<std::string>> M_heard_texts;  // the coach's messages by cycle
    long M_fitness_heard = 0;
    long M_not_decoded = 0;
};

bool TeamLoop::ask(int index) {
    Member& member = M_members[index];
    member.asked = true;
    // Stamped on retries too, so each one waits the full interval again.
    member.asked_at = secondsNow();
    return member.link.sendInit(team(), index == 0);
}

int TeamLoop::run(volatile std::sig_atomic_t* stop) {
    for (const auto& [path, file] : {std::make_pair(&M_options.hear_log, &M_hear_log),
                                     std::make_pair(&M_options.heard_lines, &M_heard_lines)}) {
        // A file left unopened here is skipped later by the is_open tests in hear.
        if (!M_options.messages || path->empty()) continue;
        file->open(*path, std::ios::binary);
        if (!*file) {
            M_err << team() << ": cannot write " << *path << std::endl;
            return 1;
        }
    }
    for (Member& member : M_members) {
        std::string error;
        if (!member.link.open(M_options.host, M_options.port, error)) {
            M_err << team() << ": cannot reach " << M_options.host << ":" << M_options.port << ": "
                  << error << std::endl;
            return 1;
        }
    }
    ask(0);
    // The silence is counted from here, so a server that never replies also ends the run.
    double heard_at = secondsNow();
    while (!M_over) {
        // The poll below waits at most 100 ms, so stop, the retry and the silence limit are
        // checked even when nothing arrives.
        if (stop != nullptr && *stop) {
            M_out << team() << ": stopped; leaving" << std::endl;
            sayBye();
            return 1;
        }
        pollfd fds[TEAM_SIZE];
        for (int i = 0; i < TEAM_SIZE; ++i) fds[i] = {M_members[i].link.fd(), POLLIN, 0};
        ::poll(fds, TEAM_SIZE, 100);
        const double now = secondsNow();
        for (int i = 0; i < TEAM_SIZE; ++i) {
            if ((fds[i].revents & POLLIN) == 0) continue;
            std::string text;
            // Several datagrams may be queued on one socket; all are read before the next member's
            // turn.
            while (M_members[i].link.receive(text)) {
                heard_at = now;
                if (!handle(i, text)) {
                    sayBye();
                    return 1;
                }
            }
        }
        // If handle asked the next member during this pass, asked_at is later than now, the
        // difference is negative and no retry follows.
        if (M_next < TEAM_SIZE && now - M_members[M_next].asked_at > INIT_RETRY_SECONDS)
            ask(M_next);
        // A datagram to any one member counts as a sign of life for the whole team.
        if (now - heard_at > M_options.silence_seconds) {
            M_out << team() << ": the server was silent for " << M_options.silence_seconds
                  << " seconds; leaving" << std::endl;
            sayBye();
            return 1;
        }
    }
    if (M_options.messages) {
        M_out << team() << ": heard " << M_fitness_heard << " fitness messages of the coach, "
              << M_not_decoded << " coach messages not decoded" << std::endl;
    }
    sayBye();
    return 0;
}

bool TeamLoop::handle(int index, const std::string& text) {
    Member& member = M_members[index];
    const PlayerMessage message = readPlayerMessage(text, M_param);
    using Kind = PlayerMessage::Kind;
    switch (message.kind) {
        case Kind::Init:
            // A retry can bring a second init reply; taking it would replace the brain and advance
            // M_next twice, leaving a member out.
            if (member.connected) return true;
            member.connected = true;
            member.unum = message.unum;
            M_side = message.side;
            member.brain = std::make_unique<PlayerBrain>(message.side, message.unum,
                                                         M_options.style, M_options.seed);
            member.link.send(CLANG_VERSION_COMMAND);
            if (++M_next < TEAM_SIZE) {
                ask(M_next);
            } else {
                M_out << team() << ": 11 players connected on the "
                      << (M_side == 'l' ? "left" : "right") << std::endl;
            }
            return true;
        case Kind::Error:
            // Before the init reply an error means refusal and ends the run; the number comes from
            // the index, as unum is still 0.
            if (!member.connected) {
                M_err << team() << ": the server refused player " << index + 1 << ": "
                      << message.text << std::endl;
                return false;
            }
            M_err << team() << " player " << member.unum << ": (error " << message.text << ")"
                  << std::endl;
            return true;
        case Kind::Warning:
            M_err << team() << " player " << member.unum << ": (warning " << message.text << ")"
                  << std::endl;
            return true;
        case Kind::ServerParam:
            M_param = message.server_param;
            return true;
        case Kind::PlayerType:
            // The same type may arrive again, so an entry with its id is overwritten and M_types
            // holds one per id.
            for (LivePlayerType& type : M_types) {
                if (type.id == message.player_type.id) {
                    type = message.player_type;
                    return true;
                }
            }
            M_types.push_back(message.player_type);
            return true;
        case Kind::FullState:
            if (!member.connected) return true;
            member.state = message.full_state;
            member.has_state = true;
            noteCapacity(member);
            if (member.state.playmode == "time_over") {
                // Other members' final states may follow in the same pass; the score is printed
                // once.
                if (!M_over)
                    M_out << team() << ": time over at cycle " << member.state.time << ", score "
                          << member.state.our_score << "-" << member.state.their_score << std::endl;
                M_over = true;
                return true;
            }
            // In synchronous mode the Think case acts on the stored state; acting here too would
            // send two commands for one step.
            if (!M_param.synch_mode) act(member);
            return true;
        case Kind::Think:
            if (!member.connected) return true;
            act(member);
            // Sent even when act had no state and did nothing, so that the think message still
            // gets its answer.
            member.link.send("(done)");
            return true;
        case Kind::Hear:
            if (M_options.messages && member.connected) hear(member, message.text);
            return true;
        case Kind::Other:
        case Kind::Garbled:
            return true;
    }
    return true;
}

void TeamLoop::act(Member& member) {
    if (!member.has_state || !member.brain) return;
    const std::string command = member.brain->decide(member.state, M_param, M_types);
    if (!command.empty()) member.link.send(command);
    for (const LivePlayerState& p : member.state.players) {
        // Both teams use the same numbers, so the side must match as well.
        if (p.side == M_side && p.unum == member.unum) {
            member.link.send(staminaReport(p.stamina, M_param.stamina_max));
        }
    }
}

void TeamLoop::noteCapacity(Member& member) {
    for (const LivePlayerState& p : member.state.players) {
        if (p.side != M_side || p.unum != member.unum) continue;
        // Reports only the step from above 0 to 0 or less: readings of 120, 0, 0 give one line.
        if (member.capacity > 0 && p.capacity <= 0)
            M_out << team() << ": player " << member.unum << " ran empty at cycle "
                  << member.state.time << std::endl;
        member.capacity = p.capacity;
    }
}

void TeamLoop::hear(Member& member, const std::string& text) {
    using kestro_hearing::Kind;
    const kestro_hearing::Heard heard = kestro_hearing::hear(text);
    if (heard.kind == Kind::NOT_COACH) return;
    // Every player hears the coach in the same step, and the loop may read one player's later
    // steps before another's copy: the team logs and counts a message once, keeping the texts
    // of the last cycles heard.
    const bool first = M_heard_texts[heard.heard_cycle].insert(text).second;
    while (M_heard_texts.size() > HEARD_CYCLES_KEPT) M_heard_texts.erase(M_heard_texts.begin());
    // Written before the kind is checked, so messages that fail to decode are kept too.
    if (first && M_heard_lines.is_open()) M_heard_lines << text << '\n' << std::flush;
    if (heard.kind == Kind::ERROR) {
        if (!first) return;
        ++M_not_decoded;
        M_err << team() << " player " << member.unum << ": cannot decode what the coach said at "
              << "cycle " << heard.heard_cycle << ": " << heard.error << std::endl;
        return;
    }
    if (heard.kind != Kind::FITNESS) return;
    if (first) {
        ++M_fitness_heard;
        if (M_hear_log.is_open()) M_hear_log << kestro_hearing::toJson(heard) << '\n' << std::flush;
    }
    // Done for every member's copy, not just the first, since each brain keeps its own picture of
    // the opponents.
    ToldOpponents told;
    // The cycle the figures are for, not the one they were heard in: the brain measures their age
    // from it.
    told.cycle = heard.for_cycle;
    // NAN marks an opponent not told of; the brain's test for a stamina below its limit fails on
    // it, so he is passed over.
    told.stamina.fill(NAN);
    for (const kestro_hearing::Entry& e : heard.players) {
        // The range check keeps the index inside the array: number 11 goes to slot 10.
        if (e.side != M_side && e.known && e.stamina && e.unum >= 1 && e.unum <= 11) {
            told.stamina[e.unum - 1] = *e.stamina;
        }
    }
    // The brain is set here, because handle passes on only what connected members hear.
    member.brain->tell(told);
}

void TeamLoop::sayBye() {
    for (Member& member : M_members)
        if (member.connected) member.link.send("(bye)");
}

}  // namespace

int runLiveTeam(const LiveTeamOptions& options, volatile std::sig_atomic_t* stop, std::ostream& out,
                std::ostream& err) {
    TeamLoop loop(options, out, err);
    return loop.run(stop);
}

}  // namespace vesk
