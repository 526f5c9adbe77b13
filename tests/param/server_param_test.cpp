/*
 * Checks the set of server parameters: its standard values, the values derived from them, its
 * printed form, and how messages from the server change it. parse() picks the form by protocol
 * version: named pairs from 8.0 on, a bare list of numbers in fixed order below that. Both forms
 * write into the one shared ServerParam object, which the tests then read through accessors or
 * through toStr(). Since values stay until they are overwritten, a check that a message sets
 * something has to start from setDefaultParam(). The recorded messages come from the helpers in
 * testing_data.
 */
#include "vesk/param/server_param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

#include "tests/param/recorded_messages.h"

namespace vesk {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// ServerParam::instance() and ServerParam::i() give the same shared object, so a value changed in
// one test would still be there in the next. The reset before each test gives it a known start,
// and the one after it protects tests in the same program that do not use this fixture.
class ServerParamTest : public ::testing::Test {
  protected:
    void SetUp() override { ServerParam::instance().setDefaultParam(); }
    void TearDown() override { ServerParam::instance().setDefaultParam(); }

    // The value of one parameter as toStr() prints it.
    static std::string printed(const std::string& name) {
        const std::string text = ServerParam::i().toStr();
        // The opening parenthesis and the trailing blank make the search match a whole name:
        // "(coach " does not stop at (coach_w_referee on).
        const std::string key = "(" + name + " ";
        const std::string::size_type begin = text.find(key);
        // A missing name gives a text that no expectation uses, so the test fails with a readable
        // difference instead of an exception from substr().
        if (begin == std::string::npos) {
            return "<missing>";
        }
        const std::string::size_type value = begin + key.size();
        // The value runs to the next closing parenthesis, so this works for values that contain
        // none. For "(half_time 45)" it returns 45; quotes around a text value are kept.
        return text.substr(value, text.find(')', value) - value);
    }

    // Parses with standard error captured; returns what was written there.
    static std::string parseCapturing(const std::string& msg, double version, bool* result) {
        // Both the pair parser and the number conversion write to standard error, so the returned
        // text holds their messages in the order they were written. An empty text means that
        // nothing was reported.
        CaptureStderr();
        *result = ServerParam::instance().parse(msg.c_str(), version);
        return GetCapturedStderr();
    }
};

TEST_F(ServerParamTest, StartsWithTheStandardValuesAndTheirDerivedValues) {
    const ServerParam& sp = ServerParam::i();
    EXPECT_DOUBLE_EQ(sp.goalWidth(), 14.02);
    EXPECT_DOUBLE_EQ(sp.goalHalfWidth(), 7.01);
    EXPECT_DOUBLE_EQ(sp.defaultPlayerSpeedMax(), 1.2);
    EXPECT_DOUBLE_EQ(sp.staminaMax(), 4000.0);
    // The thresholds are returned as amounts of stamina, not as shares: 1200 and 2400 are 0.3 and
    // 0.6 of the 4000 above.
    EXPECT_DOUBLE_EQ(sp.recoverDecThrValue(), 1200.0);
    EXPECT_DOUBLE_EQ(sp.effortDecThrValue(), 1200.0);
    EXPECT_DOUBLE_EQ(sp.effortIncThrValue(), 2400.0);
    EXPECT_DOUBLE_EQ(sp.defaultEffortMax(), 1.0);
    EXPECT_DOUBLE_EQ(sp.maxPower(), 100.0);
    EXPECT_DOUBLE_EQ(sp.ballSpeedMax(), 2.7);
    EXPECT_DOUBLE_EQ(sp.defaultExtraStamina(), 0.0);
    EXPECT_EQ(sp.halfTime(), 300);
    EXPECT_EQ(sp.coachSayCountMax(), 128);
    EXPECT_EQ(sp.coachSayMsgSize(), 128);
    EXPECT_EQ(sp.slowDownFactor(), 1);
    EXPECT_EQ(sp.nrNormalHalfs(), 2);
    EXPECT_EQ(sp.freeformWaitPeriod(), 600);
    EXPECT_EQ(sp.freeformSendPeriod(), 20);
    EXPECT_FALSE(sp.synchMode());

    // The sum of kickable margin, ball size and player size: 0.7 + 0.085 + 0.3.
    EXPECT_DOUBLE_EQ(sp.defaultKickableArea(), 1.085);
    // The root of the catch length squared plus 0.5 squared, here 4 + 0.25. With the recorded
    // length of 1.2 it becomes 1.44 + 0.25.
    EXPECT_DOUBLE_EQ(sp.catchableArea(), std::sqrt(4.25));
    // The control radius less the player size: 2 - 0.3.
    EXPECT_DOUBLE_EQ(sp.controlRadiusWidth(), 1.7);
    EXPECT_DOUBLE_EQ(sp.defaultRealSpeedMax(), 1.0);

    EXPECT_DOUBLE_EQ(sp.pitchHalfLength(), 52.5);
    EXPECT_DOUBLE_EQ(sp.pitchHalfWidth(), 34.0);
    EXPECT_DOUBLE_EQ(sp.penaltyAreaWidth(), 40.32);
    EXPECT_DOUBLE_EQ(sp.goalPostRadius(), 0.06);
}

TEST_F(ServerParamTest, PrintsEveryParameterInNameOrder) {
    const std::string text = ServerParam::i().toStr();
    const std::string head =
        "(server_param (audio_cut_dist 50)(auto_mode false)(back_dash_rate 0.7)(back_passes true)"
        "(ball_accel_max ";
    const std::string tail = "(wind_rand 0)(wind_random off))";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // The subtraction below is unsigned. With a text shorter than the tail it would wrap to a huge
    // offset and substr() would throw, so the test has to stop here first.
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // Counting opening parentheses counts parameters, because each pair opens one and no standard
    // text value contains one. The message itself opens one more, which is the 1 in the sum.
    // Adding or removing a registered parameter means changing the 206.
    size_t pairs = 0;
    for (const char c : text) {
        pairs += (c == '(') ? 1 : 0;
    }
    EXPECT_EQ(pairs, 1u + 206u);
    // The printed form depends on the kind of parameter: text stands in double quotes even when it
    // is empty, and a flag prints either true and false or on and off, as auto_mode and coach
    // show.
    EXPECT_EQ(printed("land_focus_dist_noise_rate"), "0.00125");
    EXPECT_EQ(printed("landmark_file"), "\"~/.rcssserver-landmark.xml\"");
    EXPECT_EQ(printed("replay"), "\"\"");
    EXPECT_EQ(printed("log_date_format"), "\"%Y%m%d%H%M-\"");
    EXPECT_EQ(printed("dash_power_rate"), "0.006");
    EXPECT_EQ(printed("keepaway_start"), "-1");
    EXPECT_EQ(printed("coach"), "off");
}

TEST_F(ServerParamTest, ReadsItsOwnPrintedFormBackUnchanged) {
    ServerParam& sp = ServerParam::instance();
    bool result = false;
    // The flags are sent as 0 and 1, which is not how toStr() prints them, and the quoted value
    // holds a blank. The comparison below is therefore between two printed texts, not with this
    // message.
    ASSERT_EQ(parseCapturing("(server_param (half_time 45)(log_date_format \"%H %M\")"
                             "(use_offside 0)(wind_none 1))",
                             9.4, &result),
              "");
    const std::string printed_once = sp.toStr();
    // Without this reset the values would already be in place, and the comparison would hold even
    // if the second parse() read nothing.
    sp.setDefaultParam();
    EXPECT_EQ(parseCapturing(printed_once, 9.4, &result), "");
    EXPECT_TRUE(result);
    EXPECT_EQ(sp.toStr(), printed_once);
    EXPECT_EQ(sp.halfTime(), 45);
    EXPECT_EQ(printed("log_date_format"), "\"%H %M\"");
}

TEST_F(ServerParamTest, TakesOverTheRecordedNamedMessages) {
    // Most rows repeat the standard values 128, 600 and 20 in the last three columns, which would
    // also be found if the message were ignored. The row with 4, 20 and 5 shows that these three
    // are really taken from the message.
    struct Case {
        const char* file;
        int half_time;
        bool synch_mode;
        int say_coach_cnt_max;
        int freeform_wait_period;
        int freeform_send_period;
    } const cases[] = {
        {"match-v9.4-realtime.cap", 30, false, 128, 600, 20},
        {"match-v9.4-realtime.opponent-coach.cap", 30, false, 128, 600, 20},
        {"match-v9.4-synch.cap", 30, true, 128, 600, 20},
        {"match-v9.4-synch.opponent-coach.cap", 30, true, 128, 600, 20},
        {"full-match-synch.cap.gz", 300, true, 128, 600, 20},
        {"full-match-synch.opponent-coach.cap.gz", 300, true, 128, 600, 20},
        {"compression.cap", 10, false, 128, 600, 20},
        {"compression-levels.cap", 5, true, 128, 600, 20},
        {"handshake-errors-commands.cap", 15, false, 4, 20, 5},
        {"handshake-errors-init.cap", 300, false, 128, 600, 20},
    };
    // A recording added to the shared list needs a row here too. Only the numbers of entries are
    // compared, not the names.
    ASSERT_EQ(std::size(cases), testing_data::namedFormRecordings().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<std::string> messages =
            testing_data::serverMessages(c.file, "(server_param ");
        // Without a message the loop below would not run, and the recording would pass unchecked.
        ASSERT_FALSE(messages.empty());
        for (const std::string& msg : messages) {
            // A recording can hold several such messages. Each starts from the standard values, so
            // that nothing left by the one before can satisfy a check.
            ServerParam::instance().setDefaultParam();
            bool result = false;
            // Every parameter a protocol-9.4 server sends is known: nothing is reported.
            EXPECT_EQ(parseCapturing(msg, 9.4, &result), "");
            EXPECT_TRUE(result);

            const ServerParam& sp = ServerParam::i();
            EXPECT_EQ(sp.halfTime(), c.half_time);
            EXPECT_EQ(sp.synchMode(), c.synch_mode);
            EXPECT_EQ(sp.coachSayCountMax(), c.say_coach_cnt_max);
            EXPECT_EQ(sp.freeformWaitPeriod(), c.freeform_wait_period);
            EXPECT_EQ(sp.freeformSendPeriod(), c.freeform_send_period);
            // From here on the expected values are the same for all rows. Several differ from the
            // standard ones, such as 8000 against 4000, 3.0 against 2.7 and 1.05 against 1.2, so
            // they must come from the message.
            EXPECT_DOUBLE_EQ(sp.staminaMax(), 8000.0);
            EXPECT_DOUBLE_EQ(sp.ballSpeedMax(), 3.0);
            EXPECT_DOUBLE_EQ(sp.defaultPlayerSpeedMax(), 1.05);
            EXPECT_DOUBLE_EQ(sp.defaultKickRand(), 0.1);
            EXPECT_DOUBLE_EQ(sp.catchAreaLength(), 1.2);
            EXPECT_DOUBLE_EQ(sp.playerRand(), 0.1);
            EXPECT_DOUBLE_EQ(sp.defaultKickableArea(), 1.085);
            // This stays at 1.0 with the recorded speed limit of 1.05, as it does with the
            // standard limit of 1.2.
            EXPECT_DOUBLE_EQ(sp.defaultRealSpeedMax(), 1.0);
            EXPECT_DOUBLE_EQ(sp.catchableArea(), std::sqrt(1.44 + 0.25));
            EXPECT_EQ(printed("team_l_start"), "\"\"");
            EXPECT_EQ(printed("wind_none"), "off");
            // Not sent at this protocol: the standard value stays.
            EXPECT_DOUBLE_EQ(sp.defaultExtraStamina(), 0.0);
        }
    }
}

// The parameters only newer protocols receive: each is registered under its name with the
// current server's standard value, and its accessor reads what the server sends.
TEST_F(ServerParamTest, NewerParametersStartStandardAndTakeTheServersValue) {
    // The accessor is held as a plain function pointer, which a lambda without captures converts
    // to. Whole numbers and flags are widened to double so that one table serves all: golden_goal
    // is sent as 1 and read back as 1.0. Each sent value differs from the standard one in its row,
    // so an accessor tied to another field, or a value that was not taken over, shows.
    struct Case {
        const char* name;
        const char* standard;  // as toStr() prints it
        const char* sent;
        double (*read)();
        double value;
    } const cases[] = {
        {"back_dash_rate", "0.7", "0.5", [] { return ServerParam::i().backDashRate(); }, 0.5},
        {"dash_angle_step", "1", "45", [] { return ServerParam::i().dashAngleStep(); }, 45},
        {"extra_half_time", "100", "50", [] { return double(ServerParam::i().extraHalfTime()); },
         50},
        {"foul_cycles", "5", "3", [] { return double(ServerParam::i().foulCycles()); }, 3},
        {"foul_detect_probability", "0.5", "0.25",
         [] { return ServerParam::i().foulDetectProbability(); }, 0.25},
        {"foul_exponent", "10", "8", [] { return ServerParam::i().foulExponent(); }, 8},
        {"golden_goal", "false", "1", [] { return double(ServerParam::i().goldenGoal()); }, 1},
        {"illegal_defense_dist_x", "16.5", "20",
         [] { return ServerParam::i().illegalDefenseDistX(); }, 20},
        {"illegal_defense_duration", "20", "30",
         [] { return double(ServerParam::i().illegalDefenseDuration()); }, 30},
        {"illegal_defense_number", "0", "4",
         [] { return double(ServerParam::i().illegalDefenseNumber()); }, 4},
        {"illegal_defense_width", "40.32", "30",
         [] { return ServerParam::i().illegalDefenseWidth(); }, 30},
        {"max_catch_angle", "90", "80", [] { return ServerParam::i().maxCatchAngle(); }, 80},
        {"max_dash_angle", "180", "90", [] { return ServerParam::i().maxDashAngle(); }, 90},
        {"max_dash_power", "100", "90", [] { return ServerParam::i().maxDashPower(); }, 90},
        {"min_catch_angle", "-90", "-80", [] { return ServerParam::i().minCatchAngle(); }, -80},
        {"min_dash_angle", "-180", "-90", [] { return ServerParam::i().minDashAngle(); }, -90},
        {"min_dash_power", "0", "-100", [] { return ServerParam::i().minDashPower(); }, -100},
        {"red_card_probability", "0", "0.1", [] { return ServerParam::i().redCardProbability(); },
         0.1},
        {"side_dash_rate", "0.4", "0.3", [] { return ServerParam::i().sideDashRate(); }, 0.3},
        {"stamina_capacity", "130600", "-1", [] { return ServerParam::i().staminaCapacity(); }, -1},
        {"tackle_rand_factor", "2", "1.5", [] { return ServerParam::i().tackleRandFactor(); }, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the rows independent of each other, so their order does not matter.
        ServerParam::instance().setDefaultParam();
        // Has to come before the message is parsed, since it checks the value that stands while
        // the server has sent nothing.
        EXPECT_EQ(printed(c.name), c.standard);
        bool result = false;
        const std::string msg = std::string("(server_param (") + c.name + " " + c.sent + "))";
        EXPECT_EQ(parseCapturing(msg, 18.0, &result), "");
        EXPECT_TRUE(result);
        EXPECT_DOUBLE_EQ(c.read(), c.value);
    }
    // The team names are text and do not fit the table of numbers. No reset is needed before this
    // check, because no row above sets a name.
    EXPECT_EQ(printed("fixed_teamname_l"), "\"\"");
    bool result = false;
    EXPECT_EQ(parseCapturing("(server_param (fixed_teamname_l \"ALPHA\")(fixed_teamname_r \"B\"))",
                             18.0, &result),
              "");
    EXPECT_EQ(ServerParam::i().fixedTeamNameLeft(), "ALPHA");
    EXPECT_EQ(ServerParam::i().fixedTeamNameRight(), "B");
}

// Every parameter the current server sends at its newest protocol is known: nothing is
// reported, and the new ones take the recorded values.
TEST_F(ServerParamTest, TakesOverTheProtocol18Messages) {
    for (const std::string& file : testing_data::protocol18Recordings()) {
        SCOPED_TRACE(file);
        ServerParam::instance().setDefaultParam();
        bool result = false;
        // If the recording had no such message, the helper would fail the test itself and return
        // an empty text. An unknown name in the message would be reported on standard error, so
        // the empty text expected here is what shows that all names are known.
        EXPECT_EQ(
            parseCapturing(testing_data::firstServerMessage(file, "(server_param "), 18.0, &result),
            "");
        EXPECT_TRUE(result);
        const ServerParam& sp = ServerParam::i();
        EXPECT_DOUBLE_EQ(sp.staminaMax(), 8000.0);
        // This value and the next five equal the standard ones, so they show that the message does
        // not disturb them. That messages can change these parameters is checked with the table of
        // newer parameters above.
        EXPECT_DOUBLE_EQ(sp.staminaCapacity(), 130600.0);
        EXPECT_DOUBLE_EQ(sp.maxDashPower(), 100.0);
        EXPECT_DOUBLE_EQ(sp.minDashAngle(), -180.0);
        EXPECT_DOUBLE_EQ(sp.foulDetectProbability(), 0.5);
        EXPECT_EQ(sp.illegalDefenseDuration(), 20);
        EXPECT_FALSE(sp.goldenGoal());
        // Sent at this protocol, unlike at 9.4.
        EXPECT_DOUBLE_EQ(sp.defaultExtraStamina(), 50.0);
    }
}

// Protocol 19 adds the players' observation noise rates; they are known and read.
TEST_F(ServerParamTest, TakesOverTheProtocol19Message) {
    bool result = false;
    EXPECT_EQ(
        parseCapturing(testing_data::firstServerMessage("match-v19-synch.cap", "(server_param "),
                       19.0, &result),
        "");
    EXPECT_TRUE(result);
    EXPECT_DOUBLE_EQ(ServerParam::i().distNoiseRate(), 0.0125);
    EXPECT_DOUBLE_EQ(ServerParam::i().landFocusDistNoiseRate(), 0.00125);

    // The recorded 0.00125 is also the standard value, so it alone would not prove that the
    // message was read. This second message gives the four rates four different values, which also
    // tells the accessors apart.
    EXPECT_EQ(parseCapturing("(server_param (dist_noise_rate 0.5)(focus_dist_noise_rate 0.25)"
                             "(land_dist_noise_rate 0.125)(land_focus_dist_noise_rate 2))",
                             19.0, &result),
              "");
    EXPECT_TRUE(result);
    const ServerParam& sp = ServerParam::i();
    // Exact comparison is fine here: 0.5, 0.25, 0.125 and 2 are powers of two and have exact
    // binary forms.
    EXPECT_EQ(sp.distNoiseRate(), 0.5);
    EXPECT_EQ(sp.focusDistNoiseRate(), 0.25);
    EXPECT_EQ(sp.landDistNoiseRate(), 0.125);
    EXPECT_EQ(sp.landFocusDistNoiseRate(), 2.0);
}

TEST_F(ServerParamTest, TakesOverTheRecordedPositionalMessage) {
    const std::string msg =
        testing_data::firstServerMessage("old-protocols-v7.cap", "(server_param ");
    bool result = false;
    // Version 7.0 selects the positional form, in which a value is known only by its place in the
    // list.
    EXPECT_EQ(parseCapturing(msg, 7.0, &result), "");
    EXPECT_TRUE(result);
    const ServerParam& sp = ServerParam::i();
    EXPECT_DOUBLE_EQ(sp.staminaMax(), 8000.0);
    EXPECT_DOUBLE_EQ(sp.ballSpeedMax(), 3.0);
    EXPECT_DOUBLE_EQ(sp.defaultPlayerSpeedMax(), 1.05);
    EXPECT_DOUBLE_EQ(sp.catchAreaLength(), 1.2);
    EXPECT_EQ(sp.halfTime(), 50);
    // These three come from late in the list, at positions 103, 98 and 87, so a shift anywhere
    // before them would show.
    EXPECT_EQ(printed("drop_ball_time"), "100");
    EXPECT_EQ(printed("send_vi_step"), "100");
    EXPECT_EQ(printed("quantize_step_l"), "0.01");
    // Derived values are expected to fit the numbers just read: 1.085 for the kickable area, and
    // 1.7 for the control radius less the player size.
    EXPECT_DOUBLE_EQ(sp.defaultKickableArea(), 1.085);
    EXPECT_DOUBLE_EQ(sp.controlRadiusWidth(), 1.7);
}

// Each position of the positional form carries its own number, so that a value read into the
// wrong parameter shows.
TEST_F(ServerParamTest, ReadsEveryPositionIntoItsParameter) {
    std::string msg = "(server_param";
    // Each position sends its own index, so goal_width gets 1 and drop_ball_time gets 103.
    // Position 82 sends 0 instead, which gives one flag, use_offside, the value false. The other
    // flags receive numbers other than zero and become true: position 22 turns team_actuator_noise
    // on.
    for (int position = 1; position <= 103; ++position) {
        msg += " " + std::to_string(position == 82 ? 0 : position);
    }
    msg += ")";
    bool result = false;
    EXPECT_EQ(parseCapturing(msg, 7.0, &result), "");
    EXPECT_TRUE(result);

    // The numbers in this table are positions in the message, so inserting a parameter into the
    // order moves all entries after it. A flag shows only that its number was not zero, as true or
    // on, depending on how it prints.
    const struct {
        const char* name;
        const char* value;
    } expected[] = {
        {"goal_width", "1"},
        {"inertia_moment", "2"},
        {"player_size", "3"},
        {"player_decay", "4"},
        {"player_rand", "5"},
        {"player_weight", "6"},
        {"player_speed_max", "7"},
        {"player_accel_max", "8"},
        {"stamina_max", "9"},
        {"stamina_inc_max", "10"},
        {"recover_init", "11"},
        {"recover_dec_thr", "12"},
        {"recover_min", "13"},
        {"recover_dec", "14"},
        {"effort_init", "15"},
        {"effort_dec_thr", "16"},
        {"effort_min", "17"},
        {"effort_dec", "18"},
        {"effort_inc_thr", "19"},
        {"effort_inc", "20"},
        {"kick_rand", "21"},
        {"team_actuator_noise", "true"},
        {"prand_factor_l", "23"},
        {"prand_factor_r", "24"},
        {"kick_rand_factor_l", "25"},
        {"kick_rand_factor_r", "26"},
        {"ball_size", "27"},
        {"ball_decay", "28"},
        {"ball_rand", "29"},
        {"ball_weight", "30"},
        {"ball_speed_max", "31"},
        {"ball_accel_max", "32"},
        {"dash_power_rate", "33"},
        {"kick_power_rate", "34"},
        {"kickable_margin", "35"},
        {"control_radius", "36"},
        {"maxpower", "38"},
        {"minpower", "39"},
        {"maxmoment", "40"},
        {"minmoment", "41"},
        {"maxneckmoment", "42"},
        {"minneckmoment", "43"},
        {"maxneckang", "44"},
        {"minneckang", "45"},
        {"visible_angle", "46"},
        {"visible_distance", "47"},
        {"wind_dir", "48"},
        {"wind_force", "49"},
        {"wind_ang", "50"},
        {"wind_rand", "51"},
        {"catchable_area_l", "53"},
        {"catchable_area_w", "54"},
        {"catch_probability", "55"},
        {"goalie_max_moves", "56"},
        {"ckick_margin", "57"},
        {"offside_active_area_size", "58"},
        {"wind_none", "on"},
        {"wind_random", "on"},
        {"say_coach_cnt_max", "61"},
        {"say_coach_msg_size", "62"},
        {"clang_win_size", "63"},
        {"clang_define_win", "64"},
        {"clang_meta_win", "65"},
        {"clang_advice_win", "66"},
        {"clang_info_win", "67"},
        {"clang_mess_delay", "68"},
        {"clang_mess_per_cycle", "69"},
        {"half_time", "70"},
        {"simulator_step", "71"},
        {"send_step", "72"},
        {"recv_step", "73"},
        {"sense_body_step", "74"},
        {"say_msg_size", "76"},
        {"hear_max", "77"},
        {"hear_inc", "78"},
        {"hear_decay", "79"},
        {"catch_ban_cycle", "80"},
        {"slow_down_factor", "81"},
        {"use_offside", "false"},
        {"forbid_kick_off_offside", "true"},
        {"offside_kick_margin", "84"},
        {"audio_cut_dist", "85"},
        {"quantize_step", "86"},
        {"quantize_step_l", "87"},
        {"coach", "on"},
        {"coach_w_referee", "on"},
        {"old_coach_hear", "on"},
        {"send_vi_step", "98"},
        {"start_goal_l", "99"},
        {"start_goal_r", "100"},
        {"fullstate_l", "true"},
        {"fullstate_r", "true"},
        {"drop_ball_time", "103"},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(printed(e.name), e.value) << e.name;
    }
    // Positions 37 and 52 carry derived values, which are computed afresh.
    EXPECT_DOUBLE_EQ(ServerParam::i().controlRadiusWidth(), 36.0 - 3.0);
    // Computed from positions 35, 27 and 3, which gives 65. Neither this nor the 33 above equals
    // the 37 or 52 that was sent, so a derived value copied from the message would be noticed.
    EXPECT_DOUBLE_EQ(ServerParam::i().defaultKickableArea(), 35.0 + 27.0 + 3.0);
    // Parameters that are not in the positional form keep their values.
    EXPECT_EQ(printed("tackle_dist"), "2");
    EXPECT_EQ(printed("landmark_file"), "\"~/.rcssserver-landmark.xml\"");
}

TEST_F(ServerParamTest, PositionalReadingStopsAtTheFirstValueThatDoesNotConvert) {
    // The three numbers are what should stand afterwards, not what was sent: 14.02, 5 and 0.3 are
    // the standard values that remain where reading did not get that far.
    struct Case {
        const char* msg;
        double goal_width;
        double inertia_moment;
        double player_size;
    } const cases[] = {
        {"(server_param 15 6", 15.0, 6.0, 0.3},
        {"(server_param 15 abc 0.5 0.4)", 15.0, 5.0, 0.3},
        {"(server_param)", 14.02, 5.0, 0.3},
        {"", 14.02, 5.0, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        ServerParam::instance().setDefaultParam();
        bool result = true;
        // The positional form writes nothing to standard error when it stops early, so the result
        // is the only sign of it.
        EXPECT_EQ(parseCapturing(c.msg, 7.0, &result), "");
        EXPECT_FALSE(result);
        const ServerParam& sp = ServerParam::i();
        // Values read before the stop are kept, not rolled back. With "15 abc 0.5 0.4" the goal
        // width becomes 15, while the inertia moment stays 5 and the 0.5 after the bad word is not
        // used for the player size.
        EXPECT_DOUBLE_EQ(sp.goalWidth(), c.goal_width);
        EXPECT_DOUBLE_EQ(sp.defaultInertiaMoment(), c.inertia_moment);
        EXPECT_DOUBLE_EQ(sp.defaultPlayerSize(), c.player_size);
        EXPECT_DOUBLE_EQ(sp.defaultPlayerDecay(), 0.4);
    }
}

TEST_F(ServerParamTest, ChoosesTheFormByProtocolVersion) {
    const std::string named = "(server_param (goal_width 15)(player_size 0.5))";
    const std::string positional = "(server_param 15 6 0.5)";
    bool result = false;

    // The two versions used here lie on either side of the limit: 8.0 still reads named pairs, and
    // 7.99 already reads positions.
    EXPECT_EQ(parseCapturing(named, 8.0, &result), "");
    EXPECT_TRUE(result);
    EXPECT_DOUBLE_EQ(ServerParam::i().goalWidth(), 15.0);

    // The goal width is 15 after the first message. Without a reset the next check could not tell
    // whether the refused message had changed it.
    ServerParam::instance().setDefaultParam();
    EXPECT_EQ(parseCapturing(named, 7.99, &result), "");
    // Read as positions, the named message fails at its first word, because "(goal_width" is not a
    // number. Nothing is changed.
    EXPECT_FALSE(result);
    EXPECT_DOUBLE_EQ(ServerParam::i().goalWidth(), 14.02);

    // This message holds three of the 103 values, and the result is left unchecked. What matters
    // is that the values present take effect, here 0.5 from the third position.
    EXPECT_EQ(parseCapturing(positional, 7.99, &result), "");
    EXPECT_DOUBLE_EQ(ServerParam::i().defaultPlayerSize(), 0.5);
    // The derived values follow the new player size.
    EXPECT_DOUBLE_EQ(ServerParam::i().defaultKickableArea(), 0.7 + 0.085 + 0.5);
    // The control radius of 2 less the new player size of 0.5.
    EXPECT_DOUBLE_EQ(ServerParam::i().controlRadiusWidth(), 1.5);
}

TEST_F(ServerParamTest, NamedMessagesWithErrorsChangeOnlyWhatTheyMay) {
    // Two kinds of error are told apart. Broken text rejects the whole message: the result is
    // false, and the goal width stays 14.02 even though (goal_width 15) was complete. A pair with
    // an unknown name or a value that does not convert is only skipped: it is reported, the result
    // stays true, and the pairs before and after it still apply.
    struct Case {
        const char* msg;
        bool result;
        const char* error;
        int half_time;
        double goal_width;
    } const cases[] = {
        {"(server_param (goal_width 15)(half_time 30))", true, "", 30, 15.0},
        {"(server_param (goal_width 15)(half_time", false,
         "***ERROR*** RCSSParamParser. Failed to parse parameter name. "
         "(server_param (goal_width 15)(half_time\n",
         300, 14.02},
        {"(server_param (goal_width 15)(half_time 30", false,
         "***ERROR*** RCSSParamParser. Failed to parse parameter value for [half_time] in "
         "(server_param (goal_width 15)(half_time 30\n",
         300, 14.02},
        {"(server_param (goal_width 15)(replay \"x)(half_time 30))", false,
         "***ERROR*** RCSSParamParser. Failed to parse string parameter value for [replay] in "
         "(server_param (goal_width 15)(replay \"x)(half_time 30))\n",
         300, 14.02},
        {"(server_param (goal_width 15)(half_time abc))", true,
         "bad lexical cast: source type value could not be interpreted as target  [abc]\n"
         "***ERROR*** RCSSParamParser. unknown parameter name or invalid value. "
         "name=[half_time] value=[abc]\n",
         300, 15.0},
        {"(server_param (goal_width 15.x)(half_time 30))", true,
         "bad lexical cast: source type value could not be interpreted as target  [15.x]\n"
         "***ERROR*** RCSSParamParser. unknown parameter name or invalid value. "
         "name=[goal_width] value=[15.x]\n",
         30, 14.02},
        {"(server_param (goal_width 15)(reliable_catch_area_w 2)(half_time 30))", true,
         "***ERROR*** RCSSParamParser. unknown parameter name or invalid value. "
         "name=[reliable_catch_area_w] value=[2]\n",
         30, 15.0},
        {"", false, "***ERROR*** RCSSParamParser. Failed to parse parameter type name. \n", 300,
         14.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        ServerParam::instance().setDefaultParam();
        bool result = !c.result;
        // The texts are compared in full. A value that does not convert brings two lines, first
        // from the conversion and then from the parser, while an unknown name brings only the
        // parser's line.
        EXPECT_EQ(parseCapturing(c.msg, 9.4, &result), c.error);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(ServerParam::i().halfTime(), c.half_time);
        // A number must convert as a whole: 15.x is refused rather than read as 15, so the goal
        // width stays 14.02 while the half time after it becomes 30.
        EXPECT_DOUBLE_EQ(ServerParam::i().goalWidth(), c.goal_width);
        // No message here names the player size, so it must keep its standard value in each case.
        EXPECT_DOUBLE_EQ(ServerParam::i().defaultPlayerSize(), 0.3);
    }
}

// A message without a single parameter is the one failure no parser reports; the caller is
// told so that it can.
TEST_F(ServerParamTest, TellsWhetherAMessageHeldNoParameterAtAll) {
    // What counts is whether a parameter was found, not whether it was accepted: an unknown name
    // still counts as one. In the positional form one converted number is enough, so "15 abc"
    // holds a parameter, while "abc 15" does not, because reading ends before the 15.
    struct Case {
        double version;
        const char* msg;
        bool no_parameter;
    } const cases[] = {
        {9.4, "(server_param (goal_width 15))", false},
        {9.4, "(server_param (no_such_name 1))", false},
        {9.4, "(server_param (goal_width 15)(half_time", false},  // reported by the parser
        {9.4, "", false},                                         // reported by the parser
        {9.4, "(server_param )", true},
        {9.4, "(server_param x)", true},
        {7.0, "(server_param 15 6", false},
        {7.0, "(server_param 15 abc)", false},
        {7.0, "(server_param abc 15)", true},
        {7.0, "(server_param)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        // Starts as the opposite of the expected answer, so the check passes only if parse()
        // writes through the pointer in each case, also when the answer is false.
        bool no_parameter = !c.no_parameter;
        CaptureStderr();
        ServerParam::instance().parse(c.msg, c.version, &no_parameter);
        // The text is dropped, since the messages themselves are checked elsewhere. The call is
        // still needed to end the capture before the next round starts one.
        GetCapturedStderr();
        EXPECT_EQ(no_parameter, c.no_parameter);
    }
}

}  // namespace
}  // namespace vesk
