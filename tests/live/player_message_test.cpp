/*
 * Runs readPlayerMessage on two kinds of input: messages recorded from a real server, read from a
 * data file, and short texts written out here to probe edges and broken forms. The fixture loads
 * the recorded lines for each test and uses the enumerators of Line as indexes into them, so the
 * data file and the enum must keep the same order. The tests check the kind a message is given,
 * then the fields read from it. For garbled messages they also check that nothing half read is
 * left behind.
 */
#include "tools/live/player_message.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Kind = PlayerMessage::Kind;

// The real server's messages to one player, in the order the data file describes.
std::vector<std::string> realMessages() {
    // A file that does not open gives an empty list, which the size check in SetUp then reports.
    std::ifstream in(std::string(VESK_TEST_DATA_DIR) + "/live-player-v19.txt");
    std::vector<std::string> messages;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') messages.push_back(line);
    return messages;
}

// Positions in the data file once blank and # lines are dropped. LINES stays last, so that it
// equals the number of messages, 15 here. A new message needs its enumerator at the same position
// and its entry in the kinds table below; a table left too short still compiles, its last entries
// filled with the enumerator of value zero.
enum Line {
    INIT,
    SERVER_PARAM,
    PLAYER_PARAM,
    TYPE_0,
    TYPE_7,
    OK,
    SENSE_BODY,
    FULLSTATE_BEFORE_KICK_OFF,
    SEE,
    THINK,
    HEAR,
    CHANGE_OPPONENT,
    CHANGE_TEAMMATE,
    FULLSTATE_KICKED,
    FULLSTATE_KICK_IN,
    LINES
};

// The result points into state.players, or is null when the player is absent. The state must
// outlive it, which is why the tests keep each full state in a local variable rather than pass a
// temporary.
const LivePlayerState* findPlayer(const LiveFullState& state, char side, int unum) {
    for (const LivePlayerState& p : state.players)
        if (p.side == side && p.unum == unum) return &p;
    return nullptr;
}

class PlayerMessageTest : public ::testing::Test {
  protected:
    // A fatal failure here makes the framework skip the test body, so no test indexes past the end
    // of the messages.
    void SetUp() override { ASSERT_EQ(messages.size(), static_cast<size_t>(LINES)); }
    PlayerMessage read(Line line) { return readPlayerMessage(messages[line]); }

    std::vector<std::string> messages = realMessages();
};

TEST_F(PlayerMessageTest, TellsTheKindOfEveryRealMessage) {
    const Kind kinds[LINES] = {
        Kind::Init,  Kind::ServerParam, Kind::Other,     Kind::PlayerType, Kind::PlayerType,
        Kind::Other, Kind::Other,       Kind::FullState, Kind::Other,      Kind::Think,
        Kind::Hear,  Kind::Other,       Kind::Other,     Kind::FullState,  Kind::FullState};
    for (int line = 0; line < LINES; ++line) {
        EXPECT_EQ(readPlayerMessage(messages[line]).kind, kinds[line]) << messages[line];
        // The NUL the server ends each datagram with changes nothing.
        EXPECT_EQ(readPlayerMessage(messages[line] + '\0').kind, kinds[line]) << line;
    }
}

// What a player hears goes whole to the hearing library, which reads the coach's messages.
TEST(PlayerMessageHear, KeepsAHeardMessageWhole) {
    const std::string coach =
        "(hear 24 online_coach_left (freeform \"(player_types (1 0)(2 1)(3 17))\"))";
    for (const std::string& text : {coach, coach + '\0'}) {
        // The second text is one byte longer than the first, yet both must give the same stored
        // text: the closing NUL is dropped, the quotes and inner brackets stay.
        const PlayerMessage message = readPlayerMessage(text);
        EXPECT_EQ(message.kind, Kind::Hear);
        EXPECT_EQ(message.text, coach);
    }
}

TEST_F(PlayerMessageTest, ReadsTheInitReply) {
    const PlayerMessage init = read(INIT);
    EXPECT_EQ(init.side, 'r');
    EXPECT_EQ(init.unum, 7);
    // For an init reply the text field carries the play mode.
    EXPECT_EQ(init.text, "before_kick_off");
}

TEST_F(PlayerMessageTest, ReadsTheServerParametersAndPlayerTypes) {
    const LiveServerParam param = read(SERVER_PARAM).server_param;
    EXPECT_EQ(param.half_time, 10);
    // A half_time of 10 gives 100 cycles, ten cycles for each unit.
    EXPECT_EQ(param.halfCycles(), 100);
    EXPECT_EQ(param.extraHalfCycles(), 1000);
    EXPECT_TRUE(param.synch_mode);
    EXPECT_EQ(param.stamina_max, 8000);
    EXPECT_EQ(param.stamina_capacity, 130600);
    EXPECT_EQ(param.recover_dec_thr, 0.3);
    EXPECT_EQ(param.catchable_area_l, 1.2);
    EXPECT_EQ(param.goal_width, 14.02);

    const LivePlayerType type = read(TYPE_7).player_type;
    EXPECT_EQ(type.id, 7);
    EXPECT_EQ(type.stamina_inc_max, 44.0531);
    EXPECT_EQ(type.inertia_moment, 4.82453);
    EXPECT_EQ(read(TYPE_0).player_type.id, 0);
    EXPECT_EQ(read(TYPE_0).player_type.stamina_inc_max, 45);
}

TEST_F(PlayerMessageTest, ReadsEveryPlayerOfTheFullState) {
    const LiveFullState before = read(FULLSTATE_BEFORE_KICK_OFF).full_state;
    EXPECT_EQ(before.time, 0);
    EXPECT_EQ(before.playmode, "before_kick_off");
    ASSERT_EQ(before.players.size(), 22u);
    const LivePlayerState* goalie = findPlayer(before, 'r', 1);
    ASSERT_NE(goalie, nullptr);
    EXPECT_TRUE(goalie->goalie);
    EXPECT_EQ(goalie->type, 0);
    EXPECT_EQ(goalie->x, 50.58);
    EXPECT_EQ(goalie->y, -0.09);
    EXPECT_EQ(goalie->body, -178.8);
    EXPECT_FALSE(findPlayer(before, 'r', 2)->goalie);

    const LiveFullState kicked = read(FULLSTATE_KICKED).full_state;
    EXPECT_EQ(kicked.playmode, "play_on");
    EXPECT_EQ(kicked.ball_x, 1.66441);
    EXPECT_EQ(kicked.ball_vy, 0.770074);
    // The flag must be set for l10 and for nobody else, so a reader that sets it for everybody
    // fails as surely as one that never does.
    for (const LivePlayerState& p : kicked.players)
        EXPECT_EQ(p.kicked, p.side == 'l' && p.unum == 10) << p.side << p.unum;
    EXPECT_EQ(findPlayer(kicked, 'l', 2)->type, 1);

    const LiveFullState kick_in = read(FULLSTATE_KICK_IN).full_state;
    EXPECT_EQ(kick_in.time, 187);
    EXPECT_EQ(kick_in.playmode, "kick_in_l");
    EXPECT_EQ(kick_in.our_score, 0);
    const LivePlayerState* six = findPlayer(kick_in, 'l', 6);
    ASSERT_NE(six, nullptr);
    // The four fitness values of this player all differ, so reading them in a wrong order shows
    // up.
    EXPECT_EQ(six->stamina, 3746.67);
    EXPECT_EQ(six->effort, 0.843338);
    EXPECT_EQ(six->recovery, 1);
    EXPECT_EQ(six->capacity, 126953);
}

TEST_F(PlayerMessageTest, AFullStateCutAnywhereIsGarbled) {
    for (const Line line : {FULLSTATE_BEFORE_KICK_OFF, FULLSTATE_KICKED, FULLSTATE_KICK_IN}) {
        const std::string& whole = messages[line];
        // The shortest cut, 11 characters, is "(fullstate " with its space, so the message name is
        // complete in each cut. The longest lacks just the last character of the message.
        for (size_t size = 11; size < whole.size(); ++size) {
            const PlayerMessage cut = readPlayerMessage(whole.substr(0, size));
            ASSERT_EQ(cut.kind, Kind::Garbled) << whole.substr(0, size);
            EXPECT_TRUE(cut.full_state.players.empty());
        }
    }
}

TEST(PlayerMessageBroken, ReadsNothingFromABrokenMessage) {
    // The length 9 in the last case counts the seven characters of (think) and two NULs; without
    // it the string would end at the first NUL. Trailing NULs are accepted there, while a trailing
    // space makes the same message Other.
    struct Case {
        std::string text;
        Kind kind;
    } cases[] = {
        {"(init l 12 before_kick_off)", Kind::Garbled},  // no such number
        {"(init x 1 before_kick_off)", Kind::Garbled},
        {"(init l 1 before_kick_off) trailing", Kind::Garbled},
        {"(init l", Kind::Garbled},
        {"(error )", Kind::Garbled},
        {"(error no_more_team)", Kind::Error},
        {"(warning moving_to_opponent_field)", Kind::Warning},
        {"(player_type (id x)(stamina_inc_max 50))", Kind::Garbled},
        {"(player_type (stamina_inc_max 50))", Kind::Garbled},
        {"(fullstate 5 (pmode play_on) ((b) 0 0 0 0) ((p l 1 g 0) 1 2 3 4 5 6))", Kind::Garbled},
        {"(fullstate 5 (pmode play_on) ((b) 0 0 0 0) ((p l 99 0) 1 2 3 4 5 6 (stamina 1 1 1 1)))",
         Kind::Garbled},
        {"(fullstate 5 (pmode play_on) ((b) 0 0 nan 0))", Kind::Garbled},
        {"(fullstate 5 (pmode play_on) ((b) 0 0 0 0))", Kind::FullState},
        {"(fullstate 5 ((b) 0 0 0 0))", Kind::Garbled},    // no play mode
        {"(fullstate 5 (pmode play_on))", Kind::Garbled},  // no ball
        {"(think) ", Kind::Other},
        {"", Kind::Other},
        {std::string("(think)\0\0", 9), Kind::Think},
    };
    for (const Case& c : cases) {
        const PlayerMessage message = readPlayerMessage(c.text);
        EXPECT_EQ(message.kind, c.kind) << c.text;
        // Some faults come after good fields: "(init l 1 before_kick_off) trailing" holds a valid
        // number and play mode before the fault, and still neither may be left in the result.
        if (c.kind == Kind::Garbled) {
            EXPECT_EQ(message.unum, 0) << c.text;
            EXPECT_TRUE(message.text.empty()) << c.text;
        }
    }
}

TEST(PlayerMessageBroken, AServerParameterThatDoesNotReadKeepsTheValueKnownBefore) {
    LiveServerParam known;
    known.half_time = 30;
    known.stamina_capacity = 13060;
    // "abc" is no number and stamina_capacity has no value, so both keep what known holds, 30 and
    // 13060. The good stamina_max between them is still taken: one unreadable parameter does not
    // spoil the message, unlike a fault in a full state.
    const PlayerMessage message = readPlayerMessage(
        "(server_param (half_time abc)(stamina_max 9000)(stamina_capacity))", known);
    ASSERT_EQ(message.kind, Kind::ServerParam);
    EXPECT_EQ(message.server_param.half_time, 30);
    EXPECT_EQ(message.server_param.stamina_capacity, 13060);
    EXPECT_EQ(message.server_param.stamina_max, 9000);
}

}  // namespace
}  // namespace vesk
