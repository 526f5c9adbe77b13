/*
 * Builds the text of each coach command as one parenthesised expression. The toStr methods compose
 * their text in full before writeText puts it on the caller's stream, so a refusal leaves that
 * stream untouched. Input is checked at two moments: add and the team graphic constructor drop or
 * cut bad data on entry, while type ids are tested against PlayerParam when the text is made.
 * Reports go to std::cerr and do not mix with the protocol text.
 */
#include "vesk/online_coach/coach_command.h"

#include <iostream>
#include <sstream>

#include "vesk/param/player_param.h"

namespace vesk {

namespace {

const size_t MAX_XPM_LINES = 8;
const size_t MAX_XPM_LINE_LENGTH = 8;

// Texts are composed on a fresh stream and written unformatted, so that whatever width,
// base or precision the caller's stream carries cannot change a protocol text.
std::ostream& writeText(std::ostream& os, const std::string& text) {
    return os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

bool validUnum(int unum) { return 1 <= unum && unum <= 11; }

// The upper bound is read from PlayerParam on every call, so one id can pass now and fail later.
// With 18 types, ids 0 to 17 pass.
bool validTypeId(int type) { return 0 <= type && type < PlayerParam::i().playerTypes(); }

}  // namespace

CoachInitCommand::CoachInitCommand(const std::string& team_name, const double& version,
                                   const std::string& coach_name)
    : M_team_name(team_name), M_version(version), M_coach_name(coach_name) {}

// The fresh stream prints the version with default formatting: 9.4 stays "9.4" and 15.0 becomes
// "15". Without a coach name the result looks like (init KESTRO_base (version 9.4)).
std::ostream& CoachInitCommand::toStr(std::ostream& os) const {
    std::ostringstream text;
    text << "(init " << M_team_name;
    if (!M_coach_name.empty()) text << ' ' << M_coach_name;
    text << " (version " << M_version << "))";
    return writeText(os, text.str());
}

std::ostream& CoachByeCommand::toStr(std::ostream& os) const { return writeText(os, "(bye)"); }

std::ostream& CoachCheckBallCommand::toStr(std::ostream& os) const {
    return writeText(os, "(check_ball)");
}

std::ostream& CoachLookCommand::toStr(std::ostream& os) const { return writeText(os, "(look)"); }

std::ostream& CoachTeamNamesCommand::toStr(std::ostream& os) const {
    return writeText(os, "(team_names)");
}

std::ostream& CoachEyeCommand::toStr(std::ostream& os) const {
    return writeText(os, M_on ? "(eye on)" : "(eye off)");
}

std::ostream& CoachChangePlayerTypeCommand::toStr(std::ostream& os) const {
    if (!validTypeId(M_type)) {
        std::cerr << "CoachChangePlayerTypeCommand: illegal type Id" << M_type << std::endl;
        return os;
    }
    return writeText(
        os, "(change_player_type " + std::to_string(M_unum) + " " + std::to_string(M_type) + ")");
}

// Going through add means an invalid pair leaves the list empty, and toStr then writes nothing.
CoachChangePlayerTypesCommand::CoachChangePlayerTypesCommand(int unum, int type) {
    add(unum, type);
}

CoachChangePlayerTypesCommand::CoachChangePlayerTypesCommand(
    const std::vector<std::pair<int, int>>& types) {
    M_types.reserve(types.size());
    // Adding pairs one at a time merges repeats: with valid ids, (2,3), (5,1), (2,4) ends as
    // (2,4), (5,1), so the last type wins but the first position stays.
    for (const auto& pair : types) add(pair.first, pair.second);
}

void CoachChangePlayerTypesCommand::add(int unum, int type) {
    if (!validUnum(unum)) {
        std::cerr << "CoachChangePlayerTypesCommand::add() Illegal player number " << unum
                  << std::endl;
        return;
    }
    if (!validTypeId(type)) {
        std::cerr << "CoachChangePlayerTypesCommand::add() Illegal player type id " << type
                  << std::endl;
        return;
    }
    // A linear search is enough, because valid and unique numbers keep the list at 11 entries or
    // fewer.
    for (auto& pair : M_types) {
        if (pair.first == unum) {
            std::cerr << "CoachChangePlayerTypesCommand::add() unum " << unum
                      << " is already registered. overwritten." << std::endl;
            pair.second = type;
            return;
        }
    }
    M_types.emplace_back(unum, type);
}

std::ostream& CoachChangePlayerTypesCommand::toStr(std::ostream& os) const {
    if (M_types.empty()) {
        std::cerr << "CoachChangePlayerTypesCommand::toStr()  Empty data!" << std::endl;
        return os;
    }
    // The number of player types may have changed since a pair was added.
    std::string text = "(change_player_types ";
    for (const auto& pair : M_types) {
        if (!validUnum(pair.first) || !validTypeId(pair.second)) continue;
        text += "(" + std::to_string(pair.first) + " " + std::to_string(pair.second) + ")";
    }
    return writeText(os, text + ")");
}

std::ostream& CoachSayCommand::toStr(std::ostream& os) const {
    // The message is inserted as it stands, so it must bring any inner parentheses and quotes
    // itself.
    return writeText(os, "(say " + M_msg + ")");
}

CoachTeamGraphicCommand::CoachTeamGraphicCommand(unsigned int x, unsigned int y,
                                                 const std::vector<std::string>& xpm_lines)
    : M_x(x), M_y(y), M_xpm_lines(xpm_lines) {
    // Oversized tiles are cut rather than refused: of ten lines the first eight stay. Smaller
    // tiles are not padded.
    if (M_xpm_lines.size() > MAX_XPM_LINES) {
        std::cerr << "team_graphic: xpm over flow" << std::endl;
        M_xpm_lines.resize(MAX_XPM_LINES);
    }
    for (std::string& line : M_xpm_lines) {
        if (line.size() > MAX_XPM_LINE_LENGTH) {
            std::cerr << "team_graphic: xpm line over flow" << std::endl;
            line.resize(MAX_XPM_LINE_LENGTH);
        }
    }
}

std::ostream& CoachTeamGraphicCommand::toStr(std::ostream& os) const {
    // Two parentheses open here and both close at the end: tile 1, 2 with lines "ab" and "cd"
    // gives (team_graphic (1 2 "ab" "cd")).
    std::string text = "(team_graphic (" + std::to_string(M_x) + " " + std::to_string(M_y);
    for (const std::string& line : M_xpm_lines) text += " \"" + line + "\"";
    return writeText(os, text + "))");
}

std::ostream& CoachCompressionCommand::toStr(std::ostream& os) const {
    return writeText(os, "(compression " + std::to_string(M_level) + ")");
}

std::ostream& CoachDoneCommand::toStr(std::ostream& os) const { return writeText(os, "(done)"); }

// The quotes are added here and nothing is escaped, so msg must not contain a double quote.
std::string freeformText(const std::string& msg) { return "(say (freeform \"" + msg + "\"))"; }

// Unlike CoachTeamGraphicCommand, this applies no size limits; the tile's own print decides what
// follows the coordinates.
std::string teamGraphicTileText(int x, int y, const TeamGraphic::XpmTile& tile) {
    std::ostringstream text;
    text << "(team_graphic (" << x << ' ' << y << ' ';
    tile.print(text);
    text << "))";
    return text.str();
}

}  // namespace vesk
