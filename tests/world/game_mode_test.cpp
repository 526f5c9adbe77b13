/*
 * Checks GameMode and GameTime from two directions: tables of referee words with the mode each
 * must set, and recorded matches replayed word by word. In most tests a fresh GameMode takes words
 * through update, and then its type, side, time, score, predicates and printed line are compared
 * with the table. readRecording turns a capture into referee words and view cycles in arrival
 * order, so a test can apply just the words that came before a view. The replay tests hold the
 * modes against the clock the server really showed. The last test covers parseRefereeCard, whose
 * words must leave the mode as it was.
 */
#include "vesk/world/game_mode.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/replay/capture_file.h"

namespace vesk {
namespace {

// The directory comes from a macro that must be defined when this is compiled. Holding it as a
// std::string lets readRecording join it to a slash and a file name with plain +.
std::string const DATA = VESK_TEST_DATA_DIR;

using GM = GameMode;

// Each unequal pair differs in a single field, the stopped count (3 against 2) or the cycle (120
// against 121), so a comparison that looked at one field alone would fail one of the two.
TEST(GameTimeTest, ComparesAndPrintsBothFields) {
    GameTime t(120, 3);
    std::ostringstream os;
    os << t << ' ' << GameTime();
    EXPECT_EQ(os.str(), "[120, 3] [0, 0]");
    EXPECT_TRUE(t == GameTime(120, 3));
    EXPECT_TRUE(t != GameTime(120, 2));
    EXPECT_TRUE(t != GameTime(121, 3));
    // The stopped count goes from 3 back to 0 here, which shows that assign replaces both fields
    // and keeps nothing of the old time.
    t.assign(7, 0);
    EXPECT_EQ(t.cycle(), 7);
    EXPECT_EQ(t.stopped(), 0);
}

// A fresh mode has cycle -1, unlike a default GameTime, which is [0, 0]. The clock test further
// down relies on this: it takes a cycle below 0 to mean that no referee word has been applied yet.
TEST(GameModeTest, StartsBeforeKickOffAtMinusOne) {
    GameMode mode;
    EXPECT_EQ(mode.type(), GM::BeforeKickOff);
    EXPECT_EQ(mode.side(), NEUTRAL);
    EXPECT_EQ(mode.time(), GameTime(-1, 0));
    EXPECT_EQ(mode.scoreLeft(), 0);
    EXPECT_EQ(mode.scoreRight(), 0);
    EXPECT_TRUE(mode.isServerCycleStoppedMode());
    EXPECT_EQ(mode.getServerPlayMode(), 1);
}

// Every referee word with what it means and what the predicates and the server numbering say
// about the mode it sets. Columns: word, type, side, server number, cycle stopped, game end,
// penalty, our set play for LEFT, our set play for RIGHT.
struct WordCase {
    char const* word;
    GM::Type type;
    // The side the mode keeps, which need not be the letter in the word: foul_l is stored as a
    // free kick for RIGHT, and penalty_winner_l ends the game with NEUTRAL.
    SideID side;
    // Several words can share a number, so it can't serve as a key back to the word: play_on and
    // drop_ball both give 3, and foul_l gives 9 just as free_kick_r does.
    int server;
    bool stopped;
    bool end;
    bool penalty;
    // For offside, back pass, free kick fault and catch fault the mode's side is the one that
    // committed it, so the set play belongs to the other: offside_l is false here and true for
    // RIGHT. For kicks and a goalie catch the mode's own side has it. The penalty modes are
    // nobody's set play.
    bool ours_left;
    bool ours_right;
};

// Rows with the same type and side must agree in all later columns, since the predicates are asked
// of the mode and not of the word. When adding a row, raise the count checked at the start of the
// test below.
WordCase const WORDS[] = {
    {"before_kick_off", GM::BeforeKickOff, NEUTRAL, 1, true, false, false, false, false},
    {"time_over", GM::TimeOver, NEUTRAL, 2, false, true, false, false, false},
    {"play_on", GM::PlayOn, NEUTRAL, 3, false, false, false, false, false},
    {"kick_off_l", GM::KickOff, LEFT, 4, false, false, false, true, false},
    {"kick_off_r", GM::KickOff, RIGHT, 5, false, false, false, false, true},
    {"kick_in_l", GM::KickIn, LEFT, 6, false, false, false, true, false},
    {"kick_in_r", GM::KickIn, RIGHT, 7, false, false, false, false, true},
    {"free_kick_l", GM::FreeKick, LEFT, 8, false, false, false, true, false},
    {"free_kick_r", GM::FreeKick, RIGHT, 9, false, false, false, false, true},
    {"corner_kick_l", GM::CornerKick, LEFT, 10, false, false, false, true, false},
    {"corner_kick_r", GM::CornerKick, RIGHT, 11, false, false, false, false, true},
    {"goal_kick_l", GM::GoalKick, LEFT, 12, false, false, false, true, false},
    {"goal_kick_r", GM::GoalKick, RIGHT, 13, false, false, false, false, true},
    {"drop_ball", GM::PlayOn, NEUTRAL, 3, false, false, false, false, false},
    {"offside_l", GM::Offside, LEFT, 17, true, false, false, false, true},
    {"offside_r", GM::Offside, RIGHT, 18, true, false, false, true, false},
    {"back_pass_l", GM::BackPass, LEFT, 32, true, false, false, false, true},
    {"back_pass_r", GM::BackPass, RIGHT, 33, true, false, false, true, false},
    {"free_kick_fault_l", GM::FreeKickFault, LEFT, 34, true, false, false, false, true},
    {"free_kick_fault_r", GM::FreeKickFault, RIGHT, 35, true, false, false, true, false},
    {"catch_fault_l", GM::CatchFault, LEFT, 36, true, false, false, false, true},
    {"catch_fault_r", GM::CatchFault, RIGHT, 37, true, false, false, true, false},
    {"indirect_free_kick_l", GM::IndirectFreeKick, LEFT, 38, false, false, false, true, false},
    {"indirect_free_kick_r", GM::IndirectFreeKick, RIGHT, 39, false, false, false, false, true},
    {"penalty_setup_l", GM::PenaltySetup, LEFT, 40, false, false, true, false, false},
    {"penalty_setup_r", GM::PenaltySetup, RIGHT, 41, false, false, true, false, false},
    {"penalty_ready_l", GM::PenaltyReady, LEFT, 42, false, false, true, false, false},
    {"penalty_ready_r", GM::PenaltyReady, RIGHT, 43, false, false, true, false, false},
    {"penalty_taken_l", GM::PenaltyTaken, LEFT, 44, false, false, true, false, false},
    {"penalty_taken_r", GM::PenaltyTaken, RIGHT, 45, false, false, true, false, false},
    {"penalty_miss_l", GM::PenaltyMiss, LEFT, 46, false, false, true, false, false},
    {"penalty_miss_r", GM::PenaltyMiss, RIGHT, 47, false, false, true, false, false},
    {"penalty_score_l", GM::PenaltyScore, LEFT, 48, false, false, true, false, false},
    {"penalty_score_r", GM::PenaltyScore, RIGHT, 49, false, false, true, false, false},
    {"half_time", GM::HalfTime, NEUTRAL, 21, false, false, false, false, false},
    {"time_extended", GM::TimeExtend, NEUTRAL, 50, false, false, false, false, false},
    {"time_up_without_a_team", GM::TimeOver, NEUTRAL, 2, false, true, false, false, false},
    {"time_up", GM::TimeOver, NEUTRAL, 2, false, true, false, false, false},
    {"foul_l", GM::FreeKick, RIGHT, 9, false, false, false, false, true},
    {"foul_r", GM::FreeKick, LEFT, 8, false, false, false, true, false},
    {"goalie_catch_ball_l", GM::GoalieCatch, LEFT, 50, false, false, false, true, false},
    {"goalie_catch_ball_r", GM::GoalieCatch, RIGHT, 50, false, false, false, false, true},
    {"penalty_onfield_l", GM::PenaltyOnfield, LEFT, 50, false, false, true, false, false},
    {"penalty_onfield_r", GM::PenaltyOnfield, RIGHT, 50, false, false, true, false, false},
    {"penalty_foul_l", GM::PenaltyFoul, LEFT, 50, false, false, true, false, false},
    {"penalty_foul_r", GM::PenaltyFoul, RIGHT, 50, false, false, true, false, false},
    {"penalty_winner_l", GM::TimeOver, NEUTRAL, 2, false, true, false, false, false},
    {"penalty_winner_r", GM::TimeOver, NEUTRAL, 2, false, true, false, false, false},
    {"penalty_draw", GM::TimeOver, NEUTRAL, 2, false, true, false, false, false},
};

// Runs parse and update on the same word, so the two can't drift apart: the pair parse returns
// must be the type and side that update then stores.
TEST(GameModeTest, EveryRefereeWordSetsItsModeAndPredicates) {
    // Pins the number of rows, so that one dropped or added by accident is noticed; a wanted
    // change to the table has to change this number too.
    EXPECT_EQ(sizeof(WORDS) / sizeof(WORDS[0]), 49u);
    for (WordCase const& c : WORDS) {
        GameMode mode;
        std::pair<GM::Type, SideID> parsed = mode.parse(c.word);
        EXPECT_EQ(parsed.first, c.type) << c.word;
        EXPECT_EQ(parsed.second, c.side) << c.word;

        // A new mode for each row keeps one word from influencing the next. The time [42, 1]
        // differs from the initial [-1, 0] in both fields, so the later check proves that update
        // stored it. If a word is refused, the assertion ends the whole test, as the checks after
        // it would only describe the untouched initial mode.
        ASSERT_TRUE(mode.update(c.word, GameTime(42, 1))) << c.word;
        EXPECT_EQ(mode.type(), c.type) << c.word;
        EXPECT_EQ(mode.side(), c.side) << c.word;
        EXPECT_EQ(mode.time(), GameTime(42, 1)) << c.word;
        EXPECT_EQ(mode.getServerPlayMode(), c.server) << c.word;
        EXPECT_EQ(mode.isServerCycleStoppedMode(), c.stopped) << c.word;
        EXPECT_EQ(mode.isGameEndMode(), c.end) << c.word;
        EXPECT_EQ(mode.isPenaltyKickMode(), c.penalty) << c.word;
        EXPECT_EQ(mode.isOurSetPlay(LEFT), c.ours_left) << c.word;
        EXPECT_EQ(mode.isOurSetPlay(RIGHT), c.ours_right) << c.word;
        // No word of this table touches the match score. That includes penalty_score_l and
        // penalty_score_r, which set a mode but add no goal.
        EXPECT_EQ(mode.scoreLeft(), 0) << c.word;
        EXPECT_EQ(mode.scoreRight(), 0) << c.word;
    }
}

// The number in a goal word is the side's new total and replaces the old one; it isn't added. From
// 10 : 20, goal_l_3 gives 3 : 20. The number is read from its leading part: 3x counts as 3, x7 or
// nothing after the underscore as 0, -2 stays negative, and a value too large for int stops at
// INT_MAX. Only the bare goal_l and goal_r leave both totals alone.
TEST(GameModeTest, GoalWordsCarryTheScoringSidesTotal) {
    struct Case {
        char const* word;
        SideID side;
        int left;
        int right;
    } const cases[] = {
        {"goal_l_3", LEFT, 3, 20},  {"goal_r_12", RIGHT, 10, 12},
        {"goal_l_3x", LEFT, 3, 20}, {"goal_lx", LEFT, 0, 20},
        {"goal_r_", RIGHT, 10, 0},  {"goal_l_-2", LEFT, -2, 20},
        {"goal_l_x7", LEFT, 0, 20}, {"goal_l", LEFT, 10, 20},
        {"goal_r", RIGHT, 10, 20},  {"goal_l_99999999999999999999", LEFT, INT_MAX, 20},
    };
    for (auto const& c : cases) {
        GameMode mode;
        // Earlier goals leave 10 : 20; the side not scoring keeps its total.
        mode.update("goal_l_10", GameTime(1, 0));
        // Both totals start at values other than 0, so a total set to 0 by a word without digits
        // can be told from one left as it was.
        mode.update("goal_r_20", GameTime(2, 0));
        ASSERT_TRUE(mode.update(c.word, GameTime(3, 0))) << c.word;
        EXPECT_EQ(mode.type(), GM::AfterGoal) << c.word;
        EXPECT_EQ(mode.side(), c.side) << c.word;
        EXPECT_EQ(mode.scoreLeft(), c.left) << c.word;
        EXPECT_EQ(mode.scoreRight(), c.right) << c.word;
        EXPECT_TRUE(mode.isServerCycleStoppedMode()) << c.word;
        // The server number of AfterGoal depends on the side that scored, 14 for LEFT and 15 for
        // RIGHT.
        EXPECT_EQ(mode.getServerPlayMode(), c.side == LEFT ? 14 : 15) << c.word;
    }
}

// The goal kick words share the prefix goal_ with the goals and must be told apart before a side
// and a total are read. The score of 2 : 0 set first has to survive both parses.
TEST(GameModeTest, GoalKickIsNeverAGoal) {
    GameMode mode;
    mode.update("goal_l_2", GameTime(1, 0));
    EXPECT_EQ(mode.parse("goal_kick_r"), std::make_pair(GM::GoalKick, RIGHT));
    EXPECT_EQ(mode.parse("goal_kick_l"), std::make_pair(GM::GoalKick, LEFT));
    EXPECT_EQ(mode.scoreLeft(), 2);
    EXPECT_EQ(mode.scoreRight(), 0);
}

// Apart from the number in goal words, a word has to match exactly. The list holds near misses:
// other case, a blank before or after, a missing or unknown side letter, and a closing bracket
// left over from the message. Each gives UnknownMode with NEUTRAL from parse.
TEST(GameModeTest, UnknownWordsChangeNothing) {
    char const* const words[] = {"PLAY_ON",  "",         "play_on ", " play_on", "goal",    "goal_",
                                 "goal_x_1", "Goal_l_1", "kick_off", "foul",     "play_on)"};
    for (char const* word : words) {
        GameMode mode;
        // Starts from a goal at [100, 2] so that type, side, time and score all differ from those
        // of a fresh mode; a refused word that reset any of them would be seen.
        mode.update("goal_l_1", GameTime(100, 2));
        EXPECT_EQ(mode.parse(word), std::make_pair(GM::UnknownMode, NEUTRAL)) << word;
        // The refused word comes with a later time on purpose: the mode must stay at [100, 2],
        // since its time is that of the last accepted word.
        EXPECT_FALSE(mode.update(word, GameTime(101, 0))) << word;
        EXPECT_EQ(mode.type(), GM::AfterGoal) << word;
        EXPECT_EQ(mode.side(), LEFT) << word;
        EXPECT_EQ(mode.time(), GameTime(100, 2)) << word;
        EXPECT_EQ(mode.scoreLeft(), 1) << word;
    }
}

// After a goalie catch, a free kick for the same side at exactly the same time leaves the type at
// GoalieCatch. If side, cycle or stopped count differs, the free kick takes over. What counts is
// the meaning, not the spelling: foul_r means a free kick for LEFT, so at [100, 0] it too keeps
// the catch of LEFT, while foul_l gives RIGHT the free kick.
TEST(GameModeTest, GoalieCatchHoldsThroughTheFreeKickOfTheSameTime) {
    struct Case {
        GameTime free_kick_time;
        char const* free_kick;
        GM::Type type;
        SideID side;
    } const cases[] = {
        {GameTime(100, 0), "free_kick_l", GM::GoalieCatch, LEFT},
        {GameTime(101, 0), "free_kick_l", GM::FreeKick, LEFT},
        {GameTime(100, 1), "free_kick_l", GM::FreeKick, LEFT},
        {GameTime(100, 0), "free_kick_r", GM::FreeKick, RIGHT},
        {GameTime(100, 0), "foul_l", GM::FreeKick, RIGHT},
        {GameTime(100, 0), "foul_r", GM::GoalieCatch, LEFT},
        {GameTime(100, 0), "play_on", GM::PlayOn, NEUTRAL},
    };
    for (auto const& c : cases) {
        GameMode mode;
        mode.update("goalie_catch_ball_l", GameTime(100, 0));
        // update returns true even when the catch is kept, so its result says that the word was
        // understood, not that the type changed.
        ASSERT_TRUE(mode.update(c.free_kick, c.free_kick_time)) << c.free_kick;
        EXPECT_EQ(mode.type(), c.type) << c.free_kick << " at " << c.free_kick_time;
        EXPECT_EQ(mode.side(), c.side) << c.free_kick << " at " << c.free_kick_time;
        EXPECT_EQ(mode.time(), c.free_kick_time) << c.free_kick;
    }
}

// The expected lines are compared character for character, blanks and final newline included,
// because print ends the line itself. Some type words follow the time after a blank and others
// directly, as in [415, 0]goal_? Left. The words are those of the type, not of the referee:
// time_up prints game_over, and foul_l prints free_kick with Right.
TEST(GameModeTest, PrintsTimeTypeAndSideWords) {
    struct Case {
        char const* word;  // nullptr: a fresh mode
        GameTime time;
        char const* line;
    } const cases[] = {
        {nullptr, GameTime(), "[-1, 0] before_kick_off Neutral\n"},
        {"time_up", GameTime(600, 0), "[600, 0] game_over Neutral\n"},
        {"kick_off_r", GameTime(415, 50), "[415, 50] kick_off Right\n"},
        {"goal_l_1", GameTime(415, 0), "[415, 0]goal_? Left\n"},
        {"offside_r", GameTime(3, 0), "[3, 0] offside Right\n"},
        {"free_kick_fault_l", GameTime(63, 0), "[63, 0] free_kick_fault Left\n"},
        {"penalty_setup_l", GameTime(1, 0), "[1, 0] penalty_setup_ Left\n"},
        {"penalty_ready_r", GameTime(1, 0), "[1, 0] penalty_ready Right\n"},
        {"penalty_taken_r", GameTime(1, 0), "[1, 0]penalty_taken Right\n"},
        {"penalty_miss_l", GameTime(1, 0), "[1, 0]penalty_miss Left\n"},
        {"penalty_score_l", GameTime(1, 0), "[1, 0]penalty_score Left\n"},
        {"penalty_onfield_r", GameTime(1, 0), "[1, 0]penalty_onfield_l Right\n"},
        {"penalty_foul_r", GameTime(1, 0), "[1, 0]penalty_foul_l Right\n"},
        {"goalie_catch_ball_r", GameTime(9, 0), "[9, 0] goalie_catch Right\n"},
        {"time_extended", GameTime(9, 0), "[9, 0] time_extend Neutral\n"},
        {"half_time", GameTime(300, 0), "[300, 0] half_time Neutral\n"},
        {"back_pass_l", GameTime(9, 0), "[9, 0] back_pass Left\n"},
        {"catch_fault_r", GameTime(9, 0), "[9, 0] catch_fault Right\n"},
        {"indirect_free_kick_l", GameTime(9, 0), "[9, 0] indirect_free_kick Left\n"},
        {"drop_ball", GameTime(9, 0), "[9, 0] play_on Neutral\n"},
        {"kick_in_l", GameTime(9, 0), "[9, 0] kick_in Left\n"},
        {"foul_l", GameTime(9, 0), "[9, 0] free_kick Right\n"},
        {"corner_kick_l", GameTime(9, 0), "[9, 0] corner_kick Left\n"},
        {"goal_kick_r", GameTime(9, 0), "[9, 0] goal_kick Right\n"},
    };
    for (auto const& c : cases) {
        GameMode mode;
        // Without a word nothing is applied, so the time in that row is unused and the line shows
        // the initial [-1, 0].
        if (c.word != nullptr) {
            ASSERT_TRUE(mode.update(c.word, c.time)) << c.word;
        }
        std::ostringstream os;
        mode.print(os);
        EXPECT_EQ(os.str(), c.line);
    }
}

// The referee's words and the views' cycles of one recording, in arrival order.
struct Recorded {
    std::vector<std::pair<long, std::string>> referee;  // cycle, word
    // The second number is an index into referee as well as a count: a view stored as (5, 2) came
    // after words 0 and 1 and before word 2. A replay therefore applies words while its own count
    // is below this one.
    std::vector<std::pair<long, size_t>> views;         // cycle, referee words before it
};

// Keeps two kinds of server message, referee words and views, and skips the rest. Arrival order
// matters more than the cycle, since words and views can carry the same cycle, and only their
// order tells which mode a view belongs to.
Recorded readRecording(std::string const& file) {
    std::vector<CapturedDatagram> records;
    std::string error;
    // An EXPECT, as the fatal assertions of gtest can't be used in a function that returns a
    // value. After a failure the function goes on with whatever records holds, so callers have to
    // cope with an empty result.
    EXPECT_TRUE(readCaptureFile(DATA + "/" + file, records, error)) << error;
    Recorded out;
    for (CapturedDatagram const& d : records) {
        if (!d.from_server) continue;
        long cycle = 0;
        // One byte larger than the 511 characters sscanf may store, which leaves room for the
        // terminating zero.
        char word[512];
        // sscanf doesn't count %n in its result and writes it only once the closing bracket has
        // matched. Starting from 0 and asking for end > 0 thus rejects a word cut off before its
        // bracket, where the result would be 2 all the same.
        int end = 0;
        if (std::sscanf(d.text.c_str(), "(hear %ld referee %511[^)])%n", &cycle, word, &end) == 2 &&
            end > 0) {
            out.referee.emplace_back(cycle, word);
        } else if (std::sscanf(d.text.c_str(), "(see_global %ld", &cycle) == 1 ||
                   std::sscanf(d.text.c_str(), "(see %ld", &cycle) == 1) {
            // Both view forms end up here, see_global and see. Neither pattern matches the other's
            // text: after "(see" the second expects a number and finds the underscore of
            // see_global instead.
            out.views.emplace_back(cycle, out.referee.size());
        }
    }
    return out;
}

// Replays whole recordings and checks the final score, that the match ended, and that update knew
// each word on the way. The words met are also gathered over all files, to show which part of the
// vocabulary the recordings cover.
TEST(GameModeTest, FollowsEveryRefereeWordOfTheRecordings) {
    struct Case {
        char const* file;
        int left;
        int right;
    } const cases[] = {
        {"match-v9.4-realtime.cap", 1, 0},
        {"match-v9.4-realtime.opponent-coach.cap", 1, 0},
        {"match-v9.4-synch.cap", 1, 0},
        {"match-v9.4-synch.opponent-coach.cap", 1, 0},
        {"full-match-synch.cap.gz", 5, 0},
        {"full-match-synch.opponent-coach.cap.gz", 5, 0},
        {"compression.cap", 0, 0},
        {"compression-levels.cap", 0, 0},
        {"handshake-errors-commands.cap", 0, 0},
        {"old-protocols-v6.cap", 0, 0},
        {"old-protocols-v7.cap", 0, 0},
    };
    std::set<std::string> seen;
    for (auto const& c : cases) {
        Recorded const rec = readRecording(c.file);
        // An empty list would let the loop below pass without checking a word, so a recording
        // without referee words ends the test here.
        ASSERT_FALSE(rec.referee.empty()) << c.file;
        GameMode mode;
        for (auto const& r : rec.referee) {
            EXPECT_TRUE(mode.update(r.second, GameTime(r.first, 0))) << c.file << ": " << r.second;
            EXPECT_NE(mode.type(), GM::UnknownMode) << c.file << ": " << r.second;
            // Goal words are folded into one entry per side, as their totals vary: goal_l_1 and
            // goal_l_2 both become goal_l_N. Goal kicks begin with goal_ too and are kept whole,
            // or goal_kick_r would turn into goal_k_N.
            seen.insert(r.second.compare(0, 5, "goal_") == 0 &&
                                r.second.compare(0, 9, "goal_kick") != 0
                            ? r.second.substr(0, 6) + "_N"
                            : r.second);
        }
        EXPECT_EQ(mode.scoreLeft(), c.left) << c.file;
        EXPECT_EQ(mode.scoreRight(), c.right) << c.file;
        // Holds for time_up as well as time_over, since both set TimeOver; a recording that broke
        // off before either would fail.
        EXPECT_TRUE(mode.isGameEndMode()) << c.file;
    }
    std::set<std::string> const expected = {
        "before_kick_off", "corner_kick_l", "free_kick_fault_l", "free_kick_r", "goal_kick_r",
        "goal_l_N",        "half_time",     "kick_in_l",         "kick_in_r",   "kick_off_l",
        "kick_off_r",      "play_on",       "time_over",         "time_up"};
    // Equality works both ways: a word missing from the recordings fails, and so does a new one.
    // Adding a recording may therefore mean extending the expected set.
    EXPECT_EQ(seen, expected);
}

// Where the mode says the server's clock stands still, every view until the next referee word
// carries the cycle at which the mode was announced; in play_on the clock always moves.
TEST(GameModeTest, StoppedModesMatchTheRecordedClock) {
    char const* const files[] = {"match-v9.4-realtime.cap", "match-v9.4-synch.cap",
                                 "full-match-synch.cap.gz", "compression.cap",
                                 "old-protocols-v6.cap"};
    for (char const* file : files) {
        Recorded const rec = readRecording(file);
        GameMode mode;
        // Index of the next word to apply. It only grows, so each word is applied once, before the
        // first view that followed it.
        size_t applied = 0;
        long previous_cycle = -1;
        size_t stopped_views = 0;
        for (auto const& view : rec.views) {
            // Must be worked out before the loop, which raises applied to view.second and would
            // make the comparison false each time.
            bool const new_mode = applied < view.second;
            while (applied < view.second) {
                auto const& r = rec.referee[applied++];
                mode.update(r.second, GameTime(r.first, 0));
            }
            // A fresh mode also counts as stopped, but its cycle is -1, which no announcement set;
            // the first condition keeps views that came before any word out of the comparison.
            if (mode.time().cycle() >= 0 && mode.isServerCycleStoppedMode()) {
                EXPECT_EQ(view.first, mode.time().cycle()) << file << " view at " << view.first;
                ++stopped_views;
            } else if (mode.type() == GM::PlayOn && !new_mode) {
                // The clock must move forward but not by exactly one, so gaps between recorded
                // views are allowed. The first view after a new word is left out, because it would
                // be compared with a view from before that word.
                EXPECT_GT(view.first, previous_cycle) << file << " view at " << view.first;
            }
            previous_cycle = view.first;
        }
        // Guards against an empty success: had no view fallen into a stopped mode, the equality
        // above would never have been tested for this file.
        EXPECT_GT(stopped_views, 0u) << file;
    }
}

// Every word the current server says, with the mode it sets: what the analyses and the time
// keeping need of it (clock stopped, players moving freely) and how the server and the debug
// log number and name it. The clock column follows playmodes-v18.cap: the stopped modes are
// those whose views keep the announced cycle. Columns: word, type, side, server number, clock
// stopped, free play, our set play for LEFT, printed type word.
struct CurrentWordCase {
    char const* word;
    GM::Type type;
    SideID side;
    int server;
    bool stopped;
    // True for play_on, drop_ball and the kick-in, free, corner, goal and penalty kicks. Kick-offs
    // and indirect free kicks are false although their clock runs, so this column can't be derived
    // from stopped.
    bool free_play;
    bool ours_left;
    // Holds the blank before the type word where there is one, so the test can put it straight
    // after the time with no separator of its own.
    char const* printed;
};

// The specific fouls keep the side that committed them, unlike the plain foul_l, which becomes a
// free kick for the other side: foul_charge_r stays RIGHT and is a set play for LEFT. Charge and
// push stop the clock, while multiple attack and ballout let it run.
CurrentWordCase const CURRENT_WORDS[] = {
    {"before_kick_off", GM::BeforeKickOff, NEUTRAL, 1, true, false, false, " before_kick_off"},
    {"play_on", GM::PlayOn, NEUTRAL, 3, false, true, false, " play_on"},
    {"kick_off_l", GM::KickOff, LEFT, 4, false, false, true, " kick_off"},
    {"kick_off_r", GM::KickOff, RIGHT, 5, false, false, false, " kick_off"},
    {"kick_in_l", GM::KickIn, LEFT, 6, false, true, true, " kick_in"},
    {"kick_in_r", GM::KickIn, RIGHT, 7, false, true, false, " kick_in"},
    {"free_kick_l", GM::FreeKick, LEFT, 8, false, true, true, " free_kick"},
    {"free_kick_r", GM::FreeKick, RIGHT, 9, false, true, false, " free_kick"},
    {"corner_kick_l", GM::CornerKick, LEFT, 10, false, true, true, " corner_kick"},
    {"corner_kick_r", GM::CornerKick, RIGHT, 11, false, true, false, " corner_kick"},
    {"goal_kick_l", GM::GoalKick, LEFT, 12, false, true, true, " goal_kick"},
    {"goal_kick_r", GM::GoalKick, RIGHT, 13, false, true, false, " goal_kick"},
    {"goal_l_2", GM::AfterGoal, LEFT, 14, true, false, false, "goal_?"},
    {"drop_ball", GM::PlayOn, NEUTRAL, 3, false, true, false, " play_on"},
    {"offside_l", GM::Offside, LEFT, 17, true, false, false, " offside"},
    {"offside_r", GM::Offside, RIGHT, 18, true, false, true, " offside"},
    {"penalty_kick_l", GM::PenaltyKick, LEFT, 19, false, true, true, " penalty_kick"},
    {"penalty_kick_r", GM::PenaltyKick, RIGHT, 20, false, true, false, " penalty_kick"},
    {"first_half_over", GM::HalfTime, NEUTRAL, 21, false, false, false, " half_time"},
    {"pause", GM::Pause, NEUTRAL, 22, false, false, false, " pause"},
    {"human_judge", GM::HumanJudge, NEUTRAL, 23, false, false, false, " human_judge"},
    {"foul_charge_l", GM::FoulCharge, LEFT, 24, true, false, false, " foul_charge"},
    {"foul_charge_r", GM::FoulCharge, RIGHT, 25, true, false, true, " foul_charge"},
    {"foul_push_l", GM::FoulPush, LEFT, 26, true, false, false, " foul_push"},
    {"foul_push_r", GM::FoulPush, RIGHT, 27, true, false, true, " foul_push"},
    {"foul_multiple_attack_l", GM::FoulMultipleAttack, LEFT, 28, false, false, false,
     " foul_multiple_attack"},
    {"foul_multiple_attack_r", GM::FoulMultipleAttack, RIGHT, 29, false, false, true,
     " foul_multiple_attack"},
    {"foul_ballout_l", GM::FoulBallOut, LEFT, 30, false, false, false, " foul_ballout"},
    {"foul_ballout_r", GM::FoulBallOut, RIGHT, 31, false, false, true, " foul_ballout"},
    {"back_pass_l", GM::BackPass, LEFT, 32, true, false, false, " back_pass"},
    {"back_pass_r", GM::BackPass, RIGHT, 33, true, false, true, " back_pass"},
    {"free_kick_fault_l", GM::FreeKickFault, LEFT, 34, true, false, false, " free_kick_fault"},
    {"free_kick_fault_r", GM::FreeKickFault, RIGHT, 35, true, false, true, " free_kick_fault"},
    {"catch_fault_l", GM::CatchFault, LEFT, 36, true, false, false, " catch_fault"},
    {"catch_fault_r", GM::CatchFault, RIGHT, 37, true, false, true, " catch_fault"},
    {"indirect_free_kick_l", GM::IndirectFreeKick, LEFT, 38, false, false, true,
     " indirect_free_kick"},
    {"indirect_free_kick_r", GM::IndirectFreeKick, RIGHT, 39, false, false, false,
     " indirect_free_kick"},
    {"penalty_setup_l", GM::PenaltySetup, LEFT, 40, false, false, false, " penalty_setup_"},
    {"penalty_setup_r", GM::PenaltySetup, RIGHT, 41, false, false, false, " penalty_setup_"},
    {"penalty_ready_l", GM::PenaltyReady, LEFT, 42, false, false, false, " penalty_ready"},
    {"penalty_ready_r", GM::PenaltyReady, RIGHT, 43, false, false, false, " penalty_ready"},
    {"penalty_taken_l", GM::PenaltyTaken, LEFT, 44, false, false, false, "penalty_taken"},
    {"penalty_taken_r", GM::PenaltyTaken, RIGHT, 45, false, false, false, "penalty_taken"},
    {"penalty_miss_l", GM::PenaltyMiss, LEFT, 46, false, false, false, "penalty_miss"},
    {"penalty_miss_r", GM::PenaltyMiss, RIGHT, 47, false, false, false, "penalty_miss"},
    {"penalty_score_l", GM::PenaltyScore, LEFT, 48, false, false, false, "penalty_score"},
    {"penalty_score_r", GM::PenaltyScore, RIGHT, 49, false, false, false, "penalty_score"},
    {"penalty_foul_l", GM::PenaltyFoul, LEFT, 50, false, false, false, "penalty_foul_l"},
    {"illegal_defense_l", GM::IllegalDefense, LEFT, 50, true, false, false, " illegal_defense"},
    {"illegal_defense_r", GM::IllegalDefense, RIGHT, 51, true, false, true, " illegal_defense"},
    {"time_over", GM::TimeOver, NEUTRAL, 2, false, false, false, " game_over"},
};

TEST(GameModeTest, EveryWordOfTheCurrentServerSetsItsMode) {
    for (CurrentWordCase const& c : CURRENT_WORDS) {
        GameMode mode;
        ASSERT_TRUE(mode.update(c.word, GameTime(42, 1))) << c.word;
        EXPECT_EQ(mode.type(), c.type) << c.word;
        EXPECT_EQ(mode.side(), c.side) << c.word;
        EXPECT_EQ(mode.getServerPlayMode(), c.server) << c.word;
        EXPECT_EQ(mode.isServerCycleStoppedMode(), c.stopped) << c.word;
        EXPECT_EQ(mode.isPlayersMoveFreely(), c.free_play) << c.word;
        EXPECT_EQ(mode.isOurSetPlay(LEFT), c.ours_left) << c.word;
        // A side's restart is never the other side's too.
        EXPECT_FALSE(mode.isOurSetPlay(LEFT) && mode.isOurSetPlay(RIGHT)) << c.word;
        std::ostringstream os;
        mode.print(os);
        // Builds the whole line from the row. For play_on the parts "[42, 1]", " play_on" and "
        // Neutral\n" give "[42, 1] play_on Neutral\n".
        EXPECT_EQ(os.str(), std::string("[42, 1]") + c.printed +
                                (c.side == LEFT    ? " Left\n"
                                 : c.side == RIGHT ? " Right\n"
                                                   : " Neutral\n"))
            << c.word;
    }
}

// The table above holds every word of the recording in which a trainer walked the current
// server through all of its play modes, and each word's mode is the one the recording shows:
// after a stopped mode the views keep the announced cycle, after a running one they move on.
TEST(GameModeTest, CurrentWordsMatchThePlayModesRecording) {
    Recorded const rec = readRecording("playmodes-v18.cap");
    std::set<std::string> recorded;
    for (auto const& r : rec.referee) recorded.insert(r.second);
    std::set<std::string> table;
    for (CurrentWordCase const& c : CURRENT_WORDS) {
        // goal_l_2 is in the table for its mode but isn't among the recorded words, so it is left
        // out before the two sets are compared.
        if (std::string(c.word) != "goal_l_2") table.insert(c.word);
    }
    EXPECT_EQ(recorded, table);

    GameMode mode;
    size_t applied = 0;
    std::map<std::string, std::vector<long>> views_after;  // word -> cycles of its views
    for (auto const& view : rec.views) {
        while (applied < view.second) {
            auto const& r = rec.referee[applied++];
            ASSERT_TRUE(mode.update(r.second, GameTime(r.first, 0))) << r.second;
            // Starts the list afresh each time the word is announced, so only the views of its
            // last spell count. Cycles of two spells in one list would break both checks below, as
            // the clock may have moved on between them. It also creates an empty entry for a word
            // that no view followed.
            views_after[r.second].clear();
        }
        // Views before the first word belong to no entry, and with applied at 0 the index applied
        // - 1 would wrap around to a huge value.
        if (applied > 0) views_after[rec.referee[applied - 1].second].push_back(view.first);
    }
    for (CurrentWordCase const& c : CURRENT_WORDS) {
        auto const it = views_after.find(c.word);
        // A stopped clock in play_on without a word (the trainer set a mode the referee does
        // not announce) is the time keeping's business, not the word's.
        if (it == views_after.end() || c.type == GM::PlayOn) continue;
        std::vector<long> const& cycles = it->second;
        if (c.stopped) {
            // A single view always equals itself, so at least two are needed to show that the
            // clock stood still.
            EXPECT_GE(cycles.size(), 2u) << c.word;
            for (long cycle : cycles) EXPECT_EQ(cycle, cycles.front()) << c.word;
        } else {
            // Here each view must be exactly one cycle after the last: 100, 101, 102 passes and
            // 100, 102 fails. Starting at 1 means that a list with one view or none has nothing to
            // compare and passes.
            for (size_t i = 1; i < cycles.size(); ++i) {
                EXPECT_EQ(cycles[i], cycles[i - 1] + 1) << c.word;
            }
        }
    }
}

// A card word must fit completely: yellow or red in lower case, side l or r, and a number from 1
// to 11 with nothing after it. 1 and 11 are accepted, 0 and 12 refused. This is stricter than for
// goal words, where goal_l_3x still counts as 3, while yellow_card_l_5x is no card.
TEST(GameModeTest, CardsNameThePlayerAndLeaveTheModeAlone) {
    struct Case {
        char const* word;
        bool card;
        SideID side;
        int unum;
        bool red;
    } const cases[] = {
        {"yellow_card_l_5", true, LEFT, 5, false},
        {"red_card_r_3", true, RIGHT, 3, true},
        {"yellow_card_r_11", true, RIGHT, 11, false},
        {"red_card_l_1", true, LEFT, 1, true},
        {"yellow_card_l_0", false, NEUTRAL, 0, false},
        {"red_card_r_12", false, NEUTRAL, 0, false},
        {"yellow_card_x_5", false, NEUTRAL, 0, false},
        {"yellow_card_l5", false, NEUTRAL, 0, false},
        {"yellow_card_l_5x", false, NEUTRAL, 0, false},
        {"yellow_card_l_", false, NEUTRAL, 0, false},
        {"red_card_l_-1", false, NEUTRAL, 0, false},
        {"red_card_l_99999999999999999999", false, NEUTRAL, 0, false},
        {"Yellow_card_l_5", false, NEUTRAL, 0, false},
        {"green_card_l_5", false, NEUTRAL, 0, false},
        {"red_card", false, NEUTRAL, 0, false},
    };
    for (auto const& c : cases) {
        // Set to the values the refused rows expect, so those rows show that a failed parse leaves
        // no half-read side or number behind.
        RefereeCard card{NEUTRAL, 0, false};
        EXPECT_EQ(parseRefereeCard(c.word, &card), c.card) << c.word;
        EXPECT_EQ(card.side, c.side) << c.word;
        EXPECT_EQ(card.unum, c.unum) << c.word;
        EXPECT_EQ(card.red, c.red) << c.word;

        GameMode mode;
        mode.update("foul_charge_l", GameTime(67, 0));
        // False for real cards and for malformed ones alike: GameMode knows no card words, so a
        // caller has to use parseRefereeCard for them. The foul announced at [67, 0] keeps its
        // type and time although the card comes at [67, 1].
        EXPECT_FALSE(mode.update(c.word, GameTime(67, 1))) << c.word;
        EXPECT_EQ(mode.type(), GM::FoulCharge) << c.word;
        EXPECT_EQ(mode.time(), GameTime(67, 0)) << c.word;
    }
}

}  // namespace
}  // namespace vesk
