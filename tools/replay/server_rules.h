#pragma once

// How the simulator server answers an online coach's commands, as the recordings in
// tests/data/ show it: eye, change_player_type with the substitution limits, team_graphic
// tiles, freeform say with its alphabet, play-mode window and count, compression,
// check_ball, look, team_names, done, bye, and the errors for everything else. The replay
// tool keeps one ServerRules per session and tells it what it sent (views, referee words),
// so that the answers follow the replayed match.

#include <array>
#include <set>
#include <string>
#include <vector>

namespace vesk {

// The match as the recording shows it: our coach's team and side, the opponent's name and
// the server's limits (read from server_param / player_param; defaults where absent).
struct MatchSettings {
    std::string team_name;
    std::string opponent_name;  // empty when the recording never shows the other team
    char side = 'l';
    int player_types = 18;
    int subs_max = 3;
    int pt_max = 1;
    bool allow_mult_default_type = false;
    int say_coach_msg_size = 128;
    int say_coach_cnt_max = 128;
    int freeform_wait_period = 600;
    int freeform_send_period = 20;
};

// What one command of the coach brings about.
struct CommandAnswer {
    std::string kind;                  // the command's leading word ("other" if none)
    std::vector<std::string> replies;  // in sending order, each without its NUL byte
    bool done = false;                 // "(done)": the coach ends its think step
    bool bye = false;                  // "(bye)": the coach leaves
    bool compression_changed = false;  // switch both directions after sending the replies
    int compression_level = -1;        // the new level; negative is off
};

class ServerRules {
  public:
    // version is the protocol version of the coach's init command.
    ServerRules(const MatchSettings& settings, double version);

    // Answers one datagram of the coach on its own port: text is everything before the first
    // NUL byte, null_terminated whether the datagram ended with one.
    CommandAnswer answer(const std::string& text, bool null_terminated);

    // The cycle of the match as far as the replay has gone (sent or skipped).
    void setCycle(long cycle) { M_cycle = cycle; }
    long cycle() const { return M_cycle; }

    // Tells what the replay sent: views are remembered for look and check_ball, referee
    // words move the play mode.
    void noteSent(const std::string& message);

    // The server's own assignment at the first kick-off: every player the coach did not
    // change gets the lowest type id not in use, in order of uniform number. Returns the
    // notices for the types that changed (none for a coach older than version 7).
    std::vector<std::string> assignTypesAtKickOff();

    bool eyeOn() const { return M_eye_on; }
    bool kickedOff() const { return M_kicked_off; }
    const std::string& playMode() const { return M_play_mode; }

  private:
    void answerChangePlayerType(const std::string& text, CommandAnswer& answer);
    void answerTeamGraphic(const std::string& text, CommandAnswer& answer);
    void answerSay(const std::string& text, CommandAnswer& answer);
    void answerCompression(const std::string& text, CommandAnswer& answer);
    std::string ballPosition() const;
    std::string teamNames() const;
    int countOthersOfType(int unum, int type, bool only_set) const;
    bool freeformWindowOpen() const;

    MatchSettings M_settings;
    double M_version;
    bool M_eye_on = false;
    bool M_kicked_off = false;
    std::string M_play_mode = "before_kick_off";
    long M_cycle = 0;
    long M_play_on_start = 0;
    int M_freeform_count = 0;
    int M_subs = 0;
    std::array<int, 12> M_types{};      // by uniform number; [0] unused
    std::array<bool, 12> M_type_set{};  // changed by the coach or assigned by the server
    std::set<int> M_used_types;         // types on the field at kick-off or brought in after
    std::string M_last_view;
};

// A command's leading word, cut to 32 characters: "bye" for "(bye)", "other" when there is
// none. Both modes count the commands they receive by it.
std::string commandKind(const std::string& text);

// True when every character of a freeform text is in the say alphabet: digits, letters,
// blank and ().+-*/?<>_
bool isSayAlphabetText(const std::string& text);

}  // namespace vesk
