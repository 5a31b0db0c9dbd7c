#pragma once
// Stands in for a full disk: while it lives, writing a file past `bytes` fails part way
// through the write, as it would when the disk fills up. On Linux the system's own file size
// limit does it (EFBIG); Windows has none, so the file writes' own failure point (ENOSPC).
#include <cstddef>

#if defined(_WIN32)
#include "base/native_file.hpp"
#else
#include <sys/resource.h>

#include <csignal>
#endif

namespace testing_support {

#if defined(_WIN32)

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes) { base::fail_writes_past(bytes); }
  ~FileSizeLimit() { base::fail_writes_past(std::nullopt); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};

#else

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes) {
    previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;  // the hard limit stays, so the old one can be restored
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previous_signal_)(int) = nullptr;
};

#endif

}  // namespace testing_support
