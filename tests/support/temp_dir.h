#pragma once

// A directory of the test's own under /tmp, removed with everything in it along with the
// object.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vesk {

class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/vesk_test_XXXXXX";
        if (::mkdtemp(pattern) != nullptr) M_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!M_path.empty()) std::filesystem::remove_all(M_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Empty when the directory could not be made.
    const std::string& path() const { return M_path; }
    bool ok() const { return !M_path.empty(); }
    std::string file(const std::string& name) const { return M_path + "/" + name; }

  private:
    std::string M_path;
};

}  // namespace vesk
