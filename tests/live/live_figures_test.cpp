// The figures of a live match on a made-up run folder: where each request of the coach falls
// among the game log's steps and whether the log shows it, the reasons and answers from the
// record, the opponents' changes and their identification, the fitness shares, and the exact
// lines and JSON the tool prints, with and without the optional files.

#include "tools/live/live_figures.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/live/synthetic_log.h"
#include "tools/live/figures_report.h"
#include "tools/measure/game_log_truth.h"
#include "tools/measure/json_value.h"

namespace vesk {
namespace {

// Modes: kick-in 100 to 104, a goal at 500 with five stopped steps, play on elsewhere, the
// half-time pause at 1000 unlogged. Ours: 7 to type 5 asked at 100 (shown from 101), 8 to 6
// in the stopped step 500,2 (shown from 500,3), 9 to 7 in the pause (shown from 1001), 6 to 8
// in play on at 200 (refused), 12 (no such player) at 700. Theirs: 4 to 9 from 301, 5 to 11 from
// 1500.
RunFolder handMadeRun() {
    RunFolder run;
    run.team = "OURS";
    run.side = 'l';
    run.log = syntheticLog();
    const TypeRule types = [](char side, int unum, long c) {
        if (side == 'l' && unum == 7 && c >= 101) return 5;
        if (side == 'l' && unum == 8 && c >= 500) return 6;  // from 500,3: set below
        if (side == 'l' && unum == 9 && c >= 1001) return 7;
        if (side == 'r' && unum == 4 && c >= 301) return 9;
        if (side == 'r' && unum == 5 && c >= 1500) return 11;
        return 0;
    };
    const ExhaustedRule tired = [](char side, int unum, long c) {
        return side == 'l' && unum == 10 && c >= 1900;
    };
    for (long c = 1; c <= 2000; ++c) {
        if (c == 1000) continue;
        const std::string mode = c >= 100 && c <= 104 ? "kick_in_l"
                                 : c == 500           ? "goal_l"
                                 : c == 2000          ? "time_over"
                                                      : "play_on";
        addStep(run.log, c, mode, tired, types);
        for (int i = 0; c == 500 && i < 5; ++i) addStep(run.log, c, mode, tired, types);
    }
    for (int stopped = 0; stopped < 3; ++stopped) {
        for (GameLogStep& step : run.log.steps) {
            if (step.cycle == 500 && step.stopped == stopped) step.players[7].type = 0;
        }
    }
    run.log.score_left = 1;
    run.requests = {{0, 40, 7, 5},   {100, 0, 7, 5},  {200, 0, 6, 8},  {500, 2, 8, 6},
                    {700, 0, 12, 3}, {1000, 3, 9, 7}, {3000, 0, 10, 4}};

    run.record.our_side = 'l';
    run.record.substitutions = {
        {0, 7, 5, "before the kick-off", "(ok change_player_type 7 5)"},
        {100, 7, 5, "7 is tired", "(ok change_player_type 7 5)"},
        {200, 6, 8, "6 is tired", "(warning cannot_sub_while_playon)"},
        {500, 8, 6, "8 is tired", "(ok change_player_type 8 6)"},
    };
    run.record.types = {
        {100, 'r', 4, 9},   // before the change: no identification of it
        {300, 'r', 4, -1},  // substituted: open again
        {320, 'r', 4, 9},
        {1600, 'r', 5, 12},
    };
    // The coach's estimates: exact, but only for the first half.
    for (const FitnessRow& row : fitnessFromGameLog(run.log)) {
        if (row.cycle < 1000) run.fitness.push_back(row);
    }
    return run;
}

// A change the server took in the step a set piece was taken shows play_on in the game log,
// but the server refuses every change in play: it counts as accepted, not as made in play.
TEST(LiveFigures, AChangeTakenInTheStepOfASetPieceIsNotInPlay) {
    RunFolder run;
    run.team = "OURS";
    run.side = 'l';
    run.log = syntheticLog();
    const TypeRule types = [](char side, int unum, long c) {
        return side == 'l' && unum == 3 && c >= 301 ? 2 : 0;
    };
    const ExhaustedRule tired = [](char, int, long) { return false; };
    for (long c = 1; c <= 400; ++c) addStep(run.log, c, "play_on", tired, types);
    run.requests = {{300, 0, 3, 2}, {350, 0, 4, 2}};
    const LiveFigures f = liveFigures(run);
    ASSERT_EQ(f.changes.size(), 2u);
    EXPECT_EQ(f.changes[0].mode, "play_on");
    EXPECT_TRUE(f.changes[0].accepted);
    EXPECT_FALSE(f.changes[1].accepted);
    EXPECT_EQ(f.inPlayOn(), 1);
}

TEST(LiveFigures, PlacesTheCoachsRequestsAmongTheLoggedSteps) {
    const LiveFigures f = liveFigures(handMadeRun());
    // Stops the test on a wrong count, since the loop below indexes the six expected rows by the
    // position in f.changes.
    ASSERT_EQ(f.changes.size(), 6u);  // the change before the kick-off is none
    struct Expected {
        int unum;
        const char* mode;
        bool accepted;
        long from_cycle;
        const char* why;
    };
    // In request order. A refused change has from_cycle -1, and a mode of "-" means the log has no
    // step for the request.
    const Expected expected[] = {
        {7, "kick_in_l", true, 101, "7 is tired"},
        {6, "play_on", false, -1, "6 is tired"},
        {8, "goal_l", true, 500, "8 is tired"},
        {12, "play_on", false, -1, ""},
        {9, "before_kick_off", true, 1001, ""},  // the record lacks it
        {10, "-", false, -1, ""},                // past the end of the log
    };
    for (size_t i = 0; i < f.changes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.changes[i].request.unum, expected[i].unum);
        EXPECT_EQ(f.changes[i].mode, expected[i].mode);
        EXPECT_EQ(f.changes[i].accepted, expected[i].accepted);
        EXPECT_EQ(f.changes[i].from_cycle, expected[i].from_cycle);
        EXPECT_EQ(f.changes[i].why, expected[i].why);
    }
    EXPECT_EQ(f.changes[1].answer, "(warning cannot_sub_while_playon)");
    // Accepted are players 7, 8 and 9. The two requests in play_on are those at 200 and 700, both
    // refused; the request past the log's end is refused too but belongs to no mode.
    EXPECT_EQ(f.accepted(), 3);
    EXPECT_EQ(f.inPlayOn(), 2);

    ASSERT_EQ(f.opponents.size(), 2u);
    EXPECT_EQ(f.opponents[0].change.unum, 4);
    EXPECT_EQ(f.opponents[0].change.cycle, 301);
    // The conclusion at 320 counts, not the equal one at 100, which came before the change at 301.
    EXPECT_EQ(f.opponents[0].identified, 320);
    EXPECT_EQ(f.opponents[1].identified, -1);  // concluded another type
    EXPECT_EQ(f.identified(), 1);

    EXPECT_EQ(f.exhausted.total, 101);
    // Counts 20 players in each of the 1999 logged cycles; the extra steps of cycle 500 add
    // nothing.
    EXPECT_EQ(f.regular.player_cycles, 1999 * 20);
    EXPECT_EQ(f.regular.missing, 1000 * 20);
    EXPECT_FALSE(f.extra_time);
}

TEST(LiveFigures, PrintsTheFiguresInExactLines) {
    std::ostringstream out;
    writeLiveFigures(out, liveFigures(handMadeRun()));
    // Compares the whole text, so a change of wording, spacing or order in the writer must be made
    // here too. Missing estimates lower the shares: 999 of 1999 cycles are covered, and 999 / 1999
    // prints as 0.4997 although each estimate present is exact.
    EXPECT_EQ(out.str(),
              "score: OURS 1 - 0 THEIRS (ours OURS, left)\n"
              "game log: 2004 steps to cycle 2000, 0 lines skipped\n"
              "changes: 6 made, 3 accepted, 3 refused, 2 in play_on\n"
              "  change at 100,0 kick_in_l: player 7 to type 5, accepted from cycle 101; "
              "server: (ok change_player_type 7 5); reason: 7 is tired\n"
              "  change at 200,0 play_on: player 6 to type 8, refused; "
              "server: (warning cannot_sub_while_playon); reason: 6 is tired\n"
              "  change at 500,2 goal_l: player 8 to type 6, accepted from cycle 500; "
              "server: (ok change_player_type 8 6); reason: 8 is tired\n"
              "  change at 700,0 play_on: player 12 to type 3, refused; server: -; reason: -\n"
              "  change at 1000,3 before_kick_off: player 9 to type 7, accepted from cycle 1001; "
              "server: -; reason: -\n"
              "  change at 3000,0 -: player 10 to type 4, refused; server: -; reason: -\n"
              "exhausted: 101 player-steps (half 1: 0, half 2: 101)\n"
              "fitness in regular time: 39980 player-cycles, 20000 missing; capacity 0.4997, "
              "stamina 0.4997, recovery 0.4997, effort 0.4997\n"
              "opponents: 2 changed after the kick-off, 1 identified\n"
              "  r4 to type 9 at cycle 301: identified at cycle 320, 19 cycles later\n"
              "  r5 to type 11 at cycle 1500: not identified\n");
}

TEST(LiveFigures, LeavesOutWhatAMissingFileWouldGive) {
    RunFolder run = handMadeRun();
    // Each optional source is emptied and given its message, as the report must print the message
    // instead of zeros that would read as real results.
    run.record = MatchData();
    run.record_missing = "cannot open coach-OURS.jsonl";
    run.requests.clear();
    run.requests_missing = "cannot open match.rcl";
    run.fitness.clear();
    run.fitness_missing = "coach-OURS.fitness.csv:7: not a fitness row";
    // A cut log or skipped lines are only mentioned in the game log line; the figures are still
    // drawn from the steps that were read.
    run.log.cut = true;
    run.log.bad_lines = 2;
    const LiveFigures f = liveFigures(run);
    std::ostringstream out;
    writeLiveFigures(out, f);
    // The score, the exhausted steps and the opponents' changes come from the game log alone, so
    // they stay. Only the identifications, which need the record, drop out of the opponents'
    // lines.
    EXPECT_EQ(out.str(),
              "score: OURS 1 - 0 THEIRS (ours OURS, left)\n"
              "game log: 2004 steps to cycle 2000, 2 lines skipped, cut in its last line\n"
              "record: left out, cannot open coach-OURS.jsonl\n"
              "changes: left out, cannot open match.rcl\n"
              "exhausted: 101 player-steps (half 1: 0, half 2: 101)\n"
              "fitness: left out, coach-OURS.fitness.csv:7: not a fitness row\n"
              "opponents: 2 changed after the kick-off, identified left out (no record)\n"
              "  r4 to type 9 at cycle 301\n"
              "  r5 to type 11 at cycle 1500\n");

    std::ostringstream json;
    writeLiveFiguresJson(json, f);
    JsonValue value;
    std::string error;
    ASSERT_TRUE(parseJson(json.str(), value, error)) << error << "\n" << json.str();
    // Null keeps "not known" apart from a count of 0, which would claim that the coach made no
    // change.
    EXPECT_EQ(value.member("changes")->kind, JsonValue::NUL);
    EXPECT_EQ(value.member("fitness")->kind, JsonValue::NUL);
    EXPECT_EQ(value.member("left_out")->member("record")->text, "cannot open coach-OURS.jsonl");
    EXPECT_EQ(value.member("opponents")->member("identified")->kind, JsonValue::NUL);
    // Only the kind is checked here, not the value.
    EXPECT_EQ(value.member("game_log")->member("cut")->kind, JsonValue::BOOL);
    EXPECT_EQ(value.member("game_log")->member("full")->kind, JsonValue::BOOL);
}

// Heard at the kick-in at 100 and at the half-time cycle 1000 (scored at 1001): l10 fresh
// (right until he tires at 1900), l3 unknown, r4 with 3000 too little, then right. Missed: the
// goal at 500 and the play window at 1702 to 1720, each 300 or more cycles after the last
// message with none in the next 70; the end at 2000 is no chance, the match is over.
TEST(LiveFigures, ScoresWhatThePlayersHeardOfTheCoach) {
    RunFolder run = handMadeRun();
    const std::string line1 =
        "{\"heard\": 100, \"for\": 100, \"side\": \"l\", \"players\": [{\"side\": \"l\", "
        "\"unum\": 10, \"stamina\": 8000, \"capacity\": 0.5, \"recovery\": 1, \"effort\": 1, "
        "\"known\": true}, {\"side\": \"l\", \"unum\": 3, \"stamina\": null, \"capacity\": "
        "null, \"recovery\": null, \"effort\": null, \"known\": false}, {\"side\": \"r\", "
        "\"unum\": 4, \"stamina\": 5000, \"capacity\": 0.5, \"recovery\": 1, \"effort\": 1, "
        "\"known\": true}]}";
    const std::string line2 =
        "{\"heard\": 1000, \"for\": 1000, \"side\": \"l\", \"players\": [{\"side\": \"r\", "
        "\"unum\": 4, \"stamina\": 8000, \"capacity\": 0.5, \"recovery\": 1, \"effort\": 1, "
        "\"known\": true}]}";
    std::string error;
    ASSERT_TRUE(parseHeardLog(line1 + "\n" + line2 + "\n", run.heard, error)) << error;
    run.heard_missing.clear();
    const LiveFigures f = liveFigures(run);
    std::ostringstream out;
    writeLiveFigures(out, f);
    const std::string text = out.str();
    const std::string heard = text.substr(text.find("heard: "));
    EXPECT_EQ(heard,
              "heard: 2 fitness messages, the first at cycle 100; gaps in regular time: median "
              "900, longest 900; 2 missed chances\n"
              "  at the hearing, ours: 1 told, 1 unknown; capacity 1.0000, stamina 1.0000, "
              "recovery 1.0000, effort 1.0000, exhausted 1.0000\n"
              "  at the hearing, theirs: 2 told, 0 unknown; capacity 1.0000, stamina 0.5000, "
              "recovery 1.0000, effort 1.0000, exhausted 1.0000\n"
              "  held over 1899 cycles, ours: 1899 held, 18990 untold; capacity 0.9468, stamina "
              "0.9468, recovery 0.9468, effort 0.9468, exhausted 0.9468\n"
              "  held over 1899 cycles, theirs: 1899 held, 18990 untold; capacity 1.0000, "
              "stamina 0.5266, recovery 1.0000, effort 1.0000, exhausted 1.0000\n");

    std::ostringstream json;
    writeLiveFiguresJson(json, f);
    JsonValue v;
    ASSERT_TRUE(parseJson(json.str(), v, error)) << error << "\n" << json.str();
    const JsonValue* h = v.member("heard");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->member("messages")->number, 2);
    EXPECT_EQ(h->member("missed_chances")->number, 2);
    EXPECT_EQ(h->member("gap_longest")->number, 900);
    const JsonValue* held = h->member("held")->member("theirs")->member("stamina");
    EXPECT_EQ(held->member("told")->number, 1899);
    EXPECT_EQ(held->member("ok")->number, 1000);
    EXPECT_EQ(h->member("at_hearing")->member("ours")->member("unknown")->number, 1);
}

// The estimate keeps l10 fresh where the truth has him empty from 1900 (recovery 0.5), and has
// l6's recovery 0.06 off at 1600 to 1649; cycles without an estimate break no run.
TEST(LiveFigures, FindsTheLongestRunOfOurRecoveryOff) {
    RunFolder run = handMadeRun();
    run.fitness.clear();
    for (FitnessRow row : fitnessFromGameLog(run.log)) {
        if (row.side == 'l' && row.unum == 10) row.recovery = 1.0;
        if (row.side == 'l' && row.unum == 6 && row.cycle >= 1600 && row.cycle < 1650)
            row.recovery -= 0.06;
        if (row.side == 'r') row.recovery = 0.0;  // the opponents' count for nothing here
        run.fitness.push_back(row);
    }
    const LiveFigures f = liveFigures(run);
    EXPECT_EQ(f.recovery_off_cycles, 101);  // 1900 to 2000
    EXPECT_EQ(f.recovery_off_unum, 10);
    EXPECT_EQ(f.recovery_off_from, 1900);
}

TEST(LiveFigures, WritesTheSameFiguresAsJson) {
    std::ostringstream json;
    writeLiveFiguresJson(json, liveFigures(handMadeRun()));
    JsonValue v;
    std::string error;
    ASSERT_TRUE(parseJson(json.str(), v, error)) << error << "\n" << json.str();
    EXPECT_EQ(v.member("team")->text, "OURS");
    EXPECT_EQ(v.member("score")->member("l")->number, 1);
    const JsonValue* changes = v.member("changes");
    ASSERT_NE(changes, nullptr);
    EXPECT_EQ(changes->member("made")->number, 6);
    EXPECT_EQ(changes->member("accepted")->number, 3);
    EXPECT_EQ(changes->member("refused")->number, 3);
    EXPECT_EQ(changes->member("in_play_on")->number, 2);
    const JsonValue& second = changes->member("list")->items.at(1);
    EXPECT_EQ(second.member("mode")->text, "play_on");
    EXPECT_EQ(second.member("from_cycle")->kind, JsonValue::NUL);
    EXPECT_EQ(second.member("answer")->text, "(warning cannot_sub_while_playon)");
    EXPECT_EQ(v.member("exhausted")->member("total")->number, 101);
    EXPECT_EQ(v.member("exhausted")->member("halves")->items.at(1).number, 101);
    EXPECT_EQ(v.member("fitness")->member("regular")->member("missing")->number, 20000);
    EXPECT_EQ(v.member("fitness")->member("extra")->kind, JsonValue::NUL);
    EXPECT_EQ(v.member("opponents")->member("list")->items.at(0).member("identified")->number, 320);
    EXPECT_TRUE(v.member("left_out")->members.empty());
    EXPECT_EQ(v.member("heard")->kind, JsonValue::NUL);  // no players' log: no messages
}

}  // namespace
}  // namespace vesk
