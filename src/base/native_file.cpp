/*
 * Wraps opening, exclusive creation, writing and syncing of stdio FILEs, with POSIX or Windows
 * calls chosen at compile time. write_bytes draws on one process-wide byte budget, which tests
 * lower through fail_writes_past to act out a full disk.
 */
#include "base/native_file.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace base {

namespace {
// What tests allow before writes fail; none (the maximum) outside tests.
std::atomic<std::uintmax_t> g_write_budget{UINTMAX_MAX};
}  // namespace

int write_bytes(std::FILE* file, std::string_view bytes) {
  std::size_t allowed = bytes.size();
  // Tests set the budget and write from one thread at a time.
  if (const auto budget = g_write_budget.load(); budget != UINTMAX_MAX) {
    // With budget 10 and a 25-byte write, 10 bytes are written, the budget falls to 0 and ENOSPC
    // comes back; each later nonempty write then writes nothing and also gets ENOSPC.
    allowed = static_cast<std::size_t>(std::min<std::uintmax_t>(budget, bytes.size()));
    g_write_budget.fetch_sub(allowed);
  }
  // Cleared first so a stale errno from an earlier call is not reported; a short write that sets
  // none becomes EIO.
  errno = 0;
  if (std::fwrite(bytes.data(), 1, allowed, file) != allowed) return errno != 0 ? errno : EIO;
  if (allowed < bytes.size()) return ENOSPC;
  return 0;
}

void fail_writes_past(std::optional<std::uintmax_t> bytes) {
  // Clamped below UINTMAX_MAX, the value meaning no budget, so a requested limit never turns the
  // failure off.
  g_write_budget.store(bytes ? std::min(*bytes, UINTMAX_MAX - 1) : UINTMAX_MAX);
}

#if defined(_WIN32)

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
  // Widens each byte on its own, which is enough for the ASCII letters of a mode string.
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return ::_wfopen(path.c_str(), wide_mode.c_str());
}

std::FILE* create_new_file(const std::filesystem::path& path) {
  // The C runtime ignores fopen's "x"; _O_EXCL is its CREATE_NEW.
  const int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = ::_fdopen(fd, "wb");
  if (file == nullptr) {
    // errno is kept across _close so the caller sees why _fdopen failed.
    const int err = errno;
    ::_close(fd);
    errno = err;
  }
  return file;
}

int flush_to_disk(std::FILE* file) {
  if (std::fflush(file) != 0) return errno != 0 ? errno : EIO;
  if (::_commit(::_fileno(file)) != 0) return errno != 0 ? errno : EIO;
  return 0;
}

unsigned long current_process_id() { return static_cast<unsigned long>(::_getpid()); }

#else

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

std::FILE* create_new_file(const std::filesystem::path& path) {
  return std::fopen(path.c_str(), "wbx");
}

// fflush hands stdio's buffer to the system; fsync then asks for the data to reach the disk.
int flush_to_disk(std::FILE* file) {
  if (std::fflush(file) != 0) return errno != 0 ? errno : EIO;
  if (::fsync(::fileno(file)) != 0) return errno != 0 ? errno : EIO;
  return 0;
}

unsigned long current_process_id() { return static_cast<unsigned long>(::getpid()); }

#endif

}  // namespace base
