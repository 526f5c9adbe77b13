#pragma once

// A file of the test's own under /tmp holding the given bytes, removed with the object.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace vesk {

class TempFile {
  public:
    explicit TempFile(const std::string& content) {
        char path[] = "/tmp/vesk_test_XXXXXX";
        const int fd = ::mkstemp(path);
        if (fd >= 0) {
            ::close(fd);
        }
        M_path = path;
        std::ofstream(M_path, std::ios::binary) << content;
    }
    ~TempFile() { ::unlink(M_path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return M_path; }

  private:
    std::string M_path;
};

}  // namespace vesk
