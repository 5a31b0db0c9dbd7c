/*
 * Finds the running program's file through /proc/self/exe and its command line through
 * /proc/self/cmdline, and restarts the program with execv in place of this process.
 * restart_process returns a reason only when execv fails.
 */
#include "shell/linux/plugins/process_control.hpp"

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace shell::linux_backend {

std::expected<std::filesystem::path, std::string> current_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("cannot find the program's file: " + ec.message());
  return path;
}

std::vector<std::string> current_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  // The command line is split at NUL bytes, e.g. "app\0-v\0" gives {"app", "-v"}; the final NUL
  // adds no empty entry because the loop stops at the end.
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

std::string restart_process(const std::filesystem::path& executable,
                            const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // argv[0] falls back to the executable path when args is empty; a local copy keeps a writable
  // buffer for it.
  std::string first = args.empty() ? executable.string() : args.front();
  argv.push_back(first.data());
  for (std::size_t i = 1; i < args.size(); ++i) argv.push_back(const_cast<char*>(args[i].c_str()));
  argv.push_back(nullptr);
  // Buffered output would be lost at exec, so every stdio stream is flushed first.
  std::fflush(nullptr);
  // The new program must not inherit our sockets and files (the bus, the X connection, the log).
  ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execv(executable.c_str(), argv.data());
  // errno still holds execv's failure here.
  return "cannot restart " + executable.string() + ": " + std::strerror(errno);
}

}  // namespace shell::linux_backend
