/*
 * Starts an agent: the client is stored first, so initImpl can already use it.
 */
#include "vesk/agent/soccer_agent.h"

#include "vesk/param/cmd_line_parser.h"

namespace vesk {

bool SoccerAgent::init(BasicClient* client, int argc, const char* const* argv) {
    M_client = client;
    CmdLineParser parser(argc, argv, "");
    return initImpl(parser);
}

}  // namespace vesk
