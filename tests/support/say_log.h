#pragma once

// Reads the companion files of the recorded matches that say what each player said
// (tests/data/*.say-ALPHA.jsonl, plain or gzipped): one JSON object per say, with the text and
// every piece decoded by the players' own codec.

#include <map>
#include <string>
#include <vector>

namespace vesk {

struct SayPiece {
    int offset = 0;     // where the piece starts in the text
    std::string piece;  // its characters
    std::string kind;   // ball, pass, our_intercept, ..., ball_player
    // Every other field of the decoded value, numbers as one-element lists, pairs as two.
    std::map<std::string, std::vector<double>> values;
};

struct SayRecord {
    long cycle = 0;
    std::string team;
    int unum = 0;
    std::string text;
    std::string note;
    bool heard_by_coach = false;
    std::vector<SayPiece> decoded_all;
    bool stopped = false;  // decoding stopped before the end of the text
    int stop_offset = 0;
    std::string stop_reason;
};

// Reads every record of the file. False, with error set, when the file cannot be read or a line
// is not the JSON this reader knows.
bool readSayLog(const std::string& path, std::vector<SayRecord>& out, std::string& error);

}  // namespace vesk
