// The installed tree: `cmake --install` of this build into a scratch prefix gives a coach
// that runs, an example configuration that loads without a word and changes nothing, and a
// manual page that renders.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/process_runner.h"

namespace vesk {
namespace {

const double WAIT = 60.0;

class Prefix {
  public:
    Prefix() {
        char pattern[] = "/tmp/vesk_install_XXXXXX";
        if (::mkdtemp(pattern) != nullptr) M_path = pattern;
    }
    ~Prefix() {
        if (!M_path.empty()) std::system(("rm -rf '" + M_path + "'").c_str());
    }
    const std::string& path() const { return M_path; }

  private:
    std::string M_path;
};

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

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

class Installed : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        S_prefix = new Prefix;
        S_install = run("/usr/bin/env",
                        {"cmake", "--install", VESK_BINARY_DIR, "--prefix", S_prefix->path()});
    }
    static void TearDownTestSuite() {
        delete S_prefix;
        S_prefix = nullptr;
    }
    void SetUp() override { ASSERT_EQ(S_install.status, 0) << S_install.out << S_install.err; }
    static std::string at(const std::string& relative) { return S_prefix->path() + relative; }

    static Prefix* S_prefix;
    static Outcome S_install;
};

Prefix* Installed::S_prefix = nullptr;
Outcome Installed::S_install;

TEST_F(Installed, PutsTheProgramsTheConfigurationAndTheManualPageInPlace) {
    for (const char* file :
         {"/bin/kestro_coach", "/bin/kestro_replay", "/share/kestro_coach/kestro_coach.conf",
          "/share/man/man1/kestro_coach.1"}) {
        EXPECT_TRUE(exists(at(file))) << file;
    }
    EXPECT_EQ(::access(at("/bin/kestro_coach").c_str(), X_OK), 0);
    EXPECT_EQ(::access(at("/bin/kestro_replay").c_str(), X_OK), 0);
}

TEST_F(Installed, CoachPrintsItsHelpAndTheExampleConfigurationChangesNothing) {
    const Outcome help = run(at("/bin/kestro_coach"), {"--help"});
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.err, "");
    EXPECT_NE(help.out.find("System options:\n"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Coach options:\n"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("  --team_name [ -t ] <Value> : (DefaultValue=\"KESTRO_base\")\n"),
              std::string::npos)
        << help.out;

    // The help shows the values after the configuration file: the same text, the defaults.
    const Outcome loaded =
        run(at("/bin/kestro_coach"),
            {"--coach-config", at("/share/kestro_coach/kestro_coach.conf"), "--help"});
    EXPECT_EQ(loaded.status, 1);
    EXPECT_EQ(loaded.err, "");
    EXPECT_EQ(loaded.out, help.out);
}

TEST_F(Installed, ReplayToolPrintsItsUsage) {
    const Outcome usage = run(at("/bin/kestro_replay"), {"--help"});
    EXPECT_EQ(usage.status, 0);
    EXPECT_EQ(usage.out.compare(0, 35, "usage: kestro_replay play <recordin"), 0) << usage.out;
}

TEST_F(Installed, ManualPageRendersWithoutWarnings) {
    if (!exists("/usr/bin/man")) GTEST_SKIP() << "man is not installed";
    const Outcome page = run("/usr/bin/env", {"MANWIDTH=80", "/usr/bin/man", "--warnings", "-l",
                                              at("/share/man/man1/kestro_coach.1")});
    EXPECT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(page.err, "");
    for (const char* section : {"NAME", "SYNOPSIS", "OPTIONS", "CONFIGURATION FILE", "OUTPUT",
                                "DEBUG LOG", "EXIT STATUS"}) {
        EXPECT_NE(page.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    }
}

}  // namespace
}  // namespace vesk
