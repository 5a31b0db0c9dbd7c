// The Windows form of write_new_file: no openat or renameat2 there, so the folder is named by
// its path, the temporary is created with CREATE_NEW and renamed without replacing.
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file_create.hpp"
#include "base/native_file.hpp"

namespace base {

namespace {

constexpr int kMaxNumberedNames = 1000;

// An errno of 0 becomes EIO, so a failure that set no errno still gets a reason.
std::string reason(int err) { return std::strerror(err != 0 ? err : EIO); }

// The name is taken as UTF-8 through char8_t, so its bytes are not read in the system's narrow
// code page.
std::filesystem::path named(const std::filesystem::path& folder, std::string_view name) {
  return folder / std::u8string_view(reinterpret_cast<const char8_t*>(name.data()), name.size());
}

// The name file_replace gives its temporaries, so the start-up sweep knows leftovers of both.
std::string temporary_name(std::string_view target) {
  // Process id plus counter: target "a.json" in process 42 gives ".a.json.tmp-42-0", then
  // ".a.json.tmp-42-1".
  static std::atomic<unsigned> counter{0};
  return "." + std::string(target) + ".tmp-" + std::to_string(current_process_id()) + "-" +
         std::to_string(counter.fetch_add(1));
}

// A new file, flushed to disk before it takes its name.
std::expected<void, std::string> write_temporary(const std::filesystem::path& path,
                                                 std::span<const std::uint8_t> bytes) {
  // errno is cleared first, so a create_new_file failure that sets nothing maps to EIO through
  // reason.
  errno = 0;
  std::FILE* file = create_new_file(path);
  if (file == nullptr) return std::unexpected(reason(errno));
  int err = 0;
  // A short write takes errno, or EIO when errno is 0.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    err = errno != 0 ? errno : EIO;
  // A nonzero result from flush_to_disk counts as the failure.
  if (err == 0) err = flush_to_disk(file);
  if (std::fclose(file) != 0 && err == 0) err = errno != 0 ? errno : EIO;
  if (err != 0) return std::unexpected(reason(err));
  return {};
}

}  // namespace

std::expected<void, std::string> replace_file_in(const std::filesystem::path& folder,
                                                 const std::string& name,
                                                 std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    // A path that exists but is no folder leaves ec clear, so ENOENT is reported.
    const int err = ec ? ec.value() : ENOENT;
    return std::unexpected(reason(err) + " (os error " + std::to_string(err) + ")");
  }
  const auto target = named(folder, name);
  // symlink_status looks at the link itself; if it fails, ec is ignored and the target counts as
  // not existing.
  const auto status = std::filesystem::symlink_status(target, ec);
  if (std::filesystem::is_symlink(status)) return std::unexpected(std::string("symbolic link"));
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    return std::unexpected(std::string("not a regular file"));
  }
  const auto temporary = named(folder, temporary_name(name));
  if (auto written = write_temporary(temporary, bytes); !written) {
    std::filesystem::remove(temporary, ec);
    return written;
  }
  // std::filesystem::rename replaces an existing target; on failure the temporary is removed and
  // the library's message is returned.
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return std::unexpected(ec.message());
  }
  return {};
}

std::expected<std::string, std::string> write_new_file(const std::filesystem::path& folder,
                                                       std::string_view stem,
                                                       std::string_view extension,
                                                       std::span<const std::uint8_t> bytes) {
  const std::string first = std::string(stem) + "." + std::string(extension);
  // The temporary is named after the first candidate and lives in the same folder, so the rename
  // stays on one volume.
  const auto temporary = named(folder, temporary_name(first));
  if (auto written = write_temporary(temporary, bytes); !written) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return std::unexpected(written.error());
  }
  for (int n = 0; n < kMaxNumberedNames; ++n) {
    const std::string name =
        n == 0 ? first : std::string(stem) + "-" + std::to_string(n) + "." + std::string(extension);
    // MoveFileExW without MOVEFILE_REPLACE_EXISTING underneath: a taken name fails, EEXIST.
    if (::_wrename(temporary.c_str(), named(folder, name).c_str()) == 0) return name;
    // Any failure other than a taken name stops the search; errno is saved before _wunlink can
    // change it.
    if (errno != EEXIST) {
      const int err = errno;
      ::_wunlink(temporary.c_str());
      return std::unexpected(reason(err));
    }
  }
  ::_wunlink(temporary.c_str());
  return std::unexpected(std::string("no free file name for ") + first);
}

}  // namespace base
