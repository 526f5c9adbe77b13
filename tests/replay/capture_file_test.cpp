/*
 * Checks the reader for recorded datagrams and its text helpers. readCaptureFile() turns a file,
 * plain or gzipped, into records and gives an error text when a line is broken. Recordings from
 * the test data fix the counts and the unescaping, while small files written on the spot provoke
 * the errors.
 */
#include "tools/replay/capture_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vesk {
namespace {

const std::string DATA = VESK_TEST_DATA_DIR;

size_t countServer(const std::vector<CapturedDatagram>& records, const std::string& prefix) {
    // compare() with a length looks only at the start of the text, and a text shorter than the
    // prefix simply does not match.
    return std::count_if(records.begin(), records.end(), [&](const CapturedDatagram& d) {
        return d.from_server && d.text.compare(0, prefix.size(), prefix) == 0;
    });
}

TEST(CaptureFile, ReadsRecordingsWithTheirDocumentedCounts) {
    struct Case {
        const char* file;
        size_t records;
        size_t views;
        size_t compressed;
    } const cases[] = {
        {"match-v9.4-realtime.cap", 3352, 985, 0},
        {"full-match-synch.cap.gz", 37627, 7098, 0},
        // SZ 1178 + CZ 36 datagrams are each one extra line in the file.
        {"compression.cap", 2454 - 1178 - 36, 344, 1178 + 36},
    };
    for (const Case& c : cases) {
        std::vector<CapturedDatagram> records;
        std::string error;
        ASSERT_TRUE(readCaptureFile(DATA + "/" + c.file, records, error)) << error;
        EXPECT_EQ(records.size(), c.records) << c.file;
        EXPECT_EQ(countServer(records, "(see_global "), c.views) << c.file;
        // A compressed line adds its bytes to a record instead of forming one: 2454 lines give
        // 1240 records, of which 1214 carry compressed bytes.
        const size_t compressed =
            std::count_if(records.begin(), records.end(),
                          [](const CapturedDatagram& d) { return !d.compressed.empty(); });
        EXPECT_EQ(compressed, c.compressed) << c.file;
    }
}

TEST(CaptureFile, UnescapesTabsAndNewlines) {
    std::vector<CapturedDatagram> records;
    std::string error;
    ASSERT_TRUE(readCaptureFile(DATA + "/handshake-errors-commands.cap", records, error)) << error;
    const auto names = std::find_if(records.begin(), records.end(), [](const CapturedDatagram& d) {
        return d.from_server && d.text.rfind("(ok team_names", 0) == 0;
    });
    ASSERT_NE(names, records.end());
    EXPECT_EQ(names->text, "(ok team_names (team l ALPHA) (team r BETA))\n");
    const auto tile = std::find_if(records.begin(), records.end(), [](const CapturedDatagram& d) {
        return !d.from_server && d.text.rfind("(team_graphic (", 0) == 0;
    });
    ASSERT_NE(tile, records.end());
    EXPECT_NE(tile->text.find(".\tc #FFFFFF"), std::string::npos);
}

TEST(CaptureFile, EscapeAndBase64RoundTrip) {
    // The zero byte is added as a char, because inside the literal it would end the string there.
    const std::string text = std::string("a\\b\nc\td") + '\0' + "\x7f";
    std::string back;
    ASSERT_TRUE(unescapeCaptureText(escapeCaptureText(text), back));
    EXPECT_EQ(back, text);
    // Lengths of one, two and three bytes need two, one and no padding signs.
    for (const std::string s : {"", "x", "xy", "xyz", "hello world\n"}) {
        ASSERT_TRUE(decodeBase64(encodeBase64(s), back));
        EXPECT_EQ(back, s);
    }
    // A round trip alone would also pass with a wrong alphabet, so one encoded text is fixed.
    EXPECT_EQ(encodeBase64("xy"), "eHk=");
}

TEST(CaptureFile, ReportsBrokenLines) {
    const char* const cases[] = {"0.1 S bad \\q escape\n", "zzz S (x)\n", "0.1 Q (x)\n",
                                 "0.1 SZ !!!\n"};
    for (const char* content : cases) {
        const std::string path = ::testing::TempDir() + "/broken.cap";
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("0.0 C (init A (version 9.4))\n", f);
        std::fputs(content, f);
        // Closing writes out the buffered text before the file is read.
        std::fclose(f);
        std::vector<CapturedDatagram> records;
        std::string error;
        EXPECT_FALSE(readCaptureFile(path, records, error)) << content;
        EXPECT_NE(error.find(":2:"), std::string::npos) << error;
        EXPECT_EQ(records.size(), 1u);
    }
}

}  // namespace
}  // namespace vesk
