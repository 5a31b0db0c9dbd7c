#include "base/regular_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace base {

namespace {

using Kind = RegularFileError::Kind;

// In the shape of every other file failure of ours: "<description> (os error N)".
RegularFileError failure(Kind kind, int err) {
  if (err == 0) err = EIO;
  return {kind, std::generic_category().message(err) + " (os error " + std::to_string(err) + ")"};
}

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

// The name is looked at before it is opened, so a FIFO or device is never opened at all; the
// open itself refuses a link put there in between, and the two must be the same file.
std::expected<void, RegularFileError> open_regular(const std::filesystem::path& path,
                                                   Descriptor& file, struct stat& opened) {
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0) {
    return std::unexpected(failure(errno == ENOENT ? Kind::Missing : Kind::Refused, errno));
  }
  if (S_ISLNK(named.st_mode))
    return std::unexpected(RegularFileError{Kind::Refused, "symbolic link"});
  if (!S_ISREG(named.st_mode)) {
    return std::unexpected(RegularFileError{Kind::Refused, "not a regular file"});
  }
  file.fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file.fd < 0) {
    return std::unexpected(failure(errno == ENOENT ? Kind::Missing : Kind::Refused, errno));
  }
  if (::fstat(file.fd, &opened) != 0) return std::unexpected(failure(Kind::Refused, errno));
  if (!S_ISREG(opened.st_mode) || opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
    return std::unexpected(RegularFileError{Kind::Refused, "not a regular file"});
  }
  return {};
}

std::expected<std::vector<std::uint8_t>, RegularFileError> read_all(int fd, const struct stat& st,
                                                                    std::size_t max_bytes) {
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    return std::unexpected(failure(Kind::Refused, EFBIG));
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(failure(Kind::Refused, errno));
    if (n == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (static_cast<std::size_t>(n) > max_bytes - bytes.size()) {
      return std::unexpected(failure(Kind::Refused, EFBIG));
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, RegularFileError> read_regular_file(
    const std::filesystem::path& path, std::size_t max_bytes) {
  Descriptor file;
  struct stat opened {};
  if (auto ok = open_regular(path, file, opened); !ok) return std::unexpected(ok.error());
  return read_all(file.fd, opened, max_bytes);
}

ClaimedFile::ClaimedFile(ClaimedFile&& other) noexcept
    : bytes(std::move(other.bytes)), handle_(std::exchange(other.handle_, -1)) {}

ClaimedFile& ClaimedFile::operator=(ClaimedFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    bytes = std::move(other.bytes);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

// Closing the descriptor drops the lock.
ClaimedFile::~ClaimedFile() {
  if (handle_ >= 0) ::close(handle_);
}

std::expected<ClaimedFile, RegularFileError> claim_regular_file(const std::filesystem::path& path,
                                                                std::size_t max_bytes) {
  Descriptor file;
  struct stat opened {};
  if (auto ok = open_regular(path, file, opened); !ok) return std::unexpected(ok.error());
  // flock, not fcntl's record locks: those of one process do not exclude each other, and
  // closing any descriptor of the file would drop them.
  if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      return std::unexpected(RegularFileError{Kind::Held, "held by another"});
    return std::unexpected(failure(Kind::Refused, errno));
  }
  // A holder removes the file before it lets go: a claim that got the lock after that finds
  // the file unlinked, or another file under the name.
  struct stat now {};
  struct stat named {};
  if (::fstat(file.fd, &now) != 0 || now.st_nlink == 0 || ::lstat(path.c_str(), &named) != 0 ||
      named.st_ino != now.st_ino || named.st_dev != now.st_dev) {
    return std::unexpected(RegularFileError{Kind::Gone, "removed while it was held"});
  }
  auto bytes = read_all(file.fd, now, max_bytes);
  if (!bytes) return std::unexpected(bytes.error());
  ClaimedFile claimed;
  claimed.bytes = std::move(*bytes);
  claimed.handle_ = file.release();
  return claimed;
}

}  // namespace base
