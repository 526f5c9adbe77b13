// Views whose cycle lies at the ends of the cycle counter, as only a garbled server message
// carries them: the coach's time keeping takes them without overflowing (the sanitizer build
// fails on any overflow) and reports the jump as it reports any other.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "vesk/online_coach/coach_agent.h"
#include "vesk/param/player_param.h"
#include "vesk/param/server_param.h"

namespace vesk {
namespace {

class IdleCoach : public CoachAgent {
  protected:
    void actionImpl() override {}
};

std::string view(long cycle) {
    return "(see_global " + std::to_string(cycle) +
           " ((g r) 52.5 0) ((g l) -52.5 0) ((b) 0 0 0 0))";
}

TEST(CoachAgentExtremeTimeTest, KeepsTimeAcrossViewsAtEitherEndOfTheCycleCounter) {
    long const max = std::numeric_limits<long>::max();
    long const min = std::numeric_limits<long>::min();
    struct Case {
        long first;
        long second;
        bool reported;
    };
    Case const cases[] = {
        {max, 5, true}, {max, min, true}, {min, max, true}, {max - 1, max, false}, {4, 5, false},
    };
    ServerParam::instance().setDefaultParam();
    PlayerParam::instance().setDefaultParam();
    for (Case const& c : cases) {
        IdleCoach coach;
        // Before the kick-off the server's clock stands, so each view is checked against the
        // one before it.
        testing::internal::CaptureStderr();
        coach.parse(view(c.first).c_str());
        testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        coach.parse(view(c.second).c_str());
        std::string const err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(coach.currentTime(), GameTime(c.second, 0)) << c.first << " " << c.second;
        EXPECT_EQ(err.find("previous server time is incorrect??") != std::string::npos, c.reported)
            << err;
    }
}

}  // namespace
}  // namespace vesk
