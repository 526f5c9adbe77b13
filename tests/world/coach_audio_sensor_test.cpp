/*
 * Checks how CoachAudioSensor turns the server's hear messages into decoded player messages. The
 * first tests feed it hand-written text and stub parsers that log what they are handed, which pins
 * down message filtering, error reports and the stepping from piece to piece. The later tests
 * replay recorded matches through the real parsers, which write into one recording memory, and
 * compare each write with the say log of the same match. In the replays the server parameters have
 * to be loaded before any decoding, and the game time is rebuilt from the recorded views as the
 * datagrams go by.
 */
#include "vesk/world/coach_audio_sensor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/debug_log_capture.h"
#include "tests/support/recording_audio_memory.h"
#include "tests/support/say_log.h"
#include "tests/support/stderr_capture.h"
#include "tools/replay/capture_file.h"
#include "vesk/agent/logger.h"
#include "vesk/param/server_param.h"

namespace vesk {
namespace {

// A parser that counts its calls and uses as many characters as it is told to.
class CountingParser : public SayMessageParser {
  public:
    CountingParser(char header, int result) : M_header(header), M_result(result) {}
    char header() const override { return M_header; }
    int parse(int sender, const double&, const char* msg, const GameTime& current) override {
        // The sensor hands over the whole rest of the text, not just this parser's piece, so each
        // entry is a suffix of the message. For "wb12345w" the 'b' parser records "b12345w"
        // although it uses only six characters.
        pieces.push_back(msg);
        senders.push_back(sender);
        times.push_back(current);
        // The same answer is given on each call, whatever the text: a positive number is the count
        // of characters used, while 0 and -1 let a test play a parser that claims nothing or
        // fails.
        return M_result;
    }
    std::vector<std::string> pieces;
    std::vector<int> senders;
    std::vector<GameTime> times;

  private:
    char M_header;
    int M_result;
};

// The parsers our coach registers, in its order: twelve kinds, not stamina, recovery, self.
void registerCoachParsers(CoachAudioSensor& sensor, const std::shared_ptr<AudioMemory>& memory) {
    // All parsers share one memory, so a recording memory sees the writes of a message with
    // several pieces in the order the pieces were decoded.
    sensor.addParser(std::make_shared<BallMessageParser>(memory));
    sensor.addParser(std::make_shared<PassMessageParser>(memory));
    sensor.addParser(std::make_shared<InterceptMessageParser>(memory));
    sensor.addParser(std::make_shared<GoalieMessageParser>(memory));
    sensor.addParser(std::make_shared<OffsideLineMessageParser>(memory));
    sensor.addParser(std::make_shared<DefenseLineMessageParser>(memory));
    sensor.addParser(std::make_shared<WaitRequestMessageParser>(memory));
    sensor.addParser(std::make_shared<PassRequestMessageParser>(memory));
    sensor.addParser(std::make_shared<DribbleMessageParser>(memory));
    sensor.addParser(std::make_shared<BallGoalieMessageParser>(memory));
    sensor.addParser(std::make_shared<OnePlayerMessageParser>(memory));
    sensor.addParser(std::make_shared<BallPlayerMessageParser>(memory));
}

// Builds on the coach's set, because a header can be registered only once per sensor. With the
// three extra kinds a text is also decoded past its stamina, recovery and self pieces.
void registerAllParsers(CoachAudioSensor& sensor, const std::shared_ptr<AudioMemory>& memory) {
    registerCoachParsers(sensor, memory);
    sensor.addParser(std::make_shared<StaminaMessageParser>(memory));
    sensor.addParser(std::make_shared<RecoveryMessageParser>(memory));
    sensor.addParser(std::make_shared<SelfMessageParser>(memory));
}

class CoachAudioSensorTest : public testing::Test {
  protected:
    // The default member initializers have run before this body, so both parsers exist here
    // although they are declared below the sensor.
    CoachAudioSensorTest() {
        M_sensor.addParser(M_wait);
        M_sensor.addParser(M_ball);
    }

    // Starts without a team name. Tests that go through parsePlayerMessage() must set one first,
    // while parseTeammateMessage() works without it.
    CoachAudioSensor M_sensor;
    // 'w' uses one character, 'b' six.
    std::shared_ptr<CountingParser> M_wait = std::make_shared<CountingParser>('w', 1);
    // Six characters cover the header and five more, so "b12345" is exactly one piece.
    std::shared_ptr<CountingParser> M_ball = std::make_shared<CountingParser>('b', 6);
};

TEST_F(CoachAudioSensorTest, TeamNameIsKeptInQuotes) {
    M_sensor.setTeamName("ALPHA");
    // The name is set bare and comes back with its quotes, so the value returned is not the value
    // passed in.
    EXPECT_EQ(M_sensor.teamName(), "\"ALPHA\"");
}

TEST_F(CoachAudioSensorTest, OnlyOurTeamIsHeard) {
    const GameTime now(50, 0);
    // This call has to come before setTeamName(), since the fixture's sensor is the only one used
    // here and the name stays set from then on.
    M_sensor.parsePlayerMessage("(hear 50 (p \"ALPHA\" 7) \"w\")", now);
    EXPECT_TRUE(M_wait->pieces.empty()) << "nothing is heard before the team name is known";

    M_sensor.setTeamName("ALPHA");
    const struct {
        const char* msg;
        bool heard;
    } cases[] = {
        {"(hear 50 (p \"ALPHA\" 7) \"w\")", true},
        {"(hear 50 (p \"BETA\" 7) \"w\")", false},
        {"(hear 50 (p \"ALPH\" 7) \"w\")", false},
        {"(hear 50 (p \"ALPHAX\" 7) \"w\")", false},
        {"(hear 50 (player \"ALPHA\" 7) \"w\")", true},
        {"(hear 50 (p \"ALPHA\" 1 goalie) \"w\")", true},
        // Old protocols write neither the team name nor the text in quotes.
        {"(hear 0 (player ALPHA 1) w)", true},
        {"(hear 0 (player BETA 1) w)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg);
        // The parser is shared by all the cases, so its log is emptied to make the count below
        // belong to one message.
        M_wait->pieces.clear();
        StderrCapture err{"audio_codec:", "coach_audio_sensor:"};
        M_sensor.parsePlayerMessage(c.msg, now);
        // Another team's message is no error: it is dropped without a report, just as an accepted
        // one passes without a report.
        EXPECT_EQ(err.text(), "");
        EXPECT_EQ(M_wait->pieces.size(), c.heard ? 1u : 0u);
    }
}

TEST_F(CoachAudioSensorTest, SpeakerAndTimeReachTheParser) {
    M_sensor.setTeamName("ALPHA");
    // The stopped count 3 appears nowhere in the text, so finding it in the parser proves that the
    // time comes from the caller and not from the cycle in the message. The word "goalie" after
    // the number must not disturb the sender.
    M_sensor.parsePlayerMessage("(hear 50 (p \"ALPHA\" 1 goalie) \"w\")", GameTime(50, 3));
    M_sensor.parsePlayerMessage("(hear 51 (p \"ALPHA\" 11) \"w\")", GameTime(51, 0));
    EXPECT_EQ(M_wait->senders, (std::vector<int>{1, 11}));
    EXPECT_EQ(M_wait->times, (std::vector<GameTime>{GameTime(50, 3), GameTime(51, 0)}));
}

TEST_F(CoachAudioSensorTest, MalformedHearMessagesAreRefusedWithTheirReports) {
    M_sensor.setTeamName("ALPHA");
    const struct {
        const char* msg;
        const char* report;
    } cases[] = {
        {"(hear 50 (c \"ALPHA\" 7) \"w\")",
         "[50, 0] ***ERROR*** CoachAudioSensor::parsePlayerMessage() heard unsupported message. "
         "[(hear 50 (c \"ALPHA\" 7) \"w\")]\n"},
        {"(hear 50 (p \"ALPHA\") \"w\")",
         "[50, 0] ***ERROR*** CoachAudioSensor::parsePlayerMessage() heard unsupported message. "
         "[(hear 50 (p \"ALPHA\") \"w\")]\n"},
        {"(hear 50 (p",
         "[50, 0] ***ERROR*** CoachAudioSensor::parsePlayerMessage() heard "
         "unsupported message. [(hear 50 (p]\n"},
        {"(hear 50 (p \"ALPHA\" 0) \"w\")",
         "[50, 0] ***ERROR*** CoachAudioSensor::parsePlayerMessage. Illegal player number = 0\n"},
        {"(hear 50 (p \"ALPHA\" 12) \"w\")",
         "[50, 0] ***ERROR*** CoachAudioSensor::parsePlayerMessage. Illegal player number = 12\n"},
        {"(hear 50 (p \"ALPHA\" 7) \"w)",
         "[50, 0] ***ERROR*** CoachAudioSensor::parsePlayerMessage. Illegal quated message. "
         "[w)]\n"},
        {"(hear 50 (p \"ALPHA\" 7)",
         "[50, 0] ***ERROR*** CoachAudioSensor::parsePlayerMessage. Illegal quated message. []\n"},
    };
    // Shirt numbers 0 and 12 lie just outside the accepted range of 1 to 11. For a text that lacks
    // its closing quote, the report shows what follows the opening quote, so "w) gives [w)], and a
    // message with no text at all gives [].
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg);
        StderrCapture err{"audio_codec:", "coach_audio_sensor:"};
        M_sensor.parsePlayerMessage(c.msg, GameTime(50, 0));
        EXPECT_EQ(err.text(), c.report);
        // Nothing is cleared between the cases, so a single message let through would make this
        // case and the ones after it fail.
        EXPECT_TRUE(M_wait->pieces.empty());
        EXPECT_TRUE(M_sensor.teammateMessages().empty());
    }
}

TEST_F(CoachAudioSensorTest, EmptyTextIsDroppedSilently) {
    M_sensor.setTeamName("ALPHA");
    StderrCapture err{"audio_codec:", "coach_audio_sensor:"};
    // An empty pair of quotes is well formed, unlike a message with no text at all, which is
    // reported. It still leaves no entry in the message list.
    M_sensor.parsePlayerMessage("(hear 50 (p \"ALPHA\" 7) \"\")", GameTime(50, 0));
    EXPECT_EQ(err.text(), "");
    EXPECT_TRUE(M_sensor.teammateMessages().empty());
}

TEST_F(CoachAudioSensorTest, TextsKeepBlanksAndParenthesesInsideTheQuotes) {
    M_sensor.setTeamName("ALPHA");
    // The 'b' piece takes the six characters "b( ).)", which leaves "w" for the other parser. A
    // sensor that cut the text at the first parenthesis would lose both the rest of the piece and
    // the 'w'.
    M_sensor.parsePlayerMessage("(hear 50 (p \"ALPHA\" 7) \"b( ).)w\")", GameTime(50, 0));
    // Without quotes only the very last parenthesis closes the hear message, and the ones before
    // it belong to the text. The result must equal that of the quoted form above.
    M_sensor.parsePlayerMessage("(hear 50 (player ALPHA 8) b( ).)w)", GameTime(50, 0));
    ASSERT_EQ(M_sensor.teammateMessages().size(), 2u);
    EXPECT_EQ(M_sensor.teammateMessages()[0].str, "b( ).)w");
    EXPECT_EQ(M_sensor.teammateMessages()[0].unum, 7);
    EXPECT_EQ(M_sensor.teammateMessages()[1].str, "b( ).)w");
    EXPECT_EQ(M_ball->pieces, (std::vector<std::string>{"b( ).)w", "b( ).)w"}));
    EXPECT_EQ(M_wait->pieces, (std::vector<std::string>{"w", "w"}));
}

TEST_F(CoachAudioSensorTest, TeammateMessagesBelongToOneTime) {
    M_sensor.setTeamName("ALPHA");
    // The log's clock is separate from the time passed to the sensor, so it is set by hand before
    // each new cycle to give the log lines their leading 50 and 51.
    DebugLogCapture::time().assign(50, 0);
    DebugLogCapture log(Logger::SENSOR);
    M_sensor.parsePlayerMessage("(hear 50 (p \"ALPHA\" 7) \"w\")", GameTime(50, 0));
    M_sensor.parsePlayerMessage("(hear 50 (p \"ALPHA\" 8) \"ww\")", GameTime(50, 0));
    EXPECT_EQ(M_sensor.teammateMessages().size(), 2u);
    EXPECT_EQ(M_sensor.teammateMessageTime(), GameTime(50, 0));
    DebugLogCapture::time().assign(51, 0);
    // A message with a new time empties the list before it is added, so only player 9 remains. The
    // message of player 8 had the same time as the first one and was appended, which is why three
    // messages log only two "new cycle" lines.
    M_sensor.parsePlayerMessage("(hear 51 (p \"ALPHA\" 9) \"w\")", GameTime(51, 0));
    ASSERT_EQ(M_sensor.teammateMessages().size(), 1u);
    EXPECT_EQ(M_sensor.teammateMessages()[0].unum, 9);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "50 2 T CoachAudioSensor: new cycle teammate audio [50,0]",
                               "51 2 T CoachAudioSensor: new cycle teammate audio [51,0]"}));
}

TEST_F(CoachAudioSensorTest, PiecesAreDecodedByTheParserOfTheirHeader) {
    M_sensor.setTeamName("ALPHA");
    DebugLogCapture::time().assign(50, 0);
    const struct {
        const char* text;
        std::vector<std::string> wait_pieces;
        std::vector<std::string> ball_pieces;
        std::vector<std::string> log;
    } cases[] = {
        {"wb12345w", {"wb12345w", "w"}, {"b12345w"}, {}},
        {"x12", {}, {}, {"50 2 T CoachAudioSensor: unsupported message [x12] in [x12]"}},
        {"wwx1w",
         {"wwx1w", "wx1w"},
         {},
         {"50 2 T CoachAudioSensor: unsupported message [x1w] in [wwx1w]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        M_wait->pieces.clear();
        M_ball->pieces.clear();
        DebugLogCapture log(Logger::SENSOR);
        HearMessage message;
        message.unum = 4;
        message.str = c.text;
        // Calling the decoder directly skips the parsing of the hear message, so only the stepping
        // through the text is tested here.
        M_sensor.parseTeammateMessage(message);
        EXPECT_EQ(M_wait->pieces, c.wait_pieces);
        EXPECT_EQ(M_ball->pieces, c.ball_pieces);
        EXPECT_EQ(log.lines(), c.log);
    }
}

TEST_F(CoachAudioSensorTest, DecodingStopsAtAFailureAndNeverRunsPastTheText) {
    const struct {
        int ball_result;
        const char* text;
        std::size_t wait_calls;
    } cases[] = {
        {-1, "wbw", 1},      // a failing piece ends the text
        {0, "bw", 0},        // a parser that claims nothing would stall the loop
        {6, "wbw", 1},       // one that claims more than is left would run past the text
        {6, "wbwwwwww", 2},  // exactly what is left is fine
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case needs a 'b' parser with its own result, and the fixture's sensor already has
        // one registered under that header.
        CoachAudioSensor sensor;
        const auto wait = std::make_shared<CountingParser>('w', 1);
        const auto ball = std::make_shared<CountingParser>('b', c.ball_result);
        sensor.addParser(wait);
        sensor.addParser(ball);
        HearMessage message;
        message.str = c.text;
        sensor.parseTeammateMessage(message);
        // The 'b' parser is asked exactly once in each case, even when it claims 0 characters. In
        // "wbwwwwww" the first 'w' takes one of eight characters and 'b' six of the remaining
        // seven, so the last 'w' makes the second call to the wait parser.
        EXPECT_EQ(ball->pieces.size(), 1u);
        EXPECT_EQ(wait->pieces.size(), c.wait_calls);
    }
}

TEST_F(CoachAudioSensorTest, ParsersAreRegisteredOncePerHeader) {
    const auto second = std::make_shared<CountingParser>('w', 1);
    StderrCapture duplicate{"audio_codec:", "coach_audio_sensor:"};
    // A refused parser must not replace the one already there. The "w" decoded further down shows
    // this: the first parser is called and the second is not.
    EXPECT_FALSE(M_sensor.addParser(second));
    EXPECT_EQ(duplicate.text(),
              "coach_audio_sensor:#  ***ERROR*** CoachAudioSensor::addParser() parser for [w] is "
              "already registered.\n");

    StderrCapture null{"audio_codec:", "coach_audio_sensor:"};
    EXPECT_FALSE(M_sensor.addParser(nullptr));
    EXPECT_EQ(null.text(),
              "coach_audio_sensor:#  ***ERROR*** CoachAudioSensor::addParser() NULL parser "
              "object.\n");

    HearMessage message;
    message.str = "w";
    M_sensor.parseTeammateMessage(message);
    EXPECT_EQ(M_wait->pieces.size(), 1u);
    EXPECT_TRUE(second->pieces.empty());

    StderrCapture quiet{"audio_codec:", "coach_audio_sensor:"};
    // Removing the parser frees its header, so the parser refused above is now accepted. The next
    // "w" goes to it, and the count of the old one stays at 1.
    EXPECT_TRUE(M_sensor.removeParser('w'));
    EXPECT_TRUE(M_sensor.addParser(second));
    EXPECT_EQ(quiet.text(), "");
    M_sensor.parseTeammateMessage(message);
    EXPECT_EQ(M_wait->pieces.size(), 1u);
    EXPECT_EQ(second->pieces.size(), 1u);

    StderrCapture missing{"audio_codec:", "coach_audio_sensor:"};
    // Removing a header nobody registered returns false with a warning and not an error.
    EXPECT_FALSE(M_sensor.removeParser('q'));
    EXPECT_EQ(missing.text(),
              " ***WARNING*** CoachAudioSensor::removeParser() header [q] is not registered.\n");
}

TEST_F(CoachAudioSensorTest, TrainerMessagesAreKept) {
    const struct {
        const char* msg;
        const char* kept;
        const char* report;
    } cases[] = {
        {"(hear 10 coach \"go (now)\")", "go (now)", ""},
        {"(hear 10 coach go)", "go", ""},
        {"(hear 10 coach \"go)", "go)",
         "[10, 0] ***ERROR*** CoachAudioSensor::parsePlayerMessage. Illegal quated message. "
         "[go)]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg);
        // A new sensor for each case keeps a trainer message of the case before from passing for
        // this one's.
        CoachAudioSensor sensor;
        StderrCapture err{"audio_codec:", "coach_audio_sensor:"};
        sensor.parseTrainerMessage(c.msg, GameTime(10, 0));
        EXPECT_EQ(err.text(), c.report);
        // Unlike a player's message, a trainer's text without its closing quote is kept as well as
        // reported: "go) is stored as go) with the opening quote gone. Its time is stored too.
        EXPECT_EQ(sensor.trainerMessage(), c.kept);
        EXPECT_EQ(sensor.trainerMessageTime(), GameTime(10, 0));
    }

    CoachAudioSensor sensor;
    StderrCapture err{"audio_codec:", "coach_audio_sensor:"};
    sensor.parseTrainerMessage("(hear x)", GameTime(10, 0));
    EXPECT_EQ(err.text(), "[10, 0] ***ERRORR*** failed to parse trainer message. [(hear x)]\n");
    // A message that cannot be parsed at all leaves the time at its starting value, by which
    // callers can tell that no trainer message has come.
    EXPECT_EQ(sensor.trainerMessageTime(), GameTime(-1, 0));
}

// ---------------------------------------------------------------------------------------------
// The recorded matches: every message of an ALPHA player is decoded into the memory with the
// values the players' own codec gives (the say logs), piece by piece, up to where decoding must
// stop; BETA's messages are dropped; malformed pieces cost exactly their reports.

std::string dataPath(const std::string& name) {
    return std::string(VESK_TEST_DATA_DIR) + "/" + name;
}

// The expected memory writes of one decoded piece, in the order the parser makes them.
std::vector<RecordingAudioMemory::Call> expectedCalls(const SayPiece& piece, int sender) {
    // A key the piece lacks gives an empty list instead of throwing. The expected call then has
    // too few values, and the comparison of the sizes in the match test fails on it.
    const auto v = [&piece](const char* key) {
        const auto it = piece.values.find(key);
        return it == piece.values.end() ? std::vector<double>{} : it->second;
    };
    // Takes the first list by value and returns the extended copy, so nested calls lay the values
    // out from left to right in the order the memory records them.
    const auto join = [](std::vector<double> a, const std::vector<double>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    using Call = RecordingAudioMemory::Call;
    // A placeholder: the expected calls carry no real time, and the match test compares the
    // recorded time with the replay's current one instead.
    const GameTime any;
    const std::string& k = piece.kind;
    if (k == "pass") {
        return {Call{"pass", sender, join(v("receiver"), v("recv_pos")), any},
                Call{"ball", sender, join(v("ball_pos"), v("ball_vel")), any}};
    }
    if (k == "ball") return {Call{"ball", sender, join(v("pos"), v("vel")), any}};
    if (k == "ball_goalie") {
        return {Call{"ball", sender, join(v("ball_pos"), v("ball_vel")), any},
                Call{"goalie", sender, join(v("goalie_pos"), v("goalie_body")), any}};
    }
    // One piece makes two writes, the ball first. The -1 at the end of the player's values fills
    // the place where a self piece has its stamina.
    if (k == "ball_player") {
        return {
            Call{"ball", sender, join(v("ball_pos"), v("ball_vel")), any},
            Call{"player", sender, join(join(join(v("unum"), v("pos")), v("body")), {-1.0}), any}};
    }
    if (k == "player") {
        return {
            Call{"player", sender, join(join(join(v("unum"), v("pos")), v("body")), {-1.0}), any}};
    }
    // A self piece names no player, so the sender's own number takes the place of the shirt
    // number. It is the one kind here that fills the last value with a stamina.
    if (k == "self") {
        return {Call{"player", sender,
                     join(join(join({double(sender)}, v("pos")), v("body")), v("stamina")), any}};
    }
    if (k == "goalie") return {Call{"goalie", sender, join(v("pos"), v("body")), any}};
    if (k == "our_intercept" || k == "opp_intercept") {
        return {Call{k, sender, join(v("unum"), v("cycle")), any}};
    }
    if (k == "offside_line" || k == "defense_line") return {Call{k, sender, v("x"), any}};
    if (k == "stamina" || k == "recovery") return {Call{k, sender, v("rate"), any}};
    if (k == "pass_request") return {Call{k, sender, v("pos"), any}};
    if (k == "dribble") return {Call{k, sender, join(v("target"), v("count")), any}};
    if (k == "wait_request") return {Call{k, sender, {}, any}};
    // This marks the test as failed but does not stop it, so an empty list is still returned.
    ADD_FAILURE() << "unknown kind " << k;
    return {};
}

// The report of a piece that is too short, for the kinds the players cut in the recordings.
std::string tooShortReport(const std::string& rest) {
    // The length is that of everything left from the failing piece to the end of the text, since
    // that is what the parser was handed.
    const std::string len = std::to_string(rest.size());
    // The header selects the report. The wording and punctuation differ from parser to parser and
    // are compared character by character, so a change to a parser's report has to be repeated
    // here.
    switch (rest[0]) {
        case 'b':
            return "***ERROR*** BallMessageParser::parse() Illegal ball message [" + rest + "]\n";
        case 'p':
            return "PassMessageParser::parse() Illegal pass pass message [" + rest +
                   "] len = " + len + "\n";
        case 'i':
            return "InterceptMessageParser::parse() Illegal message = [" + rest + "]\n";
        case 'g':
            return "GoalieMessageParser::parse(). Illegal message [" + rest + "] len = " + len +
                   "\n";
        case 'h':
            return "PassRequestMessageParser::parse() Illegal pass request message [" + rest +
                   "] len = " + len + "\n";
        case 'D':
            return "DribbleMessageParser::parse() Illegal message [" + rest + "] len = " + len +
                   "\n";
        case 'G':
            return "BallGoalieMessageParser::parse() Illegal message [" + rest + "] len = " + len +
                   "\n";
        case 'P':
            return "OnePlayerMessageParser::parse() Illegal message [" + rest + "] len = " + len +
                   "\n";
        case 'S':
            return "SelfMessageParser::parse() Illegal message [" + rest + "] len = " + len + "\n";
        case 'B':
            return "BallPlayerMessageParser::parse() Illegal message [" + rest + "] len = " + len +
                   "\n";
    }
    ADD_FAILURE() << "no too-short report known for " << rest;
    return "";
}

struct MatchCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // characters that GoogleTest accepts in a name.
    const char* name;
    const char* capture;
    const char* say_log;
    bool all_kinds;  // all fifteen parsers instead of the coach's twelve
};

class RecordedMatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(RecordedMatchTest, EveryTeammateMessageIsDecodedAsThePlayersMeantIt) {
    const MatchCase& match = GetParam();
    std::vector<CapturedDatagram> datagrams;
    std::string error;
    ASSERT_TRUE(readCaptureFile(dataPath(match.capture), datagrams, error)) << error;
    std::vector<SayRecord> says;
    ASSERT_TRUE(readSayLog(dataPath(match.say_log), says, error)) << error;

    // The players' codec of the say logs ran with ball_speed_max 3 and stamina_max 8000, which
    // is what this server announces.
    for (const CapturedDatagram& d : datagrams) {
        // The first server_param message is enough. The parameters live in a singleton that the
        // ball and stamina decoding depends on, so they are loaded before the replay starts.
        if (d.from_server && d.text.compare(0, 14, "(server_param ") == 0) {
            StderrCapture quiet{"audio_codec:", "coach_audio_sensor:"};
            ServerParam::instance().parse(d.text.c_str(), 9.4);
            quiet.text();
            break;
        }
    }
    // Stops here when the scales differ, as every speed or stamina compared later would otherwise
    // be off and bury the cause.
    ASSERT_EQ(ServerParam::i().ballSpeedMax(), 3.0);
    ASSERT_EQ(ServerParam::i().staminaMax(), 8000.0);

    // Says still waiting to be heard, by (cycle, unum, text).
    std::multimap<std::tuple<long, int, std::string>, const SayRecord*> pending;
    // A multimap, because one player may say the same text more than once in a cycle. The values
    // point into says, which must not grow or move while they are in use.
    for (const SayRecord& say : says) {
        if (say.heard_by_coach)
            pending.emplace(std::make_tuple(say.cycle, say.unum, say.text), &say);
    }
    // Thirteen kinds for twelve parsers, since the intercept parser yields both our_intercept and
    // opp_intercept. The set has to match registerCoachParsers().
    const std::set<std::string> coach_kinds = {
        "ball",         "pass",         "our_intercept", "opp_intercept", "goalie",
        "offside_line", "defense_line", "wait_request",  "pass_request",  "dribble",
        "ball_goalie",  "player",       "ball_player"};

    const auto memory = std::make_shared<RecordingAudioMemory>();
    CoachAudioSensor sensor;
    sensor.setTeamName("ALPHA");
    if (match.all_kinds) {
        registerAllParsers(sensor, memory);
    } else {
        registerCoachParsers(sensor, memory);
    }

    std::string expected_err;
    int alpha_heard = 0;
    int beta_heard = 0;
    int pieces_decoded = 0;
    long last_view_cycle = -1;
    GameTime current(-1, 0);
    // One capture spans the whole replay, so the reports are compared at the end as a single text
    // and their order counts.
    StderrCapture err{"audio_codec:", "coach_audio_sensor:"};
    for (const CapturedDatagram& d : datagrams) {
        if (!d.from_server) continue;
        long cycle = 0;
        char sender[128] = {};
        // Views of cycles 120, 120, 120 and 121 give the stopped counts 0, 1, 2 and 0.
        if (std::sscanf(d.text.c_str(), "(see_global %ld", &cycle) == 1) {
            // Like the coach, count the views while the server's clock stands still.
            current.assign(cycle, cycle == last_view_cycle ? current.stopped() + 1 : 0);
            last_view_cycle = cycle;
            continue;
        }
        // The width 127 leaves room for the terminator in the buffer. Comparing just "(p" accepts
        // both the short form and "(player", and passes over messages from other speakers.
        if (std::sscanf(d.text.c_str(), "(hear %ld %127s", &cycle, sender) != 2 ||
            std::string(sender).compare(0, 2, "(p") != 0) {
            continue;
        }
        // A message may come ahead of the first view of its cycle. The stopped count is then 0,
        // the same as that view will give.
        if (cycle != current.cycle()) current.assign(cycle, 0);

        // An index and not an iterator, because the vector may reallocate while the sensor adds
        // its calls.
        const std::size_t calls_before = memory->calls.size();
        sensor.parsePlayerMessage(d.text.c_str(), current);
        std::vector<RecordingAudioMemory::Call> made(memory->calls.begin() + calls_before,
                                                     memory->calls.end());
        if (d.text.find("(p \"BETA\"") != std::string::npos) {
            ++beta_heard;
            EXPECT_TRUE(made.empty()) << d.text;
            continue;
        }
        ++alpha_heard;

        int unum = 0;
        // The cycle is skipped with %*d, which does not count as a conversion, so a match returns
        // 1.
        ASSERT_EQ(std::sscanf(d.text.c_str(), "(hear %*d (p \"ALPHA\" %d", &unum), 1) << d.text;
        const std::size_t open = d.text.find(") \"");
        ASSERT_NE(open, std::string::npos) << d.text;
        // The text starts three characters after the closing parenthesis of the sender and ends
        // before the final quote and parenthesis, hence 3 + 2 = 5. In (hear 50 (p "ALPHA" 7) "w")
        // the size is 27 and open is 21, which leaves the one character at 24.
        const std::string text = d.text.substr(open + 3, d.text.size() - open - 5);
        const auto it = pending.find(std::make_tuple(cycle, unum, text));
        ASSERT_NE(it, pending.end()) << "no say for " << d.text;
        const SayRecord& say = *it->second;
        // Each say can be matched only once. The reference taken above stays valid, as it refers
        // to the record in says and not to the map's entry.
        pending.erase(it);

        // What the coach must decode: the say log's pieces up to the first kind it does not
        // register, which stops the text like an unknown header.
        std::vector<RecordingAudioMemory::Call> expected;
        bool stopped_early = false;
        for (const SayPiece& piece : say.decoded_all) {
            if (!match.all_kinds && coach_kinds.count(piece.kind) == 0) {
                stopped_early = true;
                break;
            }
            for (const auto& call : expectedCalls(piece, unum)) expected.push_back(call);
            ++pieces_decoded;
        }
        // If the coach's smaller set already ended the text, the later flaw the say log notes is
        // never reached and must not add a report.
        if (say.stopped && !stopped_early) {
            const std::string rest = say.text.substr(static_cast<std::size_t>(say.stop_offset));
            if (say.stop_reason == "too short") {
                expected_err += tooShortReport(rest);
            } else if (say.stop_reason == "Illegal player number") {
                expected_err +=
                    "InterceptMessageParser::parse()  Illegal player number. message = [" +
                    rest.substr(1) + "]\n";
            } else {
                // An unregistered header goes to the debug log and not to stderr, so nothing is
                // added to the expected reports.
                EXPECT_EQ(say.stop_reason.compare(0, 14, "unknown header"), 0) << say.stop_reason;
            }
        }

        // Fatal, because the loop below uses the same index for both lists.
        ASSERT_EQ(made.size(), expected.size()) << d.text;
        for (std::size_t k = 0; k < made.size(); ++k) {
            SCOPED_TRACE(d.text + " " + expected[k].kind);
            EXPECT_EQ(made[k].kind, expected[k].kind);
            EXPECT_EQ(made[k].sender, unum);
            EXPECT_EQ(made[k].time, current);
            ASSERT_EQ(made[k].values.size(), expected[k].values.size());
            for (std::size_t n = 0; n < made[k].values.size(); ++n) {
                EXPECT_NEAR(made[k].values[n], expected[k].values[n], 1e-9) << n;
            }
        }
    }
    EXPECT_EQ(err.text(), expected_err);
    // Makes sure the recording really holds both kinds of malformed piece. Otherwise the
    // comparison above could pass with two empty texts.
    EXPECT_NE(expected_err.find("Illegal player number"), std::string::npos);
    EXPECT_NE(expected_err.find("Illegal ball message"), std::string::npos);

    // Every say that reached the coach was heard; the rest were said before it connected.
    for (const auto& left : pending) EXPECT_EQ(left.second->cycle, 0) << left.second->text;
    // Lower bounds against a replay that passes because it compared next to nothing. More pieces
    // than messages means that texts with several pieces were covered as well.
    EXPECT_GT(alpha_heard, 1000);
    EXPECT_GT(beta_heard, 300);
    EXPECT_GT(pieces_decoded, alpha_heard);
}

// The real-time and the full match are replayed with both parser sets: the smaller one checks
// where the coach must stop, the larger one decodes the extra kinds too.
INSTANTIATE_TEST_SUITE_P(Recordings, RecordedMatchTest,
                         testing::Values(MatchCase{"RealTime", "match-v9.4-realtime.cap",
                                                   "match-v9.4-realtime.say-ALPHA.jsonl", false},
                                         MatchCase{"RealTimeAllKinds", "match-v9.4-realtime.cap",
                                                   "match-v9.4-realtime.say-ALPHA.jsonl", true},
                                         MatchCase{"Synch", "match-v9.4-synch.cap",
                                                   "match-v9.4-synch.say-ALPHA.jsonl", false},
                                         MatchCase{"FullMatch", "full-match-synch.cap.gz",
                                                   "full-match-synch.say-ALPHA.jsonl.gz", false},
                                         MatchCase{"FullMatchAllKinds", "full-match-synch.cap.gz",
                                                   "full-match-synch.say-ALPHA.jsonl.gz", true}),
                         [](const testing::TestParamInfo<MatchCase>& info) {
                             return std::string(info.param.name);
                         });

// Version 6 writes the team names and the texts without quotes.
TEST(OldProtocolRecordingTest, UnquotedMessagesOfOurTeamAreHeard) {
    std::vector<CapturedDatagram> datagrams;
    std::string error;
    ASSERT_TRUE(readCaptureFile(dataPath("old-protocols-v6.cap"), datagrams, error)) << error;

    const auto memory = std::make_shared<RecordingAudioMemory>();
    CoachAudioSensor sensor;
    sensor.setTeamName("ALPHA");
    registerCoachParsers(sensor, memory);

    int alpha = 0;
    int beta = 0;
    StderrCapture err{"audio_codec:", "coach_audio_sensor:"};
    for (const CapturedDatagram& d : datagrams) {
        long cycle = 0;
        char team[32] = {};
        int unum = 0;
        // Has to be zero again for each datagram, since sscanf writes it only if the match gets as
        // far as %n.
        int end = 0;
        if (!d.from_server ||
            std::sscanf(d.text.c_str(), "(hear %ld (player %31s %d) %n", &cycle, team, &unum,
                        &end) != 3 ||
            end == 0) {
            continue;
        }
        const std::size_t calls_before = memory->calls.size();
        sensor.parsePlayerMessage(d.text.c_str(), GameTime(cycle, 0));
        const bool decoded = memory->calls.size() > calls_before;
        if (std::string(team) == "BETA") {
            ++beta;
            EXPECT_FALSE(decoded) << d.text;
            continue;
        }
        ++alpha;
        // Fatal, because back() on an empty list is undefined.
        ASSERT_FALSE(sensor.teammateMessages().empty());
        const HearMessage& heard = sensor.teammateMessages().back();
        EXPECT_EQ(heard.unum, unum);
        // From end up to the last character, which is the parenthesis that closes the hear
        // message.
        EXPECT_EQ(heard.str, d.text.substr(static_cast<std::size_t>(end),
                                           d.text.size() - static_cast<std::size_t>(end) - 1));
        // A message need not cause any write here. Only the writes it does cause are checked, and
        // those must carry the speaker's number.
        for (std::size_t k = calls_before; k < memory->calls.size(); ++k) {
            EXPECT_EQ(memory->calls[k].sender, unum);
        }
    }
    err.text();
    // Exact counts that belong to this recording, so they have to be updated if the capture file
    // is replaced.
    EXPECT_EQ(alpha, 352);
    EXPECT_EQ(beta, 77);
    EXPECT_GT(memory->calls.size(), 300u);
}

}  // namespace
}  // namespace vesk
