#include "kestro_coach.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/network/loopback_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_file.h"
#include "tools/replay/capture_file.h"
#include "vesk/agent/basic_client.h"
#include "vesk/codec/say_message_parser.h"
#include "vesk/param/player_param.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"

namespace vesk {
namespace {

using test::LoopbackPeer;

// The capture is read on the first call and its messages are kept for the whole run; only
// datagrams that came from the server are taken, in their recorded order.
const std::vector<std::string>& recorded() {
    static std::vector<std::string> S_messages;
    if (S_messages.empty()) {
        std::vector<CapturedDatagram> capture;
        std::string error;
        readCaptureFile(VESK_TEST_DATA_DIR "/match-v9.4-realtime.cap", capture, error);
        for (const CapturedDatagram& d : capture) {
            if (d.from_server) S_messages.push_back(d.text);
        }
    }
    return S_messages;
}

// The texts that start with prefix, in order.
std::vector<std::string> startingWith(const std::vector<std::string>& texts,
                                      const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& text : texts) {
        // A text shorter than the prefix compares unequal, so no length check is needed.
        if (text.compare(0, prefix.size(), prefix) == 0) out.push_back(text);
    }
    return out;
}

// The recorded messages that start with prefix.
std::vector<std::string> recorded(const std::string& prefix) {
    return startingWith(recorded(), prefix);
}

// The recorded first view with another cycle.
std::string view(long cycle) {
    const std::string first = recorded("(see_global 0 ").front();
    // The 13 characters of "(see_global 0" are replaced and the rest, beginning with the blank, is
    // kept: view(100) starts with "(see_global 100 ".
    return "(see_global " + std::to_string(cycle) + first.substr(13);
}

// The team's coach against a scripted server on a loopback socket, with the recorded match's
// parameters and player types.
class KestroCoachTest : public ::testing::Test {
  protected:
    // Both parameter sets are process-wide objects that start() and some tests overwrite through
    // parse. Resetting them before and after a test keeps its values from reaching the next one.
    void SetUp() override {
        ServerParam::instance().setDefaultParam();
        PlayerParam::instance().setDefaultParam();
    }
    void TearDown() override {
        ServerParam::instance().setDefaultParam();
        PlayerParam::instance().setDefaultParam();
    }

    // Takes the coach through start-up: options, connection, admission on the left side, then the
    // recorded parameters and types. Extra args follow the basic ones. Returns false when init or
    // handleStart fails or when no first datagram arrives. On success the socket has been emptied,
    // so a later sent() returns only what the test itself caused.
    bool start(std::vector<std::string> args = {}) {
        std::vector<std::string> all = {"kestro_coach",
                                        "-t",
                                        "TEAM",
                                        "--host",
                                        "127.0.0.1",
                                        "--port",
                                        std::to_string(server.port())};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<const char*> argv;
        for (const std::string& a : all) argv.push_back(a.c_str());
        if (!coach.init(&client, static_cast<int>(argv.size()), argv.data())) return false;
        if (!coach.handleStart()) return false;
        std::string init;
        if (!server.receive(init)) return false;
        // Only one capture per stream can be open at a time, so both are closed again below,
        // before a test opens its own.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        coach.parse("(init l ok)");
        // Grouped by kind: both parameter sets are replayed before the player types, wherever they
        // stood in the capture.
        for (const char* kind : {"(server_param ", "(player_param ", "(player_type "}) {
            for (const std::string& m : recorded(kind)) coach.parse(m.c_str());
        }
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        // Drops whatever the coach sent in answer to these messages.
        sent();
        return true;
    }

    // Reads until a wait of 50 brings no further datagram, and takes the closing NUL off each
    // text. What it returns is used up: a second call gives only later datagrams.
    std::vector<std::string> sent() {
        std::vector<std::string> texts;
        std::string data;
        while (server.receive(data, 50)) {
            if (!data.empty() && data.back() == '\0') data.pop_back();
            texts.push_back(data);
        }
        return texts;
    }

    // The strategy's sends of one kind, in order.
    std::vector<std::string> sentStartingWith(const std::string& prefix) {
        return startingWith(sent(), prefix);
    }

    void parseAll(const std::vector<std::string>& messages) {
        for (const std::string& m : messages) coach.parse(m.c_str());
    }

    LoopbackPeer server;
    BasicClient client;
    KestroCoach coach;
};

// The commands for the recorded types, in sending order; player 1 gets none. Speed alone does not
// decide: type 3, printed at 0.906 with 4 steps, is given out before type 9, at 0.912 with 6.
const std::vector<std::string> FIRST_SUBSTITUTION = {
    "(change_player_type 11 4)", "(change_player_type 2 8)",   "(change_player_type 3 16)",
    "(change_player_type 9 15)", "(change_player_type 10 17)", "(change_player_type 6 3)",
    "(change_player_type 4 9)",  "(change_player_type 5 6)",   "(change_player_type 7 10)",
    "(change_player_type 8 12)",
};

//
// Choosing the fastest type
//

PlayerType makeType(int id, double speed_max, double stamina_inc, double decay, double dash_rate) {
    // Types made here differ only in the arguments; every other value is fixed. The current server
    // parameters go in as well, so the speeds and cycle counts quoted in the tests hold for the
    // defaults that SetUp restores.
    return PlayerType(ServerParam::i(), id, speed_max, stamina_inc, decay, 5.0, dash_rate, 0.3, 0.7,
                      0.1, 50.0, 1.0, 0.6);
}

TEST_F(KestroCoachTest, FastestTypesFirstButCloseSpeedsByAcceleration) {
    const PlayerType fast = makeType(1, 1.000, 45, 0.32, 0.0068);   // 1.000, 5 cycles
    const PlayerType close = makeType(2, 0.997, 45, 0.40, 0.0060);  // 0.997, 5 cycles
    const PlayerType quick = makeType(3, 0.993, 45, 0.31, 0.0069);  // 0.993, 4 cycles
    const PlayerType slow = makeType(4, 0.986, 45, 0.31, 0.0070);   // 0.986, 3 cycles
    // These counts are the premises of the table below. If the way they are computed changes, the
    // test stops here instead of reporting a wrong order.
    ASSERT_EQ(fast.cyclesToReachMaxSpeed(), 5);
    ASSERT_EQ(close.cyclesToReachMaxSpeed(), 5);
    ASSERT_EQ(quick.cyclesToReachMaxSpeed(), 4);
    ASSERT_EQ(slow.cyclesToReachMaxSpeed(), 3);

    // Three of the four pairs are asked both ways round, because an order used for sorting must
    // not put each of two types before the other.
    const struct {
        const PlayerType* a;
        const PlayerType* b;
        bool before;
    } cases[] = {
        {&fast, &quick, true},  // 0.007 apart: by speed, whatever the cycles
        {&quick, &fast, false},
        {&quick, &slow, true},
        {&close, &quick, false},  // within 0.005: by cycles, whatever the speed
        {&quick, &close, true},
        {&fast, &close, false},  // within 0.005 and equal cycles: neither first
        {&close, &fast, false},
    };
    const RealSpeedMaxCmp before;
    for (const auto& c : cases) {
        EXPECT_EQ(before(c.a, c.b), c.before) << c.a->id() << " before " << c.b->id();
    }
}

// The window of 0.01 follows the current best: from A it admits B, from B it admits C.
TEST_F(KestroCoachTest, TheSpeedWindowFollowsTheBestCandidate) {
    const PlayerType a = makeType(1, 1.000, 45, 0.32, 0.0068);
    const PlayerType b = makeType(2, 0.993, 45, 0.31, 0.0069);
    const PlayerType c = makeType(3, 0.986, 45, 0.31, 0.0070);
    // 1.000 - 0.986 = 0.014, so a window measured from the fastest type alone would shut type 3
    // out.
    ASSERT_GT(a.realSpeedMax() - c.realSpeedMax(), 0.01);
    std::vector<const PlayerType*> candidates = {&c, &a, &b};
    // Type 1 admits type 2, which is 0.007 slower but needs 4 cycles instead of 5. Type 2 then
    // admits type 3, again 0.007 slower, with 3 cycles instead of 4.
    EXPECT_EQ(KestroCoach::getFastestType(candidates), 3);
    // The call changes its argument: the list comes back fastest first and without the type just
    // picked. Repeated calls therefore draw one type after another, and an empty list gives -1.
    EXPECT_EQ(candidates, (std::vector<const PlayerType*>{&a, &b}));
    EXPECT_EQ(KestroCoach::getFastestType(candidates), 2);
    EXPECT_EQ(KestroCoach::getFastestType(candidates), 1);
    EXPECT_EQ(KestroCoach::getFastestType(candidates), -1);
}

TEST_F(KestroCoachTest, EqualSpeedAndCyclesAreDecidedByStaminaUse) {
    const PlayerType thirsty = makeType(1, 1.000, 45, 0.32, 0.0068);
    const PlayerType frugal = makeType(2, 1.000, 50, 0.32, 0.0068);
    // The two types differ only in stamina_inc, 45 against 50. This confirms that the higher value
    // makes a step cost less, which is the one thing left to decide by.
    ASSERT_GT(thirsty.getOneStepStaminaComsumption(ServerParam::i()),
              frugal.getOneStepStaminaComsumption(ServerParam::i()));
    // Both input orders are tried, so that the position in the list cannot be what decides. The
    // loop variable is a copy because the call removes the picked type from the list it is given.
    for (std::vector<const PlayerType*> candidates :
         {std::vector<const PlayerType*>{&thirsty, &frugal},
          std::vector<const PlayerType*>{&frugal, &thirsty}}) {
        EXPECT_EQ(KestroCoach::getFastestType(candidates), 2);
    }
}

// A type that never comes within 0.01 of its top speed in the simulated dashes has no cycle
// count (-1); it must not pass for the quickest.
TEST_F(KestroCoachTest, ATypeThatNeverReachesItsTopSpeedIsNotTheQuickest) {
    const PlayerType never = makeType(1, 1.2, 45, 0.99, 0.0001);
    const PlayerType steady = makeType(2, 0.997, 45, 0.40, 0.0060);
    ASSERT_EQ(never.cyclesToReachMaxSpeed(), -1);
    // Within 0.005 the cycle counts are compared, and there a -1 taken as an ordinary number would
    // beat the 5 cycles of the steady type. Further apart, speed would decide and the test would
    // miss this case.
    ASSERT_LT(std::fabs(never.realSpeedMax() - steady.realSpeedMax()), 0.005);
    std::vector<const PlayerType*> candidates = {&never, &steady};
    EXPECT_EQ(KestroCoach::getFastestType(candidates), 2);
}

// Pairwise close speeds with falling cycle counts make the order cyclic (a before c by speed,
// c before b and b before a by cycles). The choice must stay inside the list and end.
TEST_F(KestroCoachTest, AnInconsistentOrderStillYieldsEveryCandidateOnce) {
    // Speeds 0.004 apart, each needing one cycle less than the faster one before it.
    const std::vector<PlayerType> types = {
        makeType(0, 1.000, 45, 0.40, 0.0060), makeType(1, 0.996, 45, 0.35, 0.0065),
        makeType(2, 0.992, 45, 0.30, 0.0070), makeType(3, 0.988, 45, 0.30, 0.0071)};
    // Five pointers to each of four types give 20 candidates. Pointers to the same type tie, so
    // the list holds ties as well as loops.
    std::vector<const PlayerType*> candidates;
    for (int copy = 0; copy < 5; ++copy) {
        for (const PlayerType& t : types) candidates.push_back(&t);
    }

    const RealSpeedMaxCmp before;
    // Counts the triples in which x goes before y, y before z and z before x. Types 0, 2, 1 are
    // one: 0 leads 2 by 0.008 in speed, while 2 leads 1 and 1 leads 0 by needing fewer cycles.
    int cycles_found = 0;
    for (const PlayerType* x : candidates) {
        for (const PlayerType* y : candidates) {
            if (!before(x, y)) continue;
            for (const PlayerType* z : candidates) {
                if (before(y, z) && before(z, x)) ++cycles_found;
            }
        }
    }
    ASSERT_GT(cycles_found, 0) << "the set must be inconsistent for this test to mean anything";

    std::vector<int> picked;
    for (int id = KestroCoach::getFastestType(candidates); id != -1;
         id = KestroCoach::getFastestType(candidates)) {
        picked.push_back(id);
        // Ends the test if a call ever returns a type without taking it off the list; the loop
        // would otherwise not reach -1.
        ASSERT_LE(picked.size(), 20u);
    }
    // With such an order the sequence of the picks is not something to rely on, so only the
    // collection is compared: each type five times.
    std::sort(picked.begin(), picked.end());
    EXPECT_EQ(picked,
              (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3}));
}

//
// The first substitution
//

TEST_F(KestroCoachTest, FirstSubstitutionGivesTheFieldPlayersTheFastestTypes) {
    ASSERT_TRUE(start());
    // The view puts the coach at cycle 0, before the kick-off.
    coach.parse(view(0).c_str());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // Called directly, because through action it happens once per process and another test depends
    // on that one run.
    coach.doFirstSubstitute();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sent(), FIRST_SUBSTITUTION);
    EXPECT_EQ(out,
              "TEAM coach: change player 11 to type 4\n"
              "TEAM coach: change player 2 to type 8\n"
              "TEAM coach: change player 3 to type 16\n"
              "TEAM coach: change player 9 to type 15\n"
              "TEAM coach: change player 10 to type 17\n"
              "TEAM coach: change player 6 to type 3\n"
              "TEAM coach: change player 4 to type 9\n"
              "TEAM coach: change player 5 to type 6\n"
              "TEAM coach: change player 7 to type 10\n"
              "TEAM coach: change player 8 to type 12\n");
    // The table has a row for all 18 types, including the default type 0, which is not given out
    // here. In every row stam is power minus inc; for type 2 that is 100.0 - 46.7 = 53.3.
    EXPECT_EQ(err,
              "id speed step inc  power  stam  karea\n"
              " 0 1.000   6  45.0 100.0  55.0  1.085\n"
              " 1 0.842   6  50.0 100.0  50.0  1.141\n"
              " 2 0.817   4  46.7 100.0  53.3  1.052\n"
              " 3 0.906   4  43.5 100.0  56.5  1.173\n"
              " 4 1.040   6  44.9 100.0  55.1  0.986\n"
              " 5 0.752   5  51.6 100.0  48.4  1.180\n"
              " 6 0.875   6  47.6 100.0  52.4  1.182\n"
              " 7 0.820   6  46.8 100.0  53.2  0.988\n"
              " 8 1.031   6  42.2 100.0  57.8  1.020\n"
              " 9 0.912   6  47.1 100.0  52.9  1.027\n"
              " 10 0.874   6  46.8 100.0  53.2  1.064\n"
              " 11 0.756   5  45.4 100.0  54.6  1.089\n"
              " 12 0.862   6  45.7 100.0  54.3  1.102\n"
              " 13 0.834   5  48.6 100.0  51.4  1.018\n"
              " 14 0.833   5  48.7 100.0  51.3  0.988\n"
              " 15 0.965   6  44.9 100.0  55.1  1.170\n"
              " 16 0.996   7  46.8 100.0  53.2  1.004\n"
              " 17 0.937   6  45.1 100.0  54.9  1.040\n");
    // The default type is not offered; the seven types left over stay available.
    EXPECT_EQ(coach.availablePlayerTypes(), (std::list<int>{1, 2, 5, 7, 11, 13, 14}));
    // Changes made before the kick-off do not count towards the limit that applies afterwards.
    EXPECT_EQ(coach.substituteCount(), 0);
}

TEST_F(KestroCoachTest, TheDefaultTypeIsOfferedTwelveTimesWhenTheServerAllowsIt) {
    ASSERT_TRUE(start());
    // Parsed after start() so that it overrides the recorded values. With pt_max 2 each type other
    // than the default is on offer twice.
    coach.parse("(player_param (allow_mult_default_type 1)(pt_max 2))");
    ASSERT_TRUE(PlayerParam::i().allowMultDefaultType());
    coach.parse(view(0).c_str());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    coach.doFirstSubstitute();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // Two copies of each type: the two fastest go twice; then the default type (1.000, 6
    // cycles) leads type 16 (0.996, 7 cycles) and is the best left for everybody else.
    EXPECT_EQ(sent(),
              (std::vector<std::string>{"(change_player_type 11 4)", "(change_player_type 2 4)",
                                        "(change_player_type 3 8)", "(change_player_type 9 8)",
                                        "(change_player_type 10 0)", "(change_player_type 6 0)",
                                        "(change_player_type 4 0)", "(change_player_type 5 0)",
                                        "(change_player_type 7 0)", "(change_player_type 8 0)"}));
    const std::list<int>& left = coach.availablePlayerTypes();
    // Six players got the default type, so six of its twelve remain. In total 12 + 34 = 46 were on
    // offer and ten were handed out, which leaves 36.
    EXPECT_EQ(std::count(left.begin(), left.end(), Hetero_Default), 6);
    EXPECT_EQ(left.size(), 12u + 17u * 2u - 10u);
}

TEST_F(KestroCoachTest, AfterKickOffSubstitutionsAreLimitedAndOnlyToAvailableTypes) {
    ASSERT_TRUE(start());
    coach.parse(view(0).c_str());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    coach.doFirstSubstitute();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // Takes the ten commands of the first substitution off the socket, so the checks below see
    // single changes.
    sent();

    // Before the kick-off only the available types limit.
    testing::internal::CaptureStderr();
    // Player 11 already has type 4, so it is no longer on offer and the change is refused with an
    // error line.
    coach.substituteTo(5, 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "***ERROR*** TEAM coach:  cannot change the player 5 to type 4\n");

    // The kick-in at cycle 100 ends the time before the kick-off; from here on changes are
    // counted.
    parseAll({"(hear 100 referee kick_in_l)", view(100)});
    // Three changes are allowed. The refused change of player 6 to type 1, which player 5 has just
    // taken, does not use one up. Type 7 is still on offer, but it would be the fourth change, so
    // it gets the warning about the maximum and not the error about the type.
    const struct {
        int unum;
        int type;
        std::string sent;
        std::string out;
        std::string err;
    } cases[] = {
        {5, 1, "(change_player_type 5 1)", "TEAM coach: change player 5 to type 1\n", ""},
        {6, 1, "", "", "***ERROR*** TEAM coach:  cannot change the player 6 to type 1\n"},
        {6, 2, "(change_player_type 6 2)", "TEAM coach: change player 6 to type 2\n", ""},
        {7, 5, "(change_player_type 7 5)", "TEAM coach: change player 7 to type 5\n", ""},
        {8, 7, "", "",
         "***Warning*** TEAM coach: over the substitution max. cannot change the player 8 to "
         "type 7\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        coach.substituteTo(c.unum, c.type);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(sent(),
                  c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent});
    }
    EXPECT_EQ(coach.substituteCount(), 3);
    // Of the seven types left over, 1, 2 and 5 are gone and 7 stays because its change was
    // refused. Types 6, 3 and 10, which players 5, 6 and 7 gave up, do not return to the list.
    EXPECT_EQ(coach.availablePlayerTypes(), (std::list<int>{7, 11, 13, 14}));
}

// The only test that lets the once-per-process first substitution happen through the action.
TEST_F(KestroCoachTest, FirstSubstitutionRunsOnceWhenTheStoppedCountReaches11) {
    ASSERT_TRUE(start());
    testing::internal::CaptureStderr();
    // Each further view of cycle 0 raises the stopped count by one, so ten rounds lead to (0, 10),
    // one short of the count that sets off the substitution.
    for (int stopped = 1; stopped <= 10; ++stopped) {
        coach.parse(view(0).c_str());
        coach.action();
    }
    EXPECT_EQ(coach.currentTime(), GameTime(0, 10));
    EXPECT_TRUE(sent().empty());
    testing::internal::CaptureStdout();
    // Goes two rounds past 11: a second substitution in round 12 or 13 would add to the ten
    // commands expected below.
    for (int stopped = 11; stopped <= 13; ++stopped) {
        coach.parse(view(0).c_str());
        coach.action();
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(sent(), FIRST_SUBSTITUTION);
}

TEST_F(KestroCoachTest, NoSubstitutionWithoutHeterogeneousPlayers) {
    ASSERT_TRUE(start({"--use_hetero", "off"}));
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // Thirteen rounds take the stopped count past 11, where the substitution takes place when
    // heterogeneous players are in use.
    for (int stopped = 1; stopped <= 13; ++stopped) {
        coach.parse(view(0).c_str());
        coach.action();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Only the heading of the type table is looked for, so other lines on this stream do not fail
    // the test.
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("id speed"), std::string::npos);
    EXPECT_TRUE(sent().empty());
}

// A (player_param ...) later in the match may raise the number of types: a type beyond the
// old count must be counted, not written past the end of the counts.
TEST_F(KestroCoachTest, MoreTypesAnnouncedDuringTheMatchAreCountedSafely) {
    ASSERT_TRUE(start());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // The first action runs while the recorded number of types still holds, so the later
    // announcement meets a coach that has already worked with the smaller number.
    parseAll({"(hear 100 referee kick_in_l)", view(100)});
    coach.action();
    // The higher number is announced first, then a type far above the recorded 0 to 17. With two
    // numbers the notice is about a player of the coach's own side.
    parseAll({"(player_param (player_types 200))", "(change_player_type 5 150)", view(101)});
    coach.action();
    parseAll({"(hear 102 referee play_on)", view(102)});
    coach.action();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(coach.world().heteroID(coach.world().ourSide(), 5), 150);
    // The time of the last view shows that the coach kept following the match after the change.
    EXPECT_EQ(coach.currentTime(), GameTime(102, 0));
}

// A change still unanswered when a resume begins may never have reached the server (the dead
// coach journaled it and died before sending it), or its answer died with the process: when no
// answer comes within the wait, it no longer counts and the rule decides it again. One answered
// in time stays counted, and so does one left unanswered without a resume.
TEST_F(KestroCoachTest, AChangeUnansweredAfterAResumeIsDecidedAgain) {
    ASSERT_TRUE(start({"--substitute_tired", "exhausted"}));
    testing::internal::CaptureStderr();
    // No capacity at all: every field player counts as exhausted once seen for a while.
    parseAll(
        {"(server_param (stamina_capacity 0) (half_time 300))", "(player_param (subs_max 2))"});
    coach.parse(view(0).c_str());
    coach.doFirstSubstitute();
    // The server's answers repeat the changes.
    for (const std::string& change : sent()) coach.parse(change.c_str());
    const auto cycles = [this](long from, long to, const std::string& mode) {
        for (long at = from; at <= to; ++at) {
            parseAll({"(hear " + std::to_string(at) + " referee " + mode + ")", view(at)});
            coach.action();
        }
    };
    const auto resume = [this] { coach.handleResumed(SIGKILL, -1.0, std::string()); };

    cycles(100, 100, "play_on");
    cycles(160, 160, "kick_in_l");
    const std::vector<std::string> first = sentStartingWith("(change_player_type ");
    ASSERT_EQ(first.size(), 1u);
    resume();
    coach.parse(first.front().c_str());
    cycles(161, 161, "play_on");
    EXPECT_EQ(coach.pendingChanges(), 0u);
    EXPECT_EQ(coach.substituteCount(), 1);
    const std::list<int> available = coach.availablePlayerTypes();

    cycles(170, 170, "kick_in_l");
    EXPECT_EQ(coach.substituteCount(), 2);
    EXPECT_NE(coach.availablePlayerTypes(), available);
    resume();
    cycles(171, 175, "play_on");
    EXPECT_EQ(coach.substituteCount(), 2);
    cycles(176, 176, "play_on");
    EXPECT_EQ(coach.pendingChanges(), 0u);
    EXPECT_EQ(coach.substituteCount(), 1);
    EXPECT_EQ(coach.availablePlayerTypes(), available);

    // Decided again at the next stoppage; unanswered without a resume, it stays counted.
    cycles(180, 186, "kick_in_l");
    EXPECT_EQ(coach.pendingChanges(), 0u);
    EXPECT_EQ(coach.substituteCount(), 2);
    cycles(190, 190, "kick_in_l");
    testing::internal::GetCapturedStderr();
    const std::vector<std::string> again = sentStartingWith("(change_player_type ");
    ASSERT_EQ(again.size(), 2u);
    EXPECT_NE(again.front(), first.front());
    EXPECT_EQ(again.back(), again.front());
}

//
// The logo
//

TEST_F(KestroCoachTest, LogoTilesGoOutInReverseOrderUntilAcknowledgedAndOnlyAtCycle0) {
    // Five tiles a cycle is far below the 24 there are, so order and repeats become visible.
    // Leaving out heterogeneous players keeps substitution commands from mixing with the tiles on
    // the socket.
    ASSERT_TRUE(start(
        {"--use_team_graphic", "on", "--max_team_graphic_per_cycle", "5", "--use_hetero", "off"}));
    ASSERT_EQ(coach.teamGraphic().tiles().size(), 24u);
    // Skips the 15 characters of "(team_graphic (" and keeps the next three, such as "7 2". That
    // is enough only while column and row have one digit each, as in this logo of 8 by 3 tiles.
    const auto keys = [](const std::vector<std::string>& texts) {
        std::vector<std::string> out;
        for (const std::string& t : texts) out.push_back(t.substr(15, 3));
        return out;
    };

    testing::internal::CaptureStdout();
    coach.parse(view(0).c_str());
    coach.action();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "TEAM coach: [0, 1] send team_graphic 5 tiles\n");
    EXPECT_EQ(keys(sent()), (std::vector<std::string>{"7 2", "7 1", "7 0", "6 2", "6 1"}));

    // Acknowledged tiles are skipped; a tile sent but not acknowledged goes out again.
    parseAll({"(ok team_graphic 7 2)", "(ok team_graphic 7 1)", "(ok team_graphic 6 2)",
              "(ok team_graphic 6 1)", "(ok team_graphic 6 0)"});
    testing::internal::CaptureStdout();
    coach.parse(view(0).c_str());
    coach.action();
    testing::internal::GetCapturedStdout();
    // Tile 7 0 went out in the first round but was not acknowledged, so it leads again. Tile 6 0
    // was acknowledged without having been sent, and it is skipped like the others.
    EXPECT_EQ(keys(sent()), (std::vector<std::string>{"7 0", "5 2", "5 1", "5 0", "4 2"}));

    // Once every tile is acknowledged nothing more goes out.
    for (const auto& tile : coach.teamGraphic().tiles()) {
        // This acknowledges some tiles a second time, which must do no harm.
        coach.parse(("(ok team_graphic " + std::to_string(tile.first.first) + " " +
                     std::to_string(tile.first.second) + ")")
                        .c_str());
    }
    coach.parse(view(0).c_str());
    coach.action();
    EXPECT_TRUE(sent().empty());
}

TEST_F(KestroCoachTest, NoTileAfterCycle0) {
    ASSERT_TRUE(start({"--use_team_graphic", "on", "--use_hetero", "off"}));
    testing::internal::CaptureStderr();
    // No tile has gone out yet, so all 24 would still be due; it is the cycle that holds them
    // back.
    parseAll({"(hear 1 referee play_on)", view(1)});
    testing::internal::GetCapturedStderr();
    coach.action();
    EXPECT_TRUE(sent().empty());
}

const std::string EXAMPLE_LOGO = VESK_TEST_DATA_DIR "/../../doc/kestro_coach_logo.xpm";

TEST_F(KestroCoachTest, TheTeamsOwnLogoFileIsCutAndSentLikeTheBuiltInOne) {
    ASSERT_TRUE(start(
        {"--use_team_graphic", "on", "--team_graphic_file", EXAMPLE_LOGO, "--use_hetero", "off"}));
    // The image has 96 x 40 pixels, which gives 12 columns and 5 rows: 60 tiles, the last one at
    // (11, 4).
    ASSERT_EQ(coach.teamGraphic().tiles().size(), 60u);
    EXPECT_EQ(coach.teamGraphic().tiles().rbegin()->first, TeamGraphic::Index(11, 4));

    // No limit per cycle is given in the options, so this pins the default: 32 of the 60 tiles go
    // out in the first round.
    testing::internal::CaptureStdout();
    coach.parse(view(0).c_str());
    coach.action();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "TEAM coach: [0, 1] send team_graphic 32 tiles\n");
    const std::vector<std::string> tiles = sentStartingWith("(team_graphic (");
    ASSERT_EQ(tiles.size(), 32u);
    // The bottom-right corner first, in the palette's order of its three colours.
    EXPECT_EQ(tiles.front(),
              "(team_graphic (11 4 \"8 8 3 1\" \"  c None\" \"# c #E00000\" \"@ c #700000\" "
              "\"####@@  \" \"####@@  \" \"###@@@  \" \"@@@@@   \" \"@@@@    \" \"@       \" "
              "\"        \" \"        \"))");
}

// The team's coach with its own scripted server, started with the given options.
struct FreshCoach {
    LoopbackPeer server;
    BasicClient client;
    KestroCoach coach;

    // Reads the options and connects; returns what start-up wrote to standard error.
    std::string start(std::vector<std::string> args) {
        // The caller's options follow the basic ones. The pointers collected below refer to the
        // strings in args, so args must not change again before init has returned.
        args.insert(args.begin(), {"kestro_coach", "-t", "TEAM", "--use_hetero", "off", "--host",
                                   "127.0.0.1", "--port", std::to_string(server.port())});
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        testing::internal::CaptureStderr();
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        EXPECT_TRUE(coach.init(&client, static_cast<int>(argv.size()), argv.data()));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(coach.handleStart());
        return err;
    }

    // The datagrams sent from the admission to the first action at cycle 0, without NULs.
    std::vector<std::string> firstAction() {
        testing::internal::CaptureStdout();
        // Unlike the fixture's start(), this replays no recorded parameters, so the coach works
        // with the ones SetUp has reset. The first datagram, sent by handleStart, has not been
        // read yet and is returned as well; callers have to select by prefix.
        coach.parse("(init l ok)");
        coach.parse(view(0).c_str());
        coach.action();
        testing::internal::GetCapturedStdout();
        std::vector<std::string> texts;
        std::string data;
        while (server.receive(data, 50)) texts.push_back(data.substr(0, data.find('\0')));
        return texts;
    }
};

// A logo file that cannot be used costs one line naming it and its problem, and the coach
// goes on without any logo, never with a part of one.
TEST_F(KestroCoachTest, ABadLogoFileIsReportedInOneLineAndNoTileIsSent) {
    TempDir dir;
    const std::string dots = std::string(8, '.');
    // Writes a complete XPM text around a values line and the strings that follow it, so each
    // faulty image below differs from a good one in a single respect.
    const auto xpm = [](const std::string& values, const std::vector<std::string>& rest) {
        std::string text = "/* XPM */\nstatic char *logo[] = {\n\"" + values + "\"";
        for (const std::string& line : rest) text += ",\n\"" + line + "\"";
        return text + "};\n";
    };
    // One colour line and eight rows of eight dots. Since the colour line has index 0, an index is
    // also the row number in the reported problem: changing tile[2] leads to "pixel row 2".
    std::vector<std::string> tile(9, dots);
    tile[0] = ". c #FFFFFF";
    std::vector<std::string> unknown = tile, long_row = tile;
    unknown[2] = "..x.....";
    long_row[5] = dots + ".";
    // 130 characters a pixel: the tile's command is longer than a datagram.
    std::vector<std::string> wide(9, std::string(8 * 130, '.'));
    // The reported 8520 bytes add up as follows: eight rows of 1040 characters, a colour line of
    // 140 and a values line of 9 make 8469. Ten pairs of quotes and nine blanks between the
    // strings bring it to 8498, and the 21 characters of the command around them and a closing NUL
    // to 8520.
    wide[0] = std::string(130, '.') + " c #FFFFFF";
    // The eight bytes that open every PNG file.
    const TempFile png("\x89PNG\r\n\x1a\n");
    // The pixel rows are missing too, but the size is judged first and is the problem reported.
    const TempFile size(xpm("12 8 1 1", {". c #FFFFFF"}));
    const TempFile unknown_file(xpm("8 8 1 1", unknown));
    const TempFile long_file(xpm("8 8 1 1", long_row));
    const TempFile wide_file(xpm("8 8 1 130", wide));
    const TempFile good(xpm("8 8 1 1", tile));

    const std::string head = "TEAM coach: ***WARNING*** team_graphic_file [";
    // In the last case the logo is switched off: a missing file then costs no warning, because its
    // path does not matter.
    const struct {
        std::string path;
        std::string problem;  // empty: no line, and the logo is used
        bool use = true;
    } cases[] = {
        {dir.file("missing.xpm"), "cannot open: No such file or directory"},
        {dir.path(), "cannot read: Is a directory"},
        {png.path(), "not an XPM image: it does not begin with /* XPM */"},
        {size.path(), "bad size 12 x 8: width and height must be multiples of 8, at most 256 x 64"},
        {unknown_file.path(), "pixel row 2, pixel 3: unknown colour characters [x]"},
        {long_file.path(), "pixel row 5 has 9 characters, 8 expected"},
        {wide_file.path(), "tile (0,0) needs 8520 bytes, more than the 8192 of a datagram"},
        {good.path(), ""},
        {dir.file("missing.xpm"), "", false},
    };
    for (const auto& c : cases) {
        // A new coach and server for each case, so that no tile or datagram can carry over from
        // the one before.
        FreshCoach fresh;
        const std::string err = fresh.start(
            {"--use_team_graphic", c.use ? "on" : "off", "--team_graphic_file", c.path});
        const std::string line =
            c.problem.empty() ? "" : head + c.path + "]: " + c.problem + ". No logo is sent.\n";
        EXPECT_EQ(err, line) << c.path;
        const std::vector<std::string> tiles = startingWith(fresh.firstAction(), "(team_graphic (");
        // The good image is a single 8 x 8 tile, so one command is expected for it and none in
        // every other case.
        EXPECT_EQ(tiles.size(), c.problem.empty() && c.use ? 1u : 0u) << c.path;
        // The coach must also hold no tile after a failure; otherwise a later cycle could still
        // send a part of the logo.
        EXPECT_EQ(fresh.coach.teamGraphic().tiles().size(), tiles.size()) << c.path;
    }
}

//
// Telling the players the opponents' types
//

// The coach's own types are set by the server's notices; turning sides round (a second init
// reply) makes them the opponents', which is how these tests give opponents known types.
class OpponentTypesTest : public KestroCoachTest {
  protected:
    // Admission on the left makes the notices that follow count for the left side, and admission
    // on the right then turns that side into the opponents. Each call begins on the left again, so
    // it can be repeated within a test. The last line clears the socket of anything sent
    // meanwhile.
    void setOpponents(const std::vector<std::pair<int, int>>& types) {
        coach.parse("(init l ok)");
        for (const auto& t : types) {
            coach.parse(("(change_player_type " + std::to_string(t.first) + " " +
                         std::to_string(t.second) + ")")
                            .c_str());
        }
        coach.parse("(init r ok)");
        sent();
    }

    // Gives the first say command among the waiting datagrams, or an empty string when there is
    // none. All waiting datagrams are used up, including the ones it does not return.
    std::string said() {
        const std::vector<std::string> texts = sentStartingWith("(say ");
        return texts.empty() ? std::string() : texts.front();
    }
};

TEST_F(OpponentTypesTest, ANewlyKnownTypeIsReportedInOneFreeform) {
    ASSERT_TRUE(start());
    setOpponents({{9, 3}});
    // A notice with a player number and no type is about an opponent whose new type is not
    // disclosed; it is reported as -1.
    coach.parse("(change_player_type 10)");
    testing::internal::CaptureStdout();
    coach.sayPlayerTypes();
    const std::string message =
        "(player_types (1 0)(2 0)(3 0)(4 0)(5 0)(6 0)(7 0)(8 0)(9 3)(10 -1)(11 0))";
    // 14 characters of "(player_types ", eight items of 5, then items of 5, 7 and 6 and the
    // closing bracket: 14 + 40 + 18 + 1 = 73.
    EXPECT_EQ(message.size(), 73u);
    // No view has been parsed yet, hence the time [-1, 0].
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "TEAM Coach: [-1, 0] send freeform " + message + "\n");
    EXPECT_EQ(said(), "(say (freeform \"" + message + "\"))");

    // Nothing new: nothing said.
    coach.sayPlayerTypes();
    EXPECT_TRUE(sent().empty());
}

TEST_F(OpponentTypesTest, ATypeBecomingUnknownIsRememberedButNotReported) {
    ASSERT_TRUE(start());
    coach.parse("(change_player_type 4)");
    coach.sayPlayerTypes();
    EXPECT_TRUE(sent().empty());
    // A later change carries the -1 along.
    setOpponents({{6, 2}});
    // Turning the sides round made other players the opponents, and their number 4 has not been
    // announced as unknown, so the notice is given again.
    coach.parse("(change_player_type 4)");
    testing::internal::CaptureStdout();
    coach.sayPlayerTypes();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(said(),
              "(say (freeform \"(player_types (1 0)(2 0)(3 0)(4 -1)(5 0)(6 2)(7 0)(8 0)(9 0)(10 "
              "0)(11 0))\"))");
    // From -1 back to a known type is news.
    setOpponents({{6, 2}, {4, 0}});
    // Only player 4 differs from the last report, as player 6 still has type 2. The new message
    // nevertheless lists all eleven players.
    testing::internal::CaptureStdout();
    coach.sayPlayerTypes();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(said(),
              "(say (freeform \"(player_types (1 0)(2 0)(3 0)(4 0)(5 0)(6 2)(7 0)(8 0)(9 0)(10 "
              "0)(11 0))\"))");
}

TEST_F(OpponentTypesTest, ChangesDuringASilentStretchAreReportedTogetherLater) {
    ASSERT_TRUE(start());
    coach.parse("(hear 10 referee play_on)");
    setOpponents({{2, 5}, {3, 7}});
    // While play is on nothing may be said. The two changes must not be marked as reported here,
    // or the message expected after the kick-in would not come.
    coach.sayPlayerTypes();
    EXPECT_TRUE(sent().empty());
    testing::internal::CaptureStdout();
    coach.parse("(hear 20 referee kick_in_r)");
    coach.sayPlayerTypes();
    // The time is that of the referee's message, cycle 20, although no view of that cycle was
    // parsed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "TEAM Coach: [20, 0] send freeform (player_types (1 0)(2 5)(3 7)(4 0)(5 0)(6 0)(7 "
              "0)(8 0)(9 0)(10 0)(11 0))\n");
    EXPECT_FALSE(said().empty());
}

TEST_F(OpponentTypesTest, NoReportWithFreeformOff) {
    ASSERT_TRUE(start({"--use_freeform", "off"}));
    setOpponents({{2, 5}});
    // With freeform messages in use this same kind of change would be reported, as the tests above
    // show; here the option alone keeps the coach silent.
    coach.sayPlayerTypes();
    EXPECT_TRUE(sent().empty());
}

// Each item is written into 8 characters at most: a type id of three digits is cut short,
// never written past the item.
TEST_F(OpponentTypesTest, AnItemTooLongForItsBufferIsCut) {
    ASSERT_TRUE(start());
    // Raises the number of types first, so that type 150 lies below the announced number.
    coach.parse("(player_param (player_types 200))");
    setOpponents({{11, 150}, {10, 99}});
    testing::internal::CaptureStdout();
    coach.sayPlayerTypes();
    testing::internal::GetCapturedStdout();
    // "(10 99)" has seven characters and goes in whole. Of the item for player 11 the first seven
    // are kept, "(11 150", so the bracket that follows is the one closing the list.
    EXPECT_EQ(said(),
              "(say (freeform \"(player_types (1 0)(2 0)(3 0)(4 0)(5 0)(6 0)(7 0)(8 0)(9 0)(10 "
              "99)(11 150)\"))");
}

//
// Start-up
//

TEST_F(KestroCoachTest, LeftoverArgumentsAreReportedAndTheLogoIsCutWhenAsked) {
    // No team name is given, so the warning begins with "coach:" directly. The 3 after the unknown
    // --foo is left over as well and is reported with it.
    std::vector<const char*> argv = {
        "kestro_coach", "--use_team_graphic", "on", "--foo", "3", "-x"};
    testing::internal::CaptureStderr();
    // Unknown options lead to a warning but not to a failure. The logo is already cut when init
    // returns, before a connection is made.
    EXPECT_TRUE(coach.init(&client, static_cast<int>(argv.size()), argv.data()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "coach: ***WARNING*** detected invalid options: --foo 3 -x \n");
    EXPECT_EQ(coach.teamGraphic().tiles().size(), 24u);

    // Without --use_team_graphic no tiles are made, and without leftovers nothing is written.
    KestroCoach plain;
    std::vector<const char*> none = {"kestro_coach"};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(plain.init(&client, 1, none.data()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(plain.teamGraphic().tiles().empty());
}

TEST_F(KestroCoachTest, HelpStopsTheClient) {
    // Set to true beforehand, because otherwise the last check could pass without --help having
    // done anything.
    client.setServerAlive(true);
    std::vector<const char*> argv = {"kestro_coach", "--help"};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(coach.init(&client, 2, argv.data()));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(client.isServerAlive());
}

TEST_F(KestroCoachTest, TwelveKindsOfPlayerMessagesAreDecoded) {
    // The last three rows are the counter-check: kinds of message for which the coach has no
    // parser.
    const struct {
        char header;
        bool registered;
    } cases[] = {
        {BallMessageParser::sheader(), true},        {PassMessageParser::sheader(), true},
        {InterceptMessageParser::sheader(), true},   {GoalieMessageParser::sheader(), true},
        {OffsideLineMessageParser::sheader(), true}, {DefenseLineMessageParser::sheader(), true},
        {WaitRequestMessageParser::sheader(), true}, {PassRequestMessageParser::sheader(), true},
        {DribbleMessageParser::sheader(), true},     {BallGoalieMessageParser::sheader(), true},
        {OnePlayerMessageParser::sheader(), true},   {BallPlayerMessageParser::sheader(), true},
        {StaminaMessageParser::sheader(), false},    {RecoveryMessageParser::sheader(), false},
        {SelfMessageParser::sheader(), false},
    };
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        // Removing a parser tells whether it was registered. This takes it away from the coach, so
        // each header can be asked for only once.
        EXPECT_EQ(coach.removeSayMessageParser(c.header), c.registered) << c.header;
    }
    testing::internal::GetCapturedStderr();
}

// Two halves of 3000 cycles and two extra halves of 1000 (the server's defaults); the halves'
// arithmetic stays within its numbers whatever match length a server announces.
TEST_F(KestroCoachTest, CountsTheCyclesLeftInEachHalf) {
    // A boundary cycle belongs to the half it opens: 2999 has one cycle left, 3000 has 3000. From
    // 6000 on the extra halves count, so 6999 has 7000 - 6999 = 1 left. Before the start and from
    // 8000 on the answer is 0.
    const struct {
        long cycle;
        long left;
    } cases[] = {{-5, 0},      {0, 3000}, {1, 2999},    {2999, 1}, {3000, 3000}, {5999, 1},
                 {6000, 1000}, {6999, 1}, {7000, 1000}, {7999, 1}, {8000, 0},    {123456, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(KestroCoach::cyclesLeftInHalf(c.cycle), c.left) << c.cycle;
    }
    // 2147483647 is the largest 32-bit signed number, so the product of half length and number of
    // halves does not fit into 32 bits. TearDown takes these values back.
    ASSERT_TRUE(ServerParam::instance().parse(
        "(server_param (half_time 2147483647)(nr_normal_halfs 2147483647)"
        "(extra_half_time 2147483647)(nr_extra_halfs 2147483647))",
        18.0));
    for (long cycle : {0L, 1L, std::numeric_limits<long>::max()}) {
        // Only the sign is checked: a sum or product that wrapped round could show up as a
        // negative number of cycles.
        EXPECT_GE(KestroCoach::cyclesLeftInHalf(cycle), 0) << cycle;
    }
}

//
// Telling the players every player's fitness
//

// A match the coach follows view by view against the scripted server: the recorded view with
// its players standing still, the referee's words at the cycles given.
class FitnessMessagesTest : public OpponentTypesTest {
  protected:
    // Plays the cycles from to to, one view and one action each; words[c] is announced before
    // the view of c. Returns the coach's "tell fitness" lines up to the message text, and
    // appends every freeform datagram sent to says.
    std::vector<std::string> play(long from, long to, const std::map<long, std::string>& words) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        for (long cycle = from; cycle <= to; ++cycle) {
            const auto word = words.find(cycle);
            if (word != words.end()) {
                coach.parse(
                    ("(hear " + std::to_string(cycle) + " referee " + word->second + ")").c_str());
            }
            coach.parse(view(cycle).c_str());
            coach.action();
            // Every stoppage and window is a chance to speak; the server answers each say.
            for (const std::string& d : startingWith(drain(), "(say ")) {
                says.push_back(d);
                coach.parse("(ok say)");
            }
        }
        testing::internal::GetCapturedStderr();
        std::vector<std::string> lines;
        std::istringstream out(testing::internal::GetCapturedStdout());
        for (std::string line; std::getline(out, line);) {
            const std::size_t text = line.find(" (kfit1 ");
            if (text != std::string::npos) lines.push_back(line.substr(0, text));
        }
        return lines;
    }

    // What the server has received so far, without waiting for more.
    std::vector<std::string> drain() {
        std::vector<std::string> texts;
        std::string data;
        while (server.receive(data, 0)) {
            if (!data.empty() && data.back() == '\0') data.pop_back();
            texts.push_back(data);
        }
        return texts;
    }

    std::vector<std::string> says;
};

// Off by default: the described coach says nothing but the opponents' types.
TEST_F(FitnessMessagesTest, NoFitnessMessageByDefault) {
    ASSERT_TRUE(start());
    EXPECT_TRUE(
        play(0, 700, {{0, "kick_off_l"}, {1, "play_on"}, {650, "kick_in_l"}, {655, "play_on"}})
            .empty());
    EXPECT_TRUE(says.empty());
}

// Below protocol 7 the server passes the coach's say to both teams: one warning, and off.
TEST_F(FitnessMessagesTest, RefusedBelowProtocol7WithOneWarning) {
    FreshCoach fresh;
    EXPECT_EQ(fresh.start({"-v", "6", "--tell_fitness", "on"}),
              "TEAM coach: ***WARNING*** tell_fitness needs protocol 7 or later: below it the "
              "opponents hear the coach too. Left off.\n");
    FreshCoach seven;
    EXPECT_EQ(seven.start({"-v", "7", "--tell_fitness", "on"}), "");
}

// In play only in the server's windows (601 to 619 cycles after play resumed), heard 50
// cycles later; in a stoppage at its first views, heard at once; nothing before the
// kick-off. No message is heard within the spacing of the last unless something changed.
TEST_F(FitnessMessagesTest, SpeaksInPlayWindowsAndAtTheStartOfStoppagesOnly) {
    ASSERT_TRUE(start({"--tell_fitness", "on"}));
    coach.parse("(server_param (half_time 300))");  // the recording's halves are short
    const std::vector<std::string> lines = play(0, 1700,
                                                {{0, "kick_off_l"},
                                                 {1, "play_on"},
                                                 {700, "kick_in_r"},
                                                 {705, "play_on"},
                                                 {1000, "free_kick_l"},
                                                 {1010, "play_on"}});
    const std::vector<std::string> expected = {
        "TEAM coach: [602, 0] tell fitness for 652",
        "TEAM coach: [1000, 0] tell fitness for 1000",
        "TEAM coach: [1611, 0] tell fitness for 1661",
    };
    EXPECT_EQ(lines, expected);
    ASSERT_EQ(says.size(), 3u);
    EXPECT_EQ(says[0].compare(0, 26, "(say (freeform \"(kfit1 652"), 0) << says[0];
    EXPECT_EQ(says[1].compare(0, 27, "(say (freeform \"(kfit1 1000"), 0) << says[1];
}

// A newly known opponent type goes first, in the same action, and the allowance keeps one
// message for each change the opponents may still make and one more.
TEST_F(FitnessMessagesTest, ThePlayerTypesGoFirstAndKeepTheirShareOfTheAllowance) {
    ASSERT_TRUE(start({"--tell_fitness", "on"}));
    coach.parse("(server_param (half_time 300)(say_coach_cnt_max 6))");
    std::map<long, std::string> words = {{0, "kick_off_r"}, {1, "play_on"}};
    for (long c = 400; c < 4000; c += 400) {
        words[c] = "kick_in_l";
        words[c + 5] = "play_on";
    }
    play(0, 399, words);
    EXPECT_TRUE(says.empty());
    // An opponent's type becomes known as a stoppage begins: said first, then the fitness.
    coach.parse("(hear 400 referee kick_in_l)");
    words.erase(400);
    setOpponents({{9, 3}});
    testing::internal::CaptureStdout();
    coach.action();
    testing::internal::GetCapturedStdout();
    for (const std::string& d : startingWith(drain(), "(say ")) {
        says.push_back(d);
        coach.parse("(ok say)");
    }
    ASSERT_EQ(says.size(), 2u);
    EXPECT_EQ(says[0].compare(0, 30, "(say (freeform \"(player_types "), 0) << says[0];
    EXPECT_EQ(says[1].compare(0, 26, "(say (freeform \"(kfit1 400"), 0) << says[1];
    const auto fitness = [this] {
        return std::count_if(says.begin(), says.end(), [](const std::string& d) {
            return d.compare(0, 22, "(say (freeform \"(kfit1") == 0;
        });
    };
    // 6 allowed; with 4 kept for the opponents' 3 changes and one more, what the opponents'
    // types do not use is too little for another fitness message.
    play(400, 2300, words);
    EXPECT_EQ(fitness(), 1);
    // Two opponents changed: two of the kept messages are free again, and the types still have
    // theirs.
    coach.parse("(change_player_type 4)");
    coach.parse("(change_player_type 5)");
    play(2301, 3999, words);
    // One more fitness message; the two left are kept for the types (the analysis put
    // number 9 back to the default type on the next views, which the types told again).
    EXPECT_EQ(fitness(), 2);
    EXPECT_EQ(says.size(), 4u);
    EXPECT_EQ(coach.world().freeformSendCount(), 4);
}

}  // namespace
}  // namespace vesk
