#include "base/file_replace.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#if defined(__unix__)
#include <unistd.h>
#endif

namespace shell {
namespace fs = std::filesystem;

namespace {

std::string failure(std::string_view what, const fs::path& path, int err) {
  return std::string(what) + " " + path.string() + ": " + std::generic_category().message(err);
}

// Unique within the process and across processes writing the same folder.
fs::path temporary_beside(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  std::string name = "." + target.filename().string() + ".tmp";
#if defined(__unix__)
  name += "-" + std::to_string(::getpid());
#endif
  name += "-" + std::to_string(counter.fetch_add(1));
  return target.parent_path() / name;
}

std::expected<void, std::string> write_and_flush(const fs::path& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.string().c_str(), "wbx");
  if (file == nullptr) return std::unexpected(failure("cannot create", path, errno));
  // errno may stay 0 after a short write; EIO then stands for "unknown".
  auto error_now = [] { return errno != 0 ? errno : EIO; };
  int err = 0;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) err = error_now();
  if (err == 0 && std::fflush(file) != 0) err = error_now();
#if defined(__unix__)
  // Without this a power loss right after the rename can leave an empty file.
  if (err == 0 && ::fsync(::fileno(file)) != 0) err = error_now();
#endif
  if (std::fclose(file) != 0 && err == 0) err = error_now();
  if (err != 0) return std::unexpected(failure("cannot write", path, err));
  return {};
}

}  // namespace

std::expected<void, std::string> replace_file(const fs::path& target, std::string_view bytes) {
  std::error_code ec;
  const fs::path folder = target.parent_path();
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected("cannot create folder " + folder.string() + ": " + ec.message());
  }
  const fs::path temporary = temporary_beside(target);
  if (auto written = write_and_flush(temporary, bytes); !written) {
    fs::remove(temporary, ec);
    return written;
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return std::unexpected("cannot replace " + target.string() + ": " + ec.message());
  }
  return {};
}

}  // namespace shell
