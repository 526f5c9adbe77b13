// Heap allocations of the visual sensor. This folder is an executable of its own because it
// replaces the global operator new to count calls, which no other test should share.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "tools/replay/capture_file.h"
#include "vesk/world/global_visual_sensor.h"

namespace {

std::atomic<long> g_allocations{0};

void* allocate(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace vesk {
namespace {

std::vector<std::string> viewsOf(char const* file) {
    std::vector<CapturedDatagram> records;
    std::string error;
    EXPECT_TRUE(readCaptureFile(std::string(VESK_TEST_DATA_DIR) + "/" + file, records, error))
        << error;
    std::vector<std::string> views;
    for (CapturedDatagram const& d : records) {
        if (d.from_server &&
            (d.text.compare(0, 12, "(see_global ") == 0 || d.text.compare(0, 5, "(see ") == 0)) {
            views.push_back(d.text);
        }
    }
    return views;
}

// After the first view, whose team names are stored, a whole match is read without one
// allocation, in either grammar.
TEST(GlobalVisualSensorAllocationTest, NoAllocationPerViewAfterTheFirst) {
    struct Case {
        char const* file;
        double version;
    } const cases[] = {
        {"match-v9.4-realtime.cap", 9.4},
        {"match-v18-synch.cap", 18.0},
        {"old-protocols-v6.cap", 6.0},
    };
    for (Case const& c : cases) {
        std::vector<std::string> const views = viewsOf(c.file);
        ASSERT_GT(views.size(), 100u) << c.file;
        GlobalVisualSensor sensor;
        sensor.parse(views.front().c_str(), c.version, GameTime(0, 0));
        long const after_first = g_allocations;
        for (std::size_t i = 1; i < views.size(); ++i) {
            sensor.parse(views[i].c_str(), c.version, GameTime(static_cast<long>(i), 0));
        }
        EXPECT_EQ(g_allocations - after_first, 0) << c.file;
        ASSERT_EQ(sensor.players().size(), 22u) << c.file;
    }
}

// The counter itself counts: a sensor reserves room for its players when it is made.
TEST(GlobalVisualSensorAllocationTest, CounterSeesTheSensorsReservation) {
    long const before = g_allocations;
    GlobalVisualSensor sensor;
    EXPECT_GT(g_allocations - before, 0);
}

}  // namespace
}  // namespace vesk
