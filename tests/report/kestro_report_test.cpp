// kestro_report end to end: the record of a fitness match made by kestro_replay, its page
// checked in a real headless browser, a record cut off mid-line, and bad inputs; the page of a
// live match with the truth from the server's game log alone, and game logs of other matches.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tools/measure/truth_file.h"

namespace vesk {
namespace {

const std::string DATA = VESK_TEST_DATA_DIR;
const std::string RECORDING = DATA + "/fitness-v18-synch.cap.gz";
const std::string TRUTH = DATA + "/fitness-v18-synch.truth.json";
const std::string FITNESS = DATA + "/fitness-v18-synch.fitness.csv.gz";

std::string reportBinary() { return VESK_BINARY_DIR "/kestro_report"; }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The browser on the PATH; empty when there is none.
std::string chromium() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/chromium";
        if (!dir.empty() && std::filesystem::exists(candidate)) return candidate;
    }
    return "";
}

struct Finished {
    int status;
    std::string out;
    std::string err;
};

Finished run(const std::string& program, const std::vector<std::string>& args,
             double timeout = 60) {
    ChildProcess child;
    std::string error;
    if (!child.start(program, args, &error)) return {-1, "", error};
    const int status = child.wait(timeout);
    return {status, child.stdoutText(), child.stderrText()};
}

// The record of the fitness match, made once for every test of the file.
class KestroReportTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        S_dir = new TempDir();
        S_record = S_dir->file("fitness-v18.jsonl");
        const Finished made =
            run(replayBinary(), {"match-record", RECORDING, "--out", S_record}, 120);
        ASSERT_EQ(made.status, 0) << made.err;
    }
    static void TearDownTestSuite() {
        delete S_dir;
        S_dir = nullptr;
    }

    // What the record holds, counted here from its lines and not by the page's own code.
    static std::vector<std::string> recordLines() {
        std::vector<std::string> lines;
        std::istringstream in(readFile(S_record));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    TempDir dir;
    static TempDir* S_dir;
    static std::string S_record;
};

TempDir* KestroReportTest::S_dir = nullptr;
std::string KestroReportTest::S_record;

// The opponents' types that became known: each change to a definite type after a player's
// first line, which is the default every player starts with.
size_t typesKnown(const std::vector<std::string>& lines) {
    std::set<int> seen;
    size_t known = 0;
    for (const std::string& line : lines) {
        int unum = 0, type = 0;
        const size_t at = line.find("\"k\":\"type\",\"side\":\"r\"");
        if (at == std::string::npos ||
            std::sscanf(line.c_str() + at,
                        "\"k\":\"type\",\"side\":\"r\",\"unum\":%9d,\"type\":%9d", &unum,
                        &type) != 2) {
            continue;
        }
        if (seen.insert(unum).second) continue;
        if (type >= 0) ++known;
    }
    return known;
}

// Decodes an 8-bit RGB or RGBA PNG and counts its distinct colours, up to limit.
size_t pngColours(const std::string& png, size_t limit, std::string& error) {
    if (png.size() < 8 || png.compare(1, 3, "PNG") != 0) {
        error = "not a PNG";
        return 0;
    }
    auto be32 = [&png](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    uint32_t width = 0, height = 0;
    int channels = 0;
    std::string idat;
    for (size_t at = 8; at + 8 <= png.size();) {
        const uint32_t length = be32(at);
        const std::string type = png.substr(at + 4, 4);
        if (at + 12 + length > png.size()) break;
        if (type == "IHDR") {
            width = be32(at + 8);
            height = be32(at + 12);
            const int depth = png[at + 16], colour = png[at + 17];
            channels = depth == 8 && colour == 2 ? 3 : depth == 8 && colour == 6 ? 4 : 0;
        } else if (type == "IDAT") {
            idat += png.substr(at + 8, length);
        }
        at += 12 + length;
    }
    if (channels == 0 || width == 0 || height == 0) {
        error = "not an 8-bit RGB(A) PNG";
        return 0;
    }
    const size_t stride = size_t(width) * channels;
    std::vector<unsigned char> raw((stride + 1) * height);
    uLongf size = raw.size();
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) !=
            Z_OK ||
        size != raw.size()) {
        error = "bad image data";
        return 0;
    }
    // Undo the rows' filters in place.
    std::vector<unsigned char> prev(stride, 0);
    std::set<uint32_t> colours;
    for (uint32_t y = 0; y < height; ++y) {
        unsigned char* row = &raw[y * (stride + 1)];
        const int filter = row[0];
        unsigned char* px = row + 1;
        for (size_t i = 0; i < stride; ++i) {
            const int a = i >= size_t(channels) ? px[i - channels] : 0;
            const int b = prev[i];
            const int c = i >= size_t(channels) ? prev[i - channels] : 0;
            int add = 0;
            if (filter == 1) add = a;
            if (filter == 2) add = b;
            if (filter == 3) add = (a + b) / 2;
            if (filter == 4) {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                          pc = std::abs(p - c);
                add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            px[i] = static_cast<unsigned char>(px[i] + add);
        }
        prev.assign(px, px + stride);
        for (size_t x = 0; x < stride && colours.size() < limit; x += channels) {
            colours.insert((uint32_t(px[x]) << 16) | (uint32_t(px[x + 1]) << 8) | px[x + 2]);
        }
    }
    return colours.size();
}

// The page of the whole match with both truth files, opened in the browser: no error, one chart
// of each kind with the marks the record and the truth call for, and a picture that is not blank.
TEST_F(KestroReportTest, BrowserShowsEveryChartWithItsMarks) {
    const std::string browser = chromium();
    if (browser.empty()) GTEST_SKIP() << "no chromium on the PATH";
    const std::string page = dir.file("page.html");
    const Finished made =
        run(reportBinary(), {S_record, "--truth", TRUTH, "--fitness-truth", FITNESS, "-o", page});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");

    const std::string html = readFile(page);
    // Self-contained: nothing to fetch, no script.
    EXPECT_EQ(count(html, "http"), 0u);
    EXPECT_EQ(count(html, "<script"), 0u);
    EXPECT_EQ(count(html, "src="), 0u);

    const std::vector<std::string> common = {
        "--headless=new",          "--no-sandbox",
        "--disable-gpu",           "--user-data-dir=" + dir.file("profile"),
        "--enable-logging=stderr", "--v=0"};
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--dump-dom", "file://" + page});
    const Finished dom = run(browser, args);
    ASSERT_EQ(dom.status, 0) << dom.err;
    // The browser reports the page's errors as console messages.
    EXPECT_EQ(count(dom.err, "CONSOLE"), 0u) << dom.err;
    EXPECT_EQ(count(dom.err, "Uncaught"), 0u) << dom.err;

    const std::map<std::string, size_t> charts = {
        {"timeline", 1}, {"types", 1},         {"fitness", 1}, {"formation", 2},
        {"heatmap", 22}, {"substitutions", 1}, {"messages", 1}};
    for (const auto& [chart, n] : charts) {
        EXPECT_EQ(count(dom.out, "data-chart=\"" + chart + "\""), n) << chart;
    }
    const std::vector<std::string> lines = recordLines();
    TruthMatch truth;
    std::string error;
    ASSERT_TRUE(readTruthMatch(TRUTH, truth, error)) << error;
    size_t true_periods = 0;
    for (const auto& [unum, periods] : truth.timeline['r']) true_periods += periods.size();
    const size_t subs = count(readFile(S_record), "\"k\":\"sub\"");
    const size_t says = count(readFile(S_record), "\"k\":\"say\"");
    const std::map<std::string, size_t> marks = {
        {"goal", size_t(truth.score_left + truth.score_right)},
        {"type-known", typesKnown(lines)},
        {"true-type", true_periods},
        {"sub", subs},
        {"sub-row", subs},
        {"sub-opponent", 3},  // the opponents' three substitutions after the kick-off
        {"message", says},
        {"player", 44},  // both teams in both halves
    };
    for (const auto& [mark, n] : marks) {
        EXPECT_EQ(count(dom.out, "data-mark=\"" + mark + "\""), n) << mark;
    }
    // A full-length match (6000 cycles) keeps its record well below 10 MB.
    EXPECT_LT(readFile(S_record).size(), size_t(10) << 20);
    EXPECT_EQ(subs, 10u);
    EXPECT_EQ(says, 6u);
    EXPECT_GT(typesKnown(lines), 10u);

    const std::string png = dir.file("page.png");
    args = common;
    args.insert(args.end(), {"--hide-scrollbars", "--window-size=1280,2000", "--screenshot=" + png,
                             "file://" + page});
    const Finished shot = run(browser, args);
    ASSERT_EQ(shot.status, 0) << shot.err;
    EXPECT_GE(pngColours(readFile(png), 50, error), 50u) << error;
}

// A coach killed mid-match leaves its record cut in a line: the page shows what came before.
TEST_F(KestroReportTest, DrawsTheRecordOfAMatchCutShort) {
    const std::string text = readFile(S_record);
    const size_t cut = text.find("\"k\":\"pos\"", text.size() / 2) + 20;
    const std::string record = dir.file("cut.jsonl");
    std::ofstream(record, std::ios::binary) << text.substr(0, cut);
    const std::string page = dir.file("cut.html");
    const Finished made = run(reportBinary(), {record, "--truth", TRUTH, "-o", page});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string html = readFile(page);
    EXPECT_NE(html.find("before the end of the match"), std::string::npos);
    EXPECT_NE(html.find("</html>"), std::string::npos);
}

// Bad input: one error line, status 1, and no page, whole or partial, left behind.
TEST_F(KestroReportTest, RefusesBadInputWithOneLineAndNoPage) {
    const std::string text = readFile(S_record);
    const std::string garbled = dir.file("garbled.jsonl");
    std::string broken = text;
    broken.replace(text.find("\"k\":\"mode\""), 10, "\"k\":mode\"");
    std::ofstream(garbled, std::ios::binary) << broken;
    const size_t garbled_line = count(text.substr(0, text.find("\"k\":\"mode\"")), "\n") + 1;

    const std::string page = dir.file("bad.html");
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{garbled, "-o", page},
         garbled + ": line " + std::to_string(garbled_line) + ": not a JSON object"},
        {{dir.file("none.jsonl"), "-o", page}, "cannot read " + dir.file("none.jsonl")},
        {{S_record, "--truth", DATA + "/full-match-synch.truth.json", "-o", page},
         DATA + "/full-match-synch.truth.json: not the match of " + S_record +
             ": score 5 - 0, the record's 10 - 1"},
        {{S_record, "--truth", DATA + "/match-v18-synch.truth.json", "-o", page},
         DATA + "/match-v18-synch.truth.json: not the match of " + S_record +
             ": halves of 300 cycles, the record's 3000"},
        {{S_record, "--fitness-truth", DATA + "/fitness-v9.4-synch.fitness.csv.gz", "-o", page},
         DATA + "/fitness-v9.4-synch.fitness.csv.gz: not the match of " + S_record +
             ": player l2 never had type 11"},
        {{S_record, "--truth", RECORDING, "-o", page},
         RECORDING + ": not JSON: bad value at byte 0"},
        {{S_record, "-o", dir.file("no/such/dir.html")},
         "cannot write " + dir.file("no/such/dir.html")},
    };
    for (const auto& c : cases) {
        const Finished made = run(reportBinary(), c.args);
        EXPECT_EQ(made.status, 1) << c.error;
        EXPECT_EQ(made.err, "kestro_report: " + c.error + "\n");
        EXPECT_FALSE(std::filesystem::exists(page)) << c.error;
    }
    // Nothing else was left in the directory either: no temporary page.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++files;
        EXPECT_EQ(entry.path().extension(), ".jsonl") << entry.path();
    }
    EXPECT_EQ(files, 1u);
}

// A live match against the real server (tests/data/live-press): the coach's record and the
// server's game log, each gzipped as the folder keeps them.
class KestroReportGameLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        record = dir.file("press.jsonl");
        std::ofstream(record, std::ios::binary) << inflated(LIVE + "/coach-ALPHA.jsonl.gz");
    }

    static std::string inflated(const std::string& path) {
        gzFile file = gzopen(path.c_str(), "rb");
        std::string text;
        if (!file) return text;
        char chunk[65536];
        int n = 0;
        while ((n = gzread(file, chunk, sizeof(chunk))) > 0) text.append(chunk, n);
        gzclose(file);
        return text;
    }

    // The live match's game log with each of the edits applied to its text, into a file.
    std::string editedLog(const std::string& name,
                          const std::vector<std::pair<std::string, std::string>>& edits) {
        std::string text = inflated(LIVE + "/match.rcg.gz");
        for (const auto& [from, to] : edits) {
            for (size_t at = text.find(from); at != std::string::npos;
                 at = text.find(from, at + to.size())) {
                text.replace(at, from.size(), to);
            }
        }
        const std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    const std::string LIVE = DATA + "/live-press";
    TempDir dir;
    std::string record;
};

// Everything the truth files would give comes from the game log: the opponents' true type
// periods (11 players, two of them substituted after the kick-off) and the true stamina and
// capacity of all 22.
TEST_F(KestroReportGameLogTest, DrawsTheTruthOfALiveMatchFromItsGameLog) {
    const std::string page = dir.file("page.html");
    const Finished made =
        run(reportBinary(), {record, "--game-log", LIVE + "/match.rcg.gz", "-o", page});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    const std::string html = readFile(page);
    EXPECT_NE(html.find("True player types from the server's game log. True fitness from the "
                        "server's game log."),
              std::string::npos);
    EXPECT_EQ(count(html, "data-mark=\"true-type\""), 13u);
    EXPECT_EQ(count(html, "data-mark=\"type-wrong\""), 0u);
    // The game log's stamina and capacity of each of the 22, drawn wide and pale.
    EXPECT_EQ(count(html, "<path fill=\"none\" stroke-width=\"5\" stroke-opacity=\"0.3\""), 44u);
}

// A game log of another match: other teams, other halves, or fewer cycles than the record.
TEST_F(KestroReportGameLogTest, RefusesTheGameLogOfAnotherMatch) {
    // Cut after the goal at cycle 281, so that the score still agrees.
    std::string text = inflated(LIVE + "/match.rcg.gz");
    const std::string cut = dir.file("cut.rcg");
    std::ofstream(cut, std::ios::binary) << text.substr(0, text.find("(show 501 "));
    const std::string other_teams = editedLog("teams.rcg", {{" ALPHA BETA ", " ALPHA GAMMA "}});
    const std::string page = dir.file("page.html");
    const std::string other = ": not the match of " + record + ": ";
    const struct {
        std::string log;
        std::string error;
    } cases[] = {
        {other_teams, other_teams + other + "teams ALPHA - GAMMA, the record's ALPHA - BETA"},
        {DATA + "/live-extra/match.rcg.gz",
         DATA + "/live-extra/match.rcg.gz" + other + "halves of 100 cycles, the record's 300"},
        {cut, cut + other + "500 cycles, the record's 600"},
        {DATA + "/fitness-v18-synch.truth.json",
         DATA + "/fitness-v18-synch.truth.json: not a game log of version 5 or 6"},
    };
    for (const auto& c : cases) {
        const Finished made = run(reportBinary(), {record, "--game-log", c.log, "-o", page});
        EXPECT_EQ(made.status, 1) << c.error;
        EXPECT_EQ(made.err, "kestro_report: " + c.error + "\n");
        EXPECT_FALSE(std::filesystem::exists(page)) << c.error;
    }
}

}  // namespace
}  // namespace vesk
