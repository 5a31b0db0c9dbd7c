#include "base/file_read.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "base/native_file.hpp"

namespace base {

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path,
                                                      std::size_t max_bytes) {
  // errno may stay 0 after a short read; EIO then stands for "unknown".
  auto error = [](int err) {
    return std::error_code(err != 0 ? err : EIO, std::generic_category());
  };
  const auto too_large = std::make_error_code(std::errc::file_too_large);
  // A pipe would block the reader and a device might never end: only files and folders (whose
  // read fails at once) are opened.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
      !std::filesystem::is_directory(status)) {
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  }
  errno = 0;
  std::FILE* file = open_file(path, "rb");
  if (file == nullptr) return std::unexpected(error(errno));
  struct stat opened {};
  if (::fstat(::fileno(file), &opened) == 0 && S_ISREG(opened.st_mode) &&
      static_cast<std::uintmax_t>(opened.st_size) > max_bytes) {
    std::fclose(file);
    return std::unexpected(too_large);
  }
  std::string bytes;
  char chunk[64 * 1024];
  std::size_t got = 0;
  bool over = false;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    if (got > max_bytes - bytes.size()) {
      over = true;
      break;
    }
    bytes.append(chunk, got);
  }
  const bool failed = !over && std::ferror(file) != 0;
  const int err = errno;
  std::fclose(file);
  if (over) return std::unexpected(too_large);
  if (failed) return std::unexpected(error(err));
  return bytes;
}

}  // namespace base
