// Ctrl-C while the built coach is still starting: it reads its configuration file from a FIFO
// (as it would from a terminal) that the test keeps open, so the read waits for more lines.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace vesk {
namespace {

const std::string COACH = VESK_BINARY_DIR "/kestro_coach";

TEST(StartUpSignal, InterruptWhileTheConfigurationIsReadEndsTheCoachAtOnce) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string fifo = dir.file("coach.conf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    ChildProcess coach;
    ASSERT_TRUE(coach.start(COACH, {"--coach-config", fifo, "-t", "ALPHA"}));
    // Opening the writing end waits until the coach opens the reading end, after its signal
    // handlers are in place.
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string line = "port : 6003\n";
    ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));

    // A signal that lands between two reads, rather than during the wait for the next line,
    // is seen only by a later one: repeat it while the coach runs.
    for (int i = 0; i < 40 && coach.running(); ++i) {
        coach.sendSignal(SIGINT);
        ::usleep(50 * 1000);
    }
    const int status = coach.wait(5.0);
    ::close(fd);

    EXPECT_FALSE(coach.timedOut());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(coach.stderrText(),
              "***ERROR*** ConfFileParser. Parser did not reach the end of file. [" + fifo +
                  "]\nKilled. Exiting...\n");
    EXPECT_EQ(coach.stdoutText(), "ALPHA coach: finished.\n");
}

}  // namespace
}  // namespace vesk
