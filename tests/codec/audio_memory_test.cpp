/*
 * Checks the store for what players hear from each other. A setter adds a record to the list of
 * its own kind and stamps that list with the time it was given; a different time first drops the
 * records of the earlier one, while lists of other kinds stay untouched. Most setters also write a
 * line to the debug log, so two tests set the log's clock and open a capture for one level before
 * they write.
 */
#include "vesk/codec/audio_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/debug_log_capture.h"
#include "vesk/agent/logger.h"

namespace vesk {
namespace {

TEST(AudioMemoryTest, ListsHoldTheRecordsOfTheLatestTimeOnly) {
    AudioMemory memory;
    memory.setBall(2, Vector2D(1.0, 2.0), Vector2D(0.5, 0.0), GameTime(50, 0));
    memory.setBall(3, Vector2D(1.5, 2.5), Vector2D(0.0, 0.5), GameTime(50, 0));
    ASSERT_EQ(memory.ball().size(), 2u);
    EXPECT_EQ(memory.ball()[0].sender, 2);
    EXPECT_EQ(memory.ball()[1].sender, 3);
    EXPECT_EQ(memory.ballTime(), GameTime(50, 0));

    // The write at cycle 51 empties the list of cycle 50 before adding, so index 0 now holds the
    // new record.
    memory.setBall(4, Vector2D(3.0, 4.0), Vector2D(1.0, -1.0), GameTime(51, 0));
    ASSERT_EQ(memory.ball().size(), 1u);
    EXPECT_EQ(memory.ball()[0].sender, 4);
    EXPECT_EQ(memory.ball()[0].pos.x, 3.0);
    EXPECT_EQ(memory.ball()[0].vel.y, -1.0);

    // A stopped count of its own is a new time too.
    memory.setBall(5, Vector2D(), Vector2D(), GameTime(51, 1));
    ASSERT_EQ(memory.ball().size(), 1u);
    EXPECT_EQ(memory.ball()[0].sender, 5);
    EXPECT_EQ(memory.ballTime(), GameTime(51, 1));
}

TEST(AudioMemoryTest, EveryKindKeepsItsOwnTime) {
    AudioMemory memory;
    memory.setBall(2, Vector2D(), Vector2D(), GameTime(50, 0));
    memory.setPass(2, 9, Vector2D(10.0, 5.0), GameTime(51, 0));
    memory.setWaitRequest(3, GameTime(52, 0));
    // The writes at 51 and 52 went to other kinds, so the ball of cycle 50 must still be there.
    EXPECT_EQ(memory.ball().size(), 1u);
    EXPECT_EQ(memory.ballTime(), GameTime(50, 0));
    ASSERT_EQ(memory.pass().size(), 1u);
    EXPECT_EQ(memory.pass()[0].receiver, 9);
    EXPECT_EQ(memory.pass()[0].receive_pos.x, 10.0);
    EXPECT_EQ(memory.waitRequest().size(), 1u);
    EXPECT_TRUE(memory.player().empty());
}

// Numbers 1 to 11 mean teammates and 12 to 22 opponents, which are stored less 11, so 12 becomes 1
// and 22 becomes 11. The cycle is stored one lower but not below 0: 30 becomes 29, and both 1 and
// 0 become 0. A reader has to take the side from the list, not from the number.
TEST(AudioMemoryTest, InterceptsGoToTeammatesOrOpponentsWithOneCycleLess) {
    const struct {
        int unum;
        int cycle;
        bool ours;
        int stored_unum;
        int stored_cycle;
    } cases[] = {{1, 5, true, 1, 4},
                 {11, 0, true, 11, 0},
                 {11, 1, true, 11, 0},
                 {12, 1, false, 1, 0},
                 {22, 30, false, 11, 29}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unum);
        AudioMemory memory;
        memory.setIntercept(7, c.unum, c.cycle, GameTime(3, 0));
        ASSERT_EQ(memory.ourIntercept().size(), c.ours ? 1u : 0u);
        ASSERT_EQ(memory.oppIntercept().size(), c.ours ? 0u : 1u);
        if (c.ours) {
            EXPECT_EQ(memory.ourIntercept()[0].sender, 7);
            EXPECT_EQ(memory.ourIntercept()[0].unum, c.stored_unum);
            EXPECT_EQ(memory.ourIntercept()[0].cycle, c.stored_cycle);
        } else {
            EXPECT_EQ(memory.oppIntercept()[0].unum, c.stored_unum);
            EXPECT_EQ(memory.oppIntercept()[0].cycle, c.stored_cycle);
        }
    }
}

TEST(AudioMemoryTest, RecordsKeepWhatTheyWereGiven) {
    AudioMemory memory;
    const GameTime t(9, 2);
    memory.setOpponentGoalie(4, Vector2D(48.0, -3.0), AngleDeg(-190.0), t);
    // setPlayer keeps 17 as it is, unlike setIntercept, and the negative stamina is stored
    // unchanged.
    memory.setPlayer(5, 17, Vector2D(-41.3, -27.6), AngleDeg(-84.0), -1.0, t);
    memory.setOffsideLine(6, 12.3, t);
    memory.setDefenseLine(6, 83.1, t);
    memory.setPassRequest(8, Vector2D(-12.1, -0.6), t);
    memory.setStamina(9, 0.75, t);
    memory.setRecovery(9, 0.5, t);
    memory.setDribbleTarget(10, Vector2D(-19.0, -34.0), 8, t);
    memory.setFreeMessage(11, "hello", t);

    ASSERT_EQ(memory.goalie().size(), 1u);
    // The angle is normalised by a full turn: -190 + 360 = 170.
    EXPECT_EQ(memory.goalie()[0].body.degree(), 170.0);
    ASSERT_EQ(memory.player().size(), 1u);
    EXPECT_EQ(memory.player()[0].unum, 17);
    EXPECT_EQ(memory.player()[0].stamina, -1.0);
    EXPECT_EQ(memory.offsideLine()[0].x, 12.3);
    EXPECT_EQ(memory.defenseLine()[0].x, 83.1);
    EXPECT_EQ(memory.passRequest()[0].pos.y, -0.6);
    EXPECT_EQ(memory.stamina()[0].rate, 0.75);
    EXPECT_EQ(memory.recovery()[0].rate, 0.5);
    EXPECT_EQ(memory.dribbleTarget()[0].count, 8);
    EXPECT_EQ(memory.freeMessage()[0].message, "hello");
    EXPECT_EQ(memory.freeMessageTime(), t);
}

// Lines show the values as passed in, not as stored: the second intercept is logged with unum 15
// and cycle 6, though the opponent list holds 4 and 5. setStamina writes nothing, so fourteen
// calls make thirteen lines, in call order. Rounding works on the binary value, which is why
// 5.555, held slightly below that, prints as 5.55 while 0.555 prints as 0.56.
TEST(AudioMemoryTest, EveryWriteButStaminaIsLoggedAtTheWorldLevel) {
    DebugLogCapture::time().assign(33, 0);
    DebugLogCapture log(Logger::WORLD);
    AudioMemory memory;
    const GameTime t(33, 0);
    memory.setBall(2, Vector2D(1.23456, -2.0), Vector2D(0.555, -0.001), t);
    memory.setPass(2, 9, Vector2D(10.0, 5.555), t);
    memory.setIntercept(3, 4, 6, t);
    memory.setIntercept(3, 15, 6, t);
    memory.setOpponentGoalie(4, Vector2D(48.0, -3.0), AngleDeg(-86.0), t);
    memory.setPlayer(5, 17, Vector2D(-41.3, -27.6), AngleDeg(-84.0), 300.0, t);
    memory.setOffsideLine(6, 12.34, t);
    memory.setDefenseLine(6, 83.06, t);
    memory.setWaitRequest(7, t);
    memory.setPassRequest(8, Vector2D(-12.11, -0.6), t);
    memory.setStamina(9, 0.75, t);
    memory.setRecovery(9, 0.8631, t);
    memory.setDribbleTarget(10, Vector2D(-19.0, -34.0), 8, t);
    memory.setFreeMessage(11, "hello", t);
    const std::vector<std::string> expected = {
        "33 4 T audio_memory: set heard ball: sender=2 pos=(1.235, -2.000) vel=(0.56, -0.00)",
        "33 4 T audio_memory: set heard pass: sender=2 receiver=9, pos=(10.00, 5.55)",
        "33 4 T audio_memory: set heard teammate intercept: sender=3 unum=4 cycle=6",
        "33 4 T audio_memory: set heard opponent intercept: sender=3 unum=15 cycle=6",
        "33 4 T audio_memory: set heard goalie: sender=4 pos=(48.00, -3.00) body=-86.0",
        "33 4 T audio_memory: set heard player. sender=5 unum=17 pos=(-41.30, -27.60) body=-84.0",
        "33 4 T audio_memory: set heard offside line. sender=6 x=12.3",
        "33 4 T audio_memory: set heard defense line. sender=6 x=83.1",
        "33 4 T audio_memory: set heard wait request. sender=7",
        "33 4 T audio_memory: set heard pass request. sender=8 pos=(-12.1 -0.6)",
        "33 4 T audio_memory: set heard recovery. sender=9 rate=0.863",
        "33 4 T audio_memory: set heard dribble target. sender=10 target=(-19.0 -34.0) count=8",
        "33 4 T audio_memory: set heard free message. sender=11 message=[hello]",
    };
    EXPECT_EQ(log.lines(), expected);
}

// At the sensor level the ball write must leave no line. The free message leaves one, with the
// length of its text, five for hello, and the cycle 8 from the log's clock in front.
TEST(AudioMemoryTest, FreeMessageAlsoWritesItsSensorLine) {
    DebugLogCapture::time().assign(8, 0);
    DebugLogCapture log(Logger::SENSOR);
    AudioMemory memory;
    memory.setBall(2, Vector2D(), Vector2D(), GameTime(8, 0));
    memory.setFreeMessage(11, "hello", GameTime(8, 0));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"8 2 T FreeMessageParser::parse() success! length=5"});
}

TEST(AudioMemoryTest, AFloodWithinOneTimeIsBounded) {
    AudioMemory memory;
    // Writes beyond MAX_RECORDS at one time must not lengthen the list. k % 11 + 1 keeps the
    // senders within 1 to 11.
    for (std::size_t k = 0; k < AudioMemory::MAX_RECORDS + 100; ++k) {
        memory.setWaitRequest(static_cast<int>(k % 11) + 1, GameTime(4, 0));
    }
    EXPECT_EQ(memory.waitRequest().size(), AudioMemory::MAX_RECORDS);
    // A full list must not block later messages: the new time clears it, and this record is
    // accepted.
    memory.setWaitRequest(3, GameTime(5, 0));
    ASSERT_EQ(memory.waitRequest().size(), 1u);
    EXPECT_EQ(memory.waitRequest()[0].sender, 3);
}

}  // namespace
}  // namespace vesk
