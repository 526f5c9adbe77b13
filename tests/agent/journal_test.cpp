#include "vesk/agent/journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vesk {
namespace {

struct Written {
    Journal::Kind kind;
    std::string data;
};

// A short journal of every kind, one entry empty.
const std::vector<Written> SHORT = {
    {Journal::SENT, std::string("(init ALPHA (version 9.4))\0", 27)},
    {Journal::RECEIVED_FIRST, std::string("(init l ok)\0", 12)},
    {Journal::PEER, std::string("\x7f\0\0\x01\x17\x72", 6)},
    {Journal::RECEIVED, std::string("\x78\x9c\0\xff", 4)},
    {Journal::TIMED_ACTION, ""},
    {Journal::RESUMED, "9 2"},
};

std::string framed(const std::vector<Written>& entries, std::vector<size_t>* ends = nullptr) {
    std::string bytes;
    for (const Written& w : entries) {
        bytes += Journal::frame(w.kind, w.data.data(), w.data.size());
        if (ends) ends->push_back(bytes.size());
    }
    return bytes;
}

void expectEntries(const std::vector<Journal::Entry>& got, size_t count) {
    ASSERT_EQ(got.size(), count);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(got[i].kind, SHORT[i].kind) << i;
        EXPECT_EQ(got[i].data, SHORT[i].data) << i;
    }
}

TEST(Journal, WhatIsAppendedLoadsBackInOrderAndFreshEmptiesTheFile) {
    TempDir dir;
    const std::string path = dir.file("journal");
    ::close(::open(path.c_str(), O_CREAT | O_WRONLY, 0600));
    {
        Journal journal;
        ASSERT_TRUE(journal.open(path, true));
        for (const Written& w : SHORT) ASSERT_TRUE(journal.append(w.kind, w.data));
    }
    std::vector<Journal::Entry> entries;
    ASSERT_TRUE(Journal::load(path, entries));
    expectEntries(entries, SHORT.size());

    // Reopened to go on, it appends; reopened fresh, it starts empty.
    {
        Journal journal;
        ASSERT_TRUE(journal.open(path, false));
        ASSERT_TRUE(journal.append(Journal::TIMED_ACTION, ""));
    }
    entries.clear();
    ASSERT_TRUE(Journal::load(path, entries));
    EXPECT_EQ(entries.size(), SHORT.size() + 1);
    {
        Journal journal;
        ASSERT_TRUE(journal.open(path, true));
    }
    entries.clear();
    ASSERT_TRUE(Journal::load(path, entries));
    EXPECT_TRUE(entries.empty());

    // The keeper makes the file: a journal never creates one.
    Journal missing;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(missing.open(dir.file("none"), true));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(missing.append(Journal::TIMED_ACTION, ""));
}

// A death mid-write leaves a journal cut at any byte: the reading keeps exactly the entries
// that are whole.
TEST(Journal, ACutJournalIsReadUpToItsLastWholeEntry) {
    std::vector<size_t> ends;
    const std::string bytes = framed(SHORT, &ends);
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= cut) ++whole;
        std::vector<Journal::Entry> entries;
        EXPECT_EQ(Journal::parse(bytes.data(), cut, entries), whole == 0 ? 0 : ends[whole - 1])
            << cut;
        expectEntries(entries, whole);
    }
}

// A garbled entry, wherever the fault lies in it, ends the reading at the entry before it.
TEST(Journal, AGarbledEntryEndsTheReadingAtTheEntryBefore) {
    std::vector<size_t> ends;
    const std::string bytes = framed(SHORT, &ends);
    struct Case {
        const char* what;
        size_t offset;  // within the fourth entry (one with a payload)
        char value;
    };
    const Case cases[] = {
        {"length grown", 0, 0x05}, {"length beyond the limit", 3, 0x7f},
        {"unknown kind", 4, 'Q'},  {"another known kind", 4, Journal::SENT},
        {"checksum", 6, 0x00},     {"payload", Journal::HEADER_SIZE + 1, 'x'},
    };
    for (const Case& c : cases) {
        std::string garbled = bytes;
        char& byte = garbled[ends[2] + c.offset];
        byte = (byte == c.value ? static_cast<char>(c.value ^ 1) : c.value);
        std::vector<Journal::Entry> entries;
        EXPECT_EQ(Journal::parse(garbled.data(), garbled.size(), entries), ends[2]) << c.what;
        expectEntries(entries, 3);
    }
}

}  // namespace
}  // namespace vesk
