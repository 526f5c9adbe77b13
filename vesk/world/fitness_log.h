#pragma once

// Writes the fitness estimate of every player after every view as CSV, in the columns of the
// server's own game log turned into a table (cycle,stopped,side,unum,type,stamina,effort,
// recovery,capacity), so that users can plot it beside the game log. The coach agent owns one
// when --fitness_log names a file.

#include <cstdio>
#include <memory>
#include <string>

namespace vesk {

class GlobalWorldModel;

class FitnessLog {
  public:
    static const char HEADER[];

    // Creates the file and writes the header line. False, with the file closed, when it cannot
    // be created.
    bool open(std::string const& path);
    bool isOpen() const { return M_file != nullptr; }
    // One row per player with an estimate, at the world model's time as the coach counts it:
    // that of its latest view, or of the end of the match. Nothing before the first view.
    void write(GlobalWorldModel const& world);

  private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> M_file;
};

}  // namespace vesk
