/*
 * Checks the zlib compressor and decompressor with recorded traffic, with a separate reference
 * implementation, and with damaged or oversized input. A message is a complete stream of its own
 * that ends in a sync flush instead of a final block, so Z_BUF_ERROR is the normal result here and
 * not a failure. Most tests send several messages through one object, because state left over from
 * one message would spoil the next. The buffers are sized by the first message, grow when needed,
 * never shrink and stop at MAX_BUFFER_SIZE.
 */
#include "vesk/network/gzcompressor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "tests/network/zlib_reference.h"
#include "tools/replay/capture_file.h"

namespace vesk {
namespace {

const std::string DATA = VESK_TEST_DATA_DIR;

// The NUL counts as part of the message: "(think)" becomes 8 bytes, and the inflated text must
// contain the NUL as well.
std::string withNul(const std::string& text) { return text + '\0'; }

// Keeps only the records that carry compressed bytes. An unreadable file is a non-fatal failure
// here, because ASSERT_TRUE cannot be used in a function that returns a value; the callers' checks
// on counts or emptiness then fail too.
std::vector<CapturedDatagram> compressedDatagrams(const std::string& file) {
    std::vector<CapturedDatagram> records;
    std::string error;
    EXPECT_TRUE(readCaptureFile(DATA + "/" + file, records, error)) << error;
    std::vector<CapturedDatagram> compressed;
    for (const CapturedDatagram& d : records) {
        if (!d.compressed.empty()) {
            compressed.push_back(d);
        }
    }
    return compressed;
}

TEST(GZDecompressor, InflatesEveryRecordedDatagramOnItsOwn) {
    struct Case {
        const char* file;
        size_t from_server;
        size_t from_coach;
    } const cases[] = {
        {"compression.cap", 1178, 36},
        {"compression-levels.cap", 737, 181},
    };
    for (const Case& c : cases) {
        // One decompressor for the whole recording: each datagram must start a stream of its own.
        GZDecompressor decompressor;
        size_t server = 0;
        size_t coach = 0;
        for (const CapturedDatagram& d : compressedDatagrams(c.file)) {
            (d.from_server ? server : coach) += 1;
            std::string text;
            const int result = decompressor.decompress(d.compressed.data(),
                                                       static_cast<int>(d.compressed.size()), text);
            // With no final block the inflater never reaches a stream end; it runs out of input,
            // which zlib reports as Z_BUF_ERROR.
            ASSERT_EQ(result, Z_BUF_ERROR) << c.file << " at " << d.time << ": " << d.text;
            ASSERT_EQ(text, withNul(d.text)) << c.file << " at " << d.time;
        }
        // The exact counts keep the test from passing on a recording that yielded too few
        // datagrams or none.
        EXPECT_EQ(server, c.from_server) << c.file;
        EXPECT_EQ(coach, c.from_coach) << c.file;
    }
}

TEST(GZCompressor, EachCommandIsAStreamOfItsOwnThatAStandardInflaterReads) {
    // The second header byte holds a two-bit compression class and makes the header a multiple of
    // 31: 0x78da is 30938, or 31 * 998. It shows only the class, so levels 7 to 9 all give 0xda.
    // Out-of-range requests must land in the nearest class: 12 in that of 9, and -3 in that of 1.
    struct Case {
        int level;            // asked for
        unsigned char flags;  // second header byte of the level in force
    } const cases[] = {
        {1, 0x01}, {6, 0x9c}, {9, 0xda}, {0, 0x01}, {12, 0xda}, {-3, 0x01},
    };
    const std::vector<std::string> commands = {
        "(init KESTRO_base (version 9.4))",
        "(team_graphic (0 0 \"8 8 2 1\" \".\tc #FFFFFF\" \"#\tc #000000\" \"########\"))",
        "(change_player_type 11 17)",
        "(say (freeform \"(player_types (1 0)(2 -1)(3 4)(4 -1)(5 2)(6 -1)(7 3)(8 -1))\"))",
        "",
    };
    for (const Case& c : cases) {
        GZCompressor compressor(c.level);
        // All commands share one compressor, so a header on each datagram proves that the stream
        // was restarted. The empty command still compresses one byte, its NUL.
        for (const std::string& command : commands) {
            const std::string input = withNul(command);
            std::string datagram;
            EXPECT_EQ(compressor.compress(input.data(), static_cast<int>(input.size()), datagram),
                      Z_BUF_ERROR);
            // Two header bytes and the four bytes of the flush marker; the indexing and substr()
            // below rely on this minimum.
            ASSERT_GE(datagram.size(), 6u);
            EXPECT_EQ(static_cast<unsigned char>(datagram[0]), 0x78) << c.level;
            EXPECT_EQ(static_cast<unsigned char>(datagram[1]), c.flags) << c.level;
            // Ended by a sync flush: an empty stored block, no final block, no checksum.
            EXPECT_EQ(datagram.substr(datagram.size() - 4), std::string("\0\0\xff\xff", 4));
            std::string text;
            EXPECT_EQ(test::referenceInflate(datagram, text), Z_OK) << command;
            EXPECT_EQ(text, input) << c.level;
        }
    }
}

// The header is written once per stream, so a changed class byte shows that the new level took
// effect with the very next message. An out-of-range level such as 42 is still answered with Z_OK.
TEST(GZCompressor, SetLevelChangesTheLevelOfTheNextMessage) {
    struct Case {
        int level;
        unsigned char flags;
    } const cases[] = {{3, 0x5e}, {9, 0xda}, {1, 0x01}, {42, 0xda}, {0, 0x01}};
    GZCompressor compressor(6);
    for (const Case& c : cases) {
        EXPECT_EQ(compressor.setLevel(c.level), Z_OK);
        std::string datagram;
        // Length 7 takes in the literal's terminating NUL.
        compressor.compress("(done)", 7, datagram);
        ASSERT_GE(datagram.size(), 2u);
        EXPECT_EQ(static_cast<unsigned char>(datagram[1]), c.flags) << c.level;
    }
}

TEST(GZCompressor, SizesItsBufferFromTheFirstMessageAndKeepsIt) {
    GZCompressor compressor(6);
    EXPECT_EQ(compressor.bufferSize(), 0);
    std::string text(100, 'a');
    std::string datagram;
    compressor.compress(text.data(), 100, datagram);
    EXPECT_EQ(compressor.bufferSize(), 113);
    compressor.compress("(done)", 7, datagram);
    EXPECT_EQ(compressor.bufferSize(), 113);

    // Incompressible text needs more than the first buffer: it grows by halves and stays.
    std::mt19937 random(7);
    // Random bytes do not compress, so the output is longer than the 1000 bytes put in and cannot
    // fit in 113. The fixed seed gives the same bytes on every run.
    std::string noise(1000, '\0');
    for (char& ch : noise) {
        ch = static_cast<char>(random());
    }
    ASSERT_EQ(compressor.compress(noise.data(), 1000, datagram), Z_BUF_ERROR);
    std::string back;
    test::referenceInflate(datagram, back);
    // Growing happens in the middle of a stream, so the round trip checks that no output was lost
    // or repeated on the way.
    EXPECT_EQ(back, noise);
    const int grown = compressor.bufferSize();
    EXPECT_GT(grown, 1000);
    compressor.compress("(done)", 7, datagram);
    EXPECT_EQ(compressor.bufferSize(), grown);
}

TEST(GZDecompressor, SizesItsBufferFromTheFirstDatagramAndGrowsByHalves) {
    const std::string think = test::referenceDeflate(withNul("(think)"), 6);
    const std::string view = test::referenceDeflate(withNul(std::string(5000, 'v')), 6);
    GZDecompressor decompressor;
    std::string text;
    decompressor.decompress(think.data(), static_cast<int>(think.size()), text);
    EXPECT_EQ(text, withNul("(think)"));
    // The first datagram sets the buffer to twice its compressed size, although 5000 equal letters
    // need far more than that later.
    int size = static_cast<int>(think.size()) * 2;
    EXPECT_EQ(decompressor.bufferSize(), size);

    ASSERT_EQ(decompressor.decompress(view.data(), static_cast<int>(view.size()), text),
              Z_BUF_ERROR);
    EXPECT_EQ(text, withNul(std::string(5000, 'v')));
    // Repeats the expected growth up to the 5001 bytes of text and NUL. Integer halves round down:
    // 2296 grows to 3444 and then to 5166, where it stops.
    while (size < 5001) {
        size += size / 2;
    }
    EXPECT_EQ(decompressor.bufferSize(), size);
    decompressor.decompress(think.data(), static_cast<int>(think.size()), text);
    EXPECT_EQ(text, withNul("(think)"));
    EXPECT_EQ(decompressor.bufferSize(), size);  // never shrinks
}

TEST(GZDecompressor, BadInputYieldsTheTextInflatedBeforeTheFault) {
    // A stored block "(see_global 1" followed by a stored block whose length check is broken.
    const std::string first = "(see_global 1";
    std::string broken("\x78\x01", 2);
    // A stored block is a type byte, a two-byte length with the low byte first, and the complement
    // of that length. The 13 characters here give 0d 00 and f2 ff. The strings are built with
    // explicit lengths because they contain NUL bytes.
    broken += std::string("\x00", 1) + static_cast<char>(first.size()) + '\0' +
              static_cast<char>(~first.size()) + '\xff' + first;
    // The length 5 would need the complement fa ff; 00 00 makes the inflater stop here, after the
    // first block has already been output.
    broken += std::string("\x00\x05\x00\x00\x00junk!", 10);

    const std::vector<CapturedDatagram> recorded = compressedDatagrams("compression.cap");
    ASSERT_FALSE(recorded.empty());
    // Points into recorded, which must stay alive and unchanged for the rest of the test.
    const CapturedDatagram* view = nullptr;
    for (const CapturedDatagram& d : recorded) {
        if (d.text.rfind("(see_global", 0) == 0) {
            view = &d;
            break;
        }
    }
    ASSERT_NE(view, nullptr);

    // The plain text fails at the header check already: "(i" is 0x2869, or 10345, which leaves 22
    // when divided by 31. The halved datagram contains no fault and merely ends early, so its
    // result is the same Z_BUF_ERROR as for a whole one.
    struct Case {
        const char* name;
        std::string datagram;
        int result;
        std::string text;  // exactly, or the prefix of the recorded text when empty below
        bool prefix_of_view;
    } const cases[] = {
        {"broken second block", broken, Z_DATA_ERROR, first, false},
        {"plain text", "(init l ok)", Z_DATA_ERROR, "", false},
        {"cut in half", view->compressed.substr(0, view->compressed.size() / 2), Z_BUF_ERROR, "",
         true},
        {"nothing", "", Z_BUF_ERROR, "", false},
    };
    GZDecompressor decompressor;
    for (const Case& c : cases) {
        // Old content shows whether the call replaces the string even when nothing could be
        // inflated.
        std::string text = "stale";
        EXPECT_EQ(
            decompressor.decompress(c.datagram.data(), static_cast<int>(c.datagram.size()), text),
            c.result)
            << c.name;
        if (c.prefix_of_view) {
            // An empty string is a prefix of any text, so the comparison below would prove nothing
            // without this.
            EXPECT_FALSE(text.empty()) << c.name;
            EXPECT_EQ(view->text.compare(0, text.size(), text), 0) << c.name;
        } else {
            EXPECT_EQ(text, c.text) << c.name;
        }
        // The stream is fit for the next datagram.
        decompressor.decompress(view->compressed.data(), static_cast<int>(view->compressed.size()),
                                text);
        EXPECT_EQ(text, withNul(view->text)) << "after " << c.name;
    }
}

TEST(GZDecompressor, StopsAtItsBufferBoundWhateverTheDatagramClaims) {
    // About a thousandfold: a small datagram that would inflate to twice the bound.
    const std::string zeros(2 * GZDecompressor::MAX_BUFFER_SIZE, '\0');
    const std::string bomb = test::referenceDeflate(zeros, 9);
    ASSERT_LT(bomb.size(), 8192u);
    GZDecompressor decompressor;
    std::string text;
    // Reaching the bound gives Z_MEM_ERROR, which tells it apart from the normal Z_BUF_ERROR. The
    // text inflated so far is kept and must be a true, non-empty prefix.
    EXPECT_EQ(decompressor.decompress(bomb.data(), static_cast<int>(bomb.size()), text),
              Z_MEM_ERROR);
    EXPECT_LE(text.size(), static_cast<size_t>(GZDecompressor::MAX_BUFFER_SIZE));
    EXPECT_GT(text.size(), 0u);
    EXPECT_EQ(text, zeros.substr(0, text.size()));
    EXPECT_LE(decompressor.bufferSize(), GZDecompressor::MAX_BUFFER_SIZE);
}

// Unlike the decompressor, which hands over what it has, the compressor must clear its output when
// it hits the bound, so no truncated stream is left in the datagram.
TEST(GZCompressor, AMessageBeyondItsBufferBoundComesOutEmpty) {
    std::mt19937 random(11);
    std::string noise(GZCompressor::MAX_BUFFER_SIZE + 1000, '\0');
    for (char& ch : noise) {
        ch = static_cast<char>(random());
    }
    GZCompressor compressor(6);
    std::string datagram = "stale";
    EXPECT_EQ(compressor.compress(noise.data(), static_cast<int>(noise.size()), datagram),
              Z_MEM_ERROR);
    EXPECT_EQ(datagram, "");
    // And the next message is whole again.
    EXPECT_EQ(compressor.compress("(done)", 7, datagram), Z_BUF_ERROR);
    std::string text;
    test::referenceInflate(datagram, text);
    EXPECT_EQ(text, std::string("(done)\0", 7));
}

}  // namespace
}  // namespace vesk
