#pragma once

// The protocol side of the coach: reads the options, connects to the server's coach port,
// completes the handshake, keeps the coach's time in step with the server (also while the
// server's clock stands still), runs the strategy at most once per coach time, turns the
// strategy's requests into commands within the server's limits, notices a silent server and
// says goodbye. It also dispatches every server message to the unit that reads its body.
// The concrete strategy derives from it and implements actionImpl.

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vesk/agent/soccer_agent.h"
#include "vesk/online_coach/coach_config.h"
#include "vesk/world/global_world_model.h"

namespace vesk {

class AudioMemory;
class CoachAgentImpl;
class CoachAudioSensor;
class CoachCommand;
class GameMode;
class GlobalVisualSensor;
class SayMessageParser;
class TeamGraphic;

class CoachAgent : public SoccerAgent {
  public:
    using TileSet = std::set<std::pair<int, int>>;

    CoachAgent();
    // Sends nothing: the farewell belongs to finalize.
    ~CoachAgent() override;

    const CoachConfig& config() const { return M_config; }
    const GlobalWorldModel& world() const { return M_world; }
    // The logo tiles (x index, y index) the server has acknowledged.
    const TileSet& teamGraphicOKSet() const { return M_team_graphic_ok_set; }
    const GlobalVisualSensor& visualSensor() const;
    const CoachAudioSensor& audioSensor() const;

    // The coach's own time, the time of the strategy's last run and the referee's play mode.
    const GameTime& currentTime() const;
    const GameTime& lastDecisionTime() const;
    const GameMode& gameMode() const;

    bool initImpl(CmdLineParser& cmd_parser) override;
    bool handleStart() override;
    void handleMessage() override;
    void handleTimeout(int timeout_count, int waited_msec) override;
    void handleExit() override;

    // "(bye)" while the server is still taken to be alive, then the farewell line. Also run
    // by the entry after a signal.
    void finalize();

    // The program's own version, the one its package carries.
    static const char* programVersion();
    // True when the options asked for the program's version only: it was printed, and the run
    // ends successfully without connecting.
    bool printedVersion() const;

    // Runs the strategy when the coach time is new, then answers a pending "(think)".
    void action();

    // Dispatches one server message (a NUL-terminated text).
    void parse(const char* msg);

    // Each returns true when a datagram went out.
    bool sendCommand(const CoachCommand& com);
    void sendInitCommand();
    void sendByeCommand();

    // The strategy's requests; each returns true when a datagram went out, false when it was
    // refused (with a report, but for the silent per-cycle tile limit) or the send failed.
    bool doTeamGraphic(int x, int y, const TeamGraphic& team_graphic);
    // for_cycle, when not negative, marks a message with the players' fitness at that cycle:
    // the match record keeps it with the server's answer.
    bool doSayFreeform(const std::string& msg, long for_cycle = -1);
    // The reason goes into the match record.
    bool doChangePlayerType(int unum, int type, const std::string& reason = std::string());
    bool doChangePlayerTypes(const std::vector<std::pair<int, int>>& types);
    bool doEye(bool on);
    bool doLook();
    bool doCheckBall();
    bool doTeamNames();

    // A freeform message said and not yet answered.
    struct SaidFreeform {
        GameTime said;
        long for_cycle = -1;
        std::string text;
    };

    bool addSayMessageParser(std::shared_ptr<SayMessageParser> parser);
    bool removeSayMessageParser(char header);

  protected:
    // The strategy's decision for one coach time.
    virtual void actionImpl() = 0;
    // The server refused a command with "(warning ...)"; msg is the whole message, already
    // reported.
    virtual void handleWarning(const char* /*msg*/) {}
    // The server answered a freeform message ("(ok say)" or an error, the whole message): the
    // server answers each in the order said.
    virtual void handleSayAnswer(const SaidFreeform& /*said*/, const char* /*answer*/) {}

    // Replaces the world model's audio memory: the concrete coach installs the one its
    // say-message parsers write.
    void setAudioMemory(std::shared_ptr<AudioMemory> memory);

  private:
    bool analyzeCycle(const char* msg, bool by_see_global);
    void analyzeSeeGlobal(const char* msg);
    void analyzeHear(const char* msg);
    void analyzeHearReferee(const char* msg);
    void analyzeHearPlayer(const char* msg);
    void analyzeChangePlayerType(const char* msg);
    void analyzeCLangVer(const char* msg);
    void analyzePlayerType(const char* msg);
    void analyzePlayerParam(const char* msg);
    void analyzeServerParam(const char* msg);
    void analyzeOK(const char* msg);
    void analyzeOKTeamGraphic(const char* msg);
    void analyzeTeamNames(const char* msg);
    void analyzeError(const char* msg);
    void analyzeWarning(const char* msg);
    void analyzeScore(const char* msg);
    void analyzeInit(const char* msg);
    // An init reply that does not admit the coach ends the connection. A player's reply and the
    // trainer port's refusal say which port was reached instead of the online coach's.
    void analyzeInitRefused(const char* msg);
    void analyzeInclude(const char* msg);

    // Takes the server's answer to the oldest freeform message not yet answered.
    void answerSay(const char* msg);

    // Sends a non-empty text as one datagram; true when bytes went out.
    bool sendText(const std::string& text);

    // The server's host and port as the options give them, "host:port".
    std::string serverAddress() const;
    // The one line on standard output that says who was admitted where, by which program.
    void reportAdmission() const;
    // The server stayed silent from the start: the line names where the coach knocked.
    void reportNoAnswer() const;

    // Writes "<team> coach: <time> recv <msg>" to the given stream.
    void reportReceived(std::ostream& os, const char* msg) const;
    // Reports a parameter message that holds no parameter at all, which no parser reports.
    void reportUnreadParameters(const char* msg) const;

    std::unique_ptr<CoachAgentImpl> M_impl;
    CoachConfig M_config;
    GlobalWorldModel M_world;
    TileSet M_team_graphic_ok_set;
};

}  // namespace vesk
