#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "shell/linux/single_instance.hpp"
#include "shell/paths.hpp"

namespace shell::linux_backend {

std::expected<bool, std::string> hold_instance_lock(const std::string& identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::filesystem::path folder =
      runtime != nullptr && runtime[0] == '/' ? std::filesystem::path(runtime) : app_data_dir();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected("cannot create " + folder.string() + ": " + ec.message());
  const std::filesystem::path path = folder / (identifier + ".lock");
  // Close-on-exec: a restart after an update must find the lock free again.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected("cannot open " + path.string() + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return false;
    return std::unexpected("cannot lock " + path.string() + ": " + std::strerror(err));
  }
  // The descriptor stays open for the life of the process; the kernel drops the lock at exit.
  return true;
}

}  // namespace shell::linux_backend
