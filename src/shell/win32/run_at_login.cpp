/*
 * Turns launch at login on and off with a value named after the program under the user's Run key.
 * The value holds the command line built by run_command_line. is_enabled also reads the
 * StartupApproved value, so an entry switched off in the startup settings reads as off, and enable
 * removes that flag again.
 */
#include "shell/win32/run_at_login.hpp"

#include <windows.h>

#include "shell/win32/system_error.hpp"
#include "shell/win32/wide_text.hpp"

namespace shell::win32_backend {

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Where the startup settings (Task Manager, Settings) keep a switched-off entry: a binary value
// of the same name whose first byte is odd.
constexpr wchar_t kApprovedKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// One argument as CommandLineToArgvW reads it back.
std::wstring quoted_argument(const std::wstring& arg, bool always) {
  // A plain word goes out unquoted. An empty argument is quoted so that it survives as "".
  if (!always && !arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and one more escapes the quote; other backslashes
    // stay literal. For example, a\"b becomes "a\\\"b".
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

std::string key_error(const std::string& what, LSTATUS status) {
  return system_error_text(what, static_cast<unsigned long>(status));
}

}  // namespace

std::wstring run_command_line(const std::filesystem::path& executable,
                              const std::vector<std::string>& args) {
  // The path is always quoted, so a path with spaces is never split.
  std::wstring line = quoted_argument(executable.wstring(), true);
  for (const auto& arg : args) line += L" " + quoted_argument(to_wide_lossy(arg), false);
  return line;
}

std::expected<bool, std::string> RunAtLogin::is_enabled() const {
  const std::wstring name = to_wide_lossy(name_);
  DWORD type = 0;
  // This only checks that the value exists; no data is read.
  LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_ANY, &type, nullptr, nullptr);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return std::unexpected(key_error("cannot read the Run key", status));
  BYTE approved[12] = {};
  DWORD size = sizeof approved;
  status = RegGetValueW(HKEY_CURRENT_USER, kApprovedKey, name.c_str(), RRF_RT_REG_BINARY, nullptr,
                        approved, &size);
  // Any failed read of the approval value, including a missing one, leaves the entry counted as
  // on.
  return !(status == ERROR_SUCCESS && size > 0 && (approved[0] & 1) != 0);
}

std::expected<void, std::string> RunAtLogin::enable() const {
  const std::wstring name = to_wide_lossy(name_);
  const std::wstring line = run_command_line(executable_, args_);
  LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), REG_SZ, line.c_str(),
                                   static_cast<DWORD>((line.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) {
    return std::unexpected(key_error("cannot write the Run key", status));
  }
  // Switching it on here overrides an earlier "off" of the startup settings.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kApprovedKey, name.c_str());
  return {};
}

std::expected<void, std::string> RunAtLogin::disable() const {
  const std::wstring name = to_wide_lossy(name_);
  const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, name.c_str());
  // A value that is already gone counts as disabled.
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
    return std::unexpected(key_error("cannot remove the Run key's value", status));
  }
  return {};
}

}  // namespace shell::win32_backend
