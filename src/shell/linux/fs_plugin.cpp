/*
 * Serves the pages' write_file command, whose request body holds the file's bytes and whose x-path
 * header holds a percent-encoded path. write_file_operation decodes that path, has the page's
 * permissions check it, and writes to the path the check returns, replacing any file there. Each
 * failure becomes a text reply.
 */
#include "shell/linux/fs_plugin.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/linux/gtk_host.hpp"
#include "shell/plugins.hpp"

namespace shell {

namespace linux_backend {

namespace {

// Gives 0 to 15 for a hex digit in either case and -1 for anything else, so callers only test for
// a negative result.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Creates or truncates, then writes every byte; the system's reason on failure.
std::expected<void, std::string> write_whole_file(const std::string& path, const Bytes& bytes) {
  // The mode 0644 applies only when the file is created, and O_TRUNC empties an existing file
  // before the first write.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return std::unexpected("failed to open file at path: " + path + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes is reported as EIO, so the loop cannot spin without making progress.
    if (n <= 0) {
      const std::string text =
          "failed to write file at path: " + path + ": " + std::strerror(n < 0 ? errno : EIO);
      ::close(fd);
      return std::unexpected(text);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0)
    return std::unexpected("failed to write file at path: " + path + ": " + std::strerror(errno));
  return {};
}

}  // namespace

std::expected<std::string, std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie before the end: "%4" at the end fails, and "a%20b" gives 2 and 0, so 32
    // is added and i skips both digits.
    const int hi = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    const int lo = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
    if (hi < 0 || lo < 0)
      return std::unexpected(std::string("invalid percent-encoding in the path"));
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

void write_file_operation(const PagePermissions* permissions, CommandCall& call) {
  const RawBody* body = call.raw();
  if (!body)
    return call.reply(Reply::fail_text("write_file expects the file's bytes as the request body"));
  auto header = call.read_header("x-path");
  if (!header)
    return call.reply(Reply::fail_text("write_file needs the path in the x-path header"));
  auto path = percent_decode(*header);
  if (!path) return call.reply(Reply::fail_text(path.error()));
  if (!permissions) return call.reply(Reply::fail_text("forbidden path: " + *path));
  auto allowed = permissions->check_path(*path);
  if (!allowed) return call.reply(Reply::fail_text(allowed.error()));
  // The bytes go to the path that check_path returned, not to the decoded header.
  auto written = write_whole_file(*allowed, body->bytes);
  call.reply(written ? Reply::null() : Reply::fail_text(written.error()));
}

}  // namespace linux_backend

Plugin fs_plugin() {
  Plugin p{"fs", {}, {}};
  p.operations.emplace("write_file", [](App&, CommandCall& call) {
    linux_backend::write_file_operation(linux_backend::Host::get().context().permissions.get(),
                                        call);
  });
  return p;
}

}  // namespace shell
