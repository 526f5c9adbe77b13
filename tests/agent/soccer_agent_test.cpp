/*
 * Checks how init hands a client and a command line to an agent. A probe agent parses its own
 * options inside initImpl, collects the arguments the parser leaves over and returns a flag set by
 * the test. init must record the client and give back the result of initImpl.
 */
#include "vesk/agent/soccer_agent.h"

#include <gtest/gtest.h>

#include <string>

#include "vesk/agent/basic_client.h"
#include "vesk/param/cmd_line_parser.h"
#include "vesk/param/param_map.h"

namespace vesk {
namespace {

// Reads two options the way the coach reads its own, and says whether init should succeed.
class OptionAgent : public SoccerAgent {
  public:
    bool succeed = true;
    std::string team_name = "KESTRO_base";
    int port = 6002;
    std::string leftover;

    BasicClient* client() const { return M_client; }

    bool initImpl(CmdLineParser& cmd_parser) override {
        ParamMap options("Coach options");
        options.add()("team_name", "t", &team_name)("port", "", &port);
        cmd_parser.parse(options);
        // Arguments that match no option stay in the parser, in their order.
        for (const std::string& arg : cmd_parser.args()) {
            leftover += arg + " ";
        }
        return succeed;
    }
    bool handleStart() override { return false; }
    void handleMessage() override {}
    void handleTimeout(int, int) override {}
    void handleExit() override {}
};

TEST(SoccerAgent, InitHandsTheProgramArgumentsToTheAgent) {
    const char* const argv[] = {"kestro_coach", "-t", "ALPHA", "--port=6032", "--unknown", "x"};
    BasicClient client;
    OptionAgent agent;
    EXPECT_EQ(agent.client(), nullptr);
    EXPECT_TRUE(agent.init(&client, 6, argv));
    EXPECT_EQ(agent.client(), &client);
    EXPECT_EQ(agent.team_name, "ALPHA");
    EXPECT_EQ(agent.port, 6032);
    EXPECT_EQ(agent.leftover, "--unknown x ");  // the program name is not an argument

    OptionAgent refusing;
    refusing.succeed = false;
    // A count of 1 covers the program name alone, so -t ALPHA is not read and the default team
    // name must survive.
    EXPECT_FALSE(refusing.init(&client, 1, argv));
    EXPECT_EQ(refusing.team_name, "KESTRO_base");
}

}  // namespace
}  // namespace vesk
