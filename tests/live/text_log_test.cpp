// The server's text log of a live match (tests/data/live-press): our coach's requests and the
// referee's restarts of play, as the lines show them; a missing log is an error.

#include "tools/live/text_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

const std::string TEXT_LOG = std::string(VESK_TEST_DATA_DIR) + "/live-press/match.rcl.gz";

TEST(TextLog, ReadsTheCoachsRequestsAndTheRefereesRestarts) {
    std::vector<CoachRequest> requests;
    std::string error;
    ASSERT_TRUE(readCoachRequests(TEXT_LOG, "ALPHA", requests, error)) << error;
    ASSERT_EQ(requests.size(), 13u);  // ten before the kick-off, three in the kick-in at 51
    EXPECT_EQ(requests.back().cycle, 53);
    EXPECT_EQ(requests.back().unum, 9);
    EXPECT_EQ(requests.back().type, 15);

    std::vector<long> starts;
    ASSERT_TRUE(readPlayOnStarts(TEXT_LOG, starts, error)) << error;
    EXPECT_EQ(starts, std::vector<long>({8, 86, 312}));

    EXPECT_FALSE(readPlayOnStarts(TEXT_LOG + ".none", starts, error));
    EXPECT_EQ(error, "cannot open " + TEXT_LOG + ".none");
}

}  // namespace
}  // namespace vesk
