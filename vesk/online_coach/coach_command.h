#pragma once

// The commands the coach sends to the server, each a small value that writes its own text.
// The coach agent renders a command into a string and sends it as one datagram; a command
// whose checks refuse it writes nothing and is not sent. The two texts the agent builds
// without a command object, the freeform message and the logo tile, are made here as well.

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "vesk/graphic/team_graphic.h"

namespace vesk {

class CoachCommand {
  public:
    enum Type {
        INIT,
        BYE,
        CHECK_BALL,
        LOOK,
        TEAM_NAMES,
        EYE,
        CHANGE_PLAYER_TYPE,
        CHANGE_PLAYER_TYPES,
        SAY,
        TEAM_GRAPHIC,
        COMPRESSION,
        DONE,
    };

    virtual ~CoachCommand() = default;
    virtual Type type() const = 0;
    // Writes the command's text, or nothing when the command is refused.
    virtual std::ostream& toStr(std::ostream& os) const = 0;
    virtual std::string name() const = 0;
};

class CoachInitCommand : public CoachCommand {
  public:
    // The coach name is written only when it is not empty.
    CoachInitCommand(const std::string& team_name, const double& version,
                     const std::string& coach_name);
    Type type() const override { return INIT; }
    std::ostream& toStr(std::ostream& os) const override;
    std::string name() const override { return "init"; }

  private:
    std::string M_team_name;
    double M_version;
    std::string M_coach_name;
};

class CoachByeCommand : public CoachCommand {
  public:
    Type type() const override { return BYE; }
    std::ostream& toStr(std::ostream& os) const override;
    std::string name() const override { return "bye"; }
};

class CoachCheckBallCommand : public CoachCommand {
  public:
    Type type() const override { return CHECK_BALL; }
    std::ostream& toStr(std::ostream& os) const override;
    std::string name() const override { return "check_ball"; }
};

class CoachLookCommand : public CoachCommand {
  public:
    Type type() const override { return LOOK; }
    std::ostream& toStr(std::ostream& os) const override;
    std::string name() const override { return "look"; }
};

class CoachTeamNamesCommand : public CoachCommand {
  public:
    Type type() const override { return TEAM_NAMES; }
    std::ostream& toStr(std::ostream& os) const override;
    std::string name() const override { return "team_names"; }
};

class CoachEyeCommand : public CoachCommand {
  public:
    explicit CoachEyeCommand(bool on) : M_on(on) {}
    Type type() const override { return EYE; }
    std::ostream& toStr(std::ostream& os) const override;
    std::string name() const override { return "eye"; }

  private:
    bool M_on;
};

class CoachChangePlayerTypeCommand : public CoachCommand {
  public:
    // The uniform number is the caller's to check; the type id is checked against the
    // match's number of player types when the text is written.
    CoachChangePlayerTypeCommand(int unum, int type) : M_unum(unum), M_type(type) {}
    Type type() const override { return CHANGE_PLAYER_TYPE; }
    std::ostream& toStr(std::ostream& os) const override;
    std::string name() const override { return "change_player_type"; }

  private:
    int M_unum;
    int M_type;
};

class CoachChangePlayerTypesCommand : public CoachCommand {
  public:
    CoachChangePlayerTypesCommand(int unum, int type);
    explicit CoachChangePlayerTypesCommand(const std::vector<std::pair<int, int>>& types);

    // Adds a (uniform number, type id) pair; an invalid pair is reported and left out, a
    // number already listed has its type replaced in place.
    void add(int unum, int type);

    Type type() const override { return CHANGE_PLAYER_TYPES; }
    std::ostream& toStr(std::ostream& os) const override;
    std::string name() const override { return "change_player_types"; }

  private:
    std::vector<std::pair<int, int>> M_types;
};

class CoachSayCommand : public CoachCommand {
  public:
    // Keeps a reference: the message must outlive the command. A temporary would not, so
    // it is refused at compile time.
    explicit CoachSayCommand(const std::string& msg) : M_msg(msg) {}
    explicit CoachSayCommand(const std::string&& msg) = delete;
    Type type() const override { return SAY; }
    std::ostream& toStr(std::ostream& os) const override;
    std::string name() const override { return "say"; }

  private:
    const std::string& M_msg;
};

class CoachTeamGraphicCommand : public CoachCommand {
  public:
    // Keeps at most 8 lines of at most 8 characters each, reporting every cut.
    CoachTeamGraphicCommand(unsigned int x, unsigned int y,
                            const std::vector<std::string>& xpm_lines);
    Type type() const override { return TEAM_GRAPHIC; }
    std::ostream& toStr(std::ostream& os) const override;
    std::string name() const override { return "team_graphic"; }

  private:
    unsigned int M_x;
    unsigned int M_y;
    std::vector<std::string> M_xpm_lines;
};

class CoachCompressionCommand : public CoachCommand {
  public:
    explicit CoachCompressionCommand(int level) : M_level(level) {}
    Type type() const override { return COMPRESSION; }
    std::ostream& toStr(std::ostream& os) const override;
    std::string name() const override { return "compression"; }

  private:
    int M_level;
};

class CoachDoneCommand : public CoachCommand {
  public:
    Type type() const override { return DONE; }
    std::ostream& toStr(std::ostream& os) const override;
    std::string name() const override { return "done"; }
};

// The freeform message of protocol 7 and later: (say (freeform "msg")).
std::string freeformText(const std::string& msg);

// One logo tile as the server takes it: (team_graphic (x y <tile as XpmTile::print writes>)).
std::string teamGraphicTileText(int x, int y, const TeamGraphic::XpmTile& tile);

}  // namespace vesk
