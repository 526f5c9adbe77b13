/*
 * Keeps the expected text in one header-only constant, so that sources including it share the same
 * wording. It has no logic; its spacing, order and line ends are the content.
 */
#pragma once

// The help text of the coach's own options, with their defaults, as --help prints it after the
// system options.

namespace vesk {

// The adjacent literals are joined into one string with nothing put between them, so each piece
// has to end in its own \n, the last one included; without it two lines of help would run
// together. Options are indented by two spaces and their explanations by six. Being inline, the
// constant can be included from several sources without a duplicate definition at link time.
// Options that take an argument show <Value>, and an empty default appears as a pair of quotes.
// The debug switches take none and show "off" instead of "false". Note that -h is the short form
// of --host here, not of help.
inline const char* const COACH_OPTIONS_HELP =
    "Coach options:\n"
    "  --team_name [ -t ] <Value> : (DefaultValue=\"KESTRO_base\")\n"
    "  --version [ -v ] <Value> : (DefaultValue=\"9.4\")\n"
    "      protocol version, 6 to 19. 6: views under the word see, no parameters;\n"
    "      7: parameters and player types by position; 8 to 12: by name; 13: views\n"
    "      mark kicks; 14 to 18: views mark fouls and cards too, the newest parameters\n"
    "      and play modes; 19: also the players' observation noise rates.\n"
    "  --coach_name <Value> : (DefaultValue=\"Coach_base\")\n"
    "  --use_coach_name <Value> : (DefaultValue=\"false\")\n"
    "  --interval_msec <Value> : (DefaultValue=\"50\")\n"
    "  --server_wait_seconds <Value> : (DefaultValue=\"5\")\n"
    "  --host [ -h ] <Value> : (DefaultValue=\"localhost\")\n"
    "  --port [ -p ] <Value> : (DefaultValue=\"6002\")\n"
    "  --compression <Value> : (DefaultValue=\"-1\")\n"
    "  --use_eye <Value> : (DefaultValue=\"true\")\n"
    "  --hear_say <Value> : (DefaultValue=\"true\")\n"
    "  --analyze_player_type <Value> : (DefaultValue=\"true\")\n"
    "  --type_inference <Value> : (DefaultValue=\"motion\")\n"
    "  --use_advise <Value> : (DefaultValue=\"true\")\n"
    "  --use_freeform <Value> : (DefaultValue=\"true\")\n"
    "  --use_hetero <Value> : (DefaultValue=\"true\")\n"
    "  --use_team_graphic <Value> : (DefaultValue=\"false\")\n"
    "  --max_team_graphic_per_cycle <Value> : (DefaultValue=\"32\")\n"
    "  --team_graphic_file <Value> : (DefaultValue=\"\")\n"
    "  --substitute_tired <Value> : (DefaultValue=\"true\")\n"
    "      on: substitute field players whose stamina capacity runs out, when enough\n"
    "      of the half is left; off: only the substitution before the kick-off.\n"
    "  --fitness_log <Value> : (DefaultValue=\"\")\n"
    "      write every player's estimated stamina, effort, recovery and capacity\n"
    "      after every view to this CSV file.\n"
    "  --match_record <Value> : (DefaultValue=\"\")\n"
    "      write the match record, from which kestro_report draws the match's page,\n"
    "      to this file as the match goes.\n"
    "  --log_dir <Value> : (DefaultValue=\"/tmp\")\n"
    "  --log_ext <Value> : (DefaultValue=\".log\")\n"
    "  --debug : (DefaultValue=\"off\")\n"
    "  --debug_system : (DefaultValue=\"off\")\n"
    "  --debug_sensor : (DefaultValue=\"off\")\n"
    "  --debug_world : (DefaultValue=\"off\")\n"
    "  --debug_action : (DefaultValue=\"off\")\n"
    "  --debug_intercept : (DefaultValue=\"off\")\n"
    "  --debug_kick : (DefaultValue=\"off\")\n"
    "  --debug_dribble : (DefaultValue=\"off\")\n"
    "  --debug_pass : (DefaultValue=\"off\")\n"
    "  --debug_cross : (DefaultValue=\"off\")\n"
    "  --debug_shoot : (DefaultValue=\"off\")\n"
    "  --debug_clear : (DefaultValue=\"off\")\n"
    "  --debug_team : (DefaultValue=\"off\")\n"
    "  --debug_role : (DefaultValue=\"off\")\n";

}  // namespace vesk
