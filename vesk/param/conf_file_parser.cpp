#include "vesk/param/conf_file_parser.h"

#include <cstdio>
#include <iostream>
#include <memory>

namespace vesk {

namespace {

const char* const BLANKS = " \t";

enum class LineResult { Read, End, TooLong, Failed };

// Reads one line, without its '\n', of at most max_length characters. The C stream gives up on
// a read that a signal interrupts (the file may be a FIFO or a terminal that waits for more),
// where a C++ file stream would retry, so the reading ends and the caller sees the signal.
LineResult readLine(std::FILE* file, std::string& line, std::string::size_type max_length) {
    line.clear();
    int c;
    while ((c = std::getc(file)) != EOF) {
        if (c == '\n') {
            return LineResult::Read;
        }
        if (line.size() >= max_length) {
            return LineResult::TooLong;
        }
        line.push_back(static_cast<char>(c));
    }
    if (std::ferror(file)) {
        return LineResult::Failed;
    }
    return line.empty() ? LineResult::End : LineResult::Read;
}

bool isComment(const std::string& line) {
    const std::string::size_type first = line.find_first_not_of(BLANKS);
    if (first == std::string::npos) {
        return true;
    }
    return line[first] == '#' || line[first] == ';' || line.compare(first, 2, "//") == 0;
}

// Copies the blank-separated word starting at or after pos; pos moves past it.
std::string nextWord(const std::string& line, std::string::size_type& pos) {
    const std::string::size_type begin = line.find_first_not_of(BLANKS, pos);
    if (begin == std::string::npos) {
        pos = line.size();
        return std::string();
    }
    std::string::size_type end = line.find_first_of(BLANKS, begin);
    if (end == std::string::npos) {
        end = line.size();
    }
    pos = end;
    return line.substr(begin, end - begin);
}

}  // namespace

ConfFileParser::ConfFileParser(const std::string& file_path, const std::string& delimiters,
                               const std::string& section)
    : M_file_path(file_path), M_delimiters(delimiters), M_section(section) {}

bool ConfFileParser::parse(ParamMap& param_map) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(M_file_path.c_str(), "r"),
                                                               &std::fclose);
    if (!file) {
        std::cerr << "***ERROR*** ConfFileParser. "
                  << "Failed to open config file [" << M_file_path << "]" << std::endl;
        return false;
    }

    std::string line;
    int line_count = 0;
    LineResult result;
    while ((result = readLine(file.get(), line, MAX_LINE_LENGTH)) == LineResult::Read) {
        ++line_count;
        if (isComment(line)) {
            continue;
        }

        const std::string::size_type delim = line.find_first_of(M_delimiters);
        if (delim != std::string::npos) {
            line[delim] = ' ';
        }

        std::string::size_type pos = 0;
        const std::string name = nextWord(line, pos);
        const std::string value = nextWord(line, pos);
        if (name.empty()) {
            continue;
        }

        const ParamPtr param = param_map.findLongName(name);
        if (!param) {
            continue;
        }
        if (!param->analyze(value)) {
            std::cerr << "***ERROR*** ConfFileParser. "
                      << "Parse error at line " << line_count << " name=[" << name << "] value=["
                      << value << "]" << std::endl;
        }
    }

    if (result != LineResult::End) {
        std::cerr << "***ERROR*** ConfFileParser. "
                  << "Parser did not reach the end of file. [" << M_file_path << "]" << std::endl;
    }
    return true;
}

}  // namespace vesk
