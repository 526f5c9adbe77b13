// The visual sensor against the frozen copy of the parser it replaced: every view of every
// recording, and views broken in every way the fuzzer and the replay tool's garbler break them,
// must read into the same figures to the bit, the same team names and the same reports.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/reference_global_visual_sensor.h"
#include "tools/replay/capture_file.h"
#include "tools/replay/garbler.h"
#include "vesk/world/global_visual_sensor.h"

namespace vesk {
namespace {

std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof(b));
    return b;
}

// The report lines without their source line numbers, which differ between the two units.
std::string withoutLineNumbers(std::string text) {
    std::string const unit = "global_visual_sensor ";
    for (std::size_t at = text.find(unit); at != std::string::npos; at = text.find(unit, at + 1)) {
        std::size_t const digits = at + unit.size();
        std::size_t const end = text.find_first_not_of("0123456789", digits);
        text.replace(digits, (end == std::string::npos ? text.size() : end) - digits, "#");
    }
    return text;
}

// Parses text from a buffer of exactly its size, so that the sanitizer build catches any read
// past the end; returns what the parse wrote to standard error.
template <typename Sensor>
std::string parseInto(Sensor& sensor, std::string const& text, double version) {
    std::unique_ptr<char[]> buffer(new char[text.size() + 1]);
    std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
    std::ostringstream err;
    std::streambuf* const saved = std::cerr.rdbuf(err.rdbuf());
    sensor.parse(buffer.get(), version, GameTime(7, 1));
    std::cerr.rdbuf(saved);
    return withoutLineNumbers(err.str());
}

// Everything the coach reads of a sensor, as text with each double's bits, so that one
// comparison shows the first difference, -0.0 against 0.0 and NaNs included.
template <typename Sensor>
std::string readings(Sensor const& s) {
    std::ostringstream os;
    os << std::hex << s.time() << " kick marks " << s.marksKickers() << " ball "
       << bits(s.ball().pos().x) << ' ' << bits(s.ball().pos().y) << ' ' << bits(s.ball().vel().x)
       << ' ' << bits(s.ball().vel().y) << " names [" << s.teamNameLeft() << "] ["
       << s.teamNameRight() << "]\n";
    for (GlobalPlayerObject const& p : s.players()) {
        os << p.side() << ' ' << p.unum() << ' ' << p.goalie() << ' ' << bits(p.pos().x) << ' '
           << bits(p.pos().y) << ' ' << bits(p.vel().x) << ' ' << bits(p.vel().y) << ' '
           << bits(p.body().degree()) << ' ' << bits(p.face().degree()) << ' ' << p.pointtoCycle()
           << ' ' << bits(p.pointtoAngle().degree()) << ' ' << p.tackleCycle() << ' ' << p.kicked()
           << p.foulCharged() << p.yellowCard() << p.redCard() << '\n';
    }
    return os.str();
}

// Two sensors that have read the same views so far: each reads text, and both must agree.
class SideBySide {
  public:
    // False (with a test failure naming what) when the two differ.
    bool read(std::string const& text, double version, std::string const& what) {
        std::string const got = parseInto(M_sensor, text, version);
        std::string const want = parseInto(M_reference, text, version);
        EXPECT_EQ(got, want) << what << ": " << text;
        EXPECT_EQ(readings(M_sensor), readings(M_reference)) << what << ": " << text;
        ++M_views;
        M_reports += want.empty() ? 0 : 1;
        return got == want && readings(M_sensor) == readings(M_reference);
    }
    int views() const { return M_views; }
    int reports() const { return M_reports; }

  private:
    GlobalVisualSensor M_sensor;
    ReferenceGlobalVisualSensor M_reference;
    int M_views = 0;
    int M_reports = 0;
};

bool isView(std::string const& text) {
    return text.compare(0, 12, "(see_global ") == 0 || text.compare(0, 5, "(see ") == 0 ||
           text.compare(0, 9, "(ok look ") == 0;
}

std::vector<std::string> viewsOf(std::string const& path) {
    std::vector<CapturedDatagram> records;
    std::string error;
    EXPECT_TRUE(readCaptureFile(path, records, error)) << error;
    std::vector<std::string> views;
    for (CapturedDatagram const& d : records) {
        if (d.from_server && isView(d.text)) views.push_back(d.text);
    }
    return views;
}

std::vector<std::string> recordings() {
    std::vector<std::string> files;
    for (auto const& entry : std::filesystem::directory_iterator(VESK_TEST_DATA_DIR)) {
        std::string const name = entry.path().filename().string();
        auto const endsWith = [&name](std::string const& tail) {
            return name.size() > tail.size() &&
                   name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
        };
        if (endsWith(".cap") || endsWith(".cap.gz")) files.push_back(entry.path().string());
    }
    return files;
}

// Every view of every recording in both grammars (the other one fails on the ball, with its
// report), as protocol 6 and protocol 18 (which marks kickers): one pair of sensors per
// recording and grammar, so that the team names carried from view to view are compared too.
TEST(GlobalVisualSensorReferenceTest, EveryRecordedViewReadsAsBefore) {
    int views = 0;
    int files = 0;
    for (std::string const& file : recordings()) {
        std::vector<std::string> const texts = viewsOf(file);
        files += texts.empty() ? 0 : 1;
        for (double const version : {6.0, 18.0}) {
            SideBySide both;
            for (std::string const& text : texts) {
                if (!both.read(text, version, file)) return;
            }
            views += both.views();
        }
    }
    EXPECT_GE(files, 15);
    EXPECT_GT(views, 60000);
}

// One recorded view broken at random: bytes replaced by the grammar's own characters (digits,
// signs, points, exponents, blanks of every kind, parentheses, quotes, flags), cut out,
// repeated or cut short, as the fuzzer mutates its seeds.
std::string mutated(std::string text, std::mt19937& random) {
    static char const ALPHABET[] = "0123456789-+.eE \t\n\v()\"gkftyrpb_xX\x80\xff";
    int const changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes && !text.empty(); ++i) {
        std::size_t const at = random() % text.size();
        std::size_t const length = 1 + random() % 12;
        switch (random() % 5) {
            case 0:
            case 1:
                text[at] = ALPHABET[random() % (sizeof(ALPHABET) - 1)];
                break;
            case 2:
                text.erase(at, length);
                break;
            case 3:
                text.insert(at, text.substr(at, length));
                break;
            default:
                text.resize(at);
                break;
        }
    }
    return text;
}

TEST(GlobalVisualSensorReferenceTest, BrokenViewsReadAsBefore) {
    struct Source {
        char const* file;
        double version;
    } const sources[] = {
        {"match-v9.4-realtime.cap", 9.4},
        {"match-v18-synch.cap", 18.0},
        {"old-protocols-v7.cap", 7.0},
        {"old-protocols-v6.cap", 6.0},
    };
    std::mt19937 random(20261215);
    Garbler garbler(31337);
    for (Source const& source : sources) {
        std::vector<std::string> const texts =
            viewsOf(std::string(VESK_TEST_DATA_DIR) + "/" + source.file);
        ASSERT_FALSE(texts.empty()) << source.file;
        SideBySide both;
        for (std::size_t i = 0; i < texts.size(); i += 3) {
            for (int round = 0; round < 8; ++round) {
                if (!both.read(mutated(texts[i], random), source.version, source.file)) return;
            }
            if (!both.read(garbler.next(texts[i]), source.version, source.file)) return;
            // A good view between the broken ones, as in a match.
            if (!both.read(texts[i], source.version, source.file)) return;
        }
        // Most broken views are reported; some break only what a view may hold anyway.
        EXPECT_GT(both.reports(), both.views() / 3) << source.file;
    }
}

// Texts written to the edges of the grammar, where a reader of numbers or names by hand is
// most likely to differ.
TEST(GlobalVisualSensorReferenceTest, EdgesOfTheGrammarReadAsBefore) {
    std::string const head = "(see_global 1 ((g r) 52.5 0) ((g l) -52.5 0) ";
    char const* const balls[] = {
        "((b) 1 2 3 4)",
        "((b) -0 -0.0 +0 -.0)",
        "((b) .5 5. +.5 -5.)",
        "((b) 1e5 1E-5 1e+5 1e)",
        "((b) 1e-400 1e400 -1e-330 4.9e-324)",
        "((b) 1234567890123456789012 0.0000000000000000000000001 9007199254740993 1)",
        "((b) inf -inf nan -nan(1))",
        "((b) 0x10 1,5 1..5 --1)",
        "((b) ++1 +-1 -+1 + 1)",
        "((b)\t1\n2\v3\f4\r)",
        "((b)\r1 \r2\r\r3 4)",
        "((b)1 2 3 4)",
        "((b) 1 2 3 4",
        "((b) 1 2 3 ",
        "((b) 1 2 3 -",
        "((b) 1 2 3 .",
    };
    char const* const players[] = {
        "((p \"A\" 1 goalie) 1 2 3 4 5 6) ((p \"B\" 2) 1 2 3 4 5 6)",
        "((p \"A\" 2147483647) 1 2 3 4 5 6) ((p \"A\" -2147483648) 1 2 3 4 5 6)",
        "((p \"A\" 2147483648) 1 2 3 4 5 6)",
        "((p \"A\" 0000000001) 1 2 3 4 5 6) ((p \"A\" +1) 1 2 3 4 5 6)",
        "((p \"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234\" 1) 1 2 3 4 5 6)",
        "((p \"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\" 1) 1 2 3 4 5 6)",
        "((p ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456 1) 1 2 3 4 5 6)",
        "((p \"A\" 1) 1 2 3 4 5 6 k t f y r 45) ((p \"B\" 1) 1 2 3 4 5 6 1e1 t)",
        "((p \"A\" 1) 1 2 3 4 5 6 k\tt) ((p \"B\" 1) 1 2 3 4 5 6 \t45)",
        "((p \"A\" 1) 1 2 3 4 5 6 +45 -.5 5.)",
        "((p \"A\" 1) 1 2 3 4 5 6 45x)",
        "((p \"A\" 1) -0.00280735 -0.000147684 12345678.5 -1.00129e-39 2.23461e-05 9.99e-13)",
        "((p \"A\" 1) 1 2 3 4 5 6) ((p \"B\" 1) 1 2 3 4 5 6) ((p \"C\" 1) 1 2 3 4 5 6)",
        "((p  \"A\"  1  goalie ) 1 2 3 4 5 6)",
        "((p \"A\" 1 goalie) 1 2 3 4 5",
    };
    for (double const version : {6.0, 9.4, 18.0}) {
        SideBySide both;
        for (char const* ball : balls) {
            for (char const* player : players) {
                std::string const text = head + ball + " " + player + ")";
                if (!both.read(text, version, "edges")) return;
                std::string grammar6 = text;
                for (auto const& [from, to] :
                     {std::pair<std::string, std::string>{"((p ", "((player "},
                      {"((b)", "((ball)"},
                      {"((g ", "((goal "}}) {
                    for (std::size_t at = grammar6.find(from); at != std::string::npos;
                         at = grammar6.find(from, at + to.size())) {
                        grammar6.replace(at, from.size(), to);
                    }
                }
                if (!both.read(grammar6, version, "edges")) return;
            }
        }
    }
}

}  // namespace
}  // namespace vesk
