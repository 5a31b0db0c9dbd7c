#include "base/whole_file.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace zevrik {

namespace {
// errno may stay 0 after a short read or write; EIO then stands for "unknown".
AppError io_error(int err) {
  return app_error_from_io(std::error_code(err != 0 ? err : EIO, std::generic_category()));
}
}  // namespace

std::expected<std::vector<std::uint8_t>, AppError> read_whole_file(const std::filesystem::path& path) {
  errno = 0;
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) return std::unexpected(io_error(errno));
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[64 * 1024];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  const bool failed = std::ferror(file) != 0;
  const int err = errno;
  std::fclose(file);
  if (failed) return std::unexpected(io_error(err));
  return bytes;
}

std::expected<void, AppError> write_whole_file(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> bytes) {
  errno = 0;
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (file == nullptr) return std::unexpected(io_error(errno));
  int err = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) err = errno != 0 ? errno : EIO;
  if (std::fclose(file) != 0 && err == 0) err = errno != 0 ? errno : EIO;
  if (err != 0) return std::unexpected(io_error(err));
  return {};
}

}  // namespace zevrik
