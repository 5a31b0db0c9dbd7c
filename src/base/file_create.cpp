/*
 * Writes the bytes under a new temporary name beside the target, syncs them to disk, then moves
 * the file into place. replace_file_at renames it over the old name, while write_new_file_at tries
 * stem.ext, stem-1.ext and onward without ever replacing. A Temporary guard unlinks the temporary
 * on each return that has not set kept, so failures leave no temporary behind. The path forms open
 * the folder once as an O_PATH descriptor and pass it on, so every lookup is made relative to that
 * one folder.
 */
#include "base/file_create.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace base {

namespace {

constexpr int kMaxNumberedNames = 1000;

// An errno of 0 is reported as EIO, so a failure never reads as "Success".
std::string reason(int err) { return std::strerror(err != 0 ? err : EIO); }

// The name file_replace gives its temporaries, so the start-up sweep knows leftovers of both.
std::string temporary_name(std::string_view target) {
  // The process id and a counter together keep names apart across processes and calls: target
  // "a.json" in process 42 gives ".a.json.tmp-42-0", then ".a.json.tmp-42-1".
  static std::atomic<unsigned> counter{0};
  return "." + std::string(target) + ".tmp-" + std::to_string(::getpid()) + "-" +
         std::to_string(counter.fetch_add(1));
}

struct Temporary {
  int folder_fd = -1;
  std::string name;
  bool kept = false;
  ~Temporary() {
    if (!kept && !name.empty()) ::unlinkat(folder_fd, name.c_str(), 0);
  }
};

// A new file, so nothing another name points at; flushed to disk before it takes a name.
std::expected<void, std::string> write_temporary(Temporary& temporary, std::string_view target,
                                                 std::optional<mode_t> keep_mode,
                                                 std::span<const std::uint8_t> bytes) {
  temporary.name = temporary_name(target);
  const int fd = ::openat(temporary.folder_fd, temporary.name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    // The name is cleared so the guard never unlinks a file that this call did not create, such as
    // one that made O_EXCL fail.
    temporary.name.clear();
    return std::unexpected(reason(err));
  }
  int err = 0;
  std::size_t done = 0;
  while (err == 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 counts as EIO, so the loop cannot spin without progress.
    if (n <= 0) err = n < 0 ? errno : EIO;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  // The old mode is set before the rename, so the new file never appears under the target's name
  // with other permissions.
  if (err == 0 && keep_mode && ::fchmod(fd, *keep_mode) != 0) err = errno;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  // The file is closed even after an error, but only the first error is reported.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return std::unexpected(reason(err));
  return {};
}

}  // namespace

std::expected<void, std::string> replace_file_at(int folder_fd, const std::string& name,
                                                 std::span<const std::uint8_t> bytes) {
  std::optional<mode_t> mode;
  struct stat existing {};
  // AT_SYMLINK_NOFOLLOW inspects a link itself rather than what it points to; masking with 07777
  // keeps the permission, setuid, setgid and sticky bits.
  if (::fstatat(folder_fd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(existing.st_mode)) return std::unexpected(std::string("symbolic link"));
    if (!S_ISREG(existing.st_mode)) return std::unexpected(std::string("not a regular file"));
    mode = existing.st_mode & 07777;
  } else if (errno != ENOENT) {
    return std::unexpected(reason(errno));
  }
  Temporary temporary;
  temporary.folder_fd = folder_fd;
  if (auto written = write_temporary(temporary, name, mode, bytes); !written) return written;
  // renameat swaps the name in one step, so readers see the old content or the new; if it fails,
  // the guard removes the temporary.
  if (::renameat(folder_fd, temporary.name.c_str(), folder_fd, name.c_str()) != 0) {
    return std::unexpected(reason(errno));
  }
  temporary.kept = true;
  return {};
}

std::expected<std::string, std::string> write_new_file_at(int folder_fd, std::string_view stem,
                                                          std::string_view extension,
                                                          std::span<const std::uint8_t> bytes) {
  // The temporary is named after the first candidate, so leftovers are recognized by the same
  // pattern.
  const std::string first = std::string(stem) + "." + std::string(extension);
  Temporary temporary;
  temporary.folder_fd = folder_fd;
  if (auto written = write_temporary(temporary, first, std::nullopt, bytes); !written) {
    return std::unexpected(written.error());
  }
  for (int n = 0; n < kMaxNumberedNames; ++n) {
    const std::string name =
        n == 0 ? first : std::string(stem) + "-" + std::to_string(n) + "." + std::string(extension);
    // RENAME_NOREPLACE fails with EEXIST when the name is taken, so two writers cannot both claim
    // the same name.
    if (::renameat2(folder_fd, temporary.name.c_str(), folder_fd, name.c_str(), RENAME_NOREPLACE) ==
        0) {
      temporary.kept = true;
      return name;
    }
    // A file system without the flag: a hard link never replaces a name either, and the
    // temporary's own name then goes.
    if (errno == EINVAL &&
        ::linkat(folder_fd, temporary.name.c_str(), folder_fd, name.c_str(), 0) == 0) {
      return name;
    }
    // A taken name moves on to the next number; any other failure of renameat2 or linkat ends the
    // call.
    if (errno != EEXIST) return std::unexpected(reason(errno));
  }
  // All 1000 names, stem.ext and stem-1.ext through stem-999.ext, were taken.
  return std::unexpected(std::string("no free file name for ") + first);
}

std::expected<void, std::string> replace_file_in(const std::filesystem::path& folder,
                                                 const std::string& name,
                                                 std::span<const std::uint8_t> bytes) {
  // O_PATH gives a descriptor used only as an anchor for the *at calls, without opening the folder
  // for reading.
  const int folder_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) {
    const int err = errno;
    // errno is saved before the message is built, so building the text cannot change the number
    // reported.
    return std::unexpected(reason(err) + " (os error " + std::to_string(err) + ")");
  }
  auto written = replace_file_at(folder_fd, name, bytes);
  ::close(folder_fd);
  return written;
}

std::expected<std::string, std::string> write_new_file(const std::filesystem::path& folder,
                                                       std::string_view stem,
                                                       std::string_view extension,
                                                       std::span<const std::uint8_t> bytes) {
  const int folder_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  // Unlike replace_file_in, this failure carries no "(os error N)" suffix.
  if (folder_fd < 0) return std::unexpected(reason(errno));
  auto written = write_new_file_at(folder_fd, stem, extension, bytes);
  ::close(folder_fd);
  return written;
}

}  // namespace base
