/*
 * Decides what pages may do. check_operation allows a "plugin:group|name" operation only from a
 * local page in a listed window, and only when that group lists the name. check_url accepts URLs
 * by wildcard pattern. FileScope grants file paths strictly below known folders, or equal to files
 * explicitly allowed. The '*' matching is shared by window labels and URLs. FileScope's
 * picked-file list is guarded by a mutex, so allow_file and check_path may run on different
 * threads, while the folder list is fixed once the constructor returns.
 */
#include "config/capability.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>

#include "base/file_name.hpp"
#include "base/utf8.hpp"
#include "base/utf8_path.hpp"

namespace config {
namespace {

using namespace std::string_view_literals;

// Operation names per group; granted() compares the text after '|' with these exactly, case
// included.
constexpr std::array kApp = {"version"sv,           "name"sv,
                             "shell_version"sv,     "identifier"sv,
                             "bundle_type"sv,       "supports_multiple_windows"sv,
                             "register_listener"sv, "remove_listener"sv};
constexpr std::array kEvent = {"emit"sv, "emit_to"sv, "listen"sv, "unlisten"sv};
constexpr std::array kImage = {"new"sv, "from_bytes"sv, "from_path"sv, "rgba"sv, "size"sv};
constexpr std::array kResources = {"close"sv};
constexpr std::array kPath = {"basename"sv, "dirname"sv,   "extname"sv, "is_absolute"sv,
                              "join"sv,     "normalize"sv, "resolve"sv, "resolve_directory"sv};
constexpr std::array kMenu = {"append"sv,
                              "create_default"sv,
                              "get"sv,
                              "insert"sv,
                              "is_checked"sv,
                              "is_enabled"sv,
                              "items"sv,
                              "new"sv,
                              "popup"sv,
                              "prepend"sv,
                              "remove"sv,
                              "remove_at"sv,
                              "set_accelerator"sv,
                              "set_as_app_menu"sv,
                              "set_as_help_menu_for_nsapp"sv,
                              "set_as_window_menu"sv,
                              "set_as_windows_menu_for_nsapp"sv,
                              "set_checked"sv,
                              "set_enabled"sv,
                              "set_icon"sv,
                              "set_text"sv,
                              "text"sv};
constexpr std::array kTray = {"get_by_id"sv,
                              "new"sv,
                              "remove_by_id"sv,
                              "set_icon"sv,
                              "set_icon_as_template"sv,
                              "set_icon_with_as_template"sv,
                              "set_menu"sv,
                              "set_show_menu_on_left_click"sv,
                              "set_temp_dir_path"sv,
                              "set_title"sv,
                              "set_tooltip"sv,
                              "set_visible"sv};
constexpr std::array kWebview = {"get_all_webviews"sv, "internal_toggle_devtools"sv,
                                 "webview_position"sv, "webview_size"sv};
constexpr std::array kWindow = {
    // queries
    "activity_name"sv, "available_monitors"sv, "current_monitor"sv, "cursor_position"sv,
    "get_all_windows"sv, "inner_position"sv, "inner_size"sv, "is_always_on_top"sv, "is_closable"sv,
    "is_decorated"sv, "is_enabled"sv, "is_focused"sv, "is_fullscreen"sv, "is_maximizable"sv,
    "is_maximized"sv, "is_minimizable"sv, "is_minimized"sv, "is_resizable"sv, "is_visible"sv,
    "monitor_from_point"sv, "outer_position"sv, "outer_size"sv, "primary_monitor"sv,
    "scale_factor"sv, "scene_identifier"sv, "theme"sv, "title"sv,
    // actions
    "close"sv, "hide"sv, "show"sv, "set_focus"sv, "set_position"sv, "set_size"sv,
    "start_dragging"sv, "internal_toggle_maximize"sv};
constexpr std::array kAutostart = {"enable"sv, "disable"sv, "is_enabled"sv};
constexpr std::array kClipboard = {"write_text"sv, "write_image"sv};
constexpr std::array kDialog = {"message"sv, "open"sv, "save"sv};
constexpr std::array kFs = {"open"sv, "write"sv, "write_file"sv};
constexpr std::array kNotification = {"batch"sv,
                                      "cancel"sv,
                                      "check_permissions"sv,
                                      "create_channel"sv,
                                      "delete_channel"sv,
                                      "get_active"sv,
                                      "get_pending"sv,
                                      "is_permission_granted"sv,
                                      "list_channels"sv,
                                      "notify"sv,
                                      "permission_state"sv,
                                      "register_action_types"sv,
                                      "register_listener"sv,
                                      "remove_active"sv,
                                      "request_permission"sv,
                                      "show"sv};
constexpr std::array kOpener = {"has_handler"sv, "open_url"sv, "reveal_item_in_dir"sv};
constexpr std::array kProcess = {"exit"sv, "restart"sv};
constexpr std::array kStore = {"clear"sv, "delete"sv, "entries"sv, "get"sv,   "get_store"sv,
                               "has"sv,   "keys"sv,   "length"sv,  "load"sv,  "reload"sv,
                               "reset"sv, "save"sv,   "set"sv,     "values"sv};
constexpr std::array kUpdater = {"check"sv, "download"sv, "install"sv, "download_and_install"sv};

// Global shortcuts and logging grant nothing: the pages use `set_settings`,
// `use_fallback_hotkey` and `js_log` instead.
constexpr std::array<OperationGroup, 18> kGranted = {{
    {"app", kApp},
    {"event", kEvent},
    {"image", kImage},
    {"resources", kResources},
    {"path", kPath},
    {"menu", kMenu},
    {"tray", kTray},
    {"webview", kWebview},
    {"window", kWindow},
    {"autostart", kAutostart},
    {"clipboard", kClipboard},
    {"dialog", kDialog},
    {"fs", kFs},
    {"notification", kNotification},
    {"opener", kOpener},
    {"process", kProcess},
    {"store", kStore},
    {"updater", kUpdater},
}};

// Window label patterns: "overlay-*" covers every overlay window, whatever its index.
constexpr std::array kWindows = {"main"sv, "overlay-*"sv, "toast"sv};

constexpr std::array kUrls = {"mailto:*"sv, "tel:*"sv, "http://*"sv, "https://*"sv,
                              "ms-settings:keyboard"sv};

// Example: "plugin:window|hide" splits into group "window" and name "hide" and is granted;
// "window|hide" without the prefix, or "plugin:window.hide" without a bar, is refused.
bool granted(std::string_view op) {
  constexpr auto prefix = "plugin:"sv;
  if (!op.starts_with(prefix)) return false;
  op.remove_prefix(prefix.size());
  auto bar = op.find('|');
  if (bar == std::string_view::npos) return false;
  auto group = op.substr(0, bar);
  // Everything after the first bar is the name, so "plugin:fs|open|x" looks up "open|x" and fails.
  auto name = op.substr(bar + 1);
  auto it = std::ranges::find(kGranted, group, &OperationGroup::group);
  return it != kGranted.end() && std::ranges::find(it->operations, name) != it->operations.end();
}

// Lexically normal, without a trailing separator, so component-wise comparison is exact.
std::filesystem::path normal_form(const std::filesystem::path& p) {
  auto n = p.lexically_normal();
  // lexically_normal leaves "/a/b/" with an empty filename, and parent_path gives "/a/b"; a bare
  // root has no relative path and is kept as it is.
  if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
  return n;
}

// The same place with the symbolic links of its folder resolved, when that folder exists; the
// last component is kept as it is (writes never follow it).
std::optional<std::filesystem::path> real_form(const std::filesystem::path& normal) {
  // After normal_form only a root lacks a filename, and it has no last component to join, so it
  // gets no second form.
  if (!normal.has_filename()) return std::nullopt;
  std::error_code ec;
  // canonical fails when the folder does not exist or cannot be resolved; the caller then keeps
  // only the lexical form.
  auto folder = std::filesystem::canonical(normal.parent_path(), ec);
  if (ec) return std::nullopt;
  auto real = folder / normal.filename();
  // Nothing to add when no link was resolved.
  if (real == normal) return std::nullopt;
  return real;
}

bool strictly_below(const std::filesystem::path& path, const std::filesystem::path& folder) {
  // mismatch walks both paths component by component with base::same_file_name; the whole folder
  // must be used up and the path must have at least one more component. Example: "/home/u/a" is
  // below "/home/u", but "/home/u" itself is not, and neither is "/home/ux", because whole
  // components are compared.
  auto [f, p] = std::ranges::mismatch(folder, path, base::same_file_name);
  return f == folder.end() && p != path.end();
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return std::ranges::equal(a, b, base::same_file_name);
}

// A name that is not UTF-8 reaches the page with U+FFFD in place of its stray bytes; Windows
// names are UTF-16, so there is no such case there.
[[maybe_unused]] bool lossy_text_of(const std::string& picked, const std::string& text) {
  // True only when the picked name had invalid bytes, so the lossy conversion changed it, and the
  // converted text equals the path the page sent.
  const auto lossy = base::utf8_lossy(picked);
  return lossy != picked && lossy == text;
}
[[maybe_unused]] bool lossy_text_of(const std::wstring&, const std::wstring&) { return false; }

}  // namespace

std::span<const OperationGroup> granted_operations() { return kGranted; }

std::span<const std::string_view> capability_windows() { return kWindows; }

bool pattern_matches(std::string_view pattern, std::string_view text) {
  // Greedy matching with one back-tracking point, enough for `*` alone.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool window_allowed(std::string_view window_label) {
  return std::ranges::any_of(kWindows,
                             [&](std::string_view w) { return pattern_matches(w, window_label); });
}

std::expected<void, std::string> check_operation(std::string_view window_label, std::string_view op,
                                                 bool local_page) {
  // All three conditions must hold; a page that is not local is refused, whatever its window or
  // operation.
  if (local_page && window_allowed(window_label) && granted(op)) return {};
  return std::unexpected("Command " + std::string(op) + " not allowed by ACL");
}

std::expected<void, std::string> check_url(std::string_view url) {
  if (std::ranges::any_of(kUrls, [&](std::string_view u) { return pattern_matches(u, url); })) {
    return {};
  }
  return std::unexpected("Not allowed to open url " + std::string(url));
}

FileScope::FileScope(KnownFolders folders) {
  for (auto* folder :
       {&folders.home, &folders.desktop, &folders.picture, &folders.document, &folders.download}) {
    // An unknown or relative folder would otherwise grant paths relative to nothing.
    if (!folder->is_absolute()) continue;
    folders_.push_back(normal_form(*folder));
    // Paths are also checked as the system resolves them; a known folder reached through a
    // symbolic link (a home on another disk) must still grant what lies below it.
    std::error_code ec;
    auto real = std::filesystem::canonical(*folder, ec);
    // The canonical form is added only when it differs from the lexical one, so a folder without
    // links appears once; when canonical fails, as for a missing folder, only the lexical entry
    // stays.
    if (!ec && real != folders_.back()) folders_.push_back(real);
  }
}

std::expected<std::filesystem::path, std::string> FileScope::check_path(
    std::string_view path) const {
  const auto p = base::path_from_utf8(path);
  // The system would stop reading at a NUL, after the part that was checked.
  if (p.is_absolute() && path.find('\0') == std::string_view::npos) {
    // The normal form is what gets returned, so "/home/u/x/../y" is handed back as "/home/u/y",
    // the same path that was checked.
    auto n = normal_form(p);
    // No lock is needed here, because folders_ is filled only by the constructor.
    if (std::ranges::any_of(folders_, [&](const auto& f) { return strictly_below(n, f); })) {
      return n;
    }
    std::lock_guard lock(mutex_);
    auto picked_as_n = [&](const auto& picked) { return same_path(picked, n); };
    // An exact match on a picked file grants that file alone, not anything below it.
    if (std::ranges::any_of(picked_files_, picked_as_n)) return n;
    // A picked name that is not UTF-8 reached the page with U+FFFD in place of its stray
    // bytes: that text stands for the picked file itself.
    for (const auto& picked : picked_files_) {
      // The picked path is returned rather than n, so the caller opens the file by its real bytes,
      // not by the replaced text.
      if (lossy_text_of(picked.native(), n.native())) return picked;
    }
  }
  // A relative path, or one containing NUL, arrives here without the picked list being consulted.
  return std::unexpected("forbidden path: " + std::string(path));
}

void FileScope::allow_file(std::string_view path) {
  const auto p = base::path_from_utf8(path);
  // Same rules as check_path: relative paths and paths holding a NUL are ignored without an error.
  if (!p.is_absolute() || path.find('\0') != std::string_view::npos) return;
  auto n = normal_form(p);
  // real_form reads the file system, and doing it before taking the lock keeps that work out of
  // the locked section.
  auto real = real_form(n);
  std::lock_guard lock(mutex_);
  // Both the lexical and the link-resolved forms are stored, so check_path matches either one;
  // duplicates are skipped, so allowing the same file twice leaves the list unchanged.
  for (const auto& form : {std::optional(n), real}) {
    if (form && std::ranges::find(picked_files_, *form) == picked_files_.end()) {
      picked_files_.push_back(*form);
    }
  }
}

}  // namespace config
