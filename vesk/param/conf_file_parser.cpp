#include "vesk/param/conf_file_parser.h"

#include <fstream>
#include <iostream>

namespace vesk {

namespace {

const char* const BLANKS = " \t";

enum class LineResult { Read, End, TooLong, Failed };

// std::getline with a bound: a line (without its '\n') longer than max_length is not read.
LineResult readLine(std::istream& is, std::string& line, std::string::size_type max_length) {
    line.clear();
    char c = '\0';
    while (is.get(c)) {
        if (c == '\n') {
            return LineResult::Read;
        }
        if (line.size() >= max_length) {
            return LineResult::TooLong;
        }
        line.push_back(c);
    }
    if (is.bad()) {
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
    std::ifstream fin(M_file_path.c_str());
    if (!fin.is_open()) {
        std::cerr << "***ERROR*** ConfFileParser. "
                  << "Failed to open config file [" << M_file_path << "]" << std::endl;
        return false;
    }

    std::string line;
    int line_count = 0;
    LineResult result;
    while ((result = readLine(fin, line, MAX_LINE_LENGTH)) == LineResult::Read) {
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
