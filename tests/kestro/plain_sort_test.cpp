#include "plain_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kestro_coach.h"
#include "tools/replay/capture_file.h"
#include "vesk/param/player_param.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"

namespace {

struct Item {
    double key;
    int cycles;
    int id;  // negative: a guard outside the list
};

// Sorts a copy of list with std::sort, inside a buffer with a guard on each side. A comparator
// that is not a strict weak ordering can send the library's unguarded scans past the list: the
// guards answer false, which stops every scan at once, and outside is set. Nothing is compared
// then, since the library's answer is not defined for such a run.
template <typename Compare>
std::vector<Item> librarySorted(const std::vector<Item>& list, Compare before, bool& outside) {
    const Item guard{0.0, 0, -1};
    std::vector<Item> buffer(list.size() + 4, guard);
    std::copy(list.begin(), list.end(), buffer.begin() + 2);
    outside = false;
    std::sort(buffer.begin() + 2, buffer.begin() + 2 + list.size(),
              [&](const Item& a, const Item& b) {
                  if (a.id < 0 || b.id < 0) {
                      outside = true;
                      return false;
                  }
                  return before(a, b);
              });
    return std::vector<Item>(buffer.begin() + 2, buffer.begin() + 2 + list.size());
}

std::vector<int> ids(const std::vector<Item>& list) {
    std::vector<int> out;
    for (const Item& item : list) out.push_back(item.id);
    return out;
}

// The ranking of the player types: by speed, but by cycles within 0.005.
bool speedThenCycles(const Item& a, const Item& b) {
    if (std::fabs(a.key - b.key) < 0.005) return a.cycles < b.cycles;
    return a.key > b.key;
}

// Keys drawn from few values so that equal keys are common: the order of equal elements is
// where an unstable sort shows its exact steps.
std::vector<Item> randomItems(std::mt19937& random, int size, int distinct) {
    std::uniform_int_distribution<int> key(0, distinct - 1);
    std::uniform_int_distribution<int> cycles(3, 8);
    std::vector<Item> list;
    for (int i = 0; i < size; ++i) list.push_back({key(random) * 0.003, cycles(random), i});
    return list;
}

TEST(PlainSortTest, MatchesTheLibraryOnStrictWeakOrderingsOfEverySize) {
    std::mt19937 random(20261215);
    const auto byKey = [](const Item& a, const Item& b) { return a.key < b.key; };
    for (int size = 0; size <= 70; ++size) {
        for (int distinct : {1, 3, 10, 1000}) {
            for (int round = 0; round < 5; ++round) {
                std::vector<Item> list = randomItems(random, size, distinct);
                bool outside = false;
                const std::vector<Item> expected = librarySorted(list, byKey, outside);
                ASSERT_FALSE(outside);
                plainSort(list, byKey);
                ASSERT_EQ(ids(list), ids(expected)) << "size " << size << " distinct " << distinct;
            }
        }
    }
}

// Already sorted, reversed and organ-pipe lists of equal keys steer the partitions into their
// worst cases; the heap sort that takes over past the depth limit must match too.
TEST(PlainSortTest, MatchesTheLibraryOnPatternedLists) {
    const auto byKey = [](const Item& a, const Item& b) { return a.key < b.key; };
    for (int size : {17, 33, 100, 257}) {
        std::vector<std::vector<Item>> lists(4);
        for (int i = 0; i < size; ++i) {
            lists[0].push_back({double(i), 0, i});
            lists[1].push_back({double(size - i), 0, i});
            lists[2].push_back({double(std::min(i, size - i)), 0, i});
            lists[3].push_back({double(i % 2 == 0 ? i : size - i), 0, i});
        }
        for (std::vector<Item>& list : lists) {
            bool outside = false;
            const std::vector<Item> expected = librarySorted(list, byKey, outside);
            ASSERT_FALSE(outside);
            plainSort(list, byKey);
            EXPECT_EQ(ids(list), ids(expected)) << "size " << size;
        }
    }
}

// Speeds that chain within 0.005 make the ranking inconsistent; the order then depends on every
// step of the sort. Wherever the library stays inside the list, the orders must be the same.
TEST(PlainSortTest, MatchesTheLibraryWhereTheRankingIsInconsistent) {
    std::mt19937 random(703346);
    int compared = 0;
    for (int round = 0; round < 3000; ++round) {
        const int size = 2 + round % 40;
        std::vector<Item> list = randomItems(random, size, 6);
        bool outside = false;
        const std::vector<Item> expected = librarySorted(list, speedThenCycles, outside);
        plainSort(list, speedThenCycles);
        if (outside) continue;
        ++compared;
        ASSERT_EQ(ids(list), ids(expected)) << "round " << round;
    }
    EXPECT_GT(compared, 2500);
}

// A comparator that answers at random (but the same for the same pair), mostly yes, drives the
// library's scans off the list; the sort must stay inside, end, and keep every element.
TEST(PlainSortTest, StaysInsideTheListWhateverTheComparatorAnswers) {
    std::mt19937 random(843129);
    int outside_runs = 0;
    for (int round = 0; round < 400; ++round) {
        const int size = 1 + round % 120;
        std::vector<char> answers(size * size);
        const unsigned yes_in_eight = 4 + round % 4;
        for (char& a : answers) a = static_cast<char>(random() % 8 < yes_in_eight);
        const auto coin = [&](const Item& a, const Item& b) {
            return answers[a.id * size + b.id] != 0;
        };
        std::vector<Item> list = randomItems(random, size, 1000);
        bool outside = false;
        const std::vector<Item> expected = librarySorted(list, coin, outside);
        plainSort(list, coin);
        std::vector<int> got = ids(list);
        if (!outside) {
            EXPECT_EQ(got, ids(expected)) << "round " << round;
        } else {
            ++outside_runs;
        }
        std::sort(got.begin(), got.end());
        for (int i = 0; i < size; ++i) ASSERT_EQ(got[i], i);
    }
    EXPECT_GT(outside_runs, 0) << "the test must drive the library off the list to mean anything";
}

//
// The seeds whose fastest types chain within 0.005
//

class FastestTypeOfSeedTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        vesk::ServerParam::instance().setDefaultParam();
        vesk::PlayerParam::instance().setDefaultParam();
        vesk::PlayerTypeSet::instance().resetDefaultType(vesk::ServerParam::i());
    }
};

// The coach's first substitution takes the fastest type from the list of the remaining ones,
// sorting it anew each time. Round by round, what is left after each choice must be the
// library's order of the list with the chosen type taken out.
TEST_P(FastestTypeOfSeedTest, EveryChoiceFollowsTheLibrarysOrder) {
    std::vector<vesk::CapturedDatagram> capture;
    std::string error;
    ASSERT_TRUE(vesk::readCaptureFile(std::string(VESK_TEST_DATA_DIR "/") + GetParam() + ".cap",
                                      capture, error))
        << error;
    for (const vesk::CapturedDatagram& d : capture) {
        const char* text = d.text.c_str();
        if (d.text.rfind("(server_param ", 0) == 0) {
            ASSERT_TRUE(vesk::ServerParam::instance().parse(text, 9.4));
            vesk::PlayerTypeSet::instance().resetDefaultType(vesk::ServerParam::i());
        } else if (d.text.rfind("(player_param ", 0) == 0) {
            ASSERT_TRUE(vesk::PlayerParam::instance().parse(text, 9.4));
        } else if (d.text.rfind("(player_type ", 0) == 0) {
            vesk::PlayerTypeSet::instance().insert(
                vesk::PlayerType(vesk::ServerParam::i(), text, 9.4));
        }
    }
    ASSERT_EQ(vesk::PlayerParam::i().ptMax(), 1);
    std::vector<const vesk::PlayerType*> candidates;
    for (const auto& entry : vesk::PlayerTypeSet::i().playerTypeMap()) {
        if (entry.first != vesk::Hetero_Default) candidates.push_back(&entry.second);
    }
    ASSERT_EQ(candidates.size(), 17u);

    const RealSpeedMaxCmp rank;
    for (int round = 0; round < 10; ++round) {
        std::vector<Item> items;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            items.push_back({0.0, 0, static_cast<int>(i)});
        }
        bool outside = false;
        const std::vector<Item> expected = librarySorted(
            items,
            [&](const Item& a, const Item& b) { return rank(candidates[a.id], candidates[b.id]); },
            outside);
        ASSERT_FALSE(outside);
        std::vector<const vesk::PlayerType*> library_order;
        for (const Item& item : expected) library_order.push_back(candidates[item.id]);

        const int chosen = KestroCoach::getFastestType(candidates);
        const auto taken =
            std::find_if(library_order.begin(), library_order.end(),
                         [&](const vesk::PlayerType* t) { return t->id() == chosen; });
        ASSERT_NE(taken, library_order.end());
        library_order.erase(taken);
        ASSERT_EQ(candidates, library_order) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, FastestTypeOfSeedTest,
                         ::testing::Values("player-types-seed703346", "player-types-seed843129",
                                           "match-v19-synch"));

}  // namespace
