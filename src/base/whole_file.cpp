#include "base/whole_file.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "base/app_error.hpp"
#include "base/file_read.hpp"
#include "base/native_file.hpp"

namespace base {

namespace {
// errno may stay 0 after a short read or write; EIO then stands for "unknown".
AppError io_error(int err) {
  return app_error_from_io(std::error_code(err != 0 ? err : EIO, std::generic_category()));
}
}  // namespace

std::expected<std::vector<std::uint8_t>, AppError> read_whole_file(
    const std::filesystem::path& path, std::size_t max_bytes) {
  auto text = base::read_file(path, max_bytes);
  if (!text) return std::unexpected(app_error_from_io(text.error()));
  return std::vector<std::uint8_t>(text->begin(), text->end());
}

std::expected<void, AppError> write_whole_file(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> bytes) {
  errno = 0;
  std::FILE* file = base::open_file(path, "wb");
  if (file == nullptr) return std::unexpected(io_error(errno));
  int err = base::write_bytes(
      file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (std::fclose(file) != 0 && err == 0) err = errno != 0 ? errno : EIO;
  if (err != 0) {
    // A partial file (an empty one on a full disk) is worth nothing to anyone who finds it.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return std::unexpected(io_error(err));
  }
  return {};
}

}  // namespace base
