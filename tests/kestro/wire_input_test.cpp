// Inputs from the wire that once broke the coach, played through the whole coach as the
// dispatcher's fuzz target plays them (datagrams ended by NUL bytes, an empty one ending a
// batch), and the substitution plan at the ends of the cycle counter. The sanitizer build fails
// on any overflow these reach.

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>

#include "kestro_coach.h"
#include "substitution_plan.h"
#include "vesk/agent/basic_client.h"
#include "vesk/param/player_param.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"

namespace {

std::string readFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Plays the bytes as the dispatcher's fuzz target does, with its options and its first byte
// choosing the protocol version (anything but '6' and '7' is 9.4).
void playAsTheFuzzTargetDoes(std::string const& input) {
    ASSERT_FALSE(input.empty());
    char const* const version = input[0] == '7' ? "7" : input[0] == '6' ? "6" : "9.4";
    vesk::ServerParam::instance().setDefaultParam();
    vesk::PlayerParam::instance().setDefaultParam();
    vesk::PlayerTypeSet::instance() = vesk::PlayerTypeSet();

    vesk::BasicClient client;
    KestroCoach coach;
    char const* const argv[] = {"kestro_coach", "--team_name",        "ALPHA", "--version",
                                version,        "--use_team_graphic", "true",  nullptr};
    ASSERT_TRUE(coach.init(&client, 7, argv));
    client.setServerAlive(true);
    auto const endBatch = [&] {
        coach.handleMessage();
        coach.handleTimeout(1, static_cast<int>(std::min<long>(client.intervalMSec(), INT_MAX)));
    };
    bool queued = false;
    std::string datagram;
    std::istringstream in(input.substr(1));
    while (std::getline(in, datagram, '\0')) {
        if (datagram.empty()) {
            if (queued) endBatch();
            queued = false;
            continue;
        }
        client.queueDatagram(datagram + '\0');
        queued = true;
    }
    if (queued) endBatch();
    coach.finalize();
}

TEST(WireInputTest, ATimeNearTheLargestCycleReachesThePlanWithoutOverflow) {
    std::string const input =
        readFile(std::string(VESK_TEST_DATA_DIR) + "/dispatcher-time-overflow.bin");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    playAsTheFuzzTargetDoes(input);
    std::string const out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("ALPHA coach: finished."), std::string::npos) << out;
}

// Every sum of a time and a period in the plan holds at the ends of the counter: the plan
// observes tired players and decides at stoppages whose cycles lie there.
TEST(WireInputTest, ThePlanDecidesAtEitherEndOfTheCycleCounter) {
    long const max = std::numeric_limits<long>::max();
    long const min = std::numeric_limits<long>::min();
    struct Case {
        long kick_off;
        long stoppage;
    };
    Case const cases[] = {{0, max}, {max - 1, max}, {min, max}, {min, min + 1}, {-5, max - 600}};
    vesk::ServerParam::instance().setDefaultParam();
    for (Case const& c : cases) {
        SubstitutionPlan plan;
        std::vector<SubstitutionPlan::Player> players;
        for (int unum = 2; unum <= 11; ++unum) {
            SubstitutionPlan::Player p;
            p.unum = unum;
            p.stamina = 2000.0;
            p.recovery = 0.6;
            p.capacity = 10.0 * unum;
            p.stamina_inc_max = 45.0;
            p.restored_cycle = c.kick_off;
            p.changeable = true;
            players.push_back(p);
        }
        vesk::GameMode mode;
        mode.update("kick_off_l", vesk::GameTime(c.kick_off, 0));
        plan.observe(vesk::GameTime(c.kick_off, 0), mode, players);
        mode.update("play_on", vesk::GameTime(c.kick_off, 0));
        for (SubstitutionPlan::Player& p : players) p.capacity = 0.0;
        plan.observe(vesk::GameTime(c.stoppage - 1, 0), mode, players);
        mode.update("kick_in_l", vesk::GameTime(c.stoppage, 0));
        plan.observe(vesk::GameTime(c.stoppage, 0), mode, players);
        std::vector<SubstitutionPlan::Change> const changes =
            plan.decide(vesk::GameTime(c.stoppage, 0), mode, 3, 45.0);
        EXPECT_LE(changes.size(), 3u) << c.kick_off << " " << c.stoppage;
        EXPECT_GE(plan.stoppageRate(), 0.0) << c.kick_off << " " << c.stoppage;
    }
}

}  // namespace
