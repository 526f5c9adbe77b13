// kestro_hear: reads the lines a player heard (the whole "(hear ...)" texts, one a line) from
// the files named or standard input and prints each fitness message of the coach as one line
// of JSON. Other lines and the coach's other messages are skipped; a malformed coach message
// is reported with its line, and makes the exit status 1 once every line is read.

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "kestro_hearing/hearing.h"

namespace {

const char USAGE[] =
    "usage: kestro_hear [FILE...]\n"
    "Prints one JSON line for each fitness message of the coach among the heard lines of the\n"
    "files (standard input when none is named, or for -).\n"
    "exit status: 0 all read; 1 a malformed coach message, a file that cannot be read or a bad\n"
    "option.\n";

// Returns false when some line was malformed.
bool readLines(std::istream& in, const std::string& name) {
    bool good = true;
    std::string line;
    for (long number = 1; std::getline(in, line); ++number) {
        const kestro_hearing::Heard heard = kestro_hearing::hear(line);
        if (heard.kind == kestro_hearing::Kind::FITNESS) {
            std::cout << kestro_hearing::toJson(heard) << '\n';
        } else if (heard.kind == kestro_hearing::Kind::ERROR) {
            std::cout.flush();
            std::cerr << "kestro_hear: " << name << ':' << number << ": " << heard.error
                      << std::endl;
            good = false;
        }
    }
    return good;
}

}  // namespace

int main(int argc, char** argv) {
    bool good = true;
    if (argc == 1) return readLines(std::cin, "standard input") ? 0 : 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << USAGE;
            return 0;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            std::cerr << "kestro_hear: unknown option " << arg << '\n' << USAGE;
            return 1;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "-") {
            good = readLines(std::cin, "standard input") && good;
            continue;
        }
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            std::cerr << "kestro_hear: cannot read " << name << ": " << std::strerror(errno)
                      << std::endl;
            good = false;
            continue;
        }
        good = readLines(in, name) && good;
    }
    std::cout.flush();
    return good ? 0 : 1;
}
