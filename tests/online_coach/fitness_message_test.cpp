// The coach's fitness message, read back with the players' decoder (kestro_hearing): every value
// comes back within half a step of its range, clamped into it, unknown players as unknown; the
// text fits the server's 128 characters and uses only those it passes.

#include "vesk/online_coach/fitness_message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kestro_hearing/hearing.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"

namespace vesk {
namespace {

// The server's defaults, with the types of the default player_param: effort 0.4 to 1.
FitnessMessageScale defaultScale() {
    FitnessMessageScale scale;
    scale.stamina_max = 8000.0;
    scale.stamina_capacity = 130600.0;
    scale.recovery_min = 0.5;
    scale.recovery_max = 1.0;
    scale.effort_min = 0.4;
    scale.effort_max = 1.0;
    return scale;
}

FitnessMessageEntry entry(double stamina, double capacity, double recovery, double effort) {
    FitnessMessageEntry e;
    e.known = true;
    e.stamina = stamina;
    e.capacity = capacity;
    e.recovery = recovery;
    e.effort = effort;
    return e;
}

kestro_hearing::Heard decode(const std::string& text) {
    return kestro_hearing::readCoachText(text);
}

TEST(FitnessMessage, RandomValuesComeBackWithinHalfAStep) {
    const FitnessMessageScale scale = defaultScale();
    std::mt19937 random(29);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 200; ++round) {
        std::vector<FitnessMessageEntry> entries(22);
        for (FitnessMessageEntry& e : entries) {
            e = entry(8000.0 * unit(random), 130600.0 * unit(random), 0.5 + 0.5 * unit(random),
                      0.4 + 0.6 * unit(random));
            e.known = unit(random) > 0.1;
        }
        const long cycle = round * 37;
        const std::string text = encodeFitnessMessage(cycle, entries, scale, 128);
        ASSERT_FALSE(text.empty());
        EXPECT_TRUE(isFreeformPassable(text)) << text;
        EXPECT_LE(text.size(), 128u);

        const kestro_hearing::Heard heard = decode(text);
        ASSERT_EQ(heard.kind, kestro_hearing::Kind::FITNESS) << heard.error << "\n" << text;
        EXPECT_EQ(heard.for_cycle, cycle);
        ASSERT_EQ(heard.players.size(), 22u);
        for (size_t i = 0; i < 22; ++i) {
            const kestro_hearing::Entry& got = heard.players[i];
            const FitnessMessageEntry& sent = entries[i];
            EXPECT_EQ(got.side, i < 11 ? 'l' : 'r');
            EXPECT_EQ(got.unum, static_cast<int>(i % 11) + 1);
            ASSERT_EQ(got.known, sent.known);
            if (!sent.known) {
                EXPECT_FALSE(got.stamina || got.capacity || got.recovery || got.effort);
                continue;
            }
            ASSERT_TRUE(got.stamina && got.capacity && got.recovery && got.effort);
            EXPECT_LE(std::fabs(*got.stamina - sent.stamina), 100.0 + 1e-9);
            EXPECT_LE(std::fabs(*got.capacity - sent.capacity / 130600.0), 0.005 + 1e-9);
            EXPECT_LE(std::fabs(*got.recovery - sent.recovery), 0.01 + 1e-9);
            EXPECT_LE(std::fabs(*got.effort - sent.effort), 0.01 + 1e-9);
        }
    }
}

// The ends of the ranges come back exactly; values beyond them are clamped to them; a known
// entry with a value that is no number is told as unknown, never as empty.
TEST(FitnessMessage, EdgeValuesAreExactOrClampedAndBadValuesUnknown) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        FitnessMessageEntry sent;
        bool known;
        double stamina, capacity, recovery, effort;
    } cases[] = {
        {entry(0.0, 0.0, 0.5, 0.4), true, 0.0, 0.0, 0.5, 0.4},
        {entry(8000.0, 130600.0, 1.0, 1.0), true, 8000.0, 1.0, 1.0, 1.0},
        {entry(-50.0, -0.0, 0.3, 0.1), true, 0.0, 0.0, 0.5, 0.4},
        {entry(9000.0, 200000.0, 1.2, 1.5), true, 8000.0, 1.0, 1.0, 1.0},
        {entry(100.0, 660.0, 0.511, 0.411), true, 200.0, 0.01, 0.52, 0.42},  // a half goes up
        {entry(99.9, 640.0, 0.509, 0.409), true, 0.0, 0.0, 0.5, 0.4},
        {entry(nan, 1000.0, 1.0, 1.0), false, 0, 0, 0, 0},
        {entry(4000.0, -1.0, 1.0, 1.0), false, 0, 0, 0, 0},
        {entry(4000.0, 1000.0, 1.0, std::numeric_limits<double>::infinity()), false, 0, 0, 0, 0},
    };
    std::vector<FitnessMessageEntry> entries(22);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) entries[i + 5] = cases[i].sent;
    const kestro_hearing::Heard heard =
        decode(encodeFitnessMessage(100, entries, defaultScale(), 128));
    ASSERT_EQ(heard.kind, kestro_hearing::Kind::FITNESS) << heard.error;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const kestro_hearing::Entry& got = heard.players[i + 5];
        const Case& want = cases[i];
        ASSERT_EQ(got.known, want.known) << "case " << i;
        if (!want.known) continue;
        EXPECT_NEAR(*got.stamina, want.stamina, 1e-9) << "case " << i;
        EXPECT_NEAR(*got.capacity, want.capacity, 1e-9) << "case " << i;
        EXPECT_NEAR(*got.recovery, want.recovery, 1e-9) << "case " << i;
        EXPECT_NEAR(*got.effort, want.effort, 1e-9) << "case " << i;
    }
    EXPECT_FALSE(heard.players[0].known);  // the default entry
}

TEST(FitnessMessage, WithoutCapacityTheMessageGivesNone) {
    FitnessMessageScale scale = defaultScale();
    scale.stamina_capacity = -1.0;
    std::vector<FitnessMessageEntry> entries(22, entry(5000.0, -1.0, 0.8, 0.9));
    const std::string text = encodeFitnessMessage(42, entries, scale, 128);
    EXPECT_EQ(text.compare(0, 29, "(kfit1 42 b 8000 n 500 1000 4"), 0) << text;
    const kestro_hearing::Heard heard = decode(text);
    ASSERT_EQ(heard.kind, kestro_hearing::Kind::FITNESS) << heard.error;
    for (const kestro_hearing::Entry& e : heard.players) {
        EXPECT_TRUE(e.known);
        EXPECT_FALSE(e.capacity);
        EXPECT_NEAR(*e.stamina, 5000.0, 100.0);
    }
}

// Other parameters of the server: the header carries them, the decoder needs nothing else.
TEST(FitnessMessage, TheHeaderCarriesTheServersRanges) {
    FitnessMessageScale scale;
    scale.stamina_max = 12345.0;  // steps of 12345 / 62
    scale.stamina_capacity = 50000.0;
    scale.recovery_min = 0.25;
    scale.recovery_max = 1.1;
    scale.effort_min = 0.333;
    scale.effort_max = 0.9;
    std::vector<FitnessMessageEntry> entries(22, entry(12345.0 * 31 / 62, 25000.0, 0.27, 0.353));
    const std::string text = encodeFitnessMessage(6000, entries, scale, 128);
    EXPECT_EQ(text.compare(0, 36, "(kfit1 6000 b 12345 c 250 1100 333 9"), 0) << text;
    const kestro_hearing::Heard heard = decode(text);
    ASSERT_EQ(heard.kind, kestro_hearing::Kind::FITNESS) << heard.error;
    EXPECT_EQ(heard.stamina_max, 12345.0);
    const kestro_hearing::Entry& e = heard.players[21];
    EXPECT_NEAR(*e.stamina, 12345.0 / 2, 1e-9);
    EXPECT_NEAR(*e.capacity, 0.5, 1e-9);
    // 0.25 to 1.1 in 43 steps of 0.85 / 43; 0.333 to 0.9 in 29 steps of 0.567 / 29.
    EXPECT_NEAR(*e.recovery, 0.25 + 0.85 / 43, 1e-9);
    EXPECT_NEAR(*e.effort, 0.333 + 0.567 / 29, 1e-9);
}

TEST(FitnessMessage, OneSideCarriesItsElevenPlayers) {
    std::vector<FitnessMessageEntry> entries(22);
    for (int i = 0; i < 22; ++i) entries[i] = entry(200.0 * i, 1000.0, 1.0, 1.0);
    for (const auto sides : {FitnessMessageSides::LEFT, FitnessMessageSides::RIGHT}) {
        const std::string text = encodeFitnessMessage(7, entries, defaultScale(), 128, sides);
        const kestro_hearing::Heard heard = decode(text);
        ASSERT_EQ(heard.kind, kestro_hearing::Kind::FITNESS) << heard.error;
        ASSERT_EQ(heard.players.size(), 11u);
        const bool right = sides == FitnessMessageSides::RIGHT;
        for (int k = 0; k < 11; ++k) {
            EXPECT_EQ(heard.players[k].side, right ? 'r' : 'l');
            EXPECT_EQ(heard.players[k].unum, k + 1);
            EXPECT_NEAR(*heard.players[k].stamina, 200.0 * (k + (right ? 11 : 0)), 1e-9);
        }
    }
}

// The longest message of the server's default parameters: 22 players, a six-digit cycle.
TEST(FitnessMessage, TheLongestDefaultMessageFitsTheServersLimit) {
    const std::vector<FitnessMessageEntry> entries(22, entry(8000.0, 130600.0, 1.0, 1.0));
    const std::string longest = encodeFitnessMessage(999999, entries, defaultScale(), 1000);
    EXPECT_EQ(longest.size(), 121u);
    EXPECT_EQ(encodeFitnessMessage(999999, entries, defaultScale(), 121), longest);
    EXPECT_EQ(encodeFitnessMessage(999999, entries, defaultScale(), 120), "");
    EXPECT_EQ(encodeFitnessMessage(6000, entries, defaultScale(), 1000).size(), 119u);
}

// The two examples of docs/fitness-message.md, worked there by hand and written here.
TEST(FitnessMessage, WritesTheExamplesOfTheFormatPage) {
    std::vector<FitnessMessageEntry> entries(22);
    entries[9] = entry(3900.0, 0.87 * 130600.0, 0.76, 0.92);
    entries[10] = entry(8000.0, 130600.0, 1.0, 1.0);
    EXPECT_EQ(encodeFitnessMessage(3533, entries, defaultScale(), 128, FitnessMessageSides::LEFT),
              "(kfit1 3533 l 8000 c 500 1000 400 1000 "
              "00000000000000000000000000000000yD0m0H0uJ)");

    // Stamina, capacity in %, recovery and effort levels of the page's example of 22 players.
    const int levels[22][4] = {
        {40, 95, 25, 30}, {20, 87, 25, 30}, {13, 80, 25, 30}, {31, 82, 25, 30}, {6, 74, 21, 22},
        {-1, 0, 0, 0},    {40, 90, 25, 30}, {25, 79, 25, 30}, {12, 63, 25, 30}, {35, 71, 25, 30},
        {3, 58, 13, 11},  {40, 97, 25, 30}, {28, 85, 25, 30}, {33, 83, 25, 30}, {19, 80, 25, 30},
        {27, 81, 25, 30}, {22, 77, 25, 30}, {14, 76, 25, 30}, {38, 75, 25, 30}, {-1, 0, 0, 0},
        {9, 66, 22, 26},  {30, 70, 25, 30}};
    for (int i = 0; i < 22; ++i) {
        entries[i] = entry(200.0 * levels[i][0], 1306.0 * levels[i][1], 0.5 + 0.02 * levels[i][2],
                           0.4 + 0.02 * levels[i][3]);
        entries[i].known = levels[i][0] >= 0;
    }
    EXPECT_EQ(encodeFitnessMessage(3533, entries, defaultScale(), 128),
              "(kfit1 3533 b 8000 c 500 1000 400 1000 suSH(O7xZAkd66FeN4Ou8L(.Ji5xw0gM<8K1kdZuk0R<"
              "*90Ey Mn9D-L8PO6?SMwMo(lpqArPf JeJr)");
}

TEST(FitnessMessage, RefusesWhatItCannotSay) {
    const std::vector<FitnessMessageEntry> entries(22, entry(8000.0, 130600.0, 1.0, 1.0));
    FitnessMessageScale no_stamina = defaultScale();
    no_stamina.stamina_max = 0.0;
    FitnessMessageScale upside_down = defaultScale();
    upside_down.effort_min = 1.0;
    upside_down.effort_max = 0.4;
    FitnessMessageScale not_a_number = defaultScale();
    not_a_number.recovery_min = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(encodeFitnessMessage(1, std::vector<FitnessMessageEntry>(21), defaultScale(), 128),
              "");
    EXPECT_EQ(encodeFitnessMessage(-1, entries, defaultScale(), 128), "");
    EXPECT_EQ(encodeFitnessMessage(1000000, entries, defaultScale(), 128), "");
    EXPECT_EQ(encodeFitnessMessage(1, entries, no_stamina, 128), "");
    EXPECT_EQ(encodeFitnessMessage(1, entries, upside_down, 128), "");
    EXPECT_EQ(encodeFitnessMessage(1, entries, not_a_number, 128), "");
}

class FitnessMessageScaleTest : public ::testing::Test {
  protected:
    void TearDown() override {
        ServerParam::instance().setDefaultParam();
        PlayerTypeSet::instance() = PlayerTypeSet();
    }
};

// The ranges come from the match's parameters, the efforts from the widest of its types.
TEST_F(FitnessMessageScaleTest, TakesTheRangesFromTheServerAndTheTypes) {
    ASSERT_TRUE(ServerParam::instance().parse(
        "(server_param (stamina_max 9000)(stamina_capacity 120000)(recover_min 0.45)"
        "(recover_init 1)(effort_min 0.55)(effort_init 1))",
        18.0));
    const ServerParam& sp = ServerParam::i();
    PlayerTypeSet::instance().insert(
        PlayerType(sp, 1, 1.05, 45.0, 0.4, 5.0, 0.006, 0.3, 0.7, 0.1, 50.0, 0.9, 0.35));
    PlayerTypeSet::instance().insert(
        PlayerType(sp, 2, 1.05, 45.0, 0.4, 5.0, 0.006, 0.3, 0.7, 0.1, 50.0, 1.05, 0.5));
    const FitnessMessageScale scale = FitnessMessageScale::fromParams();
    EXPECT_EQ(scale.stamina_max, 9000.0);
    EXPECT_EQ(scale.stamina_capacity, 120000.0);
    EXPECT_EQ(scale.recovery_min, 0.45);
    EXPECT_EQ(scale.recovery_max, 1.0);
    EXPECT_EQ(scale.effort_min, 0.35);
    EXPECT_EQ(scale.effort_max, 1.05);
}

TEST(FitnessMessage, PassableCharactersAreTheServersFreeformSet) {
    EXPECT_TRUE(isFreeformPassable("(player_types (1 0)(2 -1))"));
    EXPECT_TRUE(isFreeformPassable("azAZ09 ().+-*/?<>_"));
    for (const char* bad : {"", "\"", "a,b", "tab\there", "x=1", "[", "#", "caf\xc3\xa9"}) {
        EXPECT_FALSE(isFreeformPassable(bad)) << bad;
    }
    EXPECT_FALSE(isFreeformPassable(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace vesk
