/*
 * Manages an XDG autostart entry for this program. autostart_dir picks the folder from
 * XDG_CONFIG_HOME or HOME, desktop_exec_argument quotes and escapes one Exec argument, and
 * autostart_entry_text joins them into the entry's text. XdgAutostart enables by writing that text
 * through replace_file and disables by deleting the file. It counts the entry as enabled when the
 * file exists and its [Desktop Entry] group does not set Hidden=true.
 */
#include "shell/linux/plugins/autostart.hpp"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "base/file_replace.hpp"

namespace shell::linux_backend {

namespace fs = std::filesystem;

namespace {

// Characters that the Desktop Entry standard wants quoted in an argument.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// Blanks and tabs go from both ends, and a trailing carriage return as well, so entries with CRLF
// line endings still match. An all-blank string gives an empty one.
std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return std::string(s.substr(first, last - first + 1));
}

// Only a Hidden key inside the [Desktop Entry] group counts, and only with the exact value true.
// Hidden=True, or a Hidden key under another group, leaves the entry enabled.
bool hidden(std::istream& in) {
  std::string line;
  bool in_main_group = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() == '[') {
      in_main_group = trimmed(line) == "[Desktop Entry]";
      continue;
    }
    const auto eq = line.find('=');
    if (in_main_group && eq != std::string::npos && trimmed(line.substr(0, eq)) == "Hidden" &&
        trimmed(line.substr(eq + 1)) == "true") {
      return true;
    }
  }
  return false;
}

}  // namespace

std::expected<fs::path, std::string> autostart_dir() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME");
      config && *config && fs::path(config).is_absolute()) {
    return fs::path(config) / "autostart";
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home)
    return std::unexpected(std::string("cannot find the home folder: HOME is not set"));
  return fs::path(home) / ".config" / "autostart";
}

// Example: C:\x holds a backslash, so it is quoted as "C:\\x", and the key-file pass doubles each
// backslash again, giving "C:\\\\x". 50% has no reserved character, so it stays unquoted and
// becomes 50%%. An empty argument becomes "".
std::string desktop_exec_argument(std::string_view argument, bool always_quote) {
  std::string quoted;
  if (always_quote || argument.empty() ||
      argument.find_first_of(kReserved) != std::string_view::npos) {
    quoted = "\"";
    for (char c : argument) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  } else {
    quoted = argument;
  }
  std::string out;
  for (char c : quoted) {
    switch (c) {
      case '%':
        out += "%%";
        break;  // a lone % would start a field code
      // The key file's own escapes come on top of the Exec quoting.
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string autostart_entry_text(std::string_view name, const fs::path& executable,
                                 const std::vector<std::string>& args) {
  // The program's path is quoted whatever it holds, so a later move into a folder with a blank
  // cannot split it.
  std::string exec = desktop_exec_argument(executable.string(), true);
  for (const auto& a : args) exec += " " + desktop_exec_argument(a);
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Version=1.0\n";
  text += "Name=" + std::string(name) + "\n";
  text += "Exec=" + exec + "\n";
  text += "StartupNotify=false\n";
  text += "Terminal=false\n";
  return text;
}

std::expected<fs::path, std::string> XdgAutostart::entry_path() const {
  auto dir = autostart_dir();
  if (!dir) return std::unexpected(dir.error());
  return *dir / (name_ + ".desktop");
}

std::expected<bool, std::string> XdgAutostart::is_enabled() const {
  auto path = entry_path();
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  // A missing entry means disabled, not an error; only a failed check of the path is reported as
  // one.
  if (!fs::exists(*path, ec)) {
    if (ec) return std::unexpected("cannot read " + path->string() + ": " + ec.message());
    return false;
  }
  std::ifstream in(*path);
  if (!in) return std::unexpected("cannot read " + path->string());
  return !hidden(in);
}

std::expected<void, std::string> XdgAutostart::enable() const {
  auto path = entry_path();
  if (!path) return std::unexpected(path.error());
  // Overwrites any existing entry, so one the user hid with Hidden=true becomes enabled again.
  return base::replace_file(*path, autostart_entry_text(name_, executable_, args_));
}

std::expected<void, std::string> XdgAutostart::disable() const {
  auto path = entry_path();
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  // Removing an entry that is already gone is no error, so disabling twice succeeds.
  fs::remove(*path, ec);
  if (ec) return std::unexpected("cannot remove " + path->string() + ": " + ec.message());
  return {};
}

}  // namespace shell::linux_backend
