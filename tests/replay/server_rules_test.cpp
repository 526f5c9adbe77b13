/*
 * Runs coach commands through ServerRules and compares the replies, text by text and in order,
 * with those of a recorded server or with expected ones written out here. Replies depend on the
 * state of the match, so the cycle and the server's own messages have to go in before a command is
 * answered. replayCommands takes that state from the recording, while the fixture tests set it by
 * hand. A rules object keeps its state between calls, so earlier commands can change later
 * answers.
 */
#include "tools/replay/server_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/replay/capture_file.h"
#include "tools/replay/replay_script.h"

namespace vesk {
namespace {

const std::string DATA = VESK_TEST_DATA_DIR;

// Position 0 limits rfind to the start of the text, where find would search all of it.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// What the server sent in reply to a command: acknowledgements, refusals and the coach's
// own two-number change notices.
bool isReply(const std::string& text) {
    // All three conversions must succeed. "(change_player_type 2 1)" gives 3 with close set to
    // ')', while the one-number notice "(change_player_type 2)" stops after 1 and is not a reply.
    // The width of 6 keeps long digit runs from overflowing an int.
    int unum = 0, type = 0;
    char close = 0;
    return startsWith(text, "(ok ") || startsWith(text, "(error ") ||
           startsWith(text, "(warning ") ||
           (std::sscanf(text.c_str(), "(change_player_type %6d %6d%c", &unum, &type, &close) == 3 &&
            close == ')');
}

// A recorded command that did not reach the coach's own port as a plain datagram.
struct Quirk {
    int command;  // counted from 1 after the init
    // ServerRules is not asked about such a command; replayCommands adds the expected error
    // itself.
    bool to_init_port;
    bool without_nul;
};

// Feeds every command of a recorded coach to ServerRules, with the match moving as the
// recording shows; collects its replies in ours and the recorded ones in recorded.
void replayCommands(const std::string& file, const std::vector<Quirk>& quirks,
                    std::vector<std::string>& recorded, std::vector<std::string>& ours) {
    std::vector<CapturedDatagram> records;
    std::string error;
    ReplayScript script;
    // A failed ASSERT_* leaves only this function; the caller then compares whatever was collected
    // so far.
    ASSERT_TRUE(readCaptureFile(DATA + "/" + file, records, error)) << error;
    ASSERT_TRUE(buildReplayScript(records, 0, script, error)) << error;
    double version = 0.0;
    ASSERT_TRUE(initVersion(script.init_command, version));
    ServerRules rules(script.settings, version);

    // Commands are counted from the record after the init reply. The search has no end check: it
    // relies on init_reply being the text of one of these records.
    size_t first = 0;
    while (records[first].text != script.init_reply) ++first;
    // Moves the match along the recording up to (not including) record `end`.
    size_t cursor = first + 1;
    bool kicked_off = false;
    // The cursor only moves forward, so a record is applied once however often this is called, and
    // an end already passed does nothing. Commands and replies are skipped: the rules are told
    // only what the server sent by itself.
    const auto applyUpTo = [&](size_t end) {
        for (; cursor < end; ++cursor) {
            const CapturedDatagram& d = records[cursor];
            if (!d.from_server || isReply(d.text)) continue;
            long cycle = 0;
            if ((startsWith(d.text, "(see") || startsWith(d.text, "(hear ")) &&
                messageCycle(d.text, cycle)) {
                // The cycle goes in before the message is noted, so that the message is noted
                // under its own cycle.
                rules.setCycle(cycle);
            }
            // Only the first kick-off assigns types, not those after a goal. The notices have the
            // two-number form that isReply accepts, so the recorded ones land in recorded and ours
            // needs them at the same place.
            if (!kicked_off && startsWith(d.text, "(hear ") &&
                d.text.find(" referee kick_off_") != std::string::npos) {
                kicked_off = true;
                for (const std::string& notice : rules.assignTypesAtKickOff()) {
                    ours.push_back(notice);
                }
            }
            rules.noteSent(d.text);
        }
    };
    // The next reply at or after each record, to know what the server had sent before it
    // read a command.
    std::vector<size_t> next_reply(records.size() + 1, records.size());
    // Filled from the back, with one extra slot meaning "no reply left". With 8 records and
    // replies at 3 and 6, next_reply[4] is 6 and next_reply[7] is 8, so a command at 4 is answered
    // after record 5 has been applied.
    for (size_t i = records.size(); i-- > 0;) {
        next_reply[i] = records[i].from_server && isReply(records[i].text) ? i : next_reply[i + 1];
    }

    // -1 stands for no compression; 0 and up, level 0 included, means the server inflates what it
    // reads.
    int compression = -1;
    int command = 0;
    for (size_t i = first + 1; i < records.size(); ++i) {
        const CapturedDatagram& d = records[i];
        if (d.from_server) {
            if (isReply(d.text)) recorded.push_back(d.text);
            continue;
        }
        // Counted before the skips below, so a Quirk's number is the place among all recorded
        // commands, answered or not.
        ++command;
        // The server had sent everything before the next reply when it read the command.
        applyUpTo(std::max(i + 1, next_reply[i]));
        Quirk quirk{0, false, false};
        for (const Quirk& q : quirks) {
            if (q.command == command) quirk = q;
        }
        if (quirk.to_init_port) {
            ours.push_back("(error only_init_allowed_on_init_port)");
            continue;
        }
        // What the server read: compressed bytes it could not inflate arrive raw; a plain
        // datagram read while it inflates vanishes.
        std::string datagram = d.text + (quirk.without_nul ? "" : std::string(1, '\0'));
        if (compression >= 0 && d.compressed.empty()) continue;
        if (compression < 0 && !d.compressed.empty()) datagram = d.compressed;
        // The command ends at the first NUL, but the flag looks at the last byte, and raw
        // compressed bytes may hold a NUL in the middle. Without a NUL, find gives npos and substr
        // takes the whole datagram.
        const CommandAnswer answer = rules.answer(datagram.substr(0, datagram.find('\0')),
                                                  !datagram.empty() && datagram.back() == '\0');
        ours.insert(ours.end(), answer.replies.begin(), answer.replies.end());
        // Taken over only after the answer, so the compression command itself is still read under
        // the old level.
        if (answer.compression_changed) compression = answer.compression_level;
    }
}

TEST(ServerRules, AnswersEveryRecordedCommandAsTheServerDid) {
    struct Case {
        const char* file;
        std::vector<Quirk> quirks;
    } const cases[] = {
        // The first (team_names) went to the coach port, the second had no NUL byte.
        {"handshake-errors-commands.cap", {{30, true, false}, {31, false, true}}},
        {"match-v9.4-realtime.cap", {}},
        {"match-v9.4-synch.cap", {}},
        {"match-v9.4-realtime.opponent-coach.cap", {}},
        {"match-v9.4-synch.opponent-coach.cap", {}},
        {"full-match-synch.cap.gz", {}},
        {"compression.cap", {}},
        {"compression-levels.cap", {}},
        {"old-protocols-v7.cap", {}},
        {"old-protocols-v6.cap", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> recorded, ours;
        replayCommands(c.file, c.quirks, recorded, ours);
        // Counting the equal start lets a failure show the first difference instead of two long
        // lists.
        size_t same = 0;
        while (same < ours.size() && same < recorded.size() && ours[same] == recorded[same]) ++same;
        EXPECT_EQ(same, recorded.size())
            << c.file << ": first difference: ours " << (same < ours.size() ? ours[same] : "(none)")
            << ", recorded " << (same < recorded.size() ? recorded[same] : "(none)");
        // The check above passes when recorded is just the beginning of ours: with 3 recorded and
        // 4 of ours, same is 3. The sizes catch the extra reply.
        EXPECT_EQ(ours.size(), recorded.size()) << c.file;
    }
}

// The cases below are those no recording shows.
class ServerRulesTest : public ::testing::Test {
  protected:
    ServerRulesTest() : rules(settings(), 9.4) {}

    // Only the names are set. The rest keep the values MatchSettings gives them, so a change of
    // those defaults can change the replies expected below.
    static MatchSettings settings() {
        MatchSettings s;
        s.team_name = "ALPHA";
        s.opponent_name = "BETA";
        return s;
    }

    std::vector<std::string> say(const std::string& command) {
        return rules.answer(command, true).replies;
    }

    // Builds the message as the server words it: referee(0, "play_on") notes "(hear 0 referee
    // play_on)".
    void referee(long cycle, const std::string& mode) {
        rules.setCycle(cycle);
        rules.noteSent("(hear " + std::to_string(cycle) + " referee " + mode + ")");
    }

    ServerRules rules;
};

TEST_F(ServerRulesTest, AssignsTheLowestFreeTypesAtKickOffAndCountsThemAsUsed) {
    EXPECT_EQ(
        say("(change_player_type 2 1)"),
        (std::vector<std::string>{"(change_player_type 2 1)", "(ok change_player_type 2 1)"}));
    // The goalie keeps type 0 (no notice); the others take 2, 3, ... skipping 1.
    const std::vector<std::string> notices = rules.assignTypesAtKickOff();
    // Of eleven players the goalie and player 2, who already has type 1, are left out. Players 3
    // to 11 remain and take types 2 to 10.
    ASSERT_EQ(notices.size(), 9u);
    EXPECT_EQ(notices.front(), "(change_player_type 3 2)");
    EXPECT_EQ(notices.back(), "(change_player_type 11 10)");
    // The assignment happens once; a second call has nothing to give.
    EXPECT_TRUE(rules.assignTypesAtKickOff().empty());
    referee(0, "kick_off_l");
    referee(10, "kick_in_l");
    // Player 11 got type 10 in the assignment, so none is left for player 4, while type 11 is
    // still free. back() steps over the change notice, which comes before the ok.
    EXPECT_EQ(say("(change_player_type 4 10)"),
              (std::vector<std::string>{"(warning no_left_of_that_type)"}));
    EXPECT_EQ(say("(change_player_type 4 11)").back(), "(ok change_player_type 4 11)");
}

TEST_F(ServerRulesTest, OlderCoachesGetNoChangeNotices) {
    ServerRules v6(settings(), 6);
    EXPECT_EQ(v6.answer("(change_player_type 2 5)", true).replies,
              (std::vector<std::string>{"(ok change_player_type 2 5)"}));
    EXPECT_TRUE(v6.assignTypesAtKickOff().empty());
}

TEST_F(ServerRulesTest, AnswersFormsAndStates) {
    struct Case {
        const char* command;
        std::vector<std::string> replies;
    } const cases[] = {
        {"hello", {"(error illegal_command_form)"}},
        {"(eye on)", {"(ok eye on)"}},
        {"(compression 9)", {"(ok compression 9)"}},
        {"(compression -7)", {"(ok compression -7)"}},
        {"(compression 3 4)", {"(error illegal_command_form)"}},
        {"(change_player_type 12 goalie)", {"(warning no_such_player)"}},
        {"(change_player_type 5 3 1)", {"(error illegal_command_form)"}},
        {"(change_player_type 5 18)", {"(error out_of_range_player_type)"}},
        {"(team_graphic (1 1 \"8 8 1 1\" \".\tc #FFFFFF\"))", {"(error invalid_xpm_data)"}},
        {"(team_graphic (1 1 \"8 8 1 1\"", {"(error illegal_command_form)"}},
        {"(say (freeform \"a\"b\"))", {"(error could_not_parse_say)"}},
        {"(check_ball)", {"(ok check_ball 0 in_field)"}},
        {"(look)", {"(ok look 0)"}},
        {"(done)", {}},
        {"(bye)", {}},
    };
    // No cycle has been set and no view noted, so check_ball and look answer with cycle 0, and
    // look lists no objects.
    for (const Case& c : cases) EXPECT_EQ(say(c.command), c.replies) << c.command;
    EXPECT_EQ(rules.answer("(compression 4)", true).compression_level, 4);
    // A negative level is acknowledged with its own number, as -7 is above, but -2 is reported as
    // -1, the value replayCommands takes for no compression.
    EXPECT_EQ(rules.answer("(compression -2)", true).compression_level, -1);
    EXPECT_FALSE(rules.answer("(compression 10)", true).compression_changed);
    // These two commands have no reply text, so the flags are the only sign of them in the answer.
    EXPECT_TRUE(rules.answer("(done)", true).done);
    EXPECT_TRUE(rules.answer("(bye)", true).bye);
    EXPECT_EQ(rules.answer("(ear on)", true).kind, "ear");
    // A missing NUL adds a warning in front, but the command is still carried out.
    EXPECT_EQ(rules.answer("(eye on)", false).replies,
              (std::vector<std::string>{"(warning message_not_null_terminated)", "(ok eye on)"}));
}

// A logo tile may use several characters per pixel, as an XPM image may.
TEST_F(ServerRulesTest, TakesTilesOfSeveralCharactersPerPixel) {
    for (const std::string pixel : {"a", "ab", "abc", "abcdefgh"}) {
        // The four XPM numbers are width, height, colours and characters per pixel. With a single
        // colour a row is the pixel repeated 8 times, so "ab" needs rows of 16 characters.
        std::string tile = "(team_graphic (2 3 \"8 8 1 " + std::to_string(pixel.size()) + "\" \"" +
                           pixel + " c #FFFFFF\"";
        std::string row;
        for (int i = 0; i < 8; ++i) row += pixel;
        for (int r = 0; r < 8; ++r) tile += " \"" + row + "\"";
        EXPECT_EQ(say(tile + "))"), std::vector<std::string>{"(ok team_graphic 2 3)"}) << pixel;
        // Dropping the closing quote puts the x inside the last row: for "a" that row has 9
        // characters where 8 are due.
        EXPECT_EQ(say(tile.substr(0, tile.size() - 1) + "x\"))"),
                  std::vector<std::string>{"(error invalid_xpm_data)"})
            << "a row one character too long, " << pixel;
    }
}

TEST_F(ServerRulesTest, LooksAndChecksTheBallOfTheLastView) {
    rules.setCycle(57);
    rules.noteSent("(see_global 57 ((g r) 52.5 0) ((g l) -52.5 0) ((b) -53.1 2.5 0 0))");
    EXPECT_EQ(say("(look)"),
              (std::vector<std::string>{"(ok look 57 ((g r) 52.5 0) ((g l) -52.5 0) ((b) -53.1 "
                                        "2.5 0 0))"}));
    // The ball's x of -53.1 lies beyond the left goal at -52.5, and its y of 2.5 is between the
    // posts.
    EXPECT_EQ(say("(check_ball)"), (std::vector<std::string>{"(ok check_ball 57 goal_l)"}));
    // setCycle is not called for 58, so the 58 in the reply has to come from the view. The ball is
    // between the goals in x, but y -40 is past the side line.
    rules.noteSent("(see_global 58 ((g r) 52.5 0) ((g l) -52.5 0) ((b) 10 -40 0 0))");
    EXPECT_EQ(say("(check_ball)"), (std::vector<std::string>{"(ok check_ball 57 out_of_field)"}));
}

TEST_F(ServerRulesTest, OpensTheFreeformWindowAfterTheWaitPeriodOfPlayOn) {
    referee(0, "kick_off_l");
    referee(0, "play_on");
    const std::string freeform = "(say (freeform \"hello\"))";
    // Play_on starts at 0, so the window opens at 600 and lasts 20 cycles, up to 619. That 1205 is
    // open shows the next window starts at 1200, counted from play_on; a wait of 600 from the
    // close at 620 would end only at 1220.
    struct Case {
        long cycle;
        const char* reply;
    } const cases[] = {
        {599, "(error cannot_say_freeform_while_playon)"}, {600, "(ok say)"},  {619, "(ok say)"},
        {620, "(error cannot_say_freeform_while_playon)"}, {1205, "(ok say)"},
    };
    for (const Case& c : cases) {
        rules.setCycle(c.cycle);
        EXPECT_EQ(say(freeform), std::vector<std::string>{c.reply}) << c.cycle;
    }
}

TEST(SayAlphabet, AcceptsOnlyItsCharacters) {
    EXPECT_TRUE(isSayAlphabetText("(player_types (1 0)(2 -1)) ok+-*/?<>_."));
    // The last letter of the fourth text is two bytes above 127, which are negative where char is
    // signed; they must be refused like the ASCII characters outside the set.
    for (const char* bad : {"a,b", "a\"b", "a\tb", "caf\xc3\xa9", "a#", "a:b"}) {
        EXPECT_FALSE(isSayAlphabetText(bad)) << bad;
    }
}

}  // namespace
}  // namespace vesk
