#pragma once
// What the pages may call of the shell's and plugins' own operations, and on which paths and
// addresses. The program's own commands are not covered here; each checks its own input.
#include <expected>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace config {

// Granted operations of one group, as the page names them: `plugin:<group>|<operation>`.
struct OperationGroup {
  std::string_view group;
  std::span<const std::string_view> operations;
};

// The 18 groups with at least one granted operation; everything not listed is refused.
std::span<const OperationGroup> granted_operations();

// `main`, `overlay-*`, `toast`.
std::span<const std::string_view> capability_windows();

// `*` stands for any run of characters, the empty run included; everything else is literal.
bool pattern_matches(std::string_view pattern, std::string_view text);

// The label matches one of the capability's window patterns.
bool window_allowed(std::string_view window_label);

// Refuses with "Command <op> not allowed by ACL" unless the call comes from one of our own pages,
// in an allowed window, and names a granted operation.
std::expected<void, std::string> check_operation(std::string_view window_label, std::string_view op,
                                                 bool local_page);

// The URL opener's scope, matched against the whole address; refuses with
// "Not allowed to open url <url>".
std::expected<void, std::string> check_url(std::string_view url);

// The user's known folders; an empty path means the folder is unknown and grants nothing.
struct KnownFolders {
  std::filesystem::path home;
  std::filesystem::path desktop;
  std::filesystem::path picture;
  std::filesystem::path document;
  std::filesystem::path download;
};

// The file-system scope: everything below the known folders, plus the files the user picked in
// the save dialog during this process. Safe to use from several threads. The check reads text
// only: a writer resolves the folder's symbolic links itself and checks that real path again.
class FileScope {
 public:
  explicit FileScope(KnownFolders folders);

  // Refuses with "forbidden path: <path>". The path is normalised lexically first, so `..` cannot
  // leave a folder; a relative path or one holding a NUL character is refused. Gives back the
  // normalised path: operate on that one, so the system never resolves a `..` that was checked
  // away (through a symbolic link it could land elsewhere).
  std::expected<std::filesystem::path, std::string> check_path(std::string_view path) const;

  // Grants this one file for the rest of the process, also as reached through the real path of
  // its folder.
  void allow_file(std::string_view path);

 private:
  std::vector<std::filesystem::path> folders_;
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> picked_files_;
};

}  // namespace config
