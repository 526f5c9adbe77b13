#pragma once

// Every setting of the coach that a user can choose: team, protocol version, server address,
// the client loop's time-outs, the optional features and the debug log switches. The coach agent
// owns one, fills it from the command line and the configuration file, and hands it out
// read-only.

#include <string>

#include "vesk/param/param_map.h"

namespace vesk {

class CoachConfig {
  public:
    CoachConfig();

    void setDefaultParam();

    // Registers every coach option, in help order, in the given registry.
    void createParamMap(ParamMap& param_map);

    const std::string& teamName() const { return M_team_name; }
    const std::string& coachName() const { return M_coach_name; }
    const double& version() const { return M_version; }
    bool useCoachName() const { return M_use_coach_name; }

    int intervalMSec() const { return M_interval_msec; }
    int serverWaitSeconds() const { return M_server_wait_seconds; }

    const std::string& host() const { return M_host; }
    int port() const { return M_port; }
    int compression() const { return M_compression; }

    bool useEye() const { return M_use_eye; }
    bool hearSay() const { return M_hear_say; }
    // Accepted and stored; nothing reads these two.
    bool analyzePlayerType() const { return M_analyze_player_type; }
    // How the opponents' player types are found out: "motion" or "classic".
    const std::string& typeInference() const { return M_type_inference; }
    bool useAdvise() const { return M_use_advise; }
    bool useFreeform() const { return M_use_freeform; }
    bool useHetero() const { return M_use_hetero; }
    bool useTeamGraphic() const { return M_use_team_graphic; }
    int maxTeamGraphicPerCycle() const { return M_max_team_graphic_per_cycle; }
    // The team's own logo, an XPM image file; empty for the built-in logo.
    const std::string& teamGraphicFile() const { return M_team_graphic_file; }
    // How tired field players are substituted during the match: "plan" (when a change spares
    // the most exhausted steps over the rest of the match), "exhausted" (once a player's
    // capacity is nearly used up) or "off".
    const std::string& substituteTired() const { return M_substitute_tired; }
    bool substitutesTired() const { return M_substitute_tired != "off"; }
    // A CSV file for every player's estimated fitness after every view; empty for none.
    const std::string& fitnessLog() const { return M_fitness_log; }
    // The match record for the report page (docs/match-report.md); empty for none.
    const std::string& matchRecord() const { return M_match_record; }
    // Whether the coach also tells its players every player's fitness in freeform messages.
    bool tellFitness() const { return M_tell_fitness == "on"; }
    // Asked for, and the protocol keeps the messages to our team: below 7 the server passes the
    // coach's say to both teams.
    bool tellsFitness() const { return tellFitness() && version() >= 7.0; }

    const std::string& logDir() const { return M_log_dir; }
    const std::string& logExt() const { return M_log_ext; }

    bool debug() const { return M_debug; }
    bool debugSystem() const { return M_debug_system; }
    bool debugSensor() const { return M_debug_sensor; }
    bool debugWorld() const { return M_debug_world; }
    bool debugAction() const { return M_debug_action; }
    bool debugIntercept() const { return M_debug_intercept; }
    bool debugKick() const { return M_debug_kick; }
    bool debugDribble() const { return M_debug_dribble; }
    bool debugPass() const { return M_debug_pass; }
    bool debugCross() const { return M_debug_cross; }
    bool debugShoot() const { return M_debug_shoot; }
    bool debugClear() const { return M_debug_clear; }
    bool debugTeam() const { return M_debug_team; }
    bool debugRole() const { return M_debug_role; }

  private:
    std::string M_team_name;
    std::string M_coach_name;
    double M_version;
    bool M_use_coach_name;

    int M_interval_msec;
    int M_server_wait_seconds;

    std::string M_host;
    int M_port;
    int M_compression;

    bool M_use_eye;
    bool M_hear_say;
    bool M_analyze_player_type;
    std::string M_type_inference;
    bool M_use_advise;
    bool M_use_freeform;
    bool M_use_hetero;
    bool M_use_team_graphic;
    int M_max_team_graphic_per_cycle;
    std::string M_team_graphic_file;
    std::string M_substitute_tired;
    std::string M_fitness_log;
    std::string M_match_record;
    std::string M_tell_fitness;

    std::string M_log_dir;
    std::string M_log_ext;

    bool M_debug;
    bool M_debug_system;
    bool M_debug_sensor;
    bool M_debug_world;
    bool M_debug_action;
    bool M_debug_intercept;
    bool M_debug_kick;
    bool M_debug_dribble;
    bool M_debug_pass;
    bool M_debug_cross;
    bool M_debug_shoot;
    bool M_debug_clear;
    bool M_debug_team;
    bool M_debug_role;
};

}  // namespace vesk
