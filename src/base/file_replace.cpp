/*
 * Replaces a file's contents by writing a hidden, uniquely named temporary beside it, flushing it
 * to disk and renaming it over the target. It also sweeps up temporaries that a dead writer left
 * behind. temporary_beside builds names of the form "." target ".tmp-" pid "-" counter.
 * parse_temporary_name reads those names back, so remove_leftover_temporaries can tell whose file
 * each one is and spare a young one of this process. Every failure comes back as one text naming
 * the path and the system's message.
 */
#include "base/file_replace.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>

#include "base/native_file.hpp"
#include "base/utf8_path.hpp"

namespace base {
namespace fs = std::filesystem;

namespace {

std::string failure(std::string_view what, const fs::path& path, int err) {
  return std::string(what) + " " + utf8_name(path) + ": " + std::generic_category().message(err);
}

// Unique within the process and across processes writing the same folder.
fs::path temporary_beside(const fs::path& target) {
  // Shared by every call in the process; fetch_add gives two threads writing the same target at
  // once different names.
  static std::atomic<unsigned> counter{0};
  // Example: target /d/a.json in process 42 with the counter at 0 gives /d/.a.json.tmp-42-0.
  std::u8string name = u8"." + target.filename().u8string() + u8".tmp-";
  const std::string numbers =
      std::to_string(current_process_id()) + "-" + std::to_string(counter.fetch_add(1));
  name.append(numbers.begin(), numbers.end());
  return target.parent_path() / name;
}

struct TemporaryName {
  std::string target;
  std::string pid;
};

// The parts of a name temporary_beside made: "." target ".tmp" ["-" pid] "-" counter.
std::optional<TemporaryName> parse_temporary_name(std::string_view name) {
  auto digits = [](std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!name.starts_with('.')) return std::nullopt;
  // The last dash splits off the counter: for .a.json.tmp-42-0 it leaves rest as a.json.tmp-42.
  const auto counter_dash = name.rfind('-');
  if (counter_dash == std::string_view::npos || !digits(name.substr(counter_dash + 1))) {
    return std::nullopt;
  }
  std::string_view rest = name.substr(1, counter_dash - 1);
  std::string pid;
  // A pid is taken only when its digits follow a dash and what precedes that dash ends in .tmp;
  // otherwise the name is read as having no pid.
  if (const auto dash = rest.rfind('-'); dash != std::string_view::npos &&
                                         digits(rest.substr(dash + 1)) &&
                                         rest.substr(0, dash).ends_with(".tmp")) {
    pid = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
  }
  // A rest of just .tmp, as in ..tmp-3, names no target and is rejected.
  if (!rest.ends_with(".tmp") || rest.size() == 4) return std::nullopt;
  return TemporaryName{std::string(rest.substr(0, rest.size() - 4)), std::move(pid)};
}

std::string this_process() { return std::to_string(current_process_id()); }

std::expected<void, std::string> write_and_flush(const fs::path& path, std::string_view bytes) {
  errno = 0;
  std::FILE* file = create_new_file(path);
  if (file == nullptr) return std::unexpected(failure("cannot create", path, errno));
  // errno may stay 0 after a short write; EIO then stands for "unknown".
  auto error_now = [] { return errno != 0 ? errno : EIO; };
  int err = write_bytes(file, bytes);
  // Without this a power loss right after the rename can leave an empty file.
  if (err == 0) err = flush_to_disk(file);
  // fclose can still fail while it flushes; its error counts only when no earlier one was
  // recorded, so the first failure is the one reported.
  if (std::fclose(file) != 0 && err == 0) err = error_now();
  if (err != 0) return std::unexpected(failure("cannot write", path, err));
  return {};
}

}  // namespace

std::vector<fs::path> remove_leftover_temporaries(const fs::path& folder,
                                                  std::string_view target_name,
                                                  std::chrono::seconds min_age) {
  std::vector<fs::path> removed;
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  const std::string self = this_process();
  // An error opening or advancing the iterator ends the loop quietly; whatever was removed so far
  // is still returned.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto parsed = parse_temporary_name(utf8_name(it->path().filename()));
    if (!parsed || (!target_name.empty() && parsed->target != target_name)) continue;
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec)) continue;
    const auto written = it->last_write_time(entry_ec);
    if (entry_ec) continue;
    // Without a process id in the name, only the age tells.
    const bool may_be_under_way = parsed->pid.empty() || parsed->pid == self;
    if (may_be_under_way && now - written < min_age) continue;
    // A remove that finds the file already gone returns false, so that file is not listed.
    if (fs::remove(it->path(), entry_ec)) removed.push_back(it->path());
  }
  return removed;
}

std::expected<void, std::string> replace_file(const fs::path& target, std::string_view bytes) {
  std::error_code ec;
  const fs::path folder = target.parent_path();
  // A bare file name has an empty parent, and there is no folder to create.
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec)
      return std::unexpected("cannot create folder " + utf8_name(folder) + ": " + ec.message());
  }
  const fs::path temporary = temporary_beside(target);
  if (auto written = write_and_flush(temporary, bytes); !written) {
    // ec is reused here and a failed removal is not reported; the write error is what gets
    // returned.
    fs::remove(temporary, ec);
    return written;
  }
  // rename replaces an existing target in one step, which is what lets readers see either the old
  // file or the new one.
  fs::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return std::unexpected("cannot replace " + utf8_name(target) + ": " + ec.message());
  }
  return {};
}

}  // namespace base
