// Every server message of the recorded matches through the visual sensor and the world model,
// with the coach's time keeping and no network: views, play modes, type notices and what the
// opponent analysis concludes about each substituted opponent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vesk/world/global_world_model.h"
#include "world_test_support.h"

namespace vesk {
namespace {

using namespace world_test;
using GM = GameMode;

// The referee words of the recordings and the mode each one sets, written down from the
// server's vocabulary.
std::pair<GM::Type, SideID> expectedMode(std::string const& word) {
    static std::map<std::string, std::pair<GM::Type, SideID>> const modes = {
        {"before_kick_off", {GM::BeforeKickOff, NEUTRAL}},
        {"play_on", {GM::PlayOn, NEUTRAL}},
        {"kick_off_l", {GM::KickOff, LEFT}},
        {"kick_off_r", {GM::KickOff, RIGHT}},
        {"kick_in_l", {GM::KickIn, LEFT}},
        {"kick_in_r", {GM::KickIn, RIGHT}},
        {"free_kick_r", {GM::FreeKick, RIGHT}},
        {"free_kick_fault_l", {GM::FreeKickFault, LEFT}},
        {"corner_kick_l", {GM::CornerKick, LEFT}},
        {"goal_kick_r", {GM::GoalKick, RIGHT}},
        {"half_time", {GM::HalfTime, NEUTRAL}},
    };
    auto const it = modes.find(word);
    if (it != modes.end()) return it->second;
    if (word.compare(0, 7, "goal_l_") == 0) return {GM::AfterGoal, LEFT};
    ADD_FAILURE() << "unexpected referee word " << word;
    return {GM::UnknownMode, NEUTRAL};
}

// One period in which an opponent's type was open: from the server's notice to the analysis'
// conclusion; when the match or the player's time on the field ended first, the types the
// analysis still held possible in the last view.
struct Analysis {
    int unum = 0;
    GameTime noticed;
    int concluded = -1;  // -1: none
    GameTime at;
    std::vector<int> open_types;
    bool replaced = false;  // the player was substituted again
};

struct MatchResult {
    int views_after_kick_off = 0;
    int referee_words = 0;
    std::vector<Analysis> analyses;
    std::string errors;
    std::string progress;
};

// Checks every view after the kick-off against the text of the view: the ball's numbers and
// eleven players of each side with the numbers 1 to 11.
void checkView(GlobalWorldModel const& world, std::string const& text) {
    double b[4] = {0, 0, 0, 0};
    char const* ball = std::strstr(text.c_str(), "((b) ");
    ASSERT_TRUE(ball != nullptr &&
                std::sscanf(ball, "((b) %lf %lf %lf %lf)", &b[0], &b[1], &b[2], &b[3]) == 4)
        << text;
    EXPECT_EQ(world.ball().pos().x, b[0]);
    EXPECT_EQ(world.ball().pos().y, b[1]);
    EXPECT_EQ(world.ball().vel().x, b[2]);
    EXPECT_EQ(world.ball().vel().y, b[3]);
    EXPECT_EQ(world.players().size(), 22u) << world.time();
    for (auto const* side : {&world.playersLeft(), &world.playersRight()}) {
        EXPECT_EQ(side->size(), 11u) << world.time();
        int seen = 0;
        for (GlobalPlayerObject const* p : *side) seen |= 1 << p->unum();
        EXPECT_EQ(seen, 0xffe) << world.time();
    }
}

MatchResult replayMatch(std::string const& file) {
    std::vector<CapturedDatagram> const records = readRecording(file);
    MatchResult result;
    GlobalWorldModel world;
    world.setTypeInference(GlobalWorldModel::CLASSIC_INFERENCE);
    Replay replay(world);
    bool kicked_off = false;
    std::map<int, std::size_t> open;  // unum -> its latest analysis

    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (CapturedDatagram const& d : records) {
        if (!d.from_server) continue;
        Replay::Kind const kind = replay.feed(d.text);
        if (kind == Replay::REFEREE) {
            ++result.referee_words;
            std::string const& word = replay.word();
            if (word.compare(0, 9, "kick_off_") == 0) kicked_off = true;
            if (word != "time_up" && word != "time_over") {
                auto const expected = expectedMode(word);
                EXPECT_EQ(world.gameMode().type(), expected.first) << word;
                EXPECT_EQ(world.gameMode().side(), expected.second) << word;
                EXPECT_EQ(world.time(), replay.current()) << word;
            }
        }
        if (kind == Replay::VIEW) {
            EXPECT_EQ(world.seeTime(), replay.current());
            if (kicked_off) {
                ++result.views_after_kick_off;
                checkView(world, d.text);
            }
            for (auto const& [unum, index] : open) {
                Analysis& a = result.analyses[index];
                if (a.concluded != -1) continue;
                int const type = world.heteroID(world.theirSide(), unum);
                if (type != -1) {
                    a.concluded = type;
                    a.at = replay.current();
                    continue;
                }
                std::vector<int> const& excluded = world.analyzer().opponent(unum)->excluded;
                a.open_types.clear();
                for (std::size_t id = 0; id < excluded.size(); ++id) {
                    if (excluded[id] == 0) a.open_types.push_back(int(id));
                }
            }
        }
        if (kind == Replay::TYPE_CHANGE && replay.substitutedOpponent() != 0) {
            int const unum = replay.substitutedOpponent();
            if (open.count(unum) != 0) result.analyses[open[unum]].replaced = true;
            open[unum] = result.analyses.size();
            Analysis fresh;
            fresh.unum = unum;
            fresh.noticed = replay.current();
            result.analyses.push_back(fresh);
        }
    }
    result.progress = testing::internal::GetCapturedStdout();
    result.errors = testing::internal::GetCapturedStderr();
    return result;
}

using Timeline = std::map<int, std::vector<std::pair<long, int>>>;  // unum -> (from cycle, type)

struct MatchCase {
    char const* file;
    int views_after_kick_off;
    int referee_words;
    // The opponents' types as the server's game log shows them.
    Timeline truth;
    // What the analysis writes.
    std::string progress;
};

// The other team's coach of ALPHA changed ten types before the kick-off.
Timeline const ALPHA_TYPES = {
    {1, {{0, 0}}},  {2, {{0, 8}}},  {3, {{0, 16}}}, {4, {{0, 3}}},   {5, {{0, 6}}},  {6, {{0, 9}}},
    {7, {{0, 10}}}, {8, {{0, 12}}}, {9, {{0, 15}}}, {10, {{0, 17}}}, {11, {{0, 4}}},
};

// The server gave BETA the types 1 to 10 at the kick-off; BETA's coach then substituted three
// players, each at the cycle given.
Timeline betaTypes(long sub3, long sub7, long sub10) {
    return {
        {1, {{0, 0}}},
        {2, {{0, 1}}},
        {3, {{0, 2}, {sub3, 17}}},
        {4, {{0, 3}}},
        {5, {{0, 4}}},
        {6, {{0, 5}}},
        {7, {{0, 6}, {sub7, 16}}},
        {8, {{0, 7}}},
        {9, {{0, 8}}},
        {10, {{0, 9}, {sub10, 15}}},
        {11, {{0, 10}}},
    };
}

int trueType(Timeline const& truth, int unum, long cycle) {
    int type = 0;
    for (auto const& [from, t] : truth.at(unum)) {
        if (from <= cycle) type = t;
    }
    return type;
}

std::string typeList(std::vector<int> const& types) {
    std::string out;
    for (int t : types) out += (out.empty() ? "" : " ") + std::to_string(t);
    return "{" + out + "}";
}

TEST(RecordedMatchTest, ViewsModesAndOpponentTypesOfEveryRecordedMatch) {
    loadRecordedParameters();
    MatchCase const cases[] = {
        {"match-v9.4-realtime.cap", 870, 36, betaTypes(120, 152, 197),
         "[76, 0] ALPHA Coach: determined opponent 3 type = 2\n"
         "[76, 0] ALPHA Coach: determined opponent 11 type = 10\n"
         "[407, 0] ALPHA Coach: determined opponent 4 type = 3\n"},
        {"match-v9.4-synch.cap", 840, 34, betaTypes(32, 117, 183),
         "[29, 0] ALPHA Coach: determined opponent 3 type = 2\n"
         "[76, 0] ALPHA Coach: determined opponent 4 type = 3\n"
         "[271, 0] ALPHA Coach: determined opponent 6 type = 5\n"},
        {"full-match-synch.cap.gz", 6980, 246, betaTypes(41, 63, 64),
         "[365, 0] ALPHA Coach: determined opponent 3 type = 17\n"
         "[1579, 0] ALPHA Coach: determined opponent 4 type = 3\n"
         "[2224, 0] ALPHA Coach: determined opponent 2 type = 1\n"
         "[4990, 0] ALPHA Coach: determined opponent 6 type = 5\n"
         "[5531, 0] ALPHA Coach: determined opponent 9 type = 8\n"},
        {"match-v9.4-realtime.opponent-coach.cap", 870, 36, ALPHA_TYPES,
         "[200, 0] BETA Coach: determined opponent 4 type = 3\n"},
        {"match-v9.4-synch.opponent-coach.cap", 839, 34, ALPHA_TYPES,
         "[170, 0] BETA Coach: determined opponent 10 type = 17\n"},
        {"full-match-synch.opponent-coach.cap.gz", 6979, 246, ALPHA_TYPES,
         "[629, 0] BETA Coach: determined opponent 10 type = 17\n"
         "[2913, 0] BETA Coach: determined opponent 6 type = 9\n"
         "[3017, 0] BETA Coach: determined opponent 4 type = 3\n"
         "[4866, 0] BETA Coach: determined opponent 7 type = 10\n"
         "[5497, 0] BETA Coach: determined opponent 2 type = 8\n"},
    };
    for (MatchCase const& c : cases) {
        SCOPED_TRACE(c.file);
        MatchResult const r = replayMatch(c.file);
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(r.views_after_kick_off, c.views_after_kick_off);
        EXPECT_EQ(r.referee_words, c.referee_words);
        EXPECT_EQ(r.progress, c.progress);
        // Every conclusion is the true type, and an open analysis never ruled the true type out.
        for (Analysis const& a : r.analyses) {
            int const truth = trueType(c.truth, a.unum, a.noticed.cycle() + 1);
            std::printf("%s: opponent %d, noticed at %s, true type %d, ", c.file, a.unum,
                        (std::ostringstream() << a.noticed).str().c_str(), truth);
            if (a.concluded != -1) {
                std::printf("concluded %d at %s\n", a.concluded,
                            (std::ostringstream() << a.at).str().c_str());
                EXPECT_EQ(a.concluded, trueType(c.truth, a.unum, a.at.cycle())) << a.unum;
            } else {
                std::printf("none; open %s: %s\n",
                            a.replaced ? "when substituted again" : "at the end",
                            typeList(a.open_types).c_str());
                EXPECT_NE(std::find(a.open_types.begin(), a.open_types.end(), truth),
                          a.open_types.end())
                    << a.unum;
            }
        }
    }
}

// The protocol-18 match marks every player who kicked the ball in the last cycle: the model
// keeps exactly the marks of each view, 122 in the whole match.
TEST(RecordedMatchTest, KickMarksOfTheProtocol18MatchAreKept) {
    loadRecordedParameters();
    GlobalWorldModel world;
    Replay replay(world);
    int views = 0;
    int kicks = 0;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (CapturedDatagram const& d : readRecording("match-v18-synch.cap")) {
        // The types of this match are not those the process holds: its parameters stay out.
        if (!d.from_server || d.text.compare(0, 7, "(player") == 0 ||
            d.text.compare(0, 13, "(server_param") == 0) {
            continue;
        }
        if (replay.feed(d.text) != Replay::VIEW) continue;
        ++views;
        int marks = 0;
        for (std::size_t at = d.text.find(" k)"); at != std::string::npos;
             at = d.text.find(" k)", at + 1)) {
            ++marks;
        }
        int kept = 0;
        for (GlobalPlayerObject const& p : world.players()) kept += p.kicked() ? 1 : 0;
        EXPECT_EQ(kept, marks) << d.text;
        kicks += kept;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_GT(views, 900);
    EXPECT_EQ(kicks, 122);
}

}  // namespace
}  // namespace vesk
