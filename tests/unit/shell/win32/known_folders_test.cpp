// The user's folders as the shell gives them, the program's data and logs below them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "shell/paths.hpp"

namespace shell {
namespace {

// Reads an environment variable as UTF-16; n is its length without the terminator, and a missing
// or empty variable gives an empty path.
std::filesystem::path env_path(const wchar_t* name) {
  wchar_t value[MAX_PATH * 2];
  const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH * 2);
  return n > 0 ? std::filesystem::path(std::wstring(value, n)) : std::filesystem::path();
}

TEST(KnownFolders, DataAndLogsGoBelowTheUsersRoamingAndLocalFolders) {
  _putenv("XDG_DATA_HOME=");  // the tests' own way in; a Windows user has none
  const auto profile = env_path(L"USERPROFILE");
  ASSERT_FALSE(profile.empty());
  EXPECT_EQ(known_folder(KnownFolder::RoamingData), env_path(L"APPDATA"));
  EXPECT_EQ(known_folder(KnownFolder::LocalData), env_path(L"LOCALAPPDATA"));
  // Data goes below the roaming folder, and logs go into a logs folder below the local one.
  EXPECT_EQ(app_data_dir(), env_path(L"APPDATA") / L"com.zevrik.desktop");
  EXPECT_EQ(log_dir(), env_path(L"LOCALAPPDATA") / L"com.zevrik.desktop" / L"logs");
  EXPECT_EQ(known_folder(KnownFolder::Home), profile);
  for (KnownFolder f : {KnownFolder::Desktop, KnownFolder::Pictures, KnownFolder::Documents,
                        KnownFolder::Downloads}) {
    const auto folder = known_folder(f);
    ASSERT_TRUE(folder);
    // Each of these folders sits directly in the user's profile.
    EXPECT_EQ(folder->parent_path(), profile) << folder->string();
  }
}

TEST(KnownFolders, AFolderNamedOutsideTheAnsiCodePageStaysWhole) {
  const auto profile = env_path(L"USERPROFILE");
  // A name made of Turkish letters that a narrow code page may not hold.
  const std::filesystem::path desktop = profile / L"Masa\u00fcst\u00fc-\u015f\u011f\u0131";
  CreateDirectoryW(desktop.c_str(), nullptr);
  // Where the shell keeps a moved Desktop (as a user's Turkish setup has it).
  constexpr wchar_t kFolders[] =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  // The current Desktop is read first so the registry value can be put back.
  const auto before = known_folder(KnownFolder::Desktop);
  const std::wstring value = desktop.wstring();
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kFolders, L"Desktop", REG_EXPAND_SZ, value.c_str(),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  const auto moved = desktop_dir();
  // Restored before the assertions, so a failing check does not leave the user's Desktop pointing
  // at the test folder.
  if (before) {
    const std::wstring old = before->wstring();
    RegSetKeyValueW(HKEY_CURRENT_USER, kFolders, L"Desktop", REG_EXPAND_SZ, old.c_str(),
                    static_cast<DWORD>((old.size() + 1) * sizeof(wchar_t)));
  }
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, desktop);
  // Compared as UTF-8 to show that no character was replaced on the way through.
  EXPECT_TRUE(moved->filename().u8string() == u8"Masa\u00fcst\u00fc-\u015f\u011f\u0131");
  EXPECT_TRUE(std::filesystem::is_directory(*moved));
}

}  // namespace
}  // namespace shell
