// kestro_hear, the built program, on a player's heard lines: one JSON line for each fitness
// message, everything else skipped, a malformed coach message reported with its line and
// the exit status 1 at the end.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/process_runner.h"
#include "tests/support/temp_file.h"

namespace vesk {
namespace {

// VESK_BINARY_DIR has to be defined as a string literal, since it is joined to the name at compile
// time.
const std::string HEAR = VESK_BINARY_DIR "/kestro_hear";
const double WAIT = 60.0;

// The examples of docs/fitness-message.md.
const std::string FULL =
    "(kfit1 3533 b 8000 c 500 1000 400 1000 suSH(O7xZAkd66FeN4Ou8L(.Ji5xw0gM<8K1kdZuk0R<*90Ey "
    "Mn9D-L8PO6?SMwMo(lpqArPf JeJr)";
// Covers the left team alone: the tests expect eleven players from it, against the 22 of FULL.
const std::string LEFT =
    "(kfit1 3533 l 8000 c 500 1000 400 1000 00000000000000000000000000000000yD0m0H0uJ)";

// The values argument is a ready piece of JSON, made by known() or taken from UNKNOWN.
std::string player(char side, int unum, const std::string& values) {
    // The first piece must be a std::string: adding a char to a bare literal would move the
    // pointer instead of appending the letter.
    return std::string("{\"side\": \"") + side + "\", \"unum\": " + std::to_string(unum) + ", " +
           values + "}";
}

// The three rates come as text because the output is compared character by character:
// std::to_string(1.0) would give 1.000000, not the expected 1.0.
std::string known(int stamina, const char* capacity, const char* recovery, const char* effort) {
    return "\"stamina\": " + std::to_string(stamina) + ", \"capacity\": " + capacity +
           ", \"recovery\": " + recovery + ", \"effort\": " + effort + ", \"known\": true";
}

// A player without data keeps all his keys, with null for the numbers.
const std::string UNKNOWN =
    "\"stamina\": null, \"capacity\": null, \"recovery\": null, \"effort\": null, "
    "\"known\": false";

// The "side" of the line is that of the coach who spoke, here the left one; the players carry
// their own sides.
std::string fullJson() {
    const std::string players[22] = {
        player('l', 1, known(8000, "0.95", "1.0", "1.0")),
        player('l', 2, known(4000, "0.87", "1.0", "1.0")),
        player('l', 3, known(2600, "0.8", "1.0", "1.0")),
        player('l', 4, known(6200, "0.82", "1.0", "1.0")),
        player('l', 5, known(1200, "0.74", "0.92", "0.84")),
        player('l', 6, UNKNOWN),
        player('l', 7, known(8000, "0.9", "1.0", "1.0")),
        player('l', 8, known(5000, "0.79", "1.0", "1.0")),
        player('l', 9, known(2400, "0.63", "1.0", "1.0")),
        player('l', 10, known(7000, "0.71", "1.0", "1.0")),
        player('l', 11, known(600, "0.58", "0.76", "0.62")),
        player('r', 1, known(8000, "0.97", "1.0", "1.0")),
        player('r', 2, known(5600, "0.85", "1.0", "1.0")),
        player('r', 3, known(6600, "0.83", "1.0", "1.0")),
        player('r', 4, known(3800, "0.8", "1.0", "1.0")),
        player('r', 5, known(5400, "0.81", "1.0", "1.0")),
        player('r', 6, known(4400, "0.77", "1.0", "1.0")),
        player('r', 7, known(2800, "0.76", "1.0", "1.0")),
        player('r', 8, known(7600, "0.75", "1.0", "1.0")),
        player('r', 9, UNKNOWN),
        player('r', 10, known(1800, "0.66", "0.94", "0.92")),
        player('r', 11, known(6000, "0.7", "1.0", "1.0")),
    };
    // Both cycles are 3533 because FULL is heard in the very cycle its header names.
    std::string json = "{\"heard\": 3533, \"for\": 3533, \"side\": \"l\", \"players\": [";
    for (int i = 0; i < 22; ++i) json += (i > 0 ? ", " : "") + players[i];
    return json + "]}\n";
}

// Only the cycle of hearing varies: heard at 3700, the message still gives its values for 3533.
// The right coach speaks here about the left players, so the two sides differ.
std::string leftJson(long heard) {
    std::string json =
        "{\"heard\": " + std::to_string(heard) + ", \"for\": 3533, \"side\": \"r\", \"players\": [";
    // Each of these nine can end with a separator because number 10 always follows.
    for (int unum = 1; unum <= 9; ++unum) json += player('l', unum, UNKNOWN) + ", ";
    return json + player('l', 10, known(4000, "0.87", "0.76", "0.92")) + ", " +
           player('l', 11, known(8000, "1.0", "1.0", "1.0")) + "]}\n";
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// A failed start is recorded as a test failure, but the function still goes on to wait and returns
// an outcome.
Outcome run(const std::string& program, const std::vector<std::string>& args) {
    ChildProcess child;
    std::string error;
    EXPECT_TRUE(child.start(program, args, &error)) << error;
    const int status = child.wait(WAIT);
    return {status, child.stdoutText(), child.stderrText()};
}

TEST(KestroHear, PrintsEachFitnessMessageAndReportsTheMalformedOnesByLine) {
    const TempFile heard(
        "(hear 3533 referee foul_charge_l)\n"
        "(hear 3533 online_coach_left (freeform \"" +
        FULL +
        "\"))\n"
        "(hear 3534 online_coach_left (freeform \"(player_types (1 0)(2 1)(3 17)(4 3)(5 4)(6 5)"
        "(7 6)(8 7)(9 8)(10 9)(11 10))\"))\n"
        "(hear 3600 online_coach_left (freeform \"(kfit1 3533 b 8000 c 500 1000 400 1000 "
        "suSH(O7x)\"))\n"
        "(hear 3650 online_coach_left (unsupported_clang))\n"
        "(hear 3700 online_coach_right \"" +
        LEFT +
        "\")\n"
        "(hear 3701 12 our 7 \"" +
        LEFT + "\")\n");
    const Outcome hear = run(HEAR, {heard.path()});
    EXPECT_EQ(hear.status, 1);
    EXPECT_EQ(hear.out, fullJson() + leftJson(3700));
    // The closing parenthesis is counted: suSH(O7x has 8 characters and the parenthesis makes 9,
    // just as the 80 of FULL include its last one.
    EXPECT_EQ(hear.err, "kestro_hear: " + heard.path() +
                            ":4: fitness message: 9 characters after the header where 80 are "
                            "due\n");
}

TEST(KestroHear, ReadsStandardInputAndEndsWithZeroWhenAllIsWell) {
    // The first line ends in CR LF and the last has no line end at all; both must be read like
    // ordinary lines.
    const TempFile heard("(hear 3533 online_coach_left (freeform \"" + FULL +
                         "\"))\r\n"
                         "(hear 3600 online_coach_right (freeform \"" +
                         LEFT + "\"))");
    // The shell receives the program as $0 and the file as $1, so neither path is parsed as shell
    // code, and exec lets the program take the shell's place.
    const Outcome hear = run("/bin/sh", {"-c", "exec \"$0\" < \"$1\"", HEAR, heard.path()});
    EXPECT_EQ(hear.status, 0) << hear.err;
    EXPECT_EQ(hear.out, fullJson() + leftJson(3600));
    EXPECT_EQ(hear.err, "");
}

TEST(KestroHear, ReportsAFileItCannotRead) {
    const TempFile heard("(hear 3600 online_coach_right (freeform \"" + LEFT +
                         "\"))\n"
                         "(hear 3600 online_coach_right (freeform \"(kfit3 1)\"))\n");
    // The missing file comes first, to show that the next one is still read.
    const Outcome hear = run(HEAR, {"/nonexistent/heard.txt", heard.path()});
    EXPECT_EQ(hear.status, 1);
    EXPECT_EQ(hear.out, leftJson(3600));
    // Errors appear in the order of the arguments, and the line number counts within the named
    // file.
    EXPECT_EQ(hear.err,
              "kestro_hear: cannot read /nonexistent/heard.txt: No such file or directory\n"
              "kestro_hear: " +
                  heard.path() +
                  ":2: fitness message of format version 3: this decoder reads version 1\n");
}

}  // namespace
}  // namespace vesk
