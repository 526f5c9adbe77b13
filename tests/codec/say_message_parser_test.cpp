/*
 * Checks the say message parsers, which turn pieces of heard text into calls on an audio memory.
 * Each test builds a parser through makeParser, runs it on a text and compares the returned
 * length, the calls kept by RecordingAudioMemory and, in some tests, the stderr and debug log
 * text. Fixed tables pin headers, lengths, error reports and known decodings. The grid tests pack
 * values into numbers, write them as characters with AudioCodec, parse them, then compare the
 * result within half a quantisation step and encode it again to get the same text. The fixture's
 * memory and time persist through one test, so the order of calls matters when recorded calls are
 * read by index or from the end.
 */
#include "vesk/codec/say_message_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/debug_log_capture.h"
#include "tests/support/recording_audio_memory.h"
#include "tests/support/stderr_capture.h"
#include "vesk/agent/logger.h"
#include "vesk/codec/audio_codec.h"
#include "vesk/param/server_param.h"

namespace vesk {
namespace {

const AudioCodec& codec() { return AudioCodec::i(); }

// The values run from 0 without gaps, so a test can loop up to KIND_COUNT and cast the counter
// back. A new kind goes before KIND_COUNT and needs a case in makeParser and a row in the header
// and length table.
enum Kind {
    BALL,
    PASS,
    INTERCEPT,
    GOALIE,
    OFFSIDE_LINE,
    DEFENSE_LINE,
    WAIT_REQUEST,
    PASS_REQUEST,
    STAMINA,
    RECOVERY,
    DRIBBLE,
    BALL_GOALIE,
    ONE_PLAYER,
    SELF,
    BALL_PLAYER,
    KIND_COUNT
};

// The result is a new parser on the given memory, returned as the base type so that tests can
// treat the kinds alike. The switch has no default, so compilers that warn about unhandled enum
// values can point out a kind without a case.
std::shared_ptr<SayMessageParser> makeParser(Kind kind, std::shared_ptr<AudioMemory> memory) {
    switch (kind) {
        case BALL:
            return std::make_shared<BallMessageParser>(memory);
        case PASS:
            return std::make_shared<PassMessageParser>(memory);
        case INTERCEPT:
            return std::make_shared<InterceptMessageParser>(memory);
        case GOALIE:
            return std::make_shared<GoalieMessageParser>(memory);
        case OFFSIDE_LINE:
            return std::make_shared<OffsideLineMessageParser>(memory);
        case DEFENSE_LINE:
            return std::make_shared<DefenseLineMessageParser>(memory);
        case WAIT_REQUEST:
            return std::make_shared<WaitRequestMessageParser>(memory);
        case PASS_REQUEST:
            return std::make_shared<PassRequestMessageParser>(memory);
        case STAMINA:
            return std::make_shared<StaminaMessageParser>(memory);
        case RECOVERY:
            return std::make_shared<RecoveryMessageParser>(memory);
        case DRIBBLE:
            return std::make_shared<DribbleMessageParser>(memory);
        case BALL_GOALIE:
            return std::make_shared<BallGoalieMessageParser>(memory);
        case ONE_PLAYER:
            return std::make_shared<OnePlayerMessageParser>(memory);
        case SELF:
            return std::make_shared<SelfMessageParser>(memory);
        case BALL_PLAYER:
            return std::make_shared<BallPlayerMessageParser>(memory);
        case KIND_COUNT:
            break;
    }
    // Reached for KIND_COUNT, which is a count and not a parser. Callers use the result without a
    // null check, so they must pass a real kind.
    return nullptr;
}

// The players' server: maximum ball speed 3, maximum stamina 8000 (what the recordings use).
class SayMessageParserTest : public testing::Test {
  protected:
    // Runs once before the first test of the suite. The limits must be in place before anything is
    // encoded or decoded, because the velocity and stamina steps in the tests derive from them:
    // with 3 and 8000 they are 6/63 and 8000/22.
    static void SetUpTestSuite() {
        // Keeps whatever the parameter parsing writes to stderr out of the test output; the
        // captured text is read below and dropped.
        StderrCapture quiet;
        ServerParam::instance().parse("(server_param (ball_speed_max 3)(stamina_max 8000))", 9.4);
        quiet.text();
    }

    // The expected log lines begin with 17, so the log's clock is set here to the cycle in which
    // M_time starts. parseLater moves M_time but not this clock, so the tests that compare log
    // lines use parse.
    void SetUp() override { DebugLogCapture::time().assign(17, 0); }

    // Runs one parser on the piece that starts at offset of the heard text.
    int parse(Kind kind, const std::string& heard, std::size_t offset = 0, int sender = 5) {
        // A fresh parser is built for each call, so nothing but the memory and the time carries
        // over between calls. The offset must not pass the end of the text; at the end itself the
        // parser sees an empty string.
        return makeParser(kind, M_memory)->parse(sender, 0.0, heard.c_str() + offset, M_time);
    }

    // The same one cycle later, so that the memory's lists never fill up over a long grid.
    int parseLater(Kind kind, const std::string& heard, int sender = 5) {
        M_time.assign(M_time.cycle() + 1, 0);
        return parse(kind, heard, 0, sender);
    }

    // GoogleTest makes a new fixture object for each test, so each one starts with an empty record
    // of calls at cycle 17. Within a test the calls pile up until they are cleared.
    std::shared_ptr<RecordingAudioMemory> M_memory = std::make_shared<RecordingAudioMemory>();
    GameTime M_time{17, 0};
};

TEST_F(SayMessageParserTest, EveryKindHasItsHeaderAndLength) {
    const struct {
        Kind kind;
        char header;
        int length;
    } cases[] = {{BALL, 'b', 6},         {PASS, 'p', 10},        {INTERCEPT, 'i', 3},
                 {GOALIE, 'g', 5},       {OFFSIDE_LINE, 'o', 2}, {DEFENSE_LINE, 'd', 2},
                 {WAIT_REQUEST, 'w', 1}, {PASS_REQUEST, 'h', 4}, {STAMINA, 's', 2},
                 {RECOVERY, 'r', 2},     {DRIBBLE, 'D', 4},      {BALL_GOALIE, 'G', 10},
                 {ONE_PLAYER, 'P', 5},   {SELF, 'S', 5},         {BALL_PLAYER, 'B', 10}};
    // Fails when a kind is added to the enum but not to this table. It compares counts alone, so a
    // kind listed twice in place of another would get through.
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), static_cast<std::size_t>(KIND_COUNT));
    EXPECT_EQ(BallMessageParser::slength(), 6);
    EXPECT_EQ(BallPlayerMessageParser::sheader(), 'B');
    // The text has thirteen characters while the longest piece has ten. A parser that returned the
    // size of the text, or read on to its end, would give 13 instead of its own length.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(makeParser(c.kind, M_memory)->header(), c.header);
        // The header and a run of valid characters: exactly the length is used.
        const std::string text = c.header + std::string(12, '1');
        EXPECT_EQ(parse(c.kind, text), c.length);
    }
}

TEST_F(SayMessageParserTest, ForeignHeaderIsLeftAloneWithoutAWord) {
    DebugLogCapture log(Logger::SENSOR | Logger::WORLD);
    StderrCapture err;
    // The text of twelve characters is long enough for the longest piece, and x is no kind's
    // header. The 0 therefore comes from the header check and not from a length check. The
    // captures are opened before the loop, so the checks after it cover the output of all kinds
    // together.
    for (int kind = 0; kind < KIND_COUNT; ++kind) {
        EXPECT_EQ(parse(static_cast<Kind>(kind), "xxxxxxxxxxxx"), 0);
        EXPECT_EQ(parse(static_cast<Kind>(kind), ""), 0);
    }
    EXPECT_EQ(err.text(), "");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(M_memory->calls.empty());
}

// A malformed piece costs its reports and -1, and writes nothing to the memory.
TEST_F(SayMessageParserTest, MalformedPiecesAreReportedAndWriteNothing) {
    // Start of the codec's own report when a block of characters cannot be decoded. Each case adds
    // the block that was handed to the codec, which can be shorter than the text quoted by the
    // parser: for the ball it is the five characters Cb,a( while the parser quotes Cb,a(Gw to the
    // end.
    const std::string bad_int =
        "audio_codec: # ***ERROR*** AudioCodec::decodeStrToInt64. "
        "Unexpected communication message. [";
    // The codec's report for a single character outside its alphabet. The comma serves as the
    // invalid character throughout the table below.
    const std::string bad_rate =
        "audio_codec: # ***ERROR*** AudioCodec::decodeCharToPercentage. Unsupported character "
        "[,]\n";
    // The rows show two stages of failure. A piece that is too short is usually quoted with its
    // header, as in [bCba], while a decoding failure quotes the text behind the header or from the
    // failing part on, as in [(r,84] for the ball half of a pass. Intercept numbers outside 1 to
    // 22 fail too: 0 is one below the range and n, which stands for 23, one above. An empty log
    // list means that the parser reports to stderr but leaves the debug log untouched.
    const struct {
        Kind kind;
        std::string heard;
        std::size_t offset;
        std::string err;
        std::vector<std::string> log;
    } cases[] = {
        {BALL,
         "bCba",
         0,
         "***ERROR*** BallMessageParser::parse() Illegal ball message [bCba]\n",
         {"17 2 T BallMessageParser: Illegal ball info [bCba]"}},
        {BALL,
         "wbCb,a(Gw",
         1,
         bad_int + "Cb,a(]\n***ERROR*** BallMessageParser::parse() Failed to decode ball "
                   "[Cb,a(Gw]\n",
         {"17 2 T BallMessageParser: Failed to decode Ball Info [Cb,a(Gw]"}},
        {PASS,
         "p8Hts(r.8",
         0,
         "PassMessageParser::parse() Illegal pass pass message [p8Hts(r.8] len = 9\n",
         {"17 2 T PassMessageParser Failed to decode Pass Info [p8Hts(r.8]"}},
        {PASS,
         "p8H,s(r.84",
         0,
         bad_int + "8H,s]\nPassMessageParser::parse() Failed to parse [8H,s(r.84]\n",
         {"17 2 T PassMessageParser: Failed to decode Pass Info [8H,s(r.84]"}},
        {PASS,
         "p8Hts(r,84",
         0,
         bad_int + "(r,84]\n***ERROR*** PassMessageParser::parse() Failed to decode ball [(r,84]\n",
         {"17 2 T PassMessageParser: Failed to decode Ball Info [(r,84]"}},
        {INTERCEPT,
         "ic",
         0,
         "InterceptMessageParser::parse() Illegal message = [ic]\n",
         {"17 2 T AudioSensor: Failed to decode intercept info [ic]"}},
        {INTERCEPT,
         "i0b",
         0,
         "InterceptMessageParser::parse()  Illegal player number. message = [0b]\n",
         {"17 2 T InterceptMessageParser: Failed to decode intercept info [0b]"}},
        {INTERCEPT,
         "inbw",
         0,
         "InterceptMessageParser::parse()  Illegal player number. message = [nbw]\n",
         {"17 2 T InterceptMessageParser: Failed to decode intercept info [nbw]"}},
        {INTERCEPT,
         "i,b",
         0,
         "InterceptMessageParser::parse()  Illegal player number. message = [,b]\n",
         {"17 2 T InterceptMessageParser: Failed to decode intercept info [,b]"}},
        {INTERCEPT,
         "ib,",
         0,
         "InterceptMessageParser::parse()  Illegal cycle. message = [,]\n",
         {"17 2 T InterceptMessageParser: Failed to decode intercept info [,]"}},
        {GOALIE,
         "gD?N",
         0,
         "GoalieMessageParser::parse(). Illegal message [gD?N] len = 4\n",
         {"17 2 T GoalieMessageParser: Failed to decode Goalie Info [gD?N]"}},
        {GOALIE,
         "gD?,Q",
         0,
         bad_int + "D?,Q]\nGoalieMessageParser::parse() Failed to parse [D?,Q]\n",
         {"17 2 T GoalieMessageParser: Failed to decode Goalie Info [D?,Q]"}},
        {OFFSIDE_LINE,
         "o",
         0,
         "OffsideLineMessageParser::parse() Illegal message [o]\n",
         {"17 2 T OffsideLineMessageParser: Failed to decode Offside Line Info [o]"}},
        {OFFSIDE_LINE,
         "o,",
         0,
         bad_rate + "OffsideLineMessageParser::parse() Failed to read offside line\n",
         {"17 2 T OffsideLineMessageParser: Failed to decode Offside Line Info [,]"}},
        {DEFENSE_LINE,
         "d",
         0,
         "DefenseLineMessageParser::parse() Illegal message [d]\n",
         {"17 2 T DefenseLineMessageParser: Failed to decode Defense Line Info [d]"}},
        {DEFENSE_LINE,
         "d,",
         0,
         bad_rate,
         {"17 2 T DefenseLineMessageParser: Failed to decode Defense Line Info [,]"}},
        {PASS_REQUEST,
         "hir",
         0,
         "PassRequestMessageParser::parse() Illegal pass request message [hir] len = 3\n",
         {}},
        {PASS_REQUEST,
         "hi,B",
         0,
         bad_int + "i,B]\nPassRequestMessage::parse() Failed to decode pass request potiiton. "
                   "[i,B]\n",
         {"17 2 T AudioSensor: Failed to decode hey pass potiiton"}},
        {STAMINA,
         "s",
         0,
         "StaminaMessageParser::parse() Illegal message [s]\n",
         {"17 2 T StaminaMessageParser: Failed to decode Stamina Rate [s]"}},
        {STAMINA,
         "s,",
         0,
         bad_rate + "StaminaMessageParser::parser() Failed to read stamina rate [,]\n",
         {"17 2 T StaminaMessageParser: Failed to decode Stamina Rate [,]"}},
        {RECOVERY,
         "r",
         0,
         "RecoveryMessageParser::parse() Illegal message [r]\n",
         {"17 2 T RecoveryMessageParser: Failed to decode Recovery Rate [r]"}},
        {RECOVERY,
         "r,",
         0,
         bad_rate + "RecoveryMessageParser::parser() Failed to read recovery rate [,]\n",
         {"17 2 T RecoveryMessageParser: Failed to decode Recovery Rate [,]"}},
        {DRIBBLE, "DgL", 0, "DribbleMessageParser::parse() Illegal message [DgL] len = 3\n", {}},
        {DRIBBLE,
         "Dg,x",
         0,
         bad_int + "g,x]\nDribbleMessageParser::parse() Failed to parse [g,x]\n",
         {"17 2 T DribbleMessageParser: Failed to decode Dribble Info [g,x]"}},
        {BALL_GOALIE,
         "Gz*xLSAkJ",
         0,
         "BallGoalieMessageParser::parse() Illegal message [Gz*xLSAkJ] len = 9\n",
         {}},
        {BALL_GOALIE,
         "Gz*x,SAkJO",
         0,
         bad_int + "z*x,SAkJO]\nBallGoalieMessageParser::parse() Failed to parse [z*x,SAkJO]\n",
         {"17 2 T BallGoalieMessageParser: Failed to decode Goalie Info [z*x,SAkJO]"}},
        {ONE_PLAYER,
         "P12",
         0,
         "OnePlayerMessageParser::parse() Illegal message [P12] len = 3\n",
         {}},
        {ONE_PLAYER,
         "PR,ha",
         0,
         bad_int + "R,ha]\nOnePlayerMessageParser::parse() Failed to parse [R,ha]\n",
         {"17 2 T OnePlayerMessageParser: Failed to decode Player Info [R,ha]"}},
        {SELF, "Sa?I", 0, "SelfMessageParser::parse() Illegal message [Sa?I] len = 4\n", {}},
        {SELF,
         "Sa?,z",
         0,
         bad_int + "a?,z]\nSelfMessageParser::parse() Failed to parse [a?,z]\n",
         {"17 2 T SelfMessageParser: Failed to decode Player Info [a?,z]"}},
        {BALL_PLAYER,
         "BzVcmYtt8",
         0,
         "BallPlayerMessageParser::parse() Illegal message [BzVcmYtt8] len = 9\n",
         {}},
        {BALL_PLAYER,
         "Bz,cmYtt8/",
         0,
         bad_int + "z,cmY]\n***ERROR*** BallPlayerMessageParser::parse() Failed to decode ball "
                   "[z,cmYtt8/]\n",
         {"17 2 T BallPlayerMessageParser: Failed to decode Ball Info [z,cmYtt8/]"}},
        {BALL_PLAYER,
         "BzVcmYt,8/",
         0,
         bad_int + "t,8/]\nBallPlayerMessageParser::parse() Failed to parse [t,8/]\n",
         {"17 2 T BallPlayerMessageParser: Failed to decode Player Info [t,8/]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heard);
        // Both captures are opened anew for each case, so the comparisons see the output of this
        // one parse and nothing from earlier rows.
        DebugLogCapture log(Logger::SENSOR | Logger::WORLD);
        StderrCapture err;
        EXPECT_EQ(parse(c.kind, c.heard, c.offset), -1);
        EXPECT_EQ(err.text(), c.err);
        EXPECT_EQ(log.lines(), c.log);
        // Checked after each row without clearing, since no row may store anything. This matters
        // most for the pieces with two parts: p8Hts(r,84 has a readable receiver and BzVcmYt,8/ a
        // readable ball, yet neither half may reach the memory when the other one fails.
        EXPECT_TRUE(M_memory->calls.empty());
    }
}

TEST_F(SayMessageParserTest, DecodedPiecesAreLoggedAndStored) {
    // The logged numbers follow from the characters. In o4 the 4 is index 4 of 0 to 73, so the
    // rate is 4/73 = 0.055 and x = 10 + 42 * 0.055 = 12.3. In dS the S is index 54, so the rate is
    // 0.740 and x = 52 + 42 * 0.740 = 83.1. A velocity of 0.05 is the level next to zero: 32 *
    // 6/63 - 3 = 0.048, which the parsers print with one decimal as 0.0 and the memory with two as
    // 0.05.
    const struct {
        Kind kind;
        const char* piece;
        std::vector<std::string> log;
    } cases[] = {
        {BALL,
         "bzq6hu",
         {"17 2 T BallMessageParser::parse() success! pos(-0.7 -0.3) vel(0.0 0.0)",
          "17 4 T audio_memory: set heard ball: sender=5 pos=(-0.667, -0.333) vel=(0.05, 0.05)"}},
        {PASS,
         "p8Hts(r.84",
         {"17 2 T PassMessageParser::parse() success! receiver 10 recv_pos(-9.0 16.0) bpos(40.5 "
          "-20.0) bvel(0.0 0.0)",
          "17 4 T audio_memory: set heard pass: sender=5 receiver=10, pos=(-8.98, 16.04)",
          "17 4 T audio_memory: set heard ball: sender=5 pos=(40.491, -20.027) vel=(0.05, 0.05)"}},
        {INTERCEPT,
         "ico",
         {"17 2 T InterceptMessageParser: success! number=12 cycle=24",
          "17 4 T audio_memory: set heard opponent intercept: sender=5 unum=12 cycle=24"}},
        {GOALIE,
         "gD?NQ",
         {"17 2 T GoalieMessageParser: success! goalie pos = (47.70 -2.60) body = -86.0",
          "17 4 T audio_memory: set heard goalie: sender=5 pos=(47.70, -2.60) body=-86.0"}},
        {OFFSIDE_LINE,
         "o4",
         {"17 2 T OffsideLineMessageParser: success! x=12.3 rate=0.055",
          "17 4 T audio_memory: set heard offside line. sender=5 x=12.3"}},
        {DEFENSE_LINE,
         "dS",
         {"17 2 T DefenseLineMessageParser::parse() success! x=83.1 rate=0.740",
          "17 4 T audio_memory: set heard defense line. sender=5 x=83.1"}},
        {WAIT_REQUEST, "w", {"17 4 T audio_memory: set heard wait request. sender=5"}},
        {PASS_REQUEST,
         "hirB",
         {"17 2 T PassRequestMessageParser: success! sender = 5  request pos = (-12.11 -0.60)",
          "17 4 T audio_memory: set heard pass request. sender=5 pos=(-12.1 -0.6)"}},
        {STAMINA,
         "s_",
         {"17 2 T StaminaMessageParser::parse() success! rate=1.000000 stamina=8000.0"}},
        {RECOVERY,
         "r(",
         {"17 2 T RecoverMessageParser::parse() success! rate=0.863014 recovery=0.932",
          "17 4 T audio_memory: set heard recovery. sender=5 rate=0.863"}},
        {DRIBBLE,
         "DgLx",
         {"17 2 T DribbleMessageParser: success! sender = 5  target_pos=(-19.00 -34.00) count=8",
          "17 4 T audio_memory: set heard dribble target. sender=5 target=(-19.0 -34.0) count=8"}},
        {BALL_GOALIE,
         "Gz*xLSAkJO",
         {"17 2 T BallGoalieMessageParser: success! sender = 5  bpos(-0.6 -0.6) bvel(0.0 0.0) "
          "gpos(49.1 -4.2) gbody -64.0",
          "17 4 T audio_memory: set heard ball: sender=5 pos=(-0.600, -0.600) vel=(0.05, 0.05)",
          "17 4 T audio_memory: set heard goalie: sender=5 pos=(49.10, -4.20) body=-64.0"}},
        {ONE_PLAYER,
         "PRnha",
         {"17 2 T OnePlayerMessageParser: success! unum = 17  pos(-41.3 -27.6) body -84.0",
          "17 4 T audio_memory: set heard player. sender=5 unum=17 pos=(-41.30, -27.60) "
          "body=-84.0"}},
        {SELF,
         "Sa?Iz",
         {"17 2 T SelfMessageParser: success! unum = 5  pos(-36.9 4.0) body=0.0 "
          "stamina=7636.363636",
          "17 4 T audio_memory: set heard player. sender=5 unum=5 pos=(-36.90, 4.00) body=0.0"}},
        {BALL_PLAYER,
         "BzVcmYtt8/",
         {"17 2 T BallPlayerMessageParser: success!  bpos(-0.1 0.1) bvel(0.0 0.0) unum = 9  "
          "pos(39.9 -1.2) body -168.0",
          "17 4 T audio_memory: set heard ball: sender=5 pos=(-0.051, 0.067) vel=(0.05, 0.05)",
          "17 4 T audio_memory: set heard player. sender=5 unum=9 pos=(39.90, -1.20) "
          "body=-168.0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        // The memory is shared by all rows, so earlier calls are dropped to make the checks below
        // speak about this piece alone.
        M_memory->calls.clear();
        DebugLogCapture log(Logger::SENSOR | Logger::WORLD);
        StderrCapture err;
        // Each piece is written at exactly its kind's length, so a successful parse must use up
        // the whole text.
        EXPECT_EQ(parse(c.kind, c.piece), static_cast<int>(std::string(c.piece).size()));
        EXPECT_EQ(err.text(), "");
        EXPECT_EQ(log.lines(), c.log);
        // Keeps the loop below from passing on an empty list. It is also what shows that the
        // stamina piece was stored, since its expected log has no line from the memory.
        ASSERT_FALSE(M_memory->calls.empty());
        // Pass, ball with goalie and ball with player make two calls from one piece, and both must
        // carry the sender and time given to parse.
        for (const auto& call : M_memory->calls) {
            EXPECT_EQ(call.sender, 5);
            EXPECT_EQ(call.time, M_time);
        }
    }
}

TEST_F(SayMessageParserTest, InterceptNumbersSplitIntoTeammatesAndOpponents) {
    // The first character is a number from 1 to 22: up to 11 it is a teammate, above that 11 is
    // subtracted and it is an opponent, so c = 12 gives opponent 1 and m = 22 gives opponent 11.
    // The second character counts one more than the stored cycle, with a floor at 0: 0 and 1 both
    // give 0, 2 gives 1, and the last character, index 73, gives 72.
    const struct {
        const char* piece;
        const char* kind;
        int unum;
        int cycle;
    } cases[] = {{"i1a", "our_intercept", 1, 9}, {"ib5", "our_intercept", 11, 4},
                 {"ic5", "opp_intercept", 1, 4}, {"im_", "opp_intercept", 11, 72},
                 {"i30", "our_intercept", 3, 0}, {"i31", "our_intercept", 3, 0},
                 {"i32", "our_intercept", 3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        M_memory->calls.clear();
        EXPECT_EQ(parse(INTERCEPT, c.piece), 3);
        // A fatal check, because the lines below index the first call and must not run on an empty
        // list.
        ASSERT_EQ(M_memory->calls.size(), 1u);
        EXPECT_EQ(M_memory->calls[0].kind, c.kind);
        EXPECT_EQ(M_memory->calls[0].values,
                  (std::vector<double>{double(c.unum), double(c.cycle)}));
    }
}

TEST_F(SayMessageParserTest, WaitRequestUsesItsHeaderOnly) {
    EXPECT_EQ(parse(WAIT_REQUEST, "w"), 1);
    // The text behind the header belongs to whatever piece follows, so the returned length stays 1
    // and the caller can go on from there.
    EXPECT_EQ(parse(WAIT_REQUEST, "wb12345"), 1);
    ASSERT_EQ(M_memory->calls.size(), 2u);
    // Both requests come from the same sender in the same cycle, and the memory's list keeps them
    // as two entries.
    EXPECT_EQ(M_memory->waitRequest().size(), 2u);
}

TEST_F(SayMessageParserTest, LineCharactersAtTheEndsOfTheirRanges) {
    EXPECT_EQ(parse(OFFSIDE_LINE, "o_"), 2);
    EXPECT_EQ(parse(DEFENSE_LINE, "d0"), 2);
    EXPECT_EQ(parse(OFFSIDE_LINE, "o0"), 2);
    EXPECT_EQ(parse(DEFENSE_LINE, "d_"), 2);
    ASSERT_EQ(M_memory->calls.size(), 4u);
    EXPECT_DOUBLE_EQ(M_memory->calls[0].values[0], 52.0);
    EXPECT_DOUBLE_EQ(M_memory->calls[1].values[0], 52.0);
    EXPECT_DOUBLE_EQ(M_memory->calls[2].values[0], 10.0);
    EXPECT_DOUBLE_EQ(M_memory->calls[3].values[0], 94.0);
}

TEST_F(SayMessageParserTest, GoalieValueZeroIsTheCornerOfItsArea) {
    // Four zero characters make the packed number 0, so each field takes its lowest value and the
    // result shows the offsets that are added after unpacking: 36.5 for x, -20 for y and -180 for
    // the body.
    EXPECT_EQ(parse(GOALIE, "g0000"), 5);
    ASSERT_EQ(M_memory->calls.size(), 1u);
    EXPECT_NEAR(M_memory->calls[0].values[0], 36.5, 1e-9);
    EXPECT_NEAR(M_memory->calls[0].values[1], -20.0, 1e-9);
    EXPECT_NEAR(M_memory->calls[0].values[2], -180.0, 1e-9);
}

// ---------------------------------------------------------------------------------------------
// Encoding then decoding over a grid of the field gives the values back within the
// quantisation step, and encoding the decoded values again gives the same characters. The
// encoders follow the field layouts that the players use.

int nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

// The value must be below 74 to the power of length to fit. The check is an EXPECT because
// GoogleTest's ASSERT macros return without a value and so cannot be used in a function that
// returns a string. A failed encoding prints the value and the caller goes on with whatever text
// there is.
std::string base74(long long value, int length) {
    std::string text;
    EXPECT_TRUE(codec().encodeInt64ToStr(value, length, text)) << value;
    return text;
}

long long goalieFields(const Vector2D& pos, double body) {
    // Mixed radix packing with x as the highest field, then 400 steps of y and 360 of body. With
    // 160 steps of x, from 36.5 to 52.4, the largest number stays below 160 * 400 * 360 =
    // 23040000, which fits in four characters (74^4 = 29986576). The last modulo folds a body of
    // 180 degrees onto -180. An x or y beyond its range would carry into the field above it, so
    // callers must stay inside.
    return (static_cast<long long>(nearest((pos.x - 36.5) / 0.1)) * 400 +
            nearest((pos.y + 20.0) / 0.1)) *
               360 +
           (nearest(body) + 180) % 360;
}

long long playerFields(int unum, const Vector2D& pos, double body) {
    // The same packing with 263 steps of x, 170 of y and 30 of body. For the 22 numbers this gives
    // 22 * 263 * 170 * 30 = 29508600 values, just under 74^4. The number is stored from 0, hence
    // unum - 1. Body angles from 174 degrees up round to step 30, which the modulo turns into step
    // 0, that is -180.
    return ((static_cast<long long>(unum - 1) * 263 + nearest((pos.x + 52.5) / 0.4)) * 170 +
            nearest((pos.y + 34.0) / 0.4)) *
               30 +
           nearest((body + 180.0) / 12.0) % 30;
}

std::string ballText(char header, const Vector2D& pos, const Vector2D& vel) {
    // The codec adds its five characters behind the header already in the string, which gives the
    // six characters of a ball piece.
    std::string text(1, header);
    EXPECT_TRUE(codec().encodePosVelToStr5(pos, vel, text));
    return text;
}

// The last call's values, or an empty list.
std::vector<double> lastValues(const RecordingAudioMemory& memory, std::size_t back = 0) {
    // A back of 1 reads the call before the last one, which is how the tests reach the first of
    // the two calls made by a combined piece. The empty list avoids an index below zero, but
    // callers that index the result rely on an earlier check that the parse succeeded.
    if (memory.calls.size() <= back) return {};
    return memory.calls[memory.calls.size() - 1 - back].values;
}

TEST_F(SayMessageParserTest, GoalieGridRoundTrips) {
    // The steps of 0.37, 0.83 and 17.3 are no multiples of the field steps, so the grid hits many
    // different rounding offsets. The upper bounds are the last values that the fields can hold:
    // 52.4 is step 159 and 19.9 is step 399.
    for (double x = 36.5; x <= 52.4; x += 0.37) {
        for (double y = -20.0; y <= 19.9; y += 0.83) {
            for (double body = -180.0; body < 180.0; body += 17.3) {
                const std::string text = "g" + base74(goalieFields(Vector2D(x, y), body), 4);
                ASSERT_EQ(parseLater(GOALIE, text), 5) << text;
                const std::vector<double> v = lastValues(*M_memory);
                // Rounding to a step of 0.1 is off by 0.05 at most; the 1e-9 allows for floating
                // point error in values that lie exactly between two steps.
                ASSERT_NEAR(v[0], x, 0.05 + 1e-9);
                ASSERT_NEAR(v[1], y, 0.05 + 1e-9);
                ASSERT_NEAR(v[2], body, 0.5 + 1e-9);
                ASSERT_EQ("g" + base74(goalieFields(Vector2D(v[0], v[1]), v[2]), 4), text);
            }
        }
    }
}

TEST_F(SayMessageParserTest, PlayerGridRoundTrips) {
    for (int unum = 1; unum <= 21; unum += 4) {
        for (double x = -52.5; x <= 52.3; x += 2.3) {
            for (double y = -34.0; y <= 33.6; y += 1.9) {
                // The bound of 174 keeps the body below the angle that wraps round to -180, where
                // the plain difference would be almost 360 and fail the tolerance of 6.
                for (double body = -180.0; body < 174.0; body += 29.0) {
                    const std::string player = base74(playerFields(unum, Vector2D(x, y), body), 4);
                    ASSERT_EQ(parseLater(ONE_PLAYER, "P" + player), 5);
                    const std::vector<double> v = lastValues(*M_memory);
                    // The number is stored as it was sent, also above 11, unlike an intercept,
                    // where opponents are counted from 1 again.
                    ASSERT_EQ(v[0], unum);
                    ASSERT_NEAR(v[1], x, 0.2 + 1e-9);
                    ASSERT_NEAR(v[2], y, 0.2 + 1e-9);
                    ASSERT_NEAR(v[3], body, 6.0 + 1e-9);
                    // This piece carries no stamina, and the memory gets -1 in that place. The
                    // self piece fills the same place with a real amount.
                    ASSERT_EQ(v[4], -1.0);
                    ASSERT_EQ(base74(playerFields(unum, Vector2D(v[1], v[2]), v[3]), 4), player);
                }
            }
        }
    }
}

TEST_F(SayMessageParserTest, SelfGridRoundTrips) {
    const double stamina_max = ServerParam::i().staminaMax();
    for (double x = -52.5; x <= 52.3; x += 3.1) {
        for (double y = -34.0; y <= 33.6; y += 2.7) {
            for (double body = -180.0; body < 174.0; body += 41.0) {
                // Stamina has the 22 steps 0 to 21, so the highest amount that can be sent is 8000
                // * 21/22 = 7636.4 and not the full 8000. The loop stops there because a value
                // rounded to step 22 would carry into the body field.
                for (double stamina = 0.0; stamina <= stamina_max * 21 / 22; stamina += 950.0) {
                    // Passing number 1 makes the number field 0, which frees its factor of 22 for
                    // the stamina as the new lowest field. The total range is therefore the same
                    // as for a player piece and still fits in four characters.
                    const long long fields = (playerFields(1, Vector2D(x, y), body)) * 22 +
                                             nearest(stamina * 22.0 / stamina_max);
                    const std::string text = "S" + base74(fields, 4);
                    // Sender 8 differs from the default 5 and appears nowhere in the text, so the
                    // number checked below can come from the sender argument alone.
                    ASSERT_EQ(parseLater(SELF, text, 8), 5);
                    const std::vector<double> v = lastValues(*M_memory);
                    ASSERT_EQ(v[0], 8);  // the speaker himself
                    ASSERT_NEAR(v[1], x, 0.2 + 1e-9);
                    ASSERT_NEAR(v[2], y, 0.2 + 1e-9);
                    ASSERT_NEAR(v[3], body, 6.0 + 1e-9);
                    ASSERT_NEAR(v[4], stamina, stamina_max / 44.0 + 1e-9);
                    const long long again = playerFields(1, Vector2D(v[1], v[2]), v[3]) * 22 +
                                            nearest(v[4] * 22.0 / stamina_max);
                    ASSERT_EQ("S" + base74(again, 4), text);
                }
            }
        }
    }
}

TEST_F(SayMessageParserTest, DribbleGridRoundTrips) {
    for (double x = -52.5; x <= 52.5; x += 1.3) {
        for (double y = -34.0; y <= 33.5; y += 1.1) {
            for (int count = 1; count <= 10; count += 3) {
                // The layout has 211 steps of x, 136 of y and 10 of count, or 286960 values, which
                // fits in three characters (74^3 = 405224). The count runs from 1 to 10 and is
                // sent as 0 to 9, so a count of 0 or 11 would disturb the y field.
                const auto fields = [](double fx, double fy, int fcount) {
                    return (static_cast<long long>(nearest((fx + 52.5) / 0.5)) * 136 +
                            nearest((fy + 34.0) / 0.5)) *
                               10 +
                           (fcount - 1);
                };
                const std::string text = "D" + base74(fields(x, y, count), 3);
                ASSERT_EQ(parseLater(DRIBBLE, text), 4);
                const std::vector<double> v = lastValues(*M_memory);
                ASSERT_NEAR(v[0], x, 0.25 + 1e-9);
                ASSERT_NEAR(v[1], y, 0.25 + 1e-9);
                ASSERT_EQ(v[2], count);
                ASSERT_EQ("D" + base74(fields(v[0], v[1], int(v[2])), 3), text);
            }
        }
    }
}

TEST_F(SayMessageParserTest, BallAndPassGridRoundTrips) {
    const double m = ServerParam::i().ballSpeedMax();
    // Half of a velocity step of 2m/63, plus a margin for floating point error; with m = 3 this is
    // about 0.048.
    const double vel_step = m / 63.0 + 1e-9;
    for (double x = -52.5; x <= 52.5; x += 4.7) {
        for (double y = -34.0; y <= 34.0; y += 3.9) {
            for (double vx = -m; vx <= m; vx += 0.7) {
                for (double vy = -m; vy <= m; vy += 0.9) {
                    const std::string ball = ballText('b', Vector2D(x, y), Vector2D(vx, vy));
                    ASSERT_EQ(parseLater(BALL, ball), 6);
                    std::vector<double> v = lastValues(*M_memory);
                    ASSERT_NEAR(v[0], x, 105.0 / 1023.0 / 2 + 1e-9);
                    ASSERT_NEAR(v[1], y, 68.0 / 511.0 / 2 + 1e-9);
                    ASSERT_NEAR(v[2], vx, vel_step);
                    ASSERT_NEAR(v[3], vy, vel_step);
                    ASSERT_EQ(ballText('b', Vector2D(v[0], v[1]), Vector2D(v[2], v[3])), ball);

                    // Spreads the receivers over 1 to 11 without another loop. For x = -52.5 the
                    // tie rounds to 52, 52 % 11 is 8, and the receiver is 9.
                    const int receiver = 1 + nearest(std::fabs(x)) % 11;
                    std::string pass = "p";
                    // The coordinates are swapped so that the receiver's position differs from the
                    // ball's while both stay on the field: -y lies within 34 and x / 2 within
                    // 26.25.
                    ASSERT_TRUE(codec().encodeUnumPosToStr4(receiver, Vector2D(-y, x / 2), pass));
                    // Reuses the five ball characters without their header, so the pass carries
                    // the very same ball as the piece parsed before it.
                    pass += ball.substr(1);
                    ASSERT_EQ(parseLater(PASS, pass), 10);
                    // A pass stores the receiver first and the ball second, so the receiver is one
                    // call back. The last call must then equal the values of the plain ball piece
                    // exactly, with no tolerance, since both come from the same characters.
                    const std::vector<double> p = lastValues(*M_memory, 1);
                    ASSERT_EQ(p[0], receiver);
                    ASSERT_NEAR(p[1], -y, 105.0 / 1023.0 / 2 + 1e-9);
                    ASSERT_NEAR(p[2], x / 2, 68.0 / 511.0 / 2 + 1e-9);
                    ASSERT_EQ(lastValues(*M_memory), v);
                }
            }
        }
    }
}

TEST_F(SayMessageParserTest, BallGoalieAndBallPlayerGridRoundTrip) {
    const double m = ServerParam::i().ballSpeedMax();
    // Here a velocity has 63 steps, 0 to 62, of size 2m/63, so the highest one is m - unit and m
    // itself cannot be sent. The loops over vx and vy end there for that reason.
    const double unit = 2.0 * m / 63.0;
    const auto ball_goalie_fields = [&](const Vector2D& ball, const Vector2D& vel,
                                        const Vector2D& goalie, double body) {
        long long v = nearest((ball.x + 52.5) / 0.1);
        v = v * 680 + nearest((ball.y + 34.0) / 0.1);
        v = v * 63 + nearest((vel.x + m) / unit);
        v = v * 63 + nearest((vel.y + m) / unit);
        // The factor is the full range of goalieFields, so the goalie takes the low part of the
        // number and the ball the high part. With 1050 * 680 * 63 * 63 ball values the total is
        // about 6.53e16, just under 74^9, about 6.65e16. That needs 64 bits, which is why v is a
        // long long from the first step.
        return v * (360 * 400 * 160) + goalieFields(goalie, body);
    };
    for (double x = -52.5; x <= 52.4; x += 6.1) {
        for (double y = -34.0; y <= 33.9; y += 5.3) {
            for (double vx = -m; vx <= m - unit; vx += 0.61) {
                for (double vy = -m; vy <= m - unit; vy += 0.73) {
                    // The goalie is derived from the ball's loop variables to vary it without more
                    // loops. The factors keep it inside its own ranges: x stays between 39.75 and
                    // 48.3, y within 17.5, and the body, three times x, within 157.5 degrees.
                    const Vector2D ball(x, y), vel(vx, vy), goalie(44.0 + y / 8, x / 3);
                    const double body = x * 3.0;
                    const std::string text =
                        "G" + base74(ball_goalie_fields(ball, vel, goalie, body), 9);
                    ASSERT_EQ(parseLater(BALL_GOALIE, text), 10) << text;
                    const std::vector<double> b = lastValues(*M_memory, 1);
                    const std::vector<double> g = lastValues(*M_memory);
                    ASSERT_NEAR(b[0], x, 0.05 + 1e-9);
                    ASSERT_NEAR(b[1], y, 0.05 + 1e-9);
                    ASSERT_NEAR(b[2], vx, unit / 2 + 1e-9);
                    ASSERT_NEAR(b[3], vy, unit / 2 + 1e-9);
                    ASSERT_NEAR(g[0], goalie.x, 0.05 + 1e-9);
                    ASSERT_NEAR(g[1], goalie.y, 0.05 + 1e-9);
                    ASSERT_NEAR(g[2], body, 0.5 + 1e-9);
                    ASSERT_EQ(
                        "G" + base74(ball_goalie_fields(Vector2D(b[0], b[1]), Vector2D(b[2], b[3]),
                                                        Vector2D(g[0], g[1]), g[2]),
                                     9),
                        text);

                    const int unum = 1 + nearest(std::fabs(y)) % 21;
                    // For x = -52.5 the player stands at 52.5, half a step beyond the last x step.
                    // 105 / 0.4 = 262.5 rounds to the even 262, which decodes to 52.3 and is still
                    // within 0.2. Rounding up to 263 would carry into the number field.
                    const std::string player =
                        base74(playerFields(unum, Vector2D(-x, y / 2), body / 2), 4);
                    const std::string ball_player = ballText('B', ball, vel) + player;
                    ASSERT_EQ(parseLater(BALL_PLAYER, ball_player), 10);
                    // The ball is stored before the player, so it is one call back, as with the
                    // ball and goalie piece above.
                    const std::vector<double> bp = lastValues(*M_memory, 1);
                    const std::vector<double> pp = lastValues(*M_memory);
                    ASSERT_NEAR(bp[0], x, 105.0 / 1023.0 / 2 + 1e-9);
                    ASSERT_NEAR(bp[2], vx, m / 63.0 + 1e-9);
                    ASSERT_EQ(pp[0], unum);
                    ASSERT_NEAR(pp[1], -x, 0.2 + 1e-9);
                    ASSERT_NEAR(pp[2], y / 2, 0.2 + 1e-9);
                    ASSERT_EQ(base74(playerFields(int(pp[0]), Vector2D(pp[1], pp[2]), pp[3]), 4),
                              player);
                }
            }
        }
    }
}

TEST_F(SayMessageParserTest, OneCharacterKindsRoundTripOverTheirWholeAlphabet) {
    // Starts from the characters instead of the values, so each of the 74 codes must survive
    // decoding and encoding. Two characters that decoded to the same value would fail here.
    for (const char c : std::string(AudioCodec::CHAR_SET)) {
        SCOPED_TRACE(c);
        ASSERT_EQ(parseLater(OFFSIDE_LINE, std::string("o") + c), 2);
        const double offside = lastValues(*M_memory)[0];
        ASSERT_EQ(codec().encodePercentageToChar((offside - 10.0) / 42.0), c);
        ASSERT_EQ(parseLater(DEFENSE_LINE, std::string("d") + c), 2);
        const double defense = lastValues(*M_memory)[0];
        ASSERT_EQ(codec().encodePercentageToChar((defense - 52.0) / 42.0), c);
        ASSERT_EQ(parseLater(STAMINA, std::string("s") + c), 2);
        // The memory gets the rate from 0 to 1 for stamina and recovery and not the amount, so it
        // can go back to the codec unscaled. The two lines before it first had to be mapped back
        // from metres.
        ASSERT_EQ(codec().encodePercentageToChar(lastValues(*M_memory)[0]), c);
        ASSERT_EQ(parseLater(RECOVERY, std::string("r") + c), 2);
        ASSERT_EQ(codec().encodePercentageToChar(lastValues(*M_memory)[0]), c);
    }
    for (double x = 10.0; x <= 52.0; x += 0.1) {
        const std::string text =
            std::string("o") + codec().encodePercentageToChar((x - 10.0) / 42.0);
        ASSERT_EQ(parseLater(OFFSIDE_LINE, text), 2);
        // One character step is 42/73, about 0.58 m, so the largest rounding error is half of
        // that, 21/73.
        ASSERT_NEAR(lastValues(*M_memory)[0], x, 21.0 / 73.0 + 1e-9);
    }
}

TEST_F(SayMessageParserTest, PassRequestAndInterceptGridRoundTrip) {
    for (double x = -52.0; x <= 52.0; x += 0.9) {
        for (double y = -34.0; y <= 34.0; y += 0.7) {
            std::string text = "h";
            ASSERT_TRUE(codec().encodePosToStr3(Vector2D(x, y), text));
            ASSERT_EQ(parseLater(PASS_REQUEST, text), 4);
            const std::vector<double> v = lastValues(*M_memory);
            // Three characters give x a step of 104/511, over a range of -52 to 52, which is
            // narrower than the 105 used for the ball. The loop over x keeps to that range.
            ASSERT_NEAR(v[0], x, 104.0 / 511.0 / 2 + 1e-9);
            ASSERT_NEAR(v[1], y, 68.0 / 511.0 / 2 + 1e-9);
            std::string again = "h";
            ASSERT_TRUE(codec().encodePosToStr3(Vector2D(v[0], v[1]), again));
            ASSERT_EQ(again, text);
        }
    }
    for (int number = 1; number <= 22; ++number) {
        for (int cycle = 0; cycle < AudioCodec::CHAR_SIZE; ++cycle) {
            // Both characters are taken straight from the index table, so every valid number is
            // tried with every cycle code.
            const std::string text =
                std::string("i") + codec().intToCharMap()[number] + codec().intToCharMap()[cycle];
            ASSERT_EQ(parseLater(INTERCEPT, text), 3);
            const std::vector<double> v = lastValues(*M_memory);
            ASSERT_EQ(M_memory->calls.back().kind,
                      number <= 11 ? "our_intercept" : "opp_intercept");
            ASSERT_EQ(v[0], number <= 11 ? number : number - 11);
            // Codes 0 and 1 both give cycle 0. Two texts therefore lead to the same values, which
            // is why this loop compares values and does not encode them again.
            ASSERT_EQ(v[1], std::max(0, cycle - 1));
        }
    }
}

}  // namespace
}  // namespace vesk
