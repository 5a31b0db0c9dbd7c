// Launch at login as the session reads it: the user's Run key.
#include "shell/win32/run_at_login.hpp"

#include <gtest/gtest.h>
#include <windows.h>

namespace shell::win32_backend {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Reads a string value from the current user's Run key into a 1024-character buffer; a missing
// value or any failed read gives nullopt.
std::optional<std::wstring> run_value(const wchar_t* name) {
  wchar_t data[1024];
  DWORD size = sizeof data;
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name, RRF_RT_REG_SZ, nullptr, data, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(data);
}

TEST(RunAtLogin, WritesTheQuotedProgramWithItsArgumentAndRemovesIt) {
  const std::filesystem::path exe(L"C:\\Program Files\\Zevrik Ürün\\zevrik.exe");
  RunAtLogin login("zevrik-test", exe, {"--minimized"});
  // Starts from no entry, whatever the registry held before.
  ASSERT_TRUE(login.disable());
  EXPECT_EQ(login.is_enabled(), false);

  ASSERT_TRUE(login.enable());
  EXPECT_EQ(run_value(L"zevrik-test"),
            std::optional<std::wstring>(
                L"\"C:\\Program Files\\Zevrik \u00dcr\u00fcn\\zevrik.exe\" --minimized"));
  EXPECT_EQ(login.is_enabled(), true);

  // Switched off in the startup settings: off for us too, until switched on here again.
  const BYTE off[12] = {3};
  // A StartupApproved entry whose first byte is 3 turns is_enabled off even while the Run value is
  // present; enable turns it back on.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER,
                            L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                            L"StartupApproved\\Run",
                            L"zevrik-test", REG_BINARY, off, sizeof off),
            ERROR_SUCCESS);
  EXPECT_EQ(login.is_enabled(), false);
  ASSERT_TRUE(login.enable());
  EXPECT_EQ(login.is_enabled(), true);

  ASSERT_TRUE(login.disable());
  EXPECT_EQ(run_value(L"zevrik-test"), std::nullopt);
  EXPECT_EQ(login.is_enabled(), false);
  // Disabling again when already disabled still succeeds.
  EXPECT_TRUE(login.disable());
}

TEST(RunAtLogin, ArgumentsAreQuotedAsWindowsSplitsThem) {
  // The program path is always quoted. An argument is quoted when it has a space or is empty,
  // inner quotes get a backslash, and backslashes before the closing quote are doubled.
  const std::pair<std::vector<std::string>, std::wstring> cases[] = {
      {{}, L"\"C:\\z.exe\""},
      {{"--minimized"}, L"\"C:\\z.exe\" --minimized"},
      {{"a b", ""}, L"\"C:\\z.exe\" \"a b\" \"\""},
      {{"say \"hi\"", "dir\\ end\\"}, L"\"C:\\z.exe\" \"say \\\"hi\\\"\" \"dir\\ end\\\\\""},
  };
  for (const auto& [args, line] : cases) {
    EXPECT_EQ(run_command_line(std::filesystem::path(L"C:\\z.exe"), args), line);
  }
}

}  // namespace
}  // namespace shell::win32_backend
