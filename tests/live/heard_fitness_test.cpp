// What our players heard scored against made-up game logs: each told value at the step of its
// hearing, the gaps between messages and the chances the coach missed, what the team held every
// cycle, and the players' log read line by line.

#include "tools/live/heard_fitness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/live/synthetic_log.h"

namespace vesk {
namespace {

HeardPlayer told(char side, int unum, double stamina, double capacity, double recovery,
                 double effort, bool known = true) {
    HeardPlayer p;
    p.side = side;
    p.unum = unum;
    p.known = known;
    p.stamina = stamina;
    p.capacity = capacity;
    p.recovery = recovery;
    p.effort = effort;
    return p;
}

HeardFitness message(long heard, std::vector<HeardPlayer> players) {
    HeardFitness m;
    m.heard = heard;
    m.for_cycle = heard;
    m.side = 'l';
    m.players = std::move(players);
    return m;
}

void expectTally(const ToldTally& t, long told, long ok, const char* what) {
    EXPECT_EQ(t.told, told) << what;
    EXPECT_EQ(t.ok, ok) << what;
}

// Fresh players have stamina 8000, effort and recovery 1 and half the capacity (500 of 1000);
// r7 is exhausted (stamina 100, capacity 0, recovery 0.5, effort 0.6) from cycle 500 to the
// end of the first half. The half-time cycle 1000 has no step.
GameLog tiredOpponentLog() {
    GameLog log = syntheticLog();
    const ExhaustedRule r7 = [](char side, int unum, long cycle) {
        return side == 'r' && unum == 7 && cycle >= 500 && cycle < 1000;
    };
    addSteps(log, 1, 999, "play_on", r7);
    addSteps(log, 1001, 2000, "play_on", r7);
    return log;
}

TEST(HeardFitness, ScoresEachToldValueAtTheStepOfItsHearing) {
    const GameLog log = tiredOpponentLog();
    const double none = NAN;
    const std::vector<HeardFitness> heard = {
        message(600,
                {
                    told('l', 2, 7300, 0.48, 1.0, 0.94),  // effort 0.06 off
                    told('l', 3, 0, 0, 0, 0, false),      // not known: not scored
                    told('r', 7, 900, 0.0, 0.5, 0.6),     // stamina 800 off: still within
                    told('r', 2, 8000, none, none, none),
                }),
        // The half-time cycle has no step: scored at cycle 1001, where r7 is fresh again.
        message(1000, {told('r', 7, 100, 0.0, 0.5, 0.6)}),
    };
    const HeardScore s = scoreHeard(heard, log, 'l');
    EXPECT_EQ(s.messages, 2);
    EXPECT_EQ(s.first_heard, 600);

    EXPECT_EQ(s.ours.entries, 1);
    EXPECT_EQ(s.ours.unknown, 1);
    expectTally(s.ours.stamina, 1, 1, "ours stamina");
    expectTally(s.ours.capacity, 1, 1, "ours capacity");
    expectTally(s.ours.recovery, 1, 1, "ours recovery");
    expectTally(s.ours.effort, 1, 0, "ours effort");
    expectTally(s.ours.exhausted, 1, 1, "ours exhausted");

    EXPECT_EQ(s.theirs.entries, 3);
    EXPECT_EQ(s.theirs.unknown, 0);
    expectTally(s.theirs.stamina, 3, 2, "theirs stamina");
    expectTally(s.theirs.capacity, 2, 1, "theirs capacity");
    expectTally(s.theirs.recovery, 2, 1, "theirs recovery");
    expectTally(s.theirs.effort, 2, 1, "theirs effort");
    // r7 told exhausted at 600 (right) and at 1001 (wrong); r2 told fresh without a capacity.
    expectTally(s.theirs.exhausted, 3, 2, "theirs exhausted");
}

// Stoppages and play windows: a kick-in at 100 to 105, play from 106 (a window at 707 to 725),
// a kick-off at 1001, play from 1002 (a window at 1603 to 1621).
TEST(HeardFitness, CountsTheGapsAndTheChancesTheCoachMissed) {
    GameLog log = syntheticLog();
    addSteps(log, 1, 99, "play_on", nullptr);
    addSteps(log, 100, 105, "kick_in_l", nullptr);
    addSteps(log, 106, 999, "play_on", nullptr);
    addSteps(log, 1001, 1001, "kick_off_l", nullptr);
    addSteps(log, 1002, 2000, "play_on", nullptr);
    std::vector<HeardFitness> heard;
    // Logged in any order.
    for (const long cycle : {350L, 10L, 102L, 1610L}) heard.push_back(message(cycle, {}));
    const HeardScore s = scoreHeard(heard, log, 'l');
    EXPECT_EQ(s.messages, 4);
    EXPECT_EQ(s.first_heard, 10);
    // Gaps 92, 248 and 1260.
    EXPECT_EQ(s.gap_median, 248);
    EXPECT_EQ(s.gap_longest, 1260);
    // The kick-in came 90 cycles after a message; the window from 707 and the kick-off at 1001
    // came 300 and more after the message at 350 with nothing heard in the next 70 cycles; the
    // window from 1603 had one heard at 1610.
    EXPECT_EQ(s.missed_chances, 2);

    heard.push_back(message(1050, {}));
    EXPECT_EQ(scoreHeard(heard, log, 'l').missed_chances, 1);
    heard.push_back(message(777, {}));
    EXPECT_EQ(scoreHeard(heard, log, 'l').missed_chances, 0);
    EXPECT_EQ(scoreHeard({}, log, 'l').gap_median, -1);
}

// A goalie's catch and free kick taken in one step leave the log's modes play_on throughout;
// the referee's restart in the text log moves the server's windows all the same. The end of the
// match is no chance.
TEST(HeardFitness, CountsTheWindowsFromTheRefereesRestarts) {
    GameLog log = syntheticLog();
    addSteps(log, 1, 999, "play_on", nullptr);
    addStep(log, 1000, "time_over", nullptr);
    const auto windows = [](const std::vector<long>& cycles) {
        std::vector<long> firsts;
        for (size_t i = 0; i < cycles.size(); ++i) {
            if (i == 0 || cycles[i] != cycles[i - 1] + 1) firsts.push_back(cycles[i]);
        }
        return firsts;
    };
    const std::vector<long> plain = freeformAllowedCycles(log, 1000);
    EXPECT_EQ(windows(plain), std::vector<long>({602}));
    EXPECT_EQ(plain.size(), 19u);  // d 601 to 619
    EXPECT_EQ(windows(freeformAllowedCycles(log, 1000, {0, 300})), std::vector<long>({901}));
}

// The last known value heard of each player, at the last step of every cycle after the first
// message; an entry marked unknown keeps what was held before.
TEST(HeardFitness, ScoresWhatTheTeamHeldEveryCycle) {
    GameLog log = syntheticLog();
    addSteps(log, 1, 12, "play_on", nullptr);
    addStep(log, 12, "free_kick_l", nullptr);
    log.steps.back().players[1].stamina = 6000;  // l2 in the last step of cycle 12
    addSteps(log, 13, 20, "play_on", nullptr);
    const std::vector<HeardFitness> heard = {
        message(5, {told('l', 2, 8000, 0.5, 1, 1), told('r', 3, 0, 0, 0, 0, false)}),
        message(10, {told('l', 2, 6000, 0.5, 1, 1), told('l', 2, 0, 0, 0, 0, false)}),
    };
    const HeardScore s = scoreHeard(heard, log, 'l');
    EXPECT_EQ(s.held_cycles, 15);  // 6 to 20
    EXPECT_EQ(s.held_ours.entries, 15);
    EXPECT_EQ(s.held_ours.unknown, 15 * 10);
    // 8000 held at 6 to 9, 6000 from 10 on: right at 6 to 9 and at 12.
    expectTally(s.held_ours.stamina, 15, 5, "held stamina");
    expectTally(s.held_ours.capacity, 15, 15, "held capacity");
    EXPECT_EQ(s.held_theirs.entries, 0);
    EXPECT_EQ(s.held_theirs.unknown, 15 * 11);
}

TEST(HeardFitness, ReadsThePlayersLogLineByLine) {
    const std::string good =
        "{\"heard\": 612, \"for\": 610, \"side\": \"r\", \"players\": [{\"side\": \"l\", "
        "\"unum\": 2, \"stamina\": 3900, \"capacity\": 0.87, \"recovery\": 1.0, \"effort\": "
        "null, \"known\": true}, {\"side\": \"r\", \"unum\": 11, \"stamina\": null, "
        "\"capacity\": null, \"recovery\": null, \"effort\": null, \"known\": false}]}";
    std::vector<HeardFitness> out;
    std::string error;
    ASSERT_TRUE(parseHeardLog(good + "\n\n" + good, out, error)) << error;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].heard, 612);
    EXPECT_EQ(out[0].for_cycle, 610);
    EXPECT_EQ(out[0].side, 'r');
    ASSERT_EQ(out[0].players.size(), 2u);
    EXPECT_EQ(out[0].players[0].stamina, 3900);
    EXPECT_EQ(out[0].players[0].capacity, 0.87);
    EXPECT_TRUE(std::isnan(out[0].players[0].effort));
    EXPECT_FALSE(out[0].players[1].known);
    EXPECT_EQ(out[0].players[1].unum, 11);

    const std::string bad[] = {
        "{\"heard\": 612}",
        "{\"heard\": -1, \"for\": 610, \"side\": \"r\", \"players\": []}",
        "{\"heard\": 612, \"for\": 610, \"side\": \"x\", \"players\": []}",
        "{\"heard\": 612, \"for\": 610, \"side\": \"r\", \"players\": [{\"side\": \"l\", "
        "\"unum\": 12, \"stamina\": 1, \"capacity\": 1, \"recovery\": 1, \"effort\": 1, "
        "\"known\": true}]}",
        "{\"heard\": 612, \"for\": 610, \"side\": \"r\", \"players\": [{\"side\": \"l\", "
        "\"unum\": 2, \"stamina\": \"a\", \"capacity\": 1, \"recovery\": 1, \"effort\": 1, "
        "\"known\": true}]}",
        "(hear 612 online_coach_right (freeform \"(kfit1 x)\"))",
    };
    for (const std::string& line : bad) {
        EXPECT_FALSE(parseHeardLog(good + "\n" + line + "\n", out, error)) << line;
        EXPECT_EQ(error, "line 2: not a fitness message as kestro_hear prints it") << line;
    }
    EXPECT_TRUE(parseHeardLog("", out, error));
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace vesk
