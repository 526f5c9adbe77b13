/*
 * Sends datagrams through zlib framing and capture files and back, and fails when the round trip
 * changes them. Recorded server traffic is inflated first; then fresh text is deflated to check
 * the framing and the refusals; last, records are written, the writer is closed, and the file is
 * read back. Payloads may end in a NUL byte that the text of a read record does not have, so the
 * comparisons allow for it.
 */
#include "tools/replay/capture_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/replay/capture_file.h"
#include "tools/replay/datagram_zlib.h"

namespace vesk {
namespace {

const std::string DATA = VESK_TEST_DATA_DIR;

TEST(DatagramZlib, InflatesTheRecordedServerDatagrams) {
    std::vector<CapturedDatagram> records;
    std::string error;
    ASSERT_TRUE(readCaptureFile(DATA + "/compression-levels.cap", records, error)) << error;
    size_t checked = 0;
    for (const CapturedDatagram& d : records) {
        // Datagrams sent plain have no compressed bytes; they are skipped and not counted.
        if (d.compressed.empty()) continue;
        std::string text;
        ASSERT_TRUE(inflateDatagram(d.compressed, 1 << 20, text)) << d.text;
        // The inflated text carries the message's NUL byte.
        EXPECT_EQ(text, d.text + '\0');
        ++checked;
    }
    // Without this count the loop would also pass on a recording with nothing compressed in it.
    EXPECT_EQ(checked, 737u + 181u);
}

TEST(DatagramZlib, EachDatagramIsAFreshStreamEndedByASyncFlush) {
    const std::string text = std::string("(see_global 12 ((b) 0 0 0 0))") + '\0';
    // zlib keeps a level class in the top two bits of the second header byte: 0x01 gives 0, 0x5e
    // gives 1, 0x9c gives 2, 0xda gives 3. Levels 0 and 1 therefore look alike.
    struct Case {
        int level;
        unsigned char second_header_byte;
    } const cases[] = {{0, 0x01}, {1, 0x01}, {3, 0x5e}, {6, 0x9c}, {9, 0xda}};
    for (const Case& c : cases) {
        std::string raw, back;
        ASSERT_TRUE(deflateDatagram(text, c.level, raw)) << c.level;
        // Two header bytes plus the four-byte flush marker make 6, which keeps the indexing and
        // substr below in range.
        ASSERT_GE(raw.size(), 6u);
        EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0x78) << c.level;
        EXPECT_EQ(static_cast<unsigned char>(raw[1]), c.second_header_byte) << c.level;
        EXPECT_EQ(raw.substr(raw.size() - 4), std::string("\0\0\xff\xff", 4)) << c.level;
        ASSERT_TRUE(inflateDatagram(raw, 1 << 20, back)) << c.level;
        EXPECT_EQ(back, text);
    }
    std::string raw, back;
    EXPECT_FALSE(deflateDatagram(text, 10, raw));
    EXPECT_FALSE(deflateDatagram(text, -1, raw));
    ASSERT_TRUE(deflateDatagram(text, 6, raw));
    EXPECT_FALSE(inflateDatagram(raw, 10, back));  // would inflate past the limit
    EXPECT_FALSE(inflateDatagram("(eye on)", 1 << 20, back));
    EXPECT_FALSE(inflateDatagram(std::string(), 1 << 20, back));
    raw[5] = static_cast<char>(raw[5] ^ 0x55);
    std::string corrupt;
    // A stream ended by a sync flush has no checksum trailer, so inflate may accept the changed
    // byte. Either a failure or a different text will do.
    EXPECT_FALSE(inflateDatagram(raw, 1 << 20, corrupt) && corrupt == text);
}

TEST(CaptureWriter, WritesWhatTheReaderReadsBack) {
    for (const std::string name : {"written.cap", "written.cap.gz"}) {
        const std::string path = ::testing::TempDir() + "/" + name;
        const std::string names = "(ok team_names (team l ALPHA) (team r BETA))\n";
        // The tab, the quotes and the backslash must survive the file format's own notation.
        const std::string tile = "(team_graphic (1 1 \"8 8 1 1\" \".\tc None\" \"a\\b\"))";
        std::string raw;
        ASSERT_TRUE(deflateDatagram(names + '\0', 6, raw));
        CaptureWriter writer;
        std::string error;
        ASSERT_TRUE(writer.open(path, error)) << error;
        writer.write(0.0004, false, "(init ALPHA (version 9.4))" + std::string(1, '\0'));
        writer.write(1.25, true, names + '\0', raw);
        writer.write(2.0, false, tile);
        // An empty datagram still makes a record, the fourth one counted below.
        writer.write(3.5, true, std::string());
        ASSERT_TRUE(writer.close());

        std::vector<CapturedDatagram> records;
        ASSERT_TRUE(readCaptureFile(path, records, error)) << error;
        ASSERT_EQ(records.size(), 4u) << name;
        EXPECT_EQ(records[0].text, "(init ALPHA (version 9.4))");
        EXPECT_FALSE(records[0].from_server);
        EXPECT_DOUBLE_EQ(records[1].time, 1.25);
        EXPECT_TRUE(records[1].from_server);
        EXPECT_EQ(records[1].text, names);
        EXPECT_EQ(records[1].compressed, raw);
        EXPECT_EQ(records[2].text, tile);
        EXPECT_TRUE(records[2].compressed.empty());
        EXPECT_EQ(records[3].text, "");
    }
    CaptureWriter writer;
    std::string error;
    EXPECT_FALSE(writer.open("/nonexistent-dir/x.cap", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vesk
