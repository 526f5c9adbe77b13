// The installed tree: `cmake --install` of this build into a scratch prefix gives a coach
// that runs, an example configuration that it loads without a word and that keeps the
// defaults, an example logo it can upload, and a manual page that renders; and the decoder
// library that a team's player builds against, through its CMake package or pkg-config.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "vesk/graphic/team_graphic.h"
#include "vesk/graphic/xpm_file.h"

namespace vesk {
namespace {

// In seconds, an upper bound rather than a pause: it is handed to child.wait and to receive, where
// poll returns as soon as a datagram arrives. In receive it becomes 60000 milliseconds.
const double WAIT = 60.0;

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The server side of one coach: a UDP socket on 127.0.0.1 that answers whoever spoke last.
class LoopbackServer {
  public:
    // The port in local stays zero, so the kernel picks a free one and getsockname reads back
    // which. If a call fails, M_port stays 0, and ok() is how a test finds out.
    LoopbackServer() {
        M_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(local);
        if (M_fd < 0 || ::bind(M_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
            ::getsockname(M_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
            return;
        }
        M_port = ntohs(local.sin_port);
    }
    ~LoopbackServer() {
        if (M_fd >= 0) ::close(M_fd);
    }
    bool ok() const { return M_port > 0; }
    int port() const { return M_port; }

    // The next datagram within timeout seconds, whole; empty when none came.
    std::string receive(double timeout) {
        // A timeout and a poll error both come back as an empty string. A timeout of 1.0 waits for
        // up to 1000 milliseconds.
        pollfd fd{M_fd, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(timeout * 1000)) <= 0) return std::string();
        char buffer[8192];
        // recvfrom reads length as the room in M_peer and then overwrites it, so it has to be set
        // again before each call. The stored sender is where reply sends, so a receive must have
        // succeeded before the first reply.
        socklen_t length = sizeof(M_peer);
        const ssize_t got = ::recvfrom(M_fd, buffer, sizeof(buffer), 0,
                                       reinterpret_cast<sockaddr*>(&M_peer), &length);
        return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
    }

    void reply(const std::string& text) {
        // The terminating zero is part of the datagram: "(init l ok)" goes out as 12 bytes, not
        // 11. Messages from the coach are expected to end the same way.
        const std::string bytes = text + '\0';
        ::sendto(M_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&M_peer),
                 sizeof(M_peer));
    }

  private:
    int M_fd = -1;
    int M_port = 0;
    sockaddr_in M_peer{};
};

struct Outcome {
    // Starts at -1 so that an outcome that was never filled in cannot pass for the success status
    // 0.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a program to its end and collects its status and both output streams. A failed start is
// reported with EXPECT because ASSERT can only be used in functions that return void, so the calls
// below still run after it.
Outcome run(const std::string& program, const std::vector<std::string>& args) {
    ChildProcess child;
    Outcome result;
    std::string error;
    EXPECT_TRUE(child.start(program, args, &error)) << program << ": " << error;
    result.status = child.wait(WAIT);
    result.out = child.stdoutText();
    result.err = child.stderrText();
    return result;
}

// One installation serves all tests of a suite, so tests must leave the tree as they found it.
// InstalledLibrary is a suite of its own that inherits the static set-up, so it installs again
// into a fresh prefix after the earlier suite has been torn down, or before it starts.
class Installed : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        S_prefix = new TempDir;
        // env looks up cmake on the PATH. The outcome is only stored here; SetUp judges it.
        S_install = run("/usr/bin/env",
                        {"cmake", "--install", VESK_BINARY_DIR, "--prefix", S_prefix->path()});
    }
    static void TearDownTestSuite() {
        delete S_prefix;
        S_prefix = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so a broken installation shows up
    // in each test with the output of cmake instead of as missing files.
    void SetUp() override { ASSERT_EQ(S_install.status, 0) << S_install.out << S_install.err; }
    // Plain concatenation, so relative must begin with a slash.
    static std::string at(const std::string& relative) { return S_prefix->path() + relative; }

    static TempDir* S_prefix;
    static Outcome S_install;
};

TempDir* Installed::S_prefix = nullptr;
Outcome Installed::S_install;

TEST_F(Installed, PutsTheProgramsTheConfigurationAndTheManualPageInPlace) {
    for (const char* file :
         {"/bin/kestro_coach", "/bin/kestro_replay", "/bin/kestro_report",
          "/share/kestro_coach/kestro_coach.conf", "/share/kestro_coach/kestro_coach_logo.xpm",
          "/share/man/man1/kestro_coach.1", "/share/man/man1/kestro_replay.1",
          "/share/man/man1/kestro_report.1", "/share/doc/kestro-coach/copyright",
          "/share/doc/kestro-coach/changelog.gz"}) {
        EXPECT_TRUE(exists(at(file))) << file;
    }
    // exists only asks whether the path is there; X_OK also needs the permission to run it.
    EXPECT_EQ(::access(at("/bin/kestro_coach").c_str(), X_OK), 0);
    EXPECT_EQ(::access(at("/bin/kestro_replay").c_str(), X_OK), 0);
    EXPECT_EQ(::access(at("/bin/kestro_report").c_str(), X_OK), 0);
}

TEST_F(Installed, CoachPrintsItsHelp) {
    const Outcome help = run(at("/bin/kestro_coach"), {"--help"});
    // The coach ends with status 1 after its help, whereas the replay tool ends with 0.
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.compare(0, 16, "System options:\n"), 0) << help.out;
    // The leading newline makes the heading start a line. The default name checked here is the one
    // the coach joins with in the next test.
    EXPECT_NE(help.out.find("\nCoach options:\n  --team_name [ -t ] <Value> : "
                            "(DefaultValue=\"KESTRO_base\")\n"),
              std::string::npos)
        << help.out;
}

// The installed coach with the example configuration, against a server played by a socket
// here: it joins with the default team and version, switches the eye on, asks for no
// compression, and reports nothing on standard error until it is told to stop.
TEST_F(Installed, CoachLoadsTheExampleConfigurationSilentlyAndJoinsWithTheDefaults) {
    // The socket must be bound before the coach starts, since its port goes on the command line.
    LoopbackServer server;
    ASSERT_TRUE(server.ok());
    ChildProcess coach;
    ASSERT_TRUE(coach.start(at("/bin/kestro_coach"),
                            {"--coach-config", at("/share/kestro_coach/kestro_coach.conf"),
                             "--port", std::to_string(server.port())}));
    // The zero is added as a character because one written inside the literal would be lost when
    // the string is built from it. This receive also records the address that the reply below
    // needs.
    EXPECT_EQ(server.receive(WAIT), std::string("(init KESTRO_base (version 9.4))") + '\0');
    server.reply("(init l ok)");
    EXPECT_EQ(server.receive(WAIT), std::string("(eye on)") + '\0');
    // Here silence is the pass, so the full time is always spent; that is why it is one second and
    // not WAIT.
    EXPECT_EQ(server.receive(1.0), "");  // no compression request
    coach.sendSignal(SIGTERM);
    EXPECT_EQ(coach.wait(WAIT), 1);
    // The farewell can be read after the process has ended because the kernel keeps the datagram
    // queued on this socket.
    EXPECT_EQ(server.receive(WAIT), std::string("(bye)") + '\0');
    // The whole stream is compared, so a single complaint about the configuration on standard
    // error fails the test.
    EXPECT_EQ(coach.stderrText(), "Killed. Exiting...\n");
    EXPECT_EQ(coach.stdoutText().find("***"), std::string::npos) << coach.stdoutText();
}

TEST_F(Installed, ExampleLogoIsANinetySixByFortyImageOfSixtyTiles) {
    std::vector<std::string> xpm;
    std::string problem;
    ASSERT_TRUE(readXpmFile(at("/share/kestro_coach/kestro_coach_logo.xpm"), xpm, problem))
        << problem;
    TeamGraphic logo;
    ASSERT_TRUE(logo.createXpmTiles(xpm, problem)) << problem;
    EXPECT_EQ(logo.width(), 96);
    EXPECT_EQ(logo.height(), 40);
    EXPECT_EQ(logo.colors().size(), 6u);
    // The figures agree with each other: 96 * 40 = 3840 pixels over 60 tiles is 64 pixels each, as
    // with 12 columns and 5 rows of 8 by 8 tiles.
    EXPECT_EQ(logo.tiles().size(), 60u);
}

TEST_F(Installed, ReplayToolPrintsItsUsage) {
    const Outcome usage = run(at("/bin/kestro_replay"), {"--help"});
    EXPECT_EQ(usage.status, 0);
    // Only the first 35 characters are compared, which is why the expected text stops in the
    // middle of a word.
    EXPECT_EQ(usage.out.compare(0, 35, "usage: kestro_replay play <recordin"), 0) << usage.out;
}

// Every installed program has a manual page, and each renders without a warning.
TEST_F(Installed, ManualPagesRenderWithoutWarnings) {
    if (!exists("/usr/bin/man")) GTEST_SKIP() << "man is not installed";
    const struct {
        const char* page;
        std::vector<std::string> sections;
    } pages[] = {
        {"kestro_coach",
         {"NAME", "SYNOPSIS", "OPTIONS", "CONFIGURATION FILE", "OUTPUT", "DEBUG LOG",
          "EXIT STATUS"}},
        {"kestro_replay",
         {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "RECORDING FORMAT", "EXIT STATUS"}},
        {"kestro_report", {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS"}},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        EXPECT_TRUE(exists(at(std::string("/bin/") + p.page)));
        // env sets MANWIDTH for this one command, so line breaks don't depend on the terminal.
        // With -l, man formats the given file instead of searching its own path, and --warnings
        // sends formatter complaints to standard error, which must stay empty.
        const Outcome page =
            run("/usr/bin/env", {"MANWIDTH=80", "/usr/bin/man", "--warnings", "-l",
                                 at(std::string("/share/man/man1/") + p.page + ".1")});
        EXPECT_EQ(page.status, 0) << page.err;
        EXPECT_EQ(page.err, "");
        for (const std::string& section : p.sections) {
            // The newlines on both sides demand a line holding just the heading, so the same word
            // inside a paragraph doesn't count.
            EXPECT_NE(page.out.find("\n" + section + "\n"), std::string::npos) << section;
        }
    }
}

TEST_F(Installed, DecoderManualPageRendersWithoutWarnings) {
    if (!exists("/usr/bin/man")) GTEST_SKIP() << "man is not installed";
    const Outcome page = run("/usr/bin/env", {"MANWIDTH=80", "/usr/bin/man", "--warnings", "-l",
                                              at("/share/man/man1/kestro_hear.1")});
    EXPECT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(page.err, "");
    for (const char* section :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "OUTPUT", "EXIT STATUS", "SEE ALSO"}) {
        EXPECT_NE(page.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    }
}

TEST_F(Installed, PutsTheDecoderLibraryUnderTheLibraryFolder) {
    // The library folder differs between platforms, so it comes from the build: a value of "lib"
    // gives "/lib/libkestro_hearing.a".
    const std::string lib = std::string("/") + VESK_INSTALL_LIBDIR;
    for (const std::string& file :
         {lib + "/libkestro_hearing.a", std::string("/include/kestro_hearing/hearing.h"),
          lib + "/cmake/KestroHearing/KestroHearingConfig.cmake",
          lib + "/cmake/KestroHearing/KestroHearingConfigVersion.cmake",
          lib + "/cmake/KestroHearing/KestroHearingTargets.cmake",
          lib + "/pkgconfig/kestro_hearing.pc", std::string("/bin/kestro_hear"),
          std::string("/share/man/man1/kestro_hear.1")}) {
        EXPECT_TRUE(exists(at(file))) << file;
    }
}

// A player's few lines: hand the decoder a heard line, use what it gives.
const char PLAYER_SOURCE[] = R"(#include <kestro_hearing/hearing.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const kestro_hearing::Heard heard = kestro_hearing::hear(argv[1]);
    if (heard.kind != kestro_hearing::Kind::FITNESS) return 3;
    for (const kestro_hearing::Entry& e : heard.players) {
        if (e.known) std::printf("%ld %c%d %.0f\n", heard.for_cycle, e.side, e.unum, *e.stamina);
    }
    return 0;
}
)";

const char HEARD_LINE[] =
    "(hear 3540 online_coach_left (freeform \"(kfit1 3533 l 8000 c 500 1000 400 1000 "
    "00000000000000000000000000000000yD0m0H0uJ)\"))";

// The scratch folder belongs to the fixture object, so each test gets its own, while the installed
// prefix is shared by the suite.
class InstalledLibrary : public Installed {
  protected:
    void SetUp() override {
        Installed::SetUp();
        ASSERT_TRUE(M_dir.ok());
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a compiler reads it.
        std::ofstream(M_dir.file("player.cpp")) << PLAYER_SOURCE;
    }
    // The cycle printed is 3533, from inside the message, not the 3540 at which the line was
    // heard. Status 2 would mean that the argument was missing, 3 that the line was not taken as a
    // fitness message.
    void expectPlayerDecodes(const std::string& program) {
        const Outcome player = run(program, {HEARD_LINE});
        EXPECT_EQ(player.status, 0) << player.err;
        EXPECT_EQ(player.out, "3533 l10 4000\n3533 l11 8000\n");
    }
    TempDir M_dir;
};

TEST_F(InstalledLibrary, PlayerBuildsWithTheCMakePackage) {
    std::ofstream(M_dir.file("CMakeLists.txt"))
        << "cmake_minimum_required(VERSION 3.18)\n"
           "project(player LANGUAGES CXX)\n"
           "find_package(KestroHearing 0.1 REQUIRED)\n"
           "add_executable(player player.cpp)\n"
           "target_link_libraries(player PRIVATE KestroHearing::kestro_hearing)\n";
    // CMAKE_PREFIX_PATH leads find_package to the scratch prefix. The player gets the sanitizer
    // flags for compiling and linking, because an archive built with sanitizers needs their
    // runtime at link time.
    const Outcome configure = run(
        "/usr/bin/env", {"cmake", "-S", M_dir.path(), "-B", M_dir.file("build"), "-G", "Ninja",
                         "-DCMAKE_PREFIX_PATH=" + S_prefix->path(), "-DCMAKE_BUILD_TYPE=Release",
                         std::string("-DCMAKE_CXX_COMPILER=") + VESK_CXX_COMPILER,
                         std::string("-DCMAKE_CXX_FLAGS=") + VESK_SANITIZE_FLAGS,
                         std::string("-DCMAKE_EXE_LINKER_FLAGS=") + VESK_SANITIZE_FLAGS});
    ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
    const Outcome build = run("/usr/bin/env", {"cmake", "--build", M_dir.file("build")});
    ASSERT_EQ(build.status, 0) << build.out << build.err;
    expectPlayerDecodes(M_dir.file("build/player"));
}

TEST_F(InstalledLibrary, PlayerBuildsWithPkgConfig) {
    // A failing pkg-config stops the script through &&, and exec makes the compiler's status the
    // script's own. $3 and $flags are unquoted so that they split into separate options, or vanish
    // when empty. $flags follows the source because a static library must come after the code that
    // uses it.
    const std::string script =
        "export PKG_CONFIG_PATH=\"$1\"; flags=$(pkg-config --cflags --libs kestro_hearing) && "
        "exec \"$2\" $3 -std=c++17 -o \"$4\" \"$5\" $flags";
    // The "sh" after the script fills $0, so the pkg-config folder becomes $1, the compiler $2,
    // the sanitizer flags $3, the output $4 and the source $5.
    const Outcome build = run(
        "/bin/sh",
        {"-c", script, "sh", at(std::string("/") + VESK_INSTALL_LIBDIR + "/pkgconfig"),
         VESK_CXX_COMPILER, VESK_SANITIZE_FLAGS, M_dir.file("player"), M_dir.file("player.cpp")});
    ASSERT_EQ(build.status, 0) << build.out << build.err;
    expectPlayerDecodes(M_dir.file("player"));
}

}  // namespace
}  // namespace vesk
