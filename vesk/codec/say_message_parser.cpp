/*
 * Turns the text of heard say-messages into AudioMemory records, with one parser class per kind of
 * message. A parse() returns 0 when the text is null or starts with another header, -1 when a
 * message of its own kind cannot be read, and slength() when it succeeds. Small fields are decoded
 * directly by AudioCodec, while larger groups arrive as one base-74 number that is taken apart by
 * modulo and division. Records are stored after the whole message has been decoded, so a failure
 * leaves the memory as it was. The second argument of parse() is ignored throughout, and a parser
 * with a null memory still checks and logs.
 */
#include "vesk/codec/say_message_parser.h"

#include <cstring>
#include <iostream>
#include <string>
#include <utility>

#include "vesk/agent/logger.h"
#include "vesk/codec/audio_codec.h"
#include "vesk/param/server_param.h"

namespace vesk {

namespace {

// The length of the heard text from msg to its end.
int textLength(const char* msg) { return static_cast<int>(std::strlen(msg)); }

// The base-74 number of count characters from msg on; the caller has checked the length.
bool decodeValue(const char* msg, int count, long long* value) {
    // The characters are copied by count because the heard text may go on with another message;
    // without the count the following characters would be read as further digits.
    return AudioCodec::i().decodeStrToInt64(std::string(msg, static_cast<std::size_t>(count)),
                                            value);
}

struct GoalieInfo {
    Vector2D pos;
    AngleDeg body;
};

// Peels the goalie's body, y and x off the value, least significant field first.
GoalieInfo peelGoalie(long long& value) {
    // The value comes in by reference and is left divided by 360 * 400 * 160, so a caller can go
    // on peeling the fields packed above the goalie. The moduli and their order mirror the
    // packing, and changing one shifts the fields after it.
    GoalieInfo goalie;
    // Whole degrees from -180 to 179, then y from -20.0 to 19.9 and x from 36.5 to 52.4 in steps
    // of 0.1. For 19530270 the remainder 270 gives body 90 and leaves 54250; 54250 % 400 is 250,
    // so y is 5.0, and the 135 left gives x 50.0.
    goalie.body = static_cast<double>(value % 360) - 180.0;
    value /= 360;
    const double y = static_cast<double>(value % 400) * 0.1 - 20.0;
    value /= 400;
    const double x = static_cast<double>(value % 160) * 0.1 + 36.5;
    value /= 160;
    goalie.pos.assign(x, y);
    return goalie;
}

struct PlayerInfo {
    int unum;
    Vector2D pos;
    AngleDeg body;
};

// The four characters of one player: body, y, x and uniform number, least significant first.
PlayerInfo peelPlayer(long long value) {
    // The value is a copy here, unlike in peelGoalie, so the caller's number stays whole and
    // nothing can be peeled after the player.
    PlayerInfo player;
    // Body comes in steps of 12 degrees, y and x in steps of 0.4. For 8815820 the remainder 20
    // gives body 60 and leaves 293860; its remainder by 170 is 100, so y is 6.0 and 1728 is left;
    // 1728 % 263 is 150, so x is 7.5.
    player.body = static_cast<double>(value % 30) * 12.0 - 180.0;
    value /= 30;
    const double y = static_cast<double>(value % 170) * 0.4 - 34.0;
    value /= 170;
    const double x = static_cast<double>(value % 263) * 0.4 - 52.5;
    value /= 263;
    player.unum = static_cast<int>(value % 21) + 1;
    player.pos.assign(x, y);
    return player;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

BallMessageParser::BallMessageParser(std::shared_ptr<AudioMemory> memory)
    : M_memory(std::move(memory)) {}

int BallMessageParser::parse(int sender, const double&, const char* msg, const GameTime& current) {
    // The null test has to come first, because both the header comparison and the strlen in
    // textLength read through the pointer. Returning 0 is no error: it tells the caller that the
    // text is not a ball message, so another parser may be tried.
    if (!msg || *msg != sheader()) {
        return 0;
    }
    // A longer text is accepted, since other messages may follow this one. The test also protects
    // the copy of five characters after the header, so slength() must cover six characters in all.
    if (textLength(msg) < slength()) {
        std::cerr << "***ERROR*** BallMessageParser::parse()"
                  << " Illegal ball message [" << msg << "]" << std::endl;
        dlog.addText(Logger::SENSOR, "BallMessageParser: Illegal ball info [%s]", msg);
        return -1;
    }
    Vector2D pos, vel;
    if (!AudioCodec::i().decodeStr5ToPosVel(std::string(msg + 1, 5), &pos, &vel)) {
        std::cerr << "***ERROR*** BallMessageParser::parse()"
                  << " Failed to decode ball [" << msg + 1 << "]" << std::endl;
        dlog.addText(Logger::SENSOR, "BallMessageParser: Failed to decode Ball Info [%s]", msg + 1);
        return -1;
    }
    dlog.addText(Logger::SENSOR,
                 "BallMessageParser::parse() success! pos(%.1f %.1f) vel(%.1f %.1f)", pos.x, pos.y,
                 vel.x, vel.y);
    // The memory is optional. Without it the message is still checked and logged, and the return
    // value is the same.
    if (M_memory) {
        M_memory->setBall(sender, pos, vel, current);
    }
    return slength();
}

// ---------------------------------------------------------------------------------------------

PassMessageParser::PassMessageParser(std::shared_ptr<AudioMemory> memory)
    : M_memory(std::move(memory)) {}

// Layout after the header: four characters for the receiver's number and position, then five for
// the ball's position and velocity. The reads reach up to the tenth character, so slength() must
// not be less than that.
int PassMessageParser::parse(int sender, const double&, const char* msg, const GameTime& current) {
    if (!msg || *msg != sheader()) {
        return 0;
    }
    const int length = textLength(msg);
    if (length < slength()) {
        std::cerr << "PassMessageParser::parse()"
                  << " Illegal pass pass message [" << msg << "] len = " << length << std::endl;
        dlog.addText(Logger::SENSOR, "PassMessageParser Failed to decode Pass Info [%s]", msg);
        return -1;
    }
    int receiver = 0;
    Vector2D receive_pos;
    if (!AudioCodec::i().decodeStr4ToUnumPos(std::string(msg + 1, 4), &receiver, &receive_pos)) {
        std::cerr << "PassMessageParser::parse()"
                  << " Failed to parse [" << msg + 1 << "]" << std::endl;
        dlog.addText(Logger::SENSOR, "PassMessageParser: Failed to decode Pass Info [%s]", msg + 1);
        return -1;
    }
    Vector2D ball_pos, ball_vel;
    // The ball is decoded before anything is stored. If setPass were called right after the first
    // group, a message with a broken ball part would return -1 and yet leave a pass behind.
    if (!AudioCodec::i().decodeStr5ToPosVel(std::string(msg + 5, 5), &ball_pos, &ball_vel)) {
        std::cerr << "***ERROR*** PassMessageParser::parse()"
                  << " Failed to decode ball [" << msg + 5 << "]" << std::endl;
        dlog.addText(Logger::SENSOR, "PassMessageParser: Failed to decode Ball Info [%s]", msg + 5);
        return -1;
    }
    dlog.addText(Logger::SENSOR,
                 "PassMessageParser::parse() success! receiver %d recv_pos(%.1f %.1f)"
                 " bpos(%.1f %.1f) bvel(%.1f %.1f)",
                 receiver, receive_pos.x, receive_pos.y, ball_pos.x, ball_pos.y, ball_vel.x,
                 ball_vel.y);
    // One message feeds two lists under the same sender and time, so a reader can match the pass
    // with the ball it was told with.
    if (M_memory) {
        M_memory->setPass(sender, receiver, receive_pos, current);
        M_memory->setBall(sender, ball_pos, ball_vel, current);
    }
    return slength();
}

// ---------------------------------------------------------------------------------------------

InterceptMessageParser::InterceptMessageParser(std::shared_ptr<AudioMemory> memory)
    : M_memory(std::move(memory)) {}

// Both fields are single characters, each read as one base-74 digit, so no number has to be taken
// apart here.
int InterceptMessageParser::parse(int sender, const double&, const char* msg,
                                  const GameTime& current) {
    if (!msg || *msg != sheader()) {
        return 0;
    }
    if (textLength(msg) < slength()) {
        std::cerr << "InterceptMessageParser::parse()"
                  << " Illegal message = [" << msg << "]" << std::endl;
        dlog.addText(Logger::SENSOR, "AudioSensor: Failed to decode intercept info [%s]", msg);
        return -1;
    }
    const int number = AudioCodec::i().digitOf(msg[1]);
    // Digit 0 is refused as well as anything above 22, because the number picks the team in
    // setIntercept: 1 to 11 goes to the teammates and 12 to 22 to the opponents. A told 14 passes
    // through here unchanged and is turned into opponent 3 there.
    if (number < 1 || 22 < number) {
        std::cerr << "InterceptMessageParser::parse() "
                  << " Illegal player number. message = [" << msg + 1 << "]" << std::endl;
        dlog.addText(Logger::SENSOR, "InterceptMessageParser: Failed to decode intercept info [%s]",
                     msg + 1);
        return -1;
    }
    const int cycle = AudioCodec::i().digitOf(msg[2]);
    // Zero is a valid cycle; a negative result is treated as an unreadable character. The value
    // goes on as told, and setIntercept takes the one cycle off, so it must not be subtracted here
    // too.
    if (cycle < 0) {
        std::cerr << "InterceptMessageParser::parse() "
                  << " Illegal cycle. message = [" << msg + 2 << "]" << std::endl;
        dlog.addText(Logger::SENSOR, "InterceptMessageParser: Failed to decode intercept info [%s]",
                     msg + 2);
        return -1;
    }
    dlog.addText(Logger::SENSOR, "InterceptMessageParser: success! number=%d cycle=%d", number,
                 cycle);
    if (M_memory) {
        M_memory->setIntercept(sender, number, cycle, current);
    }
    return slength();
}

// ---------------------------------------------------------------------------------------------

GoalieMessageParser::GoalieMessageParser(std::shared_ptr<AudioMemory> memory)
    : M_memory(std::move(memory)) {}

// The four characters after the header hold the goalie's position and body as one number. This is
// the same packing that BallGoalieMessageParser finds at the low end of its longer number, which
// is why both share peelGoalie.
int GoalieMessageParser::parse(int sender, const double&, const char* msg,
                               const GameTime& current) {
    if (!msg || *msg != sheader()) {
        return 0;
    }
    const int length = textLength(msg);
    if (length < slength()) {
        std::cerr << "GoalieMessageParser::parse()."
                  << " Illegal message [" << msg << "] len = " << length << std::endl;
        dlog.addText(Logger::SENSOR, "GoalieMessageParser: Failed to decode Goalie Info [%s]", msg);
        return -1;
    }
    long long value = 0;
    if (!decodeValue(msg + 1, 4, &value)) {
        std::cerr << "GoalieMessageParser::parse()"
                  << " Failed to parse [" << msg + 1 << "]" << std::endl;
        dlog.addText(Logger::SENSOR, "GoalieMessageParser: Failed to decode Goalie Info [%s]",
                     msg + 1);
        return -1;
    }
    // peelGoalie changes value, but nothing is read from it afterwards, as this message carries no
    // more than the goalie.
    const GoalieInfo goalie = peelGoalie(value);
    dlog.addText(Logger::SENSOR,
                 "GoalieMessageParser: success! goalie pos = (%.2f %.2f) body = %.1f", goalie.pos.x,
                 goalie.pos.y, goalie.body.degree());
    if (M_memory) {
        M_memory->setOpponentGoalie(sender, goalie.pos, goalie.body, current);
    }
    return slength();
}

// ---------------------------------------------------------------------------------------------

OffsideLineMessageParser::OffsideLineMessageParser(std::shared_ptr<AudioMemory> memory)
    : M_memory(std::move(memory)) {}

// The line is told as a single character that stands for a rate, so its precision is limited by
// the number of characters in the alphabet.
int OffsideLineMessageParser::parse(int sender, const double&, const char* msg,
                                    const GameTime& current) {
    if (!msg || *msg != sheader()) {
        return 0;
    }
    if (textLength(msg) < slength()) {
        std::cerr << "OffsideLineMessageParser::parse()"
                  << " Illegal message [" << msg << "]" << std::endl;
        dlog.addText(Logger::SENSOR,
                     "OffsideLineMessageParser: Failed to decode Offside Line Info [%s]", msg);
        return -1;
    }
    const double rate = AudioCodec::i().decodeCharToPercentage(msg[1]);
    // The comparison is exact, so it depends on the codec returning this very constant on failure.
    // Unlike the stamina parser, this one makes no range test on the rate.
    if (rate == AudioCodec::ERROR_VALUE) {
        std::cerr << "OffsideLineMessageParser::parse()"
                  << " Failed to read offside line" << std::endl;
        dlog.addText(Logger::SENSOR,
                     "OffsideLineMessageParser: Failed to decode Offside Line Info [%s]", msg + 1);
        return -1;
    }
    // Rate 0 stands for x = 10 and rate 1 for x = 52, so a rate of 0.5 gives 31. The sender has to
    // scale with the same two numbers.
    const double x = 10.0 + 42.0 * rate;
    dlog.addText(Logger::SENSOR, "OffsideLineMessageParser: success! x=%.1f rate=%.3f", x, rate);
    if (M_memory) {
        M_memory->setOffsideLine(sender, x, current);
    }
    return slength();
}

// ---------------------------------------------------------------------------------------------

DefenseLineMessageParser::DefenseLineMessageParser(std::shared_ptr<AudioMemory> memory)
    : M_memory(std::move(memory)) {}

// Follows the same steps as the offside line parser, but on a bad character it writes to the debug
// log alone, as the codec has already reported it.
int DefenseLineMessageParser::parse(int sender, const double&, const char* msg,
                                    const GameTime& current) {
    if (!msg || *msg != sheader()) {
        return 0;
    }
    if (textLength(msg) < slength()) {
        std::cerr << "DefenseLineMessageParser::parse()"
                  << " Illegal message [" << msg << "]" << std::endl;
        dlog.addText(Logger::SENSOR,
                     "DefenseLineMessageParser: Failed to decode Defense Line Info [%s]", msg);
        return -1;
    }
    // The codec itself reports a character outside the alphabet.
    const double rate = AudioCodec::i().decodeCharToPercentage(msg[1]);
    if (rate == AudioCodec::ERROR_VALUE) {
        dlog.addText(Logger::SENSOR,
                     "DefenseLineMessageParser: Failed to decode Defense Line Info [%s]", msg + 1);
        return -1;
    }
    const double x = 52.0 + 42.0 * rate;
    dlog.addText(Logger::SENSOR, "DefenseLineMessageParser::parse() success! x=%.1f rate=%.3f", x,
                 rate);
    if (M_memory) {
        M_memory->setDefenseLine(sender, x, current);
    }
    return slength();
}

// ---------------------------------------------------------------------------------------------

WaitRequestMessageParser::WaitRequestMessageParser(std::shared_ptr<AudioMemory> memory)
    : M_memory(std::move(memory)) {}

// The header is the whole content, so there is neither a length test nor a field to decode, and
// this parse() has no way to return -1. The memory records who asked and when.
int WaitRequestMessageParser::parse(int sender, const double&, const char* msg,
                                    const GameTime& current) {
    if (!msg || *msg != sheader()) {
        return 0;
    }
    if (M_memory) {
        M_memory->setWaitRequest(sender, current);
    }
    return slength();
}

// ---------------------------------------------------------------------------------------------

PassRequestMessageParser::PassRequestMessageParser(std::shared_ptr<AudioMemory> memory)
    : M_memory(std::move(memory)) {}

// The three characters after the header hold one position. The sender is stored with it, because
// the place is where that player wants the ball.
int PassRequestMessageParser::parse(int sender, const double&, const char* msg,
                                    const GameTime& current) {
    if (!msg || *msg != sheader()) {
        return 0;
    }
    const int length = textLength(msg);
    if (length < slength()) {
        std::cerr << "PassRequestMessageParser::parse()"
                  << " Illegal pass request message [" << msg << "] len = " << length << std::endl;
        return -1;
    }
    Vector2D pos;
    // The copy takes exactly three characters, which the length test above has shown to be there;
    // any text behind them belongs to another message.
    if (!AudioCodec::i().decodeStr3ToPos(std::string(msg + 1, 3), &pos)) {
        std::cerr << "PassRequestMessage::parse()"
                  << " Failed to decode pass request potiiton. [" << msg + 1 << "]" << std::endl;
        dlog.addText(Logger::SENSOR, "AudioSensor: Failed to decode hey pass potiiton");
        return -1;
    }
    dlog.addText(Logger::SENSOR,
                 "PassRequestMessageParser: success! sender = %d  request pos = (%.2f %.2f)",
                 sender, pos.x, pos.y);
    if (M_memory) {
        M_memory->setPassRequest(sender, pos, current);
    }
    return slength();
}

// ---------------------------------------------------------------------------------------------

StaminaMessageParser::StaminaMessageParser(std::shared_ptr<AudioMemory> memory)
    : M_memory(std::move(memory)) {}

// Reads one character as a share of the maximum stamina. The share is what gets stored, so a
// reader needs the server's parameters to turn it back into stamina.
int StaminaMessageParser::parse(int sender, const double&, const char* msg,
                                const GameTime& current) {
    if (!msg || *msg != sheader()) {
        return 0;
    }
    if (textLength(msg) < slength()) {
        std::cerr << "StaminaMessageParser::parse()"
                  << " Illegal message [" << msg << "]" << std::endl;
        dlog.addText(Logger::SENSOR, "StaminaMessageParser: Failed to decode Stamina Rate [%s]",
                     msg);
        return -1;
    }
    // A character outside the alphabet decodes to the error value, far above the range.
    const double rate = AudioCodec::i().decodeCharToPercentage(msg[1]);
    // The small margin above 1 keeps a full rate valid if floating-point rounding lifts it
    // slightly over 1.0. Consequently a stored rate can exceed 1 by a hair, which matters to code
    // that compares it exactly.
    if (rate < 0.0 || 1.00001 < rate) {
        std::cerr << "StaminaMessageParser::parser()"
                  << " Failed to read stamina rate [" << msg + 1 << "]" << std::endl;
        dlog.addText(Logger::SENSOR, "StaminaMessageParser: Failed to decode Stamina Rate [%s]",
                     msg + 1);
        return -1;
    }
    // The absolute figure is worked out for the log: with a staminaMax() of 8000, a rate of 0.25
    // is shown as 2000.
    dlog.addText(Logger::SENSOR, "StaminaMessageParser::parse() success! rate=%f stamina=%.1f",
                 rate, rate * ServerParam::i().staminaMax());
    if (M_memory) {
        M_memory->setStamina(sender, rate, current);
    }
    return slength();
}

// ---------------------------------------------------------------------------------------------

RecoveryMessageParser::RecoveryMessageParser(std::shared_ptr<AudioMemory> memory)
    : M_memory(std::move(memory)) {}

int RecoveryMessageParser::parse(int sender, const double&, const char* msg,
                                 const GameTime& current) {
    if (!msg || *msg != sheader()) {
        return 0;
    }
    if (textLength(msg) < slength()) {
        std::cerr << "RecoveryMessageParser::parse()"
                  << " Illegal message [" << msg << "]" << std::endl;
        dlog.addText(Logger::SENSOR, "RecoveryMessageParser: Failed to decode Recovery Rate [%s]",
                     msg);
        return -1;
    }
    const double rate = AudioCodec::i().decodeCharToPercentage(msg[1]);
    // The same bounds as for stamina. They also catch the codec's error value, so no separate
    // comparison with it is needed.
    if (rate < 0.0 || 1.00001 < rate) {
        std::cerr << "RecoveryMessageParser::parser()"
                  << " Failed to read recovery rate [" << msg + 1 << "]" << std::endl;
        dlog.addText(Logger::SENSOR, "RecoveryMessageParser: Failed to decode Recovery Rate [%s]",
                     msg + 1);
        return -1;
    }
    // The parameters are needed for the log line alone. Rate 0 maps to recoverMin() and rate 1 to
    // recoverInit(); with 0.5 and 1.0 for these, a rate of 0.4 is logged as 0.700, while the
    // memory receives 0.4.
    const ServerParam& param = ServerParam::i();
    dlog.addText(Logger::SENSOR, "RecoverMessageParser::parse() success! rate=%f recovery=%.3f",
                 rate, param.recoverMin() + (param.recoverInit() - param.recoverMin()) * rate);
    if (M_memory) {
        M_memory->setRecovery(sender, rate, current);
    }
    return slength();
}

// ---------------------------------------------------------------------------------------------

DribbleMessageParser::DribbleMessageParser(std::shared_ptr<AudioMemory> memory)
    : M_memory(std::move(memory)) {}

// Three characters hold the target point and the dribble count as one number, with the count in
// the lowest place.
int DribbleMessageParser::parse(int sender, const double&, const char* msg,
                                const GameTime& current) {
    if (!msg || *msg != sheader()) {
        return 0;
    }
    const int length = textLength(msg);
    if (length < slength()) {
        std::cerr << "DribbleMessageParser::parse()"
                  << " Illegal message [" << msg << "] len = " << length << std::endl;
        return -1;
    }
    long long value = 0;
    if (!decodeValue(msg + 1, 3, &value)) {
        std::cerr << "DribbleMessageParser::parse()"
                  << " Failed to parse [" << msg + 1 << "]" << std::endl;
        dlog.addText(Logger::SENSOR, "DribbleMessageParser: Failed to decode Dribble Info [%s]",
                     msg + 1);
        return -1;
    }
    // The count is packed from zero, hence the + 1, and y and x follow in steps of 0.5. For 170783
    // the remainder 3 gives count 4 and leaves 17078; 17078 % 136 is 78, so y is 5.0, and the 125
    // left gives x 10.0.
    const int count = static_cast<int>(value % 10) + 1;
    value /= 10;
    const double y = static_cast<double>(value % 136) * 0.5 - 34.0;
    value /= 136;
    const double x = static_cast<double>(value) * 0.5 - 52.5;
    const Vector2D target(x, y);
    dlog.addText(Logger::SENSOR,
                 "DribbleMessageParser: success! sender = %d  target_pos=(%.2f %.2f) count=%d",
                 sender, target.x, target.y, count);
    if (M_memory) {
        M_memory->setDribbleTarget(sender, target, count, current);
    }
    return slength();
}

// ---------------------------------------------------------------------------------------------

BallGoalieMessageParser::BallGoalieMessageParser(std::shared_ptr<AudioMemory> memory)
    : M_memory(std::move(memory)) {}

// Unlike the pass and ball-with-player messages, which give the ball a group of its own, this one
// packs ball and goalie into a single number. One bad character therefore spoils both.
int BallGoalieMessageParser::parse(int sender, const double&, const char* msg,
                                   const GameTime& current) {
    if (!msg || *msg != sheader()) {
        return 0;
    }
    const int length = textLength(msg);
    if (length < slength()) {
        std::cerr << "BallGoalieMessageParser::parse()"
                  << " Illegal message [" << msg << "] len = " << length << std::endl;
        return -1;
    }
    long long value = 0;
    // Nine base-74 digits stay below about 6.7e16, well within a long long. The header and these
    // nine make ten characters, which slength() has to cover.
    if (!decodeValue(msg + 1, 9, &value)) {
        std::cerr << "BallGoalieMessageParser::parse()"
                  << " Failed to parse [" << msg + 1 << "]" << std::endl;
        dlog.addText(Logger::SENSOR, "BallGoalieMessageParser: Failed to decode Goalie Info [%s]",
                     msg + 1);
        return -1;
    }
    const double max_speed = ServerParam::i().ballSpeedMax();
    // The range from -max_speed to max_speed is cut into 63 steps, so the decoded velocity depends
    // on the server's ball speed limit, and the speaker must have packed with the same one. With a
    // limit of 3.15 the unit is 0.1, and step 40 gives 0.85.
    const double unit = 2.0 * max_speed / 63.0;

    // This must run before the lines below: it strips the goalie off the low end of value, and
    // only then does value % 63 yield the ball's vertical velocity. From there the fields come out
    // as velocity y, velocity x, ball y and ball x.
    const GoalieInfo goalie = peelGoalie(value);
    const double vel_y = static_cast<double>(value % 63) * unit - max_speed;
    value /= 63;
    const double vel_x = static_cast<double>(value % 63) * unit - max_speed;
    value /= 63;
    // The ball's position is in steps of 0.1, from -34.0 to 33.9 in y and from -52.5 to 52.4 in x.
    // Step 440 in y gives 10.0, and step 725 in x gives 20.0.
    const double ball_y = static_cast<double>(value % 680) * 0.1 - 34.0;
    value /= 680;
    const double ball_x = static_cast<double>(value % 1050) * 0.1 - 52.5;
    const Vector2D ball_pos(ball_x, ball_y);
    const Vector2D ball_vel(vel_x, vel_y);

    dlog.addText(Logger::SENSOR,
                 "BallGoalieMessageParser: success! sender = %d  bpos(%.1f %.1f) bvel(%.1f %.1f)"
                 " gpos(%.1f %.1f) gbody %.1f",
                 sender, ball_pos.x, ball_pos.y, ball_vel.x, ball_vel.y, goalie.pos.x, goalie.pos.y,
                 goalie.body.degree());
    // Ball and goalie are filed separately but with the same sender and time, just as if they had
    // been told in two messages.
    if (M_memory) {
        M_memory->setBall(sender, ball_pos, ball_vel, current);
        M_memory->setOpponentGoalie(sender, goalie.pos, goalie.body, current);
    }
    return slength();
}

// ---------------------------------------------------------------------------------------------

OnePlayerMessageParser::OnePlayerMessageParser(std::shared_ptr<AudioMemory> memory)
    : M_memory(std::move(memory)) {}

// Reports a player whose number is part of the message, so the speaker may be telling about
// someone else. SelfMessageParser is the counterpart for the speaker's own state.
int OnePlayerMessageParser::parse(int sender, const double&, const char* msg,
                                  const GameTime& current) {
    if (!msg || *msg != sheader()) {
        return 0;
    }
    const int length = textLength(msg);
    if (length < slength()) {
        std::cerr << "OnePlayerMessageParser::parse()"
                  << " Illegal message [" << msg << "] len = " << length << std::endl;
        return -1;
    }
    long long value = 0;
    if (!decodeValue(msg + 1, 4, &value)) {
        std::cerr << "OnePlayerMessageParser::parse()"
                  << " Failed to parse [" << msg + 1 << "]" << std::endl;
        dlog.addText(Logger::SENSOR, "OnePlayerMessageParser: Failed to decode Player Info [%s]",
                     msg + 1);
        return -1;
    }
    const PlayerInfo player = peelPlayer(value);
    dlog.addText(Logger::SENSOR,
                 "OnePlayerMessageParser: success! unum = %d  pos(%.1f %.1f) body %.1f",
                 player.unum, player.pos.x, player.pos.y, player.body.degree());
    if (M_memory) {
        // This message has no room for stamina; -1.0 marks it as not told, so that it cannot be
        // mistaken for an exhausted player's 0.
        M_memory->setPlayer(sender, player.unum, player.pos, player.body, -1.0, current);
    }
    return slength();
}

// ---------------------------------------------------------------------------------------------

SelfMessageParser::SelfMessageParser(std::shared_ptr<AudioMemory> memory)
    : M_memory(std::move(memory)) {}

// Also four characters, but packed differently from peelPlayer: stamina takes the lowest place and
// there is no uniform number, since the speaker is the player described. The shared helper
// therefore cannot be used here.
int SelfMessageParser::parse(int sender, const double&, const char* msg, const GameTime& current) {
    if (!msg || *msg != sheader()) {
        return 0;
    }
    const int length = textLength(msg);
    if (length < slength()) {
        std::cerr << "SelfMessageParser::parse()"
                  << " Illegal message [" << msg << "] len = " << length << std::endl;
        return -1;
    }
    long long value = 0;
    if (!decodeValue(msg + 1, 4, &value)) {
        std::cerr << "SelfMessageParser::parse()"
                  << " Failed to parse [" << msg + 1 << "]" << std::endl;
        dlog.addText(Logger::SENSOR, "SelfMessageParser: Failed to decode Player Info [%s]",
                     msg + 1);
        return -1;
    }
    // Stamina is told in steps of 1/22 of the server's maximum and turned into absolute units at
    // once. With a maximum of 8000, step 11 gives 4000. It has to be divided out before the body
    // can be read.
    const double stamina = static_cast<double>(value % 22) * ServerParam::i().staminaMax() / 22.0;
    value /= 22;
    const AngleDeg body = static_cast<double>(value % 30) * 12.0 - 180.0;
    value /= 30;
    const double y = static_cast<double>(value % 170) * 0.4 - 34.0;
    value /= 170;
    const double x = static_cast<double>(value % 263) * 0.4 - 52.5;
    const Vector2D pos(x, y);
    dlog.addText(Logger::SENSOR,
                 "SelfMessageParser: success! unum = %d  pos(%.1f %.1f) body=%.1f stamina=%f",
                 sender, pos.x, pos.y, body.degree(), stamina);
    if (M_memory) {
        // The sender is passed twice, first as the speaker and then as the player described. This
        // relies on the caller giving the speaker's uniform number as sender.
        M_memory->setPlayer(sender, sender, pos, body, stamina, current);
    }
    return slength();
}

// ---------------------------------------------------------------------------------------------

BallPlayerMessageParser::BallPlayerMessageParser(std::shared_ptr<AudioMemory> memory)
    : M_memory(std::move(memory)) {}

// Layout after the header: five characters for the ball, then four for a player in the packing of
// peelPlayer. The groups are decoded apart, and an error in either one rejects the whole message.
int BallPlayerMessageParser::parse(int sender, const double&, const char* msg,
                                   const GameTime& current) {
    if (!msg || *msg != sheader()) {
        return 0;
    }
    const int length = textLength(msg);
    if (length < slength()) {
        std::cerr << "BallPlayerMessageParser::parse()"
                  << " Illegal message [" << msg << "] len = " << length << std::endl;
        return -1;
    }
    Vector2D ball_pos, ball_vel;
    if (!AudioCodec::i().decodeStr5ToPosVel(std::string(msg + 1, 5), &ball_pos, &ball_vel)) {
        std::cerr << "***ERROR*** BallPlayerMessageParser::parse()"
                  << " Failed to decode ball [" << msg + 1 << "]" << std::endl;
        dlog.addText(Logger::SENSOR, "BallPlayerMessageParser: Failed to decode Ball Info [%s]",
                     msg + 1);
        return -1;
    }
    long long value = 0;
    // The player group starts at offset 6, behind the header and the five ball characters. A
    // change to the size of the ball group has to move this offset and slength() along with it.
    if (!decodeValue(msg + 6, 4, &value)) {
        std::cerr << "BallPlayerMessageParser::parse()"
                  << " Failed to parse [" << msg + 6 << "]" << std::endl;
        dlog.addText(Logger::SENSOR, "BallPlayerMessageParser: Failed to decode Player Info [%s]",
                     msg + 6);
        return -1;
    }
    const PlayerInfo player = peelPlayer(value);
    dlog.addText(Logger::SENSOR,
                 "BallPlayerMessageParser: success!  bpos(%.1f %.1f) bvel(%.1f %.1f)"
                 " unum = %d  pos(%.1f %.1f) body %.1f",
                 ball_pos.x, ball_pos.y, ball_vel.x, ball_vel.y, player.unum, player.pos.x,
                 player.pos.y, player.body.degree());
    // Both groups are known to be good by now, so the ball and the player are stored together or
    // not at all. As in OnePlayerMessageParser, -1.0 stands for a stamina that was not told.
    if (M_memory) {
        M_memory->setBall(sender, ball_pos, ball_vel, current);
        M_memory->setPlayer(sender, player.unum, player.pos, player.body, -1.0, current);
    }
    return slength();
}

}  // namespace vesk
