/*
 * Turns recorded capture files into replay scripts and checks what comes out: which server
 * datagrams stay as entries, which replies are dropped, which match settings are read, and where
 * the extra steps are marked. Most tests go through load(), which reads the capture and then
 * builds the script from its records, and then inspect the entries, settings and flags. The
 * expected counts and texts belong to the particular recordings, so replacing a capture means
 * working them out again. The tests of cycle ranges and of versions sharing a form need no
 * recording.
 */
#include "tools/replay/replay_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vesk {
namespace {

// The build has to define the macro. As a std::string it can be joined to "/" and a file name with
// +.
const std::string DATA = VESK_TEST_DATA_DIR;

// A handshake of 0 takes the whole file; 1 and up picks that init exchange. The checks are
// EXPECT_* because ASSERT_* needs a function that returns void, so after a failure the test goes
// on with whatever script there is.
ReplayScript load(const std::string& file, int handshake = 0) {
    std::vector<CapturedDatagram> records;
    std::string error;
    ReplayScript script;
    EXPECT_TRUE(readCaptureFile(DATA + "/" + file, records, error)) << error;
    EXPECT_TRUE(buildReplayScript(records, handshake, script, error)) << error;
    return script;
}

size_t countKind(const ReplayScript& script, EntryKind kind) {
    return std::count_if(script.entries.begin(), script.entries.end(),
                         [&](const ScriptEntry& e) { return e.kind == kind; });
}

TEST(ReplayScript, KeepsTheServersOwnDatagramsAndDropsRepliesToTheRecordingCoach) {
    const ReplayScript script = load("match-v9.4-synch.cap");
    EXPECT_EQ(script.init_reply, "(init l ok)");
    EXPECT_FALSE(script.refused);
    EXPECT_TRUE(script.synchronous);
    EXPECT_EQ(countKind(script, EntryKind::VIEW), 958u);
    EXPECT_EQ(countKind(script, EntryKind::THINK), 958u);
    // 1 eye, 24 tiles, 10 changes (notice and ok each), 5 say, 1 refused say.
    EXPECT_EQ(script.dropped_replies, 1u + 24u + 20u + 5u + 1u);
    // rfind with position 0 can match only at the start, so a kept entry may contain "(ok "
    // further in but may not begin with it.
    for (const ScriptEntry& e : script.entries) {
        EXPECT_TRUE(e.text.rfind("(ok ", 0) != 0 && e.text.rfind("(error ", 0) != 0) << e.text;
    }
    EXPECT_EQ(script.settings.team_name, "ALPHA");
    EXPECT_EQ(script.settings.opponent_name, "BETA");
    EXPECT_EQ(script.settings.side, 'l');
    EXPECT_EQ(script.settings.pt_max, 1);
    EXPECT_EQ(script.settings.subs_max, 3);
    EXPECT_EQ(script.settings.player_types, 18);

    // The eye of the recording coach went on right before the first view.
    const auto first_view =
        std::find_if(script.entries.begin(), script.entries.end(),
                     [](const ScriptEntry& e) { return e.kind == EntryKind::VIEW; });
    EXPECT_TRUE(first_view->eye_sync_before);
    // Together with the check above, a count of 1 ties the mark to the first view and to no other
    // entry.
    EXPECT_EQ(std::count_if(script.entries.begin(), script.entries.end(),
                            [](const ScriptEntry& e) { return e.eye_sync_before; }),
              1);
}

TEST(ReplayScript, PlacesTheKickOffAssignmentByTheCoachsSide) {
    struct Case {
        const char* file;
        const char* marked;  // the entry the server's own assignment goes out before
    } const cases[] = {
        // Left: before the opponents' notices that precede the kick-off.
        {"match-v9.4-synch.cap", "(change_player_type 2)"},
        {"handshake-errors-commands.cap", "(change_player_type 2)"},
        // Right: the left team's notices came first, so right before the kick-off.
        {"match-v9.4-synch.opponent-coach.cap", "(hear 0 referee kick_off_l)"},
    };
    for (const Case& c : cases) {
        const ReplayScript script = load(c.file);
        std::vector<std::string> marked;
        for (const ScriptEntry& e : script.entries) {
            if (e.assign_types_before) marked.push_back(e.text);
        }
        // Comparing whole vectors demands exactly one marked entry: a missing mark or a second one
        // fails as much as a wrong place.
        EXPECT_EQ(marked, std::vector<std::string>{c.marked}) << c.file;
    }
}

TEST(ReplayScript, GivesEveryEntryTheCycleOfTheLastViewOrHear) {
    const ReplayScript script = load("match-v9.4-realtime.cap");
    // Rising order alone would also hold if the cycles all stayed 0, so the goal at 415 and the
    // final 600 pin real values.
    long last = 0;
    for (const ScriptEntry& e : script.entries) {
        EXPECT_GE(e.cycle, last) << e.text;
        last = e.cycle;
        if (e.text.rfind("(hear 415 referee goal_l_1)", 0) == 0) {
            EXPECT_EQ(e.cycle, 415);
        }
    }
    EXPECT_EQ(last, 600);
}

TEST(ReplayScript, ReadsSettingsOfTheOlderProtocols) {
    const ReplayScript v7 = load("old-protocols-v7.cap");
    EXPECT_EQ(v7.settings.player_types, 18);
    EXPECT_EQ(v7.settings.subs_max, 3);
    EXPECT_EQ(v7.settings.pt_max, 1);
    EXPECT_DOUBLE_EQ(v7.version, 7.0);
    const ReplayScript v6 = load("old-protocols-v6.cap");
    EXPECT_EQ(v6.settings.opponent_name, "BETA");
    EXPECT_EQ(countKind(v6, EntryKind::VIEW), 194u);
}

TEST(ReplayScript, PicksOneInitExchangeOfAHandshakeRecording) {
    struct Case {
        int handshake;
        const char* reply;
        size_t entries;
    } const cases[] = {
        {0, "(error no_such_team)", 0},  // the whole file: its first exchange is a refusal
        {1, "(error no_such_team)", 0},
        {2, "(init r ok)", 20},                   // server_param, player_param and 18 player_type
        {10, "(error illegal_command_form)", 0},  // "(init)"
        {12, "(init l ok)", 20},
        {13, "(error connection_failed)", 0},
    };
    for (const Case& c : cases) {
        const ReplayScript script = load("handshake-errors-init.cap", c.handshake);
        EXPECT_EQ(script.init_reply, c.reply) << c.handshake;
        // The second character tells the replies apart: 'e' in "(error ...", 'i' in "(init ...".
        EXPECT_EQ(script.refused, c.reply[1] == 'e') << c.handshake;
        // With handshake 0 the script covers the whole file, so the 0 in that row's entries column
        // is not compared.
        if (c.handshake > 0) {
            EXPECT_EQ(script.entries.size(), c.entries) << c.handshake;
        }
    }
    std::vector<CapturedDatagram> records;
    std::string error;
    ReplayScript script;
    ASSERT_TRUE(readCaptureFile(DATA + "/handshake-errors-init.cap", records, error));
    // One past the highest exchange in the table: a number with no exchange behind it has to fail
    // and leave a message.
    EXPECT_FALSE(buildReplayScript(records, 14, script, error));
    EXPECT_FALSE(error.empty());
}

TEST(CycleRanges, ParsesListsOfRanges) {
    struct Case {
        const char* text;
        bool ok;
        // Both ends belong to a range, and a single number becomes a range of one: "600" gives
        // {600, 600}.
        std::vector<std::pair<long, long>> ranges;
    } const cases[] = {
        {"0", true, {{0, 0}}}, {"0-0,120-130,600", true, {{0, 0}, {120, 130}, {600, 600}}},
        {"", false, {}},       {"5-3", false, {}},
        {"-3", false, {}},     {"1,,2", false, {}},
        {"1-", false, {}},     {"a-b", false, {}},
        {"1 -2", false, {}},   {"+4", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<CycleRange> ranges;
        EXPECT_EQ(parseCycleRanges(c.text, ranges), c.ok) << c.text;
        if (!c.ok) continue;
        // This has to stop the test, since the loop below indexes c.ranges by the size of the
        // parsed list.
        ASSERT_EQ(ranges.size(), c.ranges.size()) << c.text;
        for (size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_EQ(ranges[i].first, c.ranges[i].first) << c.text;
            EXPECT_EQ(ranges[i].last, c.ranges[i].second) << c.text;
        }
    }
    std::vector<CycleRange> ranges;
    // 1 falls in the gap between the ranges, 20 is the last cycle inside and 21 the first one
    // after.
    ASSERT_TRUE(parseCycleRanges("0,10-20", ranges));
    EXPECT_TRUE(cycleInRanges(0, ranges));
    EXPECT_FALSE(cycleInRanges(1, ranges));
    EXPECT_TRUE(cycleInRanges(20, ranges));
    EXPECT_FALSE(cycleInRanges(21, ranges));
}

// A recording of one version serves the coaches that get the same messages: every version
// from 14 on gets the newest form.
TEST(ReplayScript, VersionsFrom14OnShareTheServersForm) {
    // Below 14 even small steps count: 9 and 9.4 differ, and 13.9 is not rounded up to 14. Each
    // pair is tried both ways round, so the answer may not depend on which version is the recorded
    // one.
    const struct {
        double a;
        double b;
        bool same;
    } cases[] = {
        {18, 18, true},   {19, 18, true},  {14, 19, true},  {13, 18, false},
        {9.4, 9.4, true}, {9, 9.4, false}, {7, 9.4, false}, {13.9, 14, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameServerForm(c.a, c.b), c.same) << c.a << " " << c.b;
        EXPECT_EQ(sameServerForm(c.b, c.a), c.same) << c.b << " " << c.a;
    }
}

}  // namespace
}  // namespace vesk
