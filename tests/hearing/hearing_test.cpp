// The players' decoder of the coach's messages: the hear lines of every protocol version, the
// lines that are not the coach's, the opponents' types, and malformed input, which is an error
// with its reason and never a guess.

#include "kestro_hearing/hearing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk/online_coach/fitness_message.h"

namespace kestro_hearing {
namespace {

// Holds 74 characters: ten digits, 52 letters and twelve others, the space among them. The double
// quote is left out, which MalformedFitnessMessagesSayWhy relies on when it puts one into the data
// and expects "outside the alphabet".
const char ALPHABET[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ().+-*/?<>_";

// A message with a spread of values: player k of each side runs down with k.
std::string sample(long cycle, double capacity_max = 130600.0) {
    vesk::FitnessMessageScale scale;
    scale.stamina_capacity = capacity_max;
    // Appears in the header as 400, in thousandths; the tests that spell out "400 1000" depend on
    // this value.
    scale.effort_min = 0.4;
    std::vector<vesk::FitnessMessageEntry> entries(22);
    for (int i = 0; i < 22; ++i) {
        vesk::FitnessMessageEntry& e = entries[i];
        // Index 4 is the left side's number 5, the one player without values, so that decoding an
        // unknown player is exercised as well.
        e.known = i != 4;
        // Falls from 8000 at index 0 to 8000 - 350 * 21 = 650 at index 21, so the last player
        // still has a positive stamina.
        e.stamina = 8000.0 - 350.0 * i;
        e.capacity = 130600.0 * (1.0 - 0.03 * i);
        // The slopes keep the last player above both minima of the header: recovery 1 - 0.42 =
        // 0.58 against 0.5, and effort 1 - 0.525 = 0.475 against 0.4.
        e.recovery = 1.0 - 0.02 * i;
        e.effort = 1.0 - 0.025 * i;
    }
    return vesk::encodeFitnessMessage(cycle, entries, scale, 128);
}

// The cycle of the hear line and the cycle inside the message are separate values: the message is
// for 1234 in each case, while the line's own cycle runs from 0 to 1300 and is not held against
// it. The cases also vary the ending: nothing, a newline, a NUL, or a carriage return with a
// newline.
TEST(Hearing, ReadsTheFitnessMessageAsEveryProtocolDeliversIt) {
    const std::string text = sample(1234);
    ASSERT_FALSE(text.empty());
    struct Case {
        std::string line;
        long cycle;
        char side;
    } cases[] = {
        {"(hear 1235 online_coach_left (freeform \"" + text + "\"))", 1235, 'l'},
        {"(hear 7 online_coach_right (freeform \"" + text + "\"))\n", 7, 'r'},
        {"(hear 0 online_coach_left (freeform \"" + text + "\"))" + std::string(1, '\0'), 0, 'l'},
        {"(hear 1300 online_coach_left \"" + text + "\")\r\n", 1300, 'l'},  // a coach below 7
        {"(hear 1300 online_coach_right " + text + ")", 1300, 'r'},         // ... heard below 7
    };
    for (const Case& c : cases) {
        const Heard heard = hear(c.line);
        // Must stop the test on failure, as must the size check below: the lines after them index
        // the players and dereference an optional value.
        ASSERT_EQ(heard.kind, Kind::FITNESS) << heard.error << "\n" << c.line;
        EXPECT_EQ(heard.heard_cycle, c.cycle);
        EXPECT_EQ(heard.coach_side, c.side);
        EXPECT_EQ(heard.for_cycle, 1234);
        ASSERT_EQ(heard.players.size(), 22u);
        EXPECT_EQ(heard.players[21].side, 'r');
        EXPECT_EQ(heard.players[21].unum, 11);
        // The message carries stamina in steps of 200: 650 / 200 = 3.25 goes to 3, hence 600.
        EXPECT_NEAR(*heard.players[21].stamina, 600.0, 1e-9);  // 650 to the nearest 200
        EXPECT_FALSE(heard.players[4].known);
    }
    // The C form: a buffer with the NUL the server ends every datagram with.
    const std::string datagram = "(hear 9 online_coach_left (freeform \"" + text + "\"))";
    // The length counts the terminating NUL, which c_str() guarantees to be there, so the decoder
    // has to accept it as the end of the line.
    EXPECT_EQ(hear(datagram.c_str(), datagram.size() + 1).kind, Kind::FITNESS);
}

// The speaker decides first: "(kfit1 1 b)" is a broken fitness message, yet from a player or the
// trainer it is NOT_COACH and not an error. Among the coach's own texts, "(kfitness 3)" shows that
// starting with "(kfit" is not enough to be taken for a fitness message.
TEST(Hearing, SkipsWhatTheCoachDidNotSayAndTheCoachsOtherMessages) {
    struct Case {
        const char* line;
        Kind kind;
    } cases[] = {
        {"", Kind::NOT_COACH},
        {"(see 12 ((b) 10 0))", Kind::NOT_COACH},
        {"(hear 187 referee kick_in_l)", Kind::NOT_COACH},
        {"(hear 50 -30 our 5 \"(kfit1 1 b)\")", Kind::NOT_COACH},
        {"(hear 50 self \"hello\")", Kind::NOT_COACH},
        {"(hear 50 coach \"(kfit1 1 b)\")", Kind::NOT_COACH},  // the trainer
        {"(hear 45 online_coach_left (unsupported_clang))", Kind::OTHER_COACH},
        {"(hear 45 online_coach_left (freeform \"hello there\"))", Kind::OTHER_COACH},
        {"(hear 45 online_coach_left (freeform \"(kfitness 3)\"))", Kind::OTHER_COACH},
        {"(hear 45 online_coach_right (info (6000 (true) \"a\")))", Kind::OTHER_COACH},
        {"(hear 45 online_coach_left \"go left\")", Kind::OTHER_COACH},
    };
    for (const Case& c : cases) {
        const Heard heard = hear(c.line);
        EXPECT_EQ(heard.kind, c.kind) << c.line << ": " << heard.error;
    }
    // A coach's message that is not decoded still reports when it was heard and from which side.
    const Heard other = hear("(hear 45 online_coach_right (unsupported_clang))");
    EXPECT_EQ(other.heard_cycle, 45);
    EXPECT_EQ(other.coach_side, 'r');
}

TEST(Hearing, ReadsTheOpponentsTypes) {
    const Heard heard = hear(
        "(hear 24 online_coach_left (freeform \"(player_types (1 0)(2 1)(3 17)(4 -1)(5 4)(6 5)"
        "(7 6)(8 7)(9 8)(10 9)(11 10))\"))");
    ASSERT_EQ(heard.kind, Kind::PLAYER_TYPES) << heard.error;
    EXPECT_EQ(heard.heard_cycle, 24);
    EXPECT_EQ(heard.coach_side, 'l');
    // The type of opponent n stands at index n - 1. The value -1 is accepted here, while the next
    // test has -2 refused.
    const std::array<int, 11> want = {0, 1, 17, -1, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(heard.types, want);
}

TEST(Hearing, MalformedTypesAreErrors) {
    // Positions count from 1 and name the start of the group that fails. "(player_types " has 14
    // characters and the first nine groups have 5 each, so opponent 2 starts at 15 + 5 = 20 and
    // opponent 11, after the six characters of "(10 9)", at 66. Opponents must come in order, and
    // a number has one spelling only: "00" and "-0" are refused.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"(player_types (1 0)(2 1)(3 2)(4 3)(5 4)(6 5)(7 6)(8 7)(9 8)(10 9))",
         "player_types message: malformed at character 66 (opponent 11)"},
        {"(player_types (1 0)(3 1)(2 2)(4 3)(5 4)(6 5)(7 6)(8 7)(9 8)(10 9)(11 10))",
         "player_types message: malformed at character 20 (opponent 2)"},
        {"(player_types (1 0)(2 1)(3 2)(4 3)(5 4)(6 5)(7 6)(8 7)(9 8)(10 9)(11 -2))",
         "player_types message: malformed at character 66 (opponent 11)"},
        {"(player_types (1 0)(2 1)(3 2)(4 3)(5 4)(6 5)(7 6)(8 7)(9 8)(10 9)(11 10)(12 1))",
         "player_types message: malformed at character 73 (after the eleventh opponent)"},
        {"(player_types (1 00)(2 1)(3 2)(4 3)(5 4)(6 5)(7 6)(8 7)(9 8)(10 9)(11 10))",
         "player_types message: malformed at character 15 (opponent 1)"},
        {"(player_types (1 0)(2 -0)(3 2)(4 3)(5 4)(6 5)(7 6)(8 7)(9 8)(10 9)(11 10))",
         "player_types message: malformed at character 20 (opponent 2)"},
    };
    for (const Case& c : cases) {
        const Heard heard = readCoachText(c.text);
        EXPECT_EQ(heard.kind, Kind::ERROR) << c.text;
        EXPECT_EQ(heard.error, c.error) << c.text;
    }
}

// No cut of a fitness message and no single changed character is ever taken for a message.
TEST(Hearing, EveryCutAndEveryChangedCharacterIsAnError) {
    const std::string text = sample(3533);
    ASSERT_EQ(readCoachText(text).kind, Kind::FITNESS);
    // Starts at 7, the length of "(kfit1 ": a text without that whole opening may count as another
    // message of the coach instead of an error.
    for (size_t cut = 7; cut < text.size(); ++cut) {
        const Heard heard = readCoachText(text.substr(0, cut));
        EXPECT_EQ(heard.kind, Kind::ERROR) << cut;
        EXPECT_FALSE(heard.error.empty());
    }
    for (size_t at = 7; at < text.size(); ++at) {
        for (const char c : std::string(ALPHABET)) {
            // Putting the same character back would leave the message intact, and it would rightly
            // decode as FITNESS.
            if (c == text[at]) continue;
            std::string changed = text;
            changed[at] = c;
            const Heard heard = readCoachText(changed);
            // Form alone cannot catch all of these: 3533 changed to 4533 is still a well-formed
            // cycle, so the message's check has to cover the header too.
            ASSERT_EQ(heard.kind, Kind::ERROR) << changed;
        }
    }
}

TEST(Hearing, MalformedFitnessMessagesSayWhy) {
    const std::string text = sample(3533);
    // The offset 39 holds only for this header: a cycle with another number of digits or another
    // scale would shift it.
    const std::string data = text.substr(39);  // after "(kfit1 3533 b 8000 c 500 1000 400 1000 "
    std::string bad_check = text;
    // Changes the character before the closing parenthesis, and the choice between '0' and '1'
    // makes sure that it really differs from the old one.
    bad_check[text.size() - 2] = bad_check[text.size() - 2] == '0' ? '1' : '0';
    // Each case breaks one thing and leaves the rest intact, so the reason can only be that one.
    // Positions count from 1 here too: the quote that replaces the first data character follows 39
    // header characters and is reported as character 40.
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"(kfit2 3533 b)", "fitness message of format version 2: this decoder reads version 1"},
        {"(kfit1 3533 x 8000 c 500 1000 400 1000 " + data,
         "fitness message: malformed header at character 13"},
        {"(kfit1 03533 b 8000 c 500 1000 400 1000 " + data,
         "fitness message: malformed header at character 8"},
        {"(kfit1 3533 b 8000 c 500 1000 400 1000 " + data.substr(1),
         "fitness message: 79 characters after the header where 80 are due"},
        {"(kfit1 3533 b 8000 c 500 1000 400 1000 " + data + ")",
         "fitness message: 81 characters after the header where 80 are due"},
        {"(kfit1 3533 b 8000 c 500 1000 1000 400 " + data,
         "fitness message: header out of range (stamina_max 8000, recovery 500 to 1000, effort "
         "1000 to 400)"},
        {"(kfit1 3533 b 8000 c 500 1000 400 1000 \"" + data.substr(1),
         "fitness message: character 40 is outside the alphabet"},
    };
    for (const Case& c : cases) {
        const Heard heard = readCoachText(c.text);
        EXPECT_EQ(heard.kind, Kind::ERROR) << c.text;
        EXPECT_EQ(heard.error, c.error) << c.text;
    }
    const Heard checked = readCoachText(bad_check);
    EXPECT_EQ(checked.kind, Kind::ERROR);
    // Compares just the 22 characters of "fitness message: check", leaving the rest of the reason
    // open.
    EXPECT_EQ(checked.error.compare(0, 22, "fitness message: check"), 0) << checked.error;

    EXPECT_EQ(hear("(hear x online_coach_left \"a\")").error, "hear line: no cycle");
    // The text "a" would be harmless; the error comes from the frame, which is one parenthesis
    // short.
    EXPECT_EQ(hear("(hear 3 online_coach_left (freeform \"a\")").kind, Kind::ERROR);
    EXPECT_EQ(hear("(hear 3 online_coach_left (freeform \"" + text + "\")").error,
              "hear line: malformed freeform message");
    EXPECT_EQ(hear("(hear 3 online_coach_left (freeform \"" + text + "\"\"))").error,
              "hear line: a quote inside the coach's text");
    // A single space after the last parenthesis is refused, unlike the line endings and the NUL
    // accepted above.
    EXPECT_EQ(hear("(hear 3 online_coach_left (freeform \"" + text + "\")) ").error,
              "hear line: no closing parenthesis");
    // Keeps the 39 header characters and 11 of the data. The hear line itself is whole, so its
    // cycle and side are still reported along with the error.
    const Heard cut = hear("(hear 3 online_coach_right (freeform \"" + text.substr(0, 50) + "\"))");
    EXPECT_EQ(cut.kind, Kind::ERROR);
    EXPECT_EQ(cut.heard_cycle, 3);
    EXPECT_EQ(cut.coach_side, 'r');
    // A NUL inside the text is not one of the message's characters.
    std::string nul = "(hear 3 online_coach_left (freeform \"" + text + "\"))";
    // The text starts at index 37 of the line, so index 60 is its index 23, the last digit of the
    // header's 500.
    nul[60] = '\0';
    EXPECT_EQ(hear(nul).kind, Kind::ERROR);
}

TEST(Hearing, WritesAFitnessMessageAsOneLineOfJson) {
    vesk::FitnessMessageScale scale;
    // With this capacity in the scale the decoded capacity is null, even for the player who is
    // known.
    scale.stamina_capacity = -1.0;
    std::vector<vesk::FitnessMessageEntry> entries(22);
    // Indices 11 to 21 are the right side, so 12 is its number 2, the one player expected with
    // values below.
    entries[12].known = true;
    // Lies halfway between two steps, 3900 / 200 = 19.5, and is expected as 4000.
    entries[12].stamina = 3900.0;
    entries[12].recovery = 0.76;
    entries[12].effort = 1.0;
    const std::string text =
        vesk::encodeFitnessMessage(600, entries, scale, 128, vesk::FitnessMessageSides::RIGHT);
    const Heard heard = hear("(hear 601 online_coach_right (freeform \"" + text + "\"))");
    ASSERT_EQ(heard.kind, Kind::FITNESS) << heard.error;
    std::string want = "{\"heard\": 601, \"for\": 600, \"side\": \"r\", \"players\": [";
    // Only the right side was encoded, so eleven players are expected instead of 22; the ten
    // without values are still listed, with nulls.
    for (int unum = 1; unum <= 11; ++unum) {
        if (unum > 1) want += ", ";
        want += "{\"side\": \"r\", \"unum\": " + std::to_string(unum) +
                (unum == 2 ? ", \"stamina\": 4000, \"capacity\": null, \"recovery\": 0.76, "
                             "\"effort\": 1.0, \"known\": true}"
                           : ", \"stamina\": null, \"capacity\": null, \"recovery\": null, "
                             "\"effort\": null, \"known\": false}");
    }
    EXPECT_EQ(toJson(heard), want + "]}");
    // A line that is not the coach's yields no JSON at all, not an empty object.
    EXPECT_EQ(toJson(hear("(hear 1 referee play_on)")), "");
}

}  // namespace
}  // namespace kestro_hearing
