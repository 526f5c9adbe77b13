#pragma once

// The server's parameter and player type messages as recorded in tests/data/.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/replay/capture_file.h"

namespace vesk {
namespace testing_data {

// The recordings whose coach spoke protocol 9.4 and received the named form.
inline const std::vector<std::string>& namedFormRecordings() {
    static const std::vector<std::string> files = {
        "match-v9.4-realtime.cap",
        "match-v9.4-realtime.opponent-coach.cap",
        "match-v9.4-synch.cap",
        "match-v9.4-synch.opponent-coach.cap",
        "full-match-synch.cap.gz",
        "full-match-synch.opponent-coach.cap.gz",
        "compression.cap",
        "compression-levels.cap",
        "handshake-errors-commands.cap",
        "handshake-errors-init.cap",
    };
    return files;
}

// The recordings whose coach spoke protocol 18, the newest form of the current server.
inline const std::vector<std::string>& protocol18Recordings() {
    static const std::vector<std::string> files = {"match-v18-synch.cap", "playmodes-v18.cap"};
    return files;
}

// Every text the server sent in the recording that begins with the prefix.
inline std::vector<std::string> serverMessages(const std::string& file, const std::string& prefix) {
    std::vector<CapturedDatagram> records;
    std::string error;
    EXPECT_TRUE(readCaptureFile(std::string(VESK_TEST_DATA_DIR) + "/" + file, records, error))
        << error;
    std::vector<std::string> texts;
    for (const CapturedDatagram& d : records) {
        if (d.from_server && d.text.compare(0, prefix.size(), prefix) == 0) {
            texts.push_back(d.text);
        }
    }
    return texts;
}

// The first such text; empty (with a test failure) when there is none.
inline std::string firstServerMessage(const std::string& file, const std::string& prefix) {
    const std::vector<std::string> texts = serverMessages(file, prefix);
    EXPECT_FALSE(texts.empty()) << file << " has no " << prefix;
    return texts.empty() ? std::string() : texts.front();
}

}  // namespace testing_data
}  // namespace vesk
