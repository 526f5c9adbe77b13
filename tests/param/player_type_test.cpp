/*
 * Checks PlayerType, built from defaults, explicit numbers or a player_type message, and
 * PlayerTypeSet, which collects such types and picks a fallback. A type works out its derived
 * values from the ServerParam handed to its constructor, so the server parameters have to be
 * parsed before any type is built. PlayerParam supplies the number of types, which bounds explicit
 * ids and decides when a set is full. Both parameter objects are singletons shared by all tests,
 * hence the reset before and after each one. Recorded types are compared with a table of
 * independently computed results.
 */
#include "vesk/param/player_type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/param/recorded_messages.h"
#include "vesk/param/player_param.h"
#include "vesk/param/server_param.h"

namespace vesk {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The derived values of the 18 types of the recorded matches (the same in every recording),
// worked out apart from this code from the numbers of the messages and the server parameters
// of the recording (maxpower 100, ball_size 0.085, stamina_max 8000).
struct Expected {
    int id;
    // The speed that full dashes approach, cut off at the type's player_speed_max. The approach
    // ends at maxpower * dash_power_rate * effort_max / (1 - player_decay).
    double real_speed_max;
    // Player size plus kickable margin plus ball size; for type 0 that is 0.3 + 0.7 + 0.085 =
    // 1.085.
    double kickable_area;
    int cycles;
};
// checkRecordedType uses the type id as the index, so the rows must stay in id order without gaps.
const Expected RECORDED_TYPES[] = {
    {0, 1, 1.085, 6},
    {1, 0.8415343936, 1.140938, 6},
    {2, 0.816921243153, 1.051742, 4},
    {3, 0.906470563569, 1.172711, 4},
    {4, 1.03998072768, 0.986413, 6},
    {5, 0.752470197343, 1.179751, 5},
    {6, 0.875449708452, 1.181646, 6},
    {7, 0.820427699499, 0.987653, 6},
    {8, 1.03125093301, 1.019673, 6},
    {9, 0.912464622428, 1.026588, 6},
    {10, 0.87353392156, 1.06403, 6},
    {11, 0.75609097826, 1.089167, 5},
    {12, 0.86177103979, 1.10235, 6},
    {13, 0.833698433026, 1.018053, 5},
    {14, 0.832938916911, 0.987816, 5},
    {15, 0.964836813669, 1.17026, 6},
    {16, 0.99553328737, 1.004082, 7},
    {17, 0.936998802539, 1.039944, 6},
};

class PlayerTypeTest : public ::testing::Test {
  protected:
    void SetUp() override { resetParams(); }
    void TearDown() override { resetParams(); }

    // Both singletons matter here: ServerParam feeds the derived values, PlayerParam the number of
    // types. Tests that loop over recordings call this again so that one server's parameters do
    // not leak into the next.
    static void resetParams() {
        ServerParam::instance().setDefaultParam();
        PlayerParam::instance().setDefaultParam();
    }

    // A type that differs from the standard default player only where it says.
    static PlayerType make(int id, double speed_max, double decay, double dash_power_rate = 0.006,
                           double stamina_inc_max = 45.0) {
        // The fixed numbers are the standard ones: inertia moment 5.0, player size 0.3, kickable
        // margin 0.7, no kick randomness, no extra stamina, and effort between 0.6 and 1.0. With
        // them a full dash accelerates by 100 * 0.006 = 0.6.
        return PlayerType(ServerParam::i(), id, speed_max, stamina_inc_max, decay, 5.0,
                          dash_power_rate, 0.3, 0.7, 0.0, 0.0, 1.0, 0.6);
    }

    // Must run before a set is filled, since the count includes type 0. The count goes in through
    // an ordinary named message, which leaves the other player parameters as they are. A failed
    // ASSERT ends only this helper, not the calling test.
    static void setPlayerTypes(int count) {
        const std::string msg = "(player_param (player_types " + std::to_string(count) + "))";
        ASSERT_TRUE(PlayerParam::instance().parse(msg.c_str(), 9.4));
    }

    static void checkRecordedType(const PlayerType& type) {
        // The two range checks are fatal because the id is used as an array index right after
        // them.
        ASSERT_GE(type.id(), 0);
        ASSERT_LT(type.id(), 18);
        const Expected& e = RECORDED_TYPES[type.id()];
        EXPECT_NEAR(type.realSpeedMax(), e.real_speed_max, 1e-9) << "type " << e.id;
        EXPECT_NEAR(type.kickableArea(), e.kickable_area, 1e-9) << "type " << e.id;
        EXPECT_EQ(type.cyclesToReachMaxSpeed(), e.cycles) << "type " << e.id;
    }
};

// With acceleration 0.6 and decay 0.4 the speed after n dashes is 1 - 0.4^n: 0.6, 0.84, 0.936 and
// so on, and the table holds the running sums 0.6, 1.44, 2.376. The speed is 0.98976 after five
// dashes and 0.995904 after six, so the sixth is the first to pass 99 % of the top speed. The
// fifty entries add up to 50 - 0.4 / 0.6 = 49.333.
TEST_F(PlayerTypeTest, DefaultTypeOfTheStandardServer) {
    const PlayerType type(ServerParam::i());
    EXPECT_EQ(type.id(), Hetero_Default);
    EXPECT_DOUBLE_EQ(type.kickableArea(), 1.085);
    EXPECT_DOUBLE_EQ(type.realSpeedMax(), 1.0);
    EXPECT_DOUBLE_EQ(type.realSpeedMax2(), 1.0);
    EXPECT_DOUBLE_EQ(type.playerSpeedMax2(), 1.44);
    EXPECT_EQ(type.cyclesToReachMaxSpeed(), 6);
    const std::vector<double>& table = type.dashDistanceTable();
    ASSERT_EQ(table.size(), 50u);
    EXPECT_DOUBLE_EQ(table[0], 0.6);
    EXPECT_DOUBLE_EQ(table[1], 1.44);
    EXPECT_DOUBLE_EQ(table[2], 2.376);
    EXPECT_NEAR(table[49], 49.333333333333336, 1e-9);
    EXPECT_DOUBLE_EQ(type.getDashPowerToKeepMaxSpeed(ServerParam::i()), 100.0);
    // 60 is 1.2 * (1 - 0.4) / (0.006 * 2.0), so the speed held is playerSpeedMax and not the lower
    // realSpeedMax. Without the factor the same sum gives 120, more than the maxpower of 100
    // expected above.
    EXPECT_DOUBLE_EQ(type.getDashPowerToKeepMaxSpeed(ServerParam::i(), 2.0), 60.0);
    // A full dash costs 100 and the recovery gives 45 back.
    EXPECT_DOUBLE_EQ(type.getOneStepStaminaComsumption(ServerParam::i()), 55.0);
}

TEST_F(PlayerTypeTest, DashTableEndsWhenTheStaminaRunsOut) {
    // Without recovery, 40 full dashes use up the standard 4000 stamina.
    const PlayerType type = make(1, 1.2, 0.4, 0.006, 0.0);
    // With the standard recovery of 45 the table runs to its full 50 entries, as in the default
    // type; here it ends at 4000 / 100 = 40.
    EXPECT_EQ(type.dashDistanceTable().size(), 40u);
    EXPECT_EQ(type.cyclesToReachMaxSpeed(), 6);
}

// The table is built with the power a dash needs, not with full power throughout. Two dashes of at
// most 100 and 48 of 70 cost no more than 3560 stamina, which is why the table does not end early
// as it does in the test before.
TEST_F(PlayerTypeTest, SpeedLimitCutsTheLastAcceleration) {
    // accel 0.6 would carry the speed to 0.84 and on to 1.2; the limit 0.7 stops it at 0.7.
    const PlayerType type = make(1, 0.7, 0.4, 0.006, 0.0);
    // Unlimited, the type would approach 0.6 / (1 - 0.4) = 1.0, so here the limit is the smaller
    // of the two and decides.
    EXPECT_DOUBLE_EQ(type.realSpeedMax(), 0.7);
    EXPECT_EQ(type.cyclesToReachMaxSpeed(), 2);
    EXPECT_DOUBLE_EQ(type.dashDistanceTable()[1], 0.6 + 0.7);
    // From then on each dash only makes up the decay: 0.28 + 0.42.
    EXPECT_DOUBLE_EQ(type.dashDistanceTable()[2], 0.6 + 0.7 + 0.7);
    // Those dashes need only 70 power: without recovery the 4000 stamina lasts all 50 of them.
    EXPECT_EQ(type.dashDistanceTable().size(), 50u);
}

TEST_F(PlayerTypeTest, NeverReachingTheTopSpeedGivesMinusOneCycles) {
    // Top speed 1.0 approached by 5 % a cycle: 50 dashes end short of 0.99.
    const PlayerType type = make(1, 1.2, 0.95, 0.0005);
    // After 50 dashes the speed is 1 - 0.95^50, about 0.92. The result is negative, so code
    // comparing cycle counts has to treat it apart from a small count.
    EXPECT_EQ(type.cyclesToReachMaxSpeed(), -1);
}

// The order within a dash matters. The cost comes off first and stops at 0, then effort and
// recovery are adjusted from what is left, and only then is stamina_inc_max times the new recovery
// added, up to stamina_max. From 1250, a full dash leaves 1150, recovery drops to 0.998, and 45 *
// 0.998 brings the stamina to 1194.91. The fifth case shows the floors 0.6 and 0.5, the eighth the
// effort ceiling of 1.0.
TEST_F(PlayerTypeTest, OneDashOfTheStaminaModel) {
    struct Case {
        double power;
        double stamina;
        double effort;
        double recovery;
        double stamina_after;
        double effort_after;
        double recovery_after;
    } const cases[] = {
        {100, 4000, 1.0, 1.0, 3945, 1.0, 1.0},
        {-50, 4000, 1.0, 1.0, 3945, 1.0, 1.0},  // a backward dash costs twice
        {10, 4000, 1.0, 1.0, 4000, 1.0, 1.0},   // recovery stops at stamina_max
        {100, 1250, 1.0, 1.0, 1150 + 45 * 0.998, 0.995, 0.998},
        {100, 1250, 0.602, 0.501, 1150 + 45 * 0.5, 0.6, 0.5},
        {100, 50, 0.6, 0.5, 22.5, 0.6, 0.5},  // stamina stops at 0 before recovering
        {100, 3000, 0.9, 1.0, 2945, 0.91, 1.0},
        {100, 3000, 0.995, 1.0, 2945, 1.0, 1.0},
        {100, 2000, 0.9, 1.0, 1945, 0.9, 1.0},  // between the thresholds nothing changes
    };
    const PlayerType type(ServerParam::i());
    for (const Case& c : cases) {
        // The prediction updates all three values in place through pointers, so it works on copies
        // and the table row stays available for the comparison.
        double stamina = c.stamina;
        double effort = c.effort;
        double recovery = c.recovery;
        type.predictStaminaAfterOneDash(ServerParam::i(), c.power, &stamina, &effort, &recovery);
        EXPECT_DOUBLE_EQ(stamina, c.stamina_after) << c.power << " " << c.stamina;
        EXPECT_DOUBLE_EQ(effort, c.effort_after) << c.power << " " << c.stamina;
        EXPECT_DOUBLE_EQ(recovery, c.recovery_after) << c.power << " " << c.stamina;
    }
}

TEST_F(PlayerTypeTest, RecordedTypesInTheNamedForm) {
    for (const std::string& file : testing_data::namedFormRecordings()) {
        SCOPED_TRACE(file);
        resetParams();
        const std::string server_param = testing_data::firstServerMessage(file, "(server_param ");
        // The recorded server has stamina_max 8000 instead of the standard 4000, so types built
        // before this parse would not be measured against the right parameters.
        ASSERT_TRUE(ServerParam::instance().parse(server_param.c_str(), 9.4));
        const std::vector<std::string> messages =
            testing_data::serverMessages(file, "(player_type ");
        // A recording may hold the block of 18 types more than once. Zero is divisible by 18 too,
        // so the emptiness check below is needed as well.
        ASSERT_EQ(messages.size() % 18, 0u);
        ASSERT_FALSE(messages.empty());
        for (const std::string& msg : messages) {
            // One capture per message, so that an unexpected report is shown together with the
            // message that caused it.
            CaptureStderr();
            const PlayerType type(ServerParam::i(), msg.c_str(), 9.4);
            EXPECT_EQ(GetCapturedStderr(), "") << msg;
            checkRecordedType(type);
        }
    }
}

// At protocol 18 every type ends with fourteen more values: all are read, none is reported.
TEST_F(PlayerTypeTest, RecordedTypesOfProtocol18KeepTheNewerValues) {
    for (const std::string& file : testing_data::protocol18Recordings()) {
        SCOPED_TRACE(file);
        resetParams();
        const std::string server_param = testing_data::firstServerMessage(file, "(server_param ");
        ASSERT_TRUE(ServerParam::instance().parse(server_param.c_str(), 18.0));
        const std::vector<std::string> messages =
            testing_data::serverMessages(file, "(player_type ");
        ASSERT_EQ(messages.size(), 18u);
        // Built after the server message has been parsed, so its observation lengths come from
        // this recording's server and can serve as the reference.
        const PlayerType standard(ServerParam::i());
        for (const std::string& msg : messages) {
            CaptureStderr();
            const PlayerType type(ServerParam::i(), msg.c_str(), 18.0);
            EXPECT_EQ(GetCapturedStderr(), "") << msg;
            // The server gives every type the default player's observation lengths.
            EXPECT_DOUBLE_EQ(type.kickPowerRate(), 0.027);
            EXPECT_DOUBLE_EQ(type.foulDetectProbability(), 0.5);
            EXPECT_NEAR(type.unumFarLength(), standard.unumFarLength(), 1e-9);
            EXPECT_NEAR(type.unumTooFarLength(), standard.unumTooFarLength(), 1e-9);
            EXPECT_NEAR(type.teamFarLength(), standard.teamFarLength(), 1e-3);
            EXPECT_NEAR(type.teamTooFarLength(), standard.teamTooFarLength(), 1e-3);
            EXPECT_NEAR(type.playerMaxObservationLength(), standard.playerMaxObservationLength(),
                        1e-3);
            EXPECT_NEAR(type.ballVelFarLength(), standard.ballVelFarLength(), 1e-9);
            EXPECT_NEAR(type.ballVelTooFarLength(), standard.ballVelTooFarLength(), 1e-9);
            EXPECT_NEAR(type.ballMaxObservationLength(), standard.ballMaxObservationLength(), 1e-3);
            EXPECT_NEAR(type.flagChgFarLength(), standard.flagChgFarLength(), 1e-9);
            EXPECT_NEAR(type.flagChgTooFarLength(), standard.flagChgTooFarLength(), 1e-9);
            EXPECT_NEAR(type.flagMaxObservationLength(), standard.flagMaxObservationLength(), 1e-3);
            // The bounds are PlayerParam's standard catchable_area_l_stretch_min and
            // catchable_area_l_stretch_max.
            EXPECT_GE(type.catchAreaLengthStretch(), 1.0);
            EXPECT_LE(type.catchAreaLengthStretch(), 1.3);
            // The expected table does not hold for all protocol 18 recordings: the stretch of type
            // 1 checked below already differs from file to file.
            if (file == "playmodes-v18.cap") checkRecordedType(type);
        }
        EXPECT_DOUBLE_EQ(standard.catchAreaLengthStretch(), 1.0);
        EXPECT_NEAR(standard.teamFarLength(), 125.096, 1e-3);
        // The range check above would also accept the default stretch of 1.0. An exact value away
        // from 1.0 shows that the number really came from the message.
        const PlayerType type1(ServerParam::i(), messages[1].c_str(), 18.0);
        EXPECT_DOUBLE_EQ(type1.catchAreaLengthStretch(),
                         file == "playmodes-v18.cap" ? 1.13375 : 1.29619);
    }
}

// At protocol 19 every type also carries the observation noise rates, as the server's own.
TEST_F(PlayerTypeTest, RecordedTypesOfProtocol19KeepTheNoiseRates) {
    resetParams();
    const std::string server_param =
        testing_data::firstServerMessage("match-v19-synch.cap", "(server_param ");
    ASSERT_TRUE(ServerParam::instance().parse(server_param.c_str(), 19.0));
    const std::vector<std::string> messages =
        testing_data::serverMessages("match-v19-synch.cap", "(player_type ");
    ASSERT_EQ(messages.size(), 18u);
    for (const std::string& msg : messages) {
        CaptureStderr();
        const PlayerType type(ServerParam::i(), msg.c_str(), 19.0);
        EXPECT_EQ(GetCapturedStderr(), "") << msg;
        EXPECT_EQ(type.distNoiseRate(), 0.0125);
        EXPECT_EQ(type.focusDistNoiseRate(), 0.0125);
        EXPECT_EQ(type.landDistNoiseRate(), 0.00125);
        EXPECT_EQ(type.landFocusDistNoiseRate(), 0.00125);
    }
    // A type that does not carry them has the server's.
    ServerParam::instance().parse("(server_param (dist_noise_rate 0.5))", 19.0);
    // The server rate was just changed to 0.5, unlike the 0.0125 the recorded types carry, so the
    // result can only come from the ServerParam passed in. The land rate was not in that message
    // and stays as it was.
    const PlayerType plain(ServerParam::i(), "(player_type (id 3)(player_speed_max 1.05))", 19.0);
    EXPECT_EQ(plain.distNoiseRate(), 0.5);
    EXPECT_EQ(plain.landDistNoiseRate(), 0.00125);
}

TEST_F(PlayerTypeTest, RecordedTypesInThePositionalForm) {
    const std::string server_param =
        testing_data::firstServerMessage("old-protocols-v7.cap", "(server_param ");
    ASSERT_TRUE(ServerParam::instance().parse(server_param.c_str(), 7.0));
    const std::vector<std::string> messages =
        testing_data::serverMessages("old-protocols-v7.cap", "(player_type ");
    ASSERT_EQ(messages.size(), 18u);
    for (const std::string& msg : messages) {
        CaptureStderr();
        const PlayerType type(ServerParam::i(), msg.c_str(), 7.0);
        EXPECT_EQ(GetCapturedStderr(), "") << msg;
        checkRecordedType(type);
    }
    // checkRecordedType sees only derived values, and kick randomness or inertia do not show up in
    // those. Reading the fields themselves reveals values assigned to the wrong position.
    const PlayerType type1(ServerParam::i(), messages[1].c_str(), 7.0);
    EXPECT_DOUBLE_EQ(type1.staminaIncMax(), 49.9988);
    EXPECT_DOUBLE_EQ(type1.inertiaMoment(), 6.48271);
    EXPECT_DOUBLE_EQ(type1.kickRand(), 0.155938);
    EXPECT_DOUBLE_EQ(type1.extraStamina(), 79.8425);
    EXPECT_DOUBLE_EQ(type1.effortMax(), 0.88063);
    EXPECT_DOUBLE_EQ(type1.effortMin(), 0.48063);
}

// The id has to come first; the remaining pairs may follow in any order, with or without spaces
// between them. Every value differs from the standard one, so a pair that was skipped would be
// noticed.
TEST_F(PlayerTypeTest, NamedFormTakesThePairsInAnyOrder) {
    const PlayerType type(ServerParam::i(),
                          "(player_type (id 5) (effort_min 0.5) (player_decay 0.45)"
                          "(kick_rand 0.2)(inertia_moment 6)(stamina_inc_max 50)"
                          "(dash_power_rate 0.005)(player_size 0.25)(kickable_margin 0.75)"
                          "(extra_stamina 60)(effort_max 0.9)(player_speed_max 1.1))",
                          9.4);
    EXPECT_EQ(type.id(), 5);
    EXPECT_DOUBLE_EQ(type.playerSpeedMax(), 1.1);
    EXPECT_DOUBLE_EQ(type.staminaIncMax(), 50.0);
    EXPECT_DOUBLE_EQ(type.playerDecay(), 0.45);
    EXPECT_DOUBLE_EQ(type.inertiaMoment(), 6.0);
    EXPECT_DOUBLE_EQ(type.dashPowerRate(), 0.005);
    EXPECT_DOUBLE_EQ(type.playerSize(), 0.25);
    EXPECT_DOUBLE_EQ(type.kickableMargin(), 0.75);
    EXPECT_DOUBLE_EQ(type.kickRand(), 0.2);
    EXPECT_DOUBLE_EQ(type.extraStamina(), 60.0);
    EXPECT_DOUBLE_EQ(type.effortMax(), 0.9);
    EXPECT_DOUBLE_EQ(type.effortMin(), 0.5);
    // The sum equals the default's 1.085, because the smaller size and the larger margin cancel
    // out. The separate checks of both fields above are what tell the types apart.
    EXPECT_DOUBLE_EQ(type.kickableArea(), 0.25 + 0.75 + 0.085);
    // Full power gives 100 * 0.005 * 0.9 = 0.45 acceleration, so the effort limit counts too. The
    // result of about 0.818 lies below the 1.1 limit.
    EXPECT_DOUBLE_EQ(type.realSpeedMax(), 0.45 / 0.55);
}

// What a malformed message leaves: the id and the fields read before the fault; every other
// field keeps the standard default player's value.
TEST_F(PlayerTypeTest, MalformedNamedMessages) {
    // The longest name the parser reads is 31 characters. One of 31 is read and then rejected as
    // unknown, one of 32 already fails as unreadable, so the two lengths end in different
    // messages.
    const std::string long_name(32, 'n');
    const std::string name31(31, 'n');
    const std::string with_long_name =
        "(player_type (id 3)(player_speed_max 1.1)(" + long_name + " 2)(player_decay 0.5))";
    const std::string with_name31 =
        "(player_type (id 3)(player_speed_max 1.1)(" + name31 + " 2)(player_decay 0.5))";
    const std::string with_long_id_word = "(player_type (" + long_name + " 3)(player_decay 0.5))";
    // Three kinds of fault are told apart by their report. An id fault prints the whole message
    // and leaves id 0 with all defaults. An unreadable pair prints the text from that pair on. An
    // unknown name prints what follows the pair. Reading stops at the first fault, so a later
    // player_decay 0.5 is not taken and 0.4 remains. A missing final bracket after a complete pair
    // is no fault.
    struct Case {
        std::string msg;
        std::string error;
        int id;
        double speed_max;
        double decay;
    } const cases[] = {
        {"(player_type (id 3)(player_speed_max 1.1)(kick_power_rait 0.027))",
         "player_type: param name error )\n", 3, 1.1, 0.4},
        {"(player_type (id 3)(player_speed_max 1.1)(kick_power_rait 0.027)(player_decay 0.5))",
         "player_type: param name error (player_decay 0.5))\n", 3, 1.1, 0.4},
        {"(player_type (id -2)(player_speed_max 1.1))",
         "PlayerType id read error. (player_type (id -2)(player_speed_max 1.1))\n", 0, 1.2, 0.4},
        {"(player_type (id x)(player_speed_max 1.1))",
         "PlayerType id read error. (player_type (id x)(player_speed_max 1.1))\n", 0, 1.2, 0.4},
        {"(player_type (id 3", "PlayerType id read error. (player_type (id 3\n", 0, 1.2, 0.4},
        {"(player_param (id 3)(player_speed_max 1.1))",
         "PlayerType id read error. (player_param (id 3)(player_speed_max 1.1))\n", 0, 1.2, 0.4},
        {"", "PlayerType id read error. \n", 0, 1.2, 0.4},
        {"(player_type (id 3)(player_speed_max 1.1)(player_decay",
         "PlayerType parameter read error: (player_decay\n", 3, 1.1, 0.4},
        {"(player_type (id 3)(player_speed_max 1.1)(player_decay 0.5",
         "PlayerType parameter read error: (player_decay 0.5\n", 3, 1.1, 0.4},
        {"(player_type (id 3)(player_decay abc)(player_speed_max 1.1))",
         "PlayerType parameter read error: (player_decay abc)(player_speed_max 1.1))\n", 3, 1.2,
         0.4},
        {"(player_type (id 3)(player_speed_max 1.1)(player_decay 0.5x))",
         "PlayerType parameter read error: (player_decay 0.5x))\n", 3, 1.1, 0.4},
        {"(player_type (id 3)(player_speed_max 1.1) player_decay 0.5)",
         "PlayerType parameter read error: player_decay 0.5)\n", 3, 1.1, 0.4},
        {"(player_type (id 3)(player_speed_max 1.1)(player_decay 0.5)", "", 3, 1.1, 0.5},
        {with_long_name,
         "PlayerType parameter read error: (" + long_name + " 2)(player_decay 0.5))\n", 3, 1.1,
         0.4},
        {with_name31, "player_type: param name error (player_decay 0.5))\n", 3, 1.1, 0.4},
        {with_long_id_word, "PlayerType id read error. " + with_long_id_word + "\n", 0, 1.2, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        CaptureStderr();
        const PlayerType type(ServerParam::i(), c.msg.c_str(), 9.4);
        EXPECT_EQ(GetCapturedStderr(), c.error);
        EXPECT_EQ(type.id(), c.id);
        EXPECT_DOUBLE_EQ(type.playerSpeedMax(), c.speed_max);
        EXPECT_DOUBLE_EQ(type.playerDecay(), c.decay);
        // No case sends these fields, so they must hold the defaults; the kickable area also shows
        // that derived values are worked out even after a fault.
        EXPECT_DOUBLE_EQ(type.staminaIncMax(), 45.0);
        EXPECT_DOUBLE_EQ(type.kickableArea(), 1.085);
    }
}

// Unlike the named form, the positional one reports nothing. Reading stops at the first value that
// is no number: in the second message the 50 after x is not taken, and stamina_inc_max keeps 45. A
// missing closing bracket does not matter to the values already read.
TEST_F(PlayerTypeTest, ShortPositionalMessagesKeepTheDefaultsOfWhatIsMissing) {
    CaptureStderr();
    const PlayerType type(ServerParam::i(), "(player_type 3 1.1 50 0.5", 7.0);
    const PlayerType bad(ServerParam::i(), "(player_type 4 x 50)", 7.0);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(type.id(), 3);
    EXPECT_DOUBLE_EQ(type.playerSpeedMax(), 1.1);
    EXPECT_DOUBLE_EQ(type.staminaIncMax(), 50.0);
    EXPECT_DOUBLE_EQ(type.playerDecay(), 0.5);
    EXPECT_DOUBLE_EQ(type.inertiaMoment(), 5.0);
    EXPECT_DOUBLE_EQ(type.effortMin(), 0.6);
    EXPECT_EQ(bad.id(), 4);
    EXPECT_DOUBLE_EQ(bad.playerSpeedMax(), 1.2);
    EXPECT_DOUBLE_EQ(bad.staminaIncMax(), 45.0);
}

// With the standard count of 7 the accepted ids run from -1 to 6. An id outside is only reported:
// the type keeps it and still gets its derived values.
TEST_F(PlayerTypeTest, ExplicitValuesReportAnIdOutsideTheTypes) {
    struct Case {
        int id;
        const char* error;
    } const cases[] = {
        {-2, "PlayerType. Invalid player type id -2\n"}, {-1, ""}, {0, ""}, {6, ""},
        {7, "PlayerType. Invalid player type id 7\n"},
    };
    for (const Case& c : cases) {
        CaptureStderr();
        const PlayerType type = make(c.id, 1.2, 0.4);
        EXPECT_EQ(GetCapturedStderr(), c.error) << c.id;
        EXPECT_EQ(type.id(), c.id);
        EXPECT_EQ(type.cyclesToReachMaxSpeed(), 6);
    }
}

using PlayerTypeSetTest = PlayerTypeTest;

// A new set is usable before any insert: the default type is stored under id 0 and doubles as the
// fallback, which is looked up with -1. The fallback is not an entry of its own, so the map has
// size 1. Other ids without an entry give a null pointer and a report, so callers must check the
// result.
TEST_F(PlayerTypeSetTest, StartsWithTheDefaultTypeAsTypeZeroAndFallback) {
    const PlayerTypeSet set;
    ASSERT_EQ(set.playerTypeMap().size(), 1u);
    ASSERT_NE(set.get(0), nullptr);
    EXPECT_DOUBLE_EQ(set.get(0)->playerSpeedMax(), 1.2);
    ASSERT_NE(set.get(-1), nullptr);
    EXPECT_EQ(set.get(-1)->id(), 0);

    for (const int id : {99, 1, -2}) {
        CaptureStderr();
        EXPECT_EQ(set.get(id), nullptr);
        EXPECT_EQ(GetCapturedStderr(),
                  "PlayerTypeSet: get : player type id error " + std::to_string(id) + "\n");
    }
}

TEST_F(PlayerTypeSetTest, KeepsTheFirstTypeOfAnIdAndRefusesTypesBeyondTheCount) {
    // Three types means the built-in type 0 and room for two more.
    setPlayerTypes(3);
    PlayerTypeSet set;
    CaptureStderr();
    set.insert(make(1, 1.1, 0.4));
    set.insert(make(1, 1.0, 0.4));
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_DOUBLE_EQ(set.get(1)->playerSpeedMax(), 1.1);

    // The first insert fills the set. From then on the count is checked before the id, so even a
    // repeated id 2 is reported as overflow, whereas the repeated id 1 above was dropped silently
    // while there was room.
    CaptureStderr();
    set.insert(make(2, 1.0, 0.4));
    set.insert(make(2, 0.9, 0.4));
    // Built from a message because the constructor with explicit values would itself report id 4
    // as invalid at a count of 3 and add a line to the captured text.
    set.insert(PlayerType(ServerParam::i(), "(player_type (id 4)(player_speed_max 1.5))", 9.4));
    EXPECT_EQ(GetCapturedStderr(), "player types over flow\nplayer types over flow\n");
    EXPECT_EQ(set.playerTypeMap().size(), 3u);
    EXPECT_DOUBLE_EQ(set.get(2)->playerSpeedMax(), 1.0);
    // Both inserted types are slower than the default's 1.2 and need no fewer cycles worth
    // choosing them for, so filling the set leaves the fallback at 0.
    EXPECT_EQ(set.get(-1)->id(), 0);
}

TEST_F(PlayerTypeSetTest, ChoosesTheFallbackTypeOnceTheSetIsFull) {
    struct Shape {
        double speed_max;
        double decay;
        double dash_power_rate;
        int cycles;  // what the shape gives; checked first
    };
    const Shape standard{1.2, 0.4, 0.006, 6};
    const Shape faster_slow_start{1.205, 0.5, 0.006, 7};
    const Shape slower_quick_start{1.195, 0.2, 0.006, 3};
    const Shape slower_slow_start{1.195, 0.5, 0.006, 7};
    const Shape much_faster{1.3, 0.4, 0.006, 6};
    const Shape near_much_faster_quick{1.295, 0.2, 0.006, 3};
    // Its -1 is numerically below the default's 6, so a bare less-than on the cycles would choose
    // it.
    const Shape never_at_top{1.2, 0.95, 0.0005, -1};
    // Fills the last place in the set; at 1.0 it is too slow to win against the default.
    const Shape slow{1.0, 0.4, 0.006, 6};
    struct Case {
        const char* what;
        Shape type_1;
        Shape type_2;
        int fallback_id;
    } const cases[] = {
        {"faster by 0.005 wins whatever its cycles", faster_slow_start, slow, 1},
        {"slower by 0.005 wins with fewer cycles", slower_quick_start, slow, 1},
        {"slower by 0.005 loses with more cycles", slower_slow_start, slow, 0},
        {"the first of two equal types stays", much_faster, much_faster, 1},
        {"a later near one with fewer cycles wins", much_faster, near_much_faster_quick, 2},
        {"a type that never reaches its top speed is not quicker", never_at_top, slow, 0},
        {"equal to the default type", standard, standard, 0},
    };
    setPlayerTypes(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerTypeSet set;
        const PlayerType type_1 =
            make(1, c.type_1.speed_max, c.type_1.decay, c.type_1.dash_power_rate);
        const PlayerType type_2 =
            make(2, c.type_2.speed_max, c.type_2.decay, c.type_2.dash_power_rate);
        // Each case rests on its cycle counts, so they are confirmed first; otherwise a case could
        // pass without testing what its text says.
        ASSERT_EQ(type_1.cyclesToReachMaxSpeed(), c.type_1.cycles);
        ASSERT_EQ(type_2.cyclesToReachMaxSpeed(), c.type_2.cycles);
        set.insert(type_1);
        EXPECT_EQ(set.get(-1)->id(), 0) << "chosen before the set is full";
        // This insert brings the set to three types and thereby triggers the choice.
        set.insert(type_2);
        EXPECT_EQ(set.get(-1)->id(), c.fallback_id);
    }
}

// Follows the order a match needs: server parameters, player parameters, default type, then the
// types. Without the player_param message the standard count of 7 would make the set overflow long
// before the 18th type.
TEST_F(PlayerTypeSetTest, TakesTheRecordedTypesOfAMatch) {
    const std::string file = "match-v9.4-realtime.cap";
    CaptureStderr();
    ASSERT_TRUE(ServerParam::instance().parse(
        testing_data::firstServerMessage(file, "(server_param ").c_str(), 9.4));
    ASSERT_TRUE(PlayerParam::instance().parse(
        testing_data::firstServerMessage(file, "(player_param ").c_str(), 9.4));
    PlayerTypeSet set;
    // The set was constructed with a default type of its own; this call rebuilds type 0 from the
    // given server parameters. An insert does not replace an id already present, so the recorded
    // type 0 could not correct it later.
    set.resetDefaultType(ServerParam::i());
    for (const std::string& msg : testing_data::serverMessages(file, "(player_type ")) {
        set.insert(PlayerType(ServerParam::i(), msg.c_str(), 9.4));
    }
    EXPECT_EQ(GetCapturedStderr(), "");

    ASSERT_EQ(set.playerTypeMap().size(), 18u);
    int expected_id = 0;
    // Walking the map has to give the ids 0 to 17 in ascending order with none left out, which the
    // size alone would not show.
    for (const auto& entry : set.playerTypeMap()) {
        EXPECT_EQ(entry.first, expected_id++);
        checkRecordedType(entry.second);
    }
    // All types run at most 1.05; type 2 is the first to reach its top speed in 4 cycles.
    EXPECT_EQ(set.get(-1)->id(), 2);
    // Type 3 also needs 4 cycles according to RECORDED_TYPES but does not displace type 2, which
    // was inserted before it.
    EXPECT_EQ(set.get(-1)->cyclesToReachMaxSpeed(), 4);
    // Type 0 is the server's default player.
    EXPECT_DOUBLE_EQ(set.get(0)->playerSpeedMax(), 1.05);
    EXPECT_DOUBLE_EQ(set.get(0)->kickRand(), 0.1);
}

}  // namespace
}  // namespace vesk
