#include "base/file_read.hpp"

#include <cerrno>
#include <cstdio>

namespace shell {

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  // errno may stay 0 after a short read; EIO then stands for "unknown".
  auto error = [](int err) {
    return std::error_code(err != 0 ? err : EIO, std::generic_category());
  };
  // A pipe would block the reader and a device might never end: only files and folders (whose
  // read fails at once) are opened.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
      !std::filesystem::is_directory(status)) {
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  }
  errno = 0;
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) return std::unexpected(error(errno));
  std::string bytes;
  char chunk[64 * 1024];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  const bool failed = std::ferror(file) != 0;
  const int err = errno;
  std::fclose(file);
  if (failed) return std::unexpected(error(err));
  return bytes;
}

}  // namespace shell
