/*
 * Checks the text that coach commands write, what they report on stderr for bad input, and that
 * recorded servers accepted these texts. Change-player-type commands validate type ids against the
 * PlayerParam singleton, so the fixture sets its type count before each of its tests and puts the
 * old one back afterwards. text() runs a command through toStr(), and the tables compare its
 * result and the captured stderr with literals. Other tests load a capture with recording() and
 * let answered() look for the exact command text and the server's reply to it.
 */
#include "vesk/online_coach/coach_command.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "team_logo.h"
#include "tools/replay/capture_file.h"
#include "vesk/graphic/team_graphic.h"
#include "vesk/param/player_param.h"

namespace vesk {
namespace {

// A command that refuses its arguments writes nothing to the stream, so the tests see a refusal as
// an empty string.
std::string text(const CoachCommand& command) {
    std::ostringstream os;
    command.toStr(os);
    return os.str();
}

// The number of player types bounds the valid type ids; the server of the recordings
// announces 18.
void setPlayerTypes(int n) {
    // The count is set by parsing a message, for 18 "(player_param (player_types 18))". A failing
    // ASSERT leaves only this helper, so the calling test carries on with the old count.
    const std::string msg = "(player_param (player_types " + std::to_string(n) + "))";
    ASSERT_TRUE(PlayerParam::instance().parse(msg.c_str(), 9.4));
    ASSERT_EQ(PlayerParam::i().playerTypes(), n);
}

// PlayerParam is one instance for the whole process, so a count left behind by one test would
// change which type ids later tests accept.
class CoachCommandTest : public testing::Test {
  protected:
    void SetUp() override {
        // Must be read before setPlayerTypes(18), otherwise TearDown() would restore 18 instead of
        // the count found at the start.
        M_saved = PlayerParam::i().playerTypes();
        setPlayerTypes(18);
    }
    // Runs even after a fatal failure in the test body, so tests that lower the count themselves
    // need no cleanup of their own.
    void TearDown() override { setPlayerTypes(M_saved); }

  private:
    int M_saved = 0;
};

// The version is written without needless decimals: 13 and 13.0 both give 13, while 9.1 keeps its
// fraction. An empty coach name disappears together with its space.
TEST_F(CoachCommandTest, WritesEachCommandsText) {
    // Needs a name and the lifetime of the whole table, because CoachSayCommand reads the caller's
    // string at the moment it writes.
    const std::string say = "hello";
    const struct {
        std::shared_ptr<CoachCommand> command;
        CoachCommand::Type type;
        const char* name;
        const char* text;
    } cases[] = {
        {std::make_shared<CoachInitCommand>("KESTRO_base", 13, ""), CoachCommand::INIT, "init",
         "(init KESTRO_base (version 13))"},
        {std::make_shared<CoachInitCommand>("KESTRO_base", 13, "coach"), CoachCommand::INIT, "init",
         "(init KESTRO_base coach (version 13))"},
        {std::make_shared<CoachInitCommand>("ALPHA", 9.1, ""), CoachCommand::INIT, "init",
         "(init ALPHA (version 9.1))"},
        {std::make_shared<CoachInitCommand>("ALPHA", 13.0, ""), CoachCommand::INIT, "init",
         "(init ALPHA (version 13))"},
        {std::make_shared<CoachByeCommand>(), CoachCommand::BYE, "bye", "(bye)"},
        {std::make_shared<CoachCheckBallCommand>(), CoachCommand::CHECK_BALL, "check_ball",
         "(check_ball)"},
        {std::make_shared<CoachLookCommand>(), CoachCommand::LOOK, "look", "(look)"},
        {std::make_shared<CoachTeamNamesCommand>(), CoachCommand::TEAM_NAMES, "team_names",
         "(team_names)"},
        {std::make_shared<CoachEyeCommand>(true), CoachCommand::EYE, "eye", "(eye on)"},
        {std::make_shared<CoachEyeCommand>(false), CoachCommand::EYE, "eye", "(eye off)"},
        {std::make_shared<CoachChangePlayerTypeCommand>(4, 2), CoachCommand::CHANGE_PLAYER_TYPE,
         "change_player_type", "(change_player_type 4 2)"},
        {std::make_shared<CoachChangePlayerTypesCommand>(
             std::vector<std::pair<int, int>>{{1, 3}, {4, 2}}),
         CoachCommand::CHANGE_PLAYER_TYPES, "change_player_types",
         "(change_player_types (1 3)(4 2))"},
        {std::make_shared<CoachSayCommand>(say), CoachCommand::SAY, "say", "(say hello)"},
        {std::make_shared<CoachTeamGraphicCommand>(3, 1, std::vector<std::string>{"8 8 1 1", "."}),
         CoachCommand::TEAM_GRAPHIC, "team_graphic", "(team_graphic (3 1 \"8 8 1 1\" \".\"))"},
        {std::make_shared<CoachCompressionCommand>(6), CoachCommand::COMPRESSION, "compression",
         "(compression 6)"},
        {std::make_shared<CoachCompressionCommand>(-1), CoachCommand::COMPRESSION, "compression",
         "(compression -1)"},
        {std::make_shared<CoachDoneCommand>(), CoachCommand::DONE, "done", "(done)"},
    };
    for (const auto& c : cases) {
        // Each row has its own capture, so unexpected output is pinned to the command that caused
        // it. GetCapturedStderr() ends the capture and must run before the next one starts.
        testing::internal::CaptureStderr();
        EXPECT_EQ(text(*c.command), c.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.text;
        EXPECT_EQ(c.command->type(), c.type) << c.text;
        EXPECT_EQ(c.command->name(), c.name) << c.text;
    }
    // Pins the numeric value of the enumerator, so a new type inserted ahead of it that shifts the
    // numbering fails here.
    EXPECT_EQ(CoachCommand::DONE, 11);
}

TEST_F(CoachCommandTest, TextsIgnoreTheFormattingOfTheCallersStream) {
    std::ostringstream os;
    // With these settings a plain insertion would print 11 as b and 9.41 as 9.4, and would pad the
    // first output to 40 columns. The commands must let none of this through.
    os << std::hex << std::setprecision(2) << std::showpoint << std::setw(40);
    // Two commands go to the same stream, which also shows that toStr() adds neither a separator
    // nor a terminator.
    CoachInitCommand("ALPHA", 9.41, "").toStr(os);
    CoachChangePlayerTypeCommand(11, 12).toStr(os);
    EXPECT_EQ(os.str(), "(init ALPHA (version 9.41))(change_player_type 11 12)");
}

// With 18 types the valid ids are 0 to 17, so the table tries both ends of the range and the first
// value beyond each.
TEST_F(CoachCommandTest, ChangePlayerTypeRefusesTypesOutsideTheMatchesTypes) {
    const struct {
        int unum;
        int type;
        const char* text;
        const char* report;
    } cases[] = {
        {4, -1, "", "CoachChangePlayerTypeCommand: illegal type Id-1\n"},
        {4, 18, "", "CoachChangePlayerTypeCommand: illegal type Id18\n"},
        {4, 17, "(change_player_type 4 17)", ""},
        {4, 0, "(change_player_type 4 0)", ""},
        // The agent checks the uniform number before it builds the command.
        {12, 3, "(change_player_type 12 3)", ""},
    };
    for (const auto& c : cases) {
        // The command is both built and written inside the capture, so the test leaves open which
        // of the two steps prints the report.
        testing::internal::CaptureStderr();
        EXPECT_EQ(text(CoachChangePlayerTypeCommand(c.unum, c.type)), c.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report) << c.unum << " " << c.type;
    }
}

TEST_F(CoachCommandTest, ChangePlayerTypesAddsValidPairsAndOverwritesInPlace) {
    testing::internal::CaptureStderr();
    CoachChangePlayerTypesCommand command(1, 3);
    command.add(5, 2);
    command.add(4, 17);
    // A repeated player number replaces the type but keeps its place: 5 stays second and goes from
    // type 2 to 7, giving (1 3)(5 7)(4 17).
    command.add(5, 7);
    // The next four calls lie just outside the limits: 0 and 12 around player numbers 1 to 11, 18
    // and -1 around type ids 0 to 17. Each is reported and leaves the list as it was.
    command.add(0, 1);
    command.add(12, 1);
    command.add(6, 18);
    command.add(6, -1);
    // The capture ends before the command is written, so these messages come from the constructor
    // and add() alone.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CoachChangePlayerTypesCommand::add() unum 5 is already registered. overwritten.\n"
              "CoachChangePlayerTypesCommand::add() Illegal player number 0\n"
              "CoachChangePlayerTypesCommand::add() Illegal player number 12\n"
              "CoachChangePlayerTypesCommand::add() Illegal player type id 18\n"
              "CoachChangePlayerTypesCommand::add() Illegal player type id -1\n");
    EXPECT_EQ(text(command), "(change_player_types (1 3)(5 7)(4 17))");
}

TEST_F(CoachCommandTest, ChangePlayerTypesListAddsEachPairInOrder) {
    testing::internal::CaptureStderr();
    // The list constructor applies the same rules as add() and reports under its name. The second
    // 11 overwrites the first in place, so (11 6) still precedes (2 9), and 13 is dropped.
    const CoachChangePlayerTypesCommand command({{11, 5}, {2, 9}, {11, 6}, {13, 1}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CoachChangePlayerTypesCommand::add() unum 11 is already registered. overwritten.\n"
              "CoachChangePlayerTypesCommand::add() Illegal player number 13\n");
    EXPECT_EQ(text(command), "(change_player_types (11 6)(2 9))");
}

TEST_F(CoachCommandTest, ChangePlayerTypesWritesNothingWhenEmpty) {
    testing::internal::CaptureStderr();
    // The only pair is refused, so the command exists but holds nothing. Writing it then produces
    // no text at all, not even the command name, and a second report.
    const CoachChangePlayerTypesCommand command(0, 1);
    EXPECT_EQ(text(command), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CoachChangePlayerTypesCommand::add() Illegal player number 0\n"
              "CoachChangePlayerTypesCommand::toStr()  Empty data!\n");
}

// Pairs are checked again when the command is written, against the type count of that moment and
// not the one in force when they were added.
TEST_F(CoachCommandTest, ChangePlayerTypesSkipsPairsThatBecameInvalid) {
    const CoachChangePlayerTypesCommand command({{2, 15}, {3, 4}});
    // Ten types allow ids 0 to 9, so the pair with type 15 is left out, without a report, while
    // type 4 remains.
    setPlayerTypes(10);
    testing::internal::CaptureStderr();
    EXPECT_EQ(text(command), "(change_player_types (3 4))");
    // Three types allow only ids 0 to 2, so both pairs are skipped. The list itself is not empty,
    // so the command name and its parentheses are still written and the empty-data report does not
    // appear.
    setPlayerTypes(3);
    EXPECT_EQ(text(command), "(change_player_types )");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(CoachCommandTest, SayWritesTheCallersCurrentString) {
    // A plain std::string here stands for a temporary. A named string, as used below, is still
    // accepted.
    static_assert(!std::is_constructible<CoachSayCommand, std::string>::value,
                  "a temporary message would not outlive the command");
    static_assert(!std::is_constructible<CoachSayCommand, const char*>::value,
                  "a temporary message would not outlive the command");
    std::string msg = "(freeform \"a\")";
    const CoachSayCommand command(msg);
    EXPECT_EQ(text(command), "(say (freeform \"a\"))");
    // The command was built before this change and yet writes the new value, so the string has to
    // outlive the command and stay unchanged until it is sent.
    msg = "hello";
    EXPECT_EQ(text(command), "(say hello)");
}

// Too many lines give one report however many are cut, while long lines give one report each: of
// the three lines in the second case two exceed eight characters, hence two messages. A line of
// exactly eight passes silently.
TEST_F(CoachCommandTest, TeamGraphicKeepsEightLinesOfEightCharacters) {
    const std::vector<std::string> nine = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    const struct {
        std::vector<std::string> lines;
        const char* text;
        const char* report;
    } cases[] = {
        {nine, "(team_graphic (0 7 \"1\" \"2\" \"3\" \"4\" \"5\" \"6\" \"7\" \"8\"))",
         "team_graphic: xpm over flow\n"},
        {{"abcdefghij", "12345678", "xyz123456"},
         "(team_graphic (0 7 \"abcdefgh\" \"12345678\" \"xyz12345\"))",
         "team_graphic: xpm line over flow\nteam_graphic: xpm line over flow\n"},
        {{}, "(team_graphic (0 7))", ""},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        // Cutting and reporting happen in the constructor, since the capture is closed before
        // text() runs.
        const CoachTeamGraphicCommand command(0, 7, c.lines);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report) << c.text;
        EXPECT_EQ(text(command), c.text);
    }
}

TEST(CoachTexts, FreeformPutsTheMessageBetweenDoubleQuotes) {
    EXPECT_EQ(freeformText("(player_types (1 0))"), "(say (freeform \"(player_types (1 0))\"))");
}

// Uses EXPECT because ASSERT does not compile in a function that returns a value. After a failed
// read the test goes on with whatever was collected, and an empty list makes answered() return
// false.
std::vector<CapturedDatagram> recording(const std::string& file) {
    std::vector<CapturedDatagram> records;
    std::string error;
    EXPECT_TRUE(readCaptureFile(std::string(VESK_TEST_DATA_DIR) + "/" + file, records, error))
        << error;
    return records;
}

// Whether the recorded coach sent text and the server answered it with reply (a prefix)
// within the next records; an empty reply asks only whether the text was sent.
bool answered(const std::vector<CapturedDatagram>& records, const std::string& text,
              const std::string& reply) {
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].from_server || records[i].text != text) continue;
        if (reply.empty()) return true;
        // Looks at no more than the 29 records after the command. If no reply is found there, the
        // outer loop tries the next place where the same text was sent.
        for (size_t k = i + 1; k < records.size() && k < i + 30; ++k) {
            // rfind with position 0 can match only at the start, which makes it a prefix test.
            if (records[k].from_server && records[k].text.rfind(reply, 0) == 0) return true;
        }
    }
    return false;
}

TEST(CoachTexts, TileTextIsTheCommandTheServerAcknowledged) {
    // The 8 x 8 frame the real server acknowledged as tile (3, 1).
    const char* const frame[] = {"8 8 2 1",  ".\tc #FFFFFF", "#\tc #000000", "########",
                                 "#......#", "#......#",     "#......#",     "#......#",
                                 "#......#", "#......#",     "########"};
    TeamGraphic graphic;
    // The header gives 8 by 8 pixels, 2 colours and 1 character per pixel, so two colour lines and
    // eight rows follow. An image of that size makes a single tile, stored under {0, 0}; the
    // position 3 1 is supplied only when the text is written.
    ASSERT_TRUE(graphic.createXpmTiles(frame));
    const std::string tile = teamGraphicTileText(3, 1, *graphic.tiles().at({0, 0}));
    EXPECT_EQ(tile,
              "(team_graphic (3 1 \"8 8 2 1\" \".\tc #FFFFFF\" \"#\tc #000000\" \"########\" "
              "\"#......#\" \"#......#\" \"#......#\" \"#......#\" \"#......#\" \"#......#\" "
              "\"########\"))");
    EXPECT_TRUE(
        answered(recording("handshake-errors-commands.cap"), tile, "(ok team_graphic 3 1)"));
}

TEST(CoachTexts, LogoTilesReadBackAsTheServerWouldAnnounceThem) {
    TeamGraphic logo;
    ASSERT_TRUE(logo.createXpmTiles(team_logo_xpm));
    for (const auto& entry : logo.tiles()) {
        const std::string command =
            teamGraphicTileText(entry.first.first, entry.first.second, *entry.second);
        // The server announces a tile with its command's text and the side appended.
        TeamGraphic announced;
        // "(team_graphic" is 13 characters long, so substr(13) keeps everything from the space on,
        // and the result starts with "(team_graphic_l (".
        ASSERT_TRUE(announced.parse(("(team_graphic_l" + command.substr(13)).c_str())) << command;
        // announced is new for each tile and has parsed just one, so begin() is that tile.
        // ASSERT_TRUE above stops the test before an empty map could be read.
        const auto& read = *announced.tiles().begin();
        EXPECT_EQ(read.first, entry.first);
        EXPECT_EQ(teamGraphicTileText(read.first.first, read.first.second, *read.second), command);
    }
}

// Needs the fixture because the change_player_type row is written only while type 7 is below the
// current type count.
TEST_F(CoachCommandTest, WritesTheTextsTheRealServerAccepted) {
    const std::string freeform = "first freeform before kick-off";
    const struct {
        std::shared_ptr<CoachCommand> command;
        const char* file;
        const char* reply;
    } cases[] = {
        {std::make_shared<CoachInitCommand>("ALPHA", 9.4, ""), "handshake-errors-commands.cap",
         "(init l ok)"},
        {std::make_shared<CoachInitCommand>("ALPHA", 7, ""), "old-protocols-v7.cap", "(init l ok)"},
        {std::make_shared<CoachEyeCommand>(true), "handshake-errors-commands.cap", "(ok eye on)"},
        {std::make_shared<CoachEyeCommand>(false), "handshake-errors-commands.cap", "(ok eye off)"},
        {std::make_shared<CoachChangePlayerTypeCommand>(2, 7), "handshake-errors-commands.cap",
         "(ok change_player_type 2 7)"},
        {std::make_shared<CoachTeamNamesCommand>(), "handshake-errors-commands.cap",
         "(ok team_names "},
        {std::make_shared<CoachLookCommand>(), "handshake-errors-commands.cap", "(ok look "},
        {std::make_shared<CoachCheckBallCommand>(), "handshake-errors-commands.cap",
         "(ok check_ball "},
        {std::make_shared<CoachCompressionCommand>(6), "compression.cap", "(ok compression 6)"},
        // (bye) and (done) are not answered; the server takes them silently.
        {std::make_shared<CoachByeCommand>(), "handshake-errors-commands.cap", ""},
        {std::make_shared<CoachDoneCommand>(), "match-v9.4-synch.cap", ""},
    };
    for (const auto& c : cases) {
        // The text must equal the recorded one exactly, while the reply is only a prefix. Replies
        // with changing content therefore stop at a space in the table, as in "(ok look ".
        EXPECT_TRUE(answered(recording(c.file), text(*c.command), c.reply)) << text(*c.command);
    }
    EXPECT_TRUE(
        answered(recording("handshake-errors-commands.cap"), freeformText(freeform), "(ok say)"));
}

}  // namespace
}  // namespace vesk
