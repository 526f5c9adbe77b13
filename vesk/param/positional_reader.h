#pragma once

// Reads the positional form of the server's "server_param", "player_param" and "player_type"
// messages (protocols before 8): a leading word, then blank-separated values in a fixed order,
// each extracted straight into its variable. ServerParam, PlayerParam and PlayerType use it.

#include <initializer_list>
#include <sstream>
#include <string>

namespace vesk {

class PositionalReader {
  public:
    // Skips the leading word, which is not examined. A null message reads as an empty one.
    explicit PositionalReader(const char* msg) : M_in(msg ? msg : "") {
        std::string leading_word;
        M_in >> leading_word;
    }

    // A value that does not convert leaves its variable alone and stops the reading: the later
    // values are not read.
    template <typename T>
    void values(std::initializer_list<T*> variables) {
        for (T* variable : variables) {
            T value;
            if (M_in >> value) {
                *variable = value;
                ++M_count;
            }
        }
    }

    // Flags are sent as the integers 0 and 1.
    void flags(std::initializer_list<bool*> variables) {
        for (bool* variable : variables) {
            int value;
            if (M_in >> value) {
                *variable = (value != 0);
                ++M_count;
            }
        }
    }

    // Values the reader has no use for.
    template <typename T>
    void skip(int count) {
        T ignored;
        for (int i = 0; i < count && M_in >> ignored; ++i) {
            ++M_count;
        }
    }

    // True while every value so far was read and the text goes on after the last one.
    bool good() const { return M_in.good(); }

    // The values read so far, skipped ones included.
    int count() const { return M_count; }

  private:
    std::istringstream M_in;
    int M_count = 0;
};

}  // namespace vesk
