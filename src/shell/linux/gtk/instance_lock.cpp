#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "shell/linux/gtk/single_instance.hpp"
#include "shell/paths.hpp"

namespace shell::linux_backend {

namespace {

// What the holder wrote: its process id, then the bus address it can be reached on.
ProfileLock holder_of(int fd) {
  ProfileLock lock;
  char text[4096];
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return lock;
  const std::string_view content(text, static_cast<std::size_t>(n));
  const auto end_of_pid = content.find('\n');
  lock.holder_pid = std::string(content.substr(0, end_of_pid));
  if (end_of_pid != std::string_view::npos) {
    std::string_view bus = content.substr(end_of_pid + 1);
    if (const auto end = bus.find('\n'); end != std::string_view::npos) bus = bus.substr(0, end);
    lock.holder_bus = std::string(bus);
  }
  return lock;
}

}  // namespace

std::expected<ProfileLock, std::string> hold_profile_lock(const std::string& bus_address) {
  const std::filesystem::path folder = app_data_dir();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected("cannot create " + folder.string() + ": " + ec.message());
  const std::filesystem::path path = folder / kProfileLockFile;
  // Close-on-exec: a restart after an update must find the lock free again.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected("cannot open " + path.string() + ": " + std::strerror(errno));
  // The kernel drops the lock when its holder ends, however it ends: a lock file left by a
  // crash holds nothing, so no age or process check is needed to tell a stale one.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ProfileLock lock;
    if (err == EWOULDBLOCK) lock = holder_of(fd);
    ::close(fd);
    if (err == EWOULDBLOCK) return lock;
    return std::unexpected("cannot lock " + path.string() + ": " + std::strerror(err));
  }
  const std::string content = std::to_string(::getpid()) + "\n" + bus_address + "\n";
  if (::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, content.data(), content.size(), 0) != static_cast<ssize_t>(content.size())) {
    // Held all the same; a second start then only cannot hand over.
  }
  // The descriptor stays open for the life of the process.
  ProfileLock lock;
  lock.held = true;
  return lock;
}

}  // namespace shell::linux_backend
