/*
 * Serves the pages' write_file command. The path comes percent-encoded in the x-path header and is
 * checked against the page's permissions. The file is then written through a descriptor on its
 * resolved parent folder, which stops a symbolic link from leading the write out of scope. The
 * async form moves the call to the heap and runs the whole operation as a runtime task.
 */
#include "shell/linux/plugins/fs_plugin.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/file_create.hpp"
#include "shell/app.hpp"
#include "shell/linux/gtk/gtk_host.hpp"
#include "shell/plugins.hpp"

namespace shell::linux_backend {

namespace {

// Returns -1 for any non-hex character, which percent_decode treats as a malformed escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text comes from strerror of the errno passed in, for example "failed to open file at path:
// /a/b: No such file or directory".
std::string failed_to(const char* what, const std::string& path, int err) {
  return std::string("failed to ") + what + " file at path: " + path + ": " + std::strerror(err);
}

// The folder an open descriptor really names, symbolic links resolved.
std::optional<std::string> real_folder(int folder_fd, const std::string& folder) {
  // readlink does not add a terminator, so only n bytes are used. If the link under /proc cannot
  // be read (n <= 0), the folder's text path is resolved with realpath instead.
  char buffer[PATH_MAX + 1];
  const std::string link = "/proc/self/fd/" + std::to_string(folder_fd);
  const ssize_t n = ::readlink(link.c_str(), buffer, PATH_MAX);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// Writes the file where the scope allows it. The text check alone would follow a symbolic link
// out of the scope, so the folder is opened first, its real path checked, and the file written
// in it without following a link: as a new file renamed over the old one, so a hard link to
// somewhere else keeps its content, and never opening a FIFO or device.
std::expected<void, std::string> write_in_scope(const PagePermissions& permissions,
                                                const std::string& asked, const std::string& path,
                                                const Bytes& bytes) {
  const std::filesystem::path p(path);
  const std::string folder = p.parent_path().string();
  const std::string name = p.filename().string();
  // O_PATH only anchors the later write at the folder, with no read access needed. O_DIRECTORY
  // fails unless the folder, after following links, is a directory; this is why the real path is
  // checked next.
  const int folder_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return std::unexpected(failed_to("open", path, errno));
  auto real = real_folder(folder_fd, folder);
  // The scope check uses the resolved folder plus the name. A folder "/ok/link" that points to
  // "/etc" with the name "x" is checked as "/etc/x".
  if (!real || !permissions.check_path((std::filesystem::path(*real) / name).string())) {
    ::close(folder_fd);
    return std::unexpected("forbidden path: " + asked);
  }
  auto written = base::replace_file_at(folder_fd, name, bytes);
  ::close(folder_fd);
  if (written) return {};
  // replace_file_at reports a link at the target with the text "symbolic link", which becomes the
  // same refusal as an out-of-scope path.
  if (written.error() == "symbolic link") return std::unexpected("forbidden path: " + asked);
  return std::unexpected("failed to write file at path: " + path + ": " + written.error());
}

}  // namespace

// Each "%XX" becomes one byte and anything else is copied as it stands, so "a%2Fb" gives "a/b".
// "%zz", or a "%" with fewer than two characters after it, is an error.
std::expected<std::string, std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // For "a%4" (size 3, i = 1), 1 + 2 < 3 is false, so both digits read as -1 and the text is
    // refused.
    const int hi = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    const int lo = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
    if (hi < 0 || lo < 0)
      return std::unexpected(std::string("invalid percent-encoding in the path"));
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Checks run in order: body, header, decoding, null permissions, scope; the first failure answers
// and nothing is written.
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
  // The write goes to the path that check_path returned, while refusals still quote the path the
  // page asked for.
  auto written = write_in_scope(*permissions, *path, *allowed, body->bytes);
  call.reply(written ? Reply::null() : Reply::fail_text(written.error()));
}

void write_file_async(App& app, std::shared_ptr<const PagePermissions> permissions,
                      CommandCall& call) {
  // The call moves to the heap because the task runs after this handler returns. The shared
  // permissions stay alive for as long as the task does.
  auto moved = std::make_shared<CommandCall>(std::move(call));
  spawn_async_task(app, [permissions = std::move(permissions), moved] {
    write_file_operation(permissions.get(), *moved);
  });
}

}  // namespace shell::linux_backend

shell::Plugin shell::fs_plugin() {
  Plugin p{"fs", {}, {}};
  p.operations.emplace("write_file", [](App& app, CommandCall& call) {
    linux_backend::write_file_async(app, linux_backend::Host::get().context().permissions, call);
  });
  return p;
}
