#include "shell/paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/test_env.hpp"

namespace {

namespace fs = std::filesystem;

// Puts the variables back as they were.
class SavedEnv {
 public:
  explicit SavedEnv(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) value_ = v;
  }
  ~SavedEnv() {
    if (value_) {
      test_env::set(name_, *value_);
    } else {
      test_env::unset(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

// The data and log folders are absolute in every case, and never a drive's root folder (on
// Windows "/" is the current drive's root, and Wine hands a Unix HOME through).
TEST(Paths, DataAndLogFoldersAreAbsoluteAndBelowTheUsersOwnFolders) {
  SavedEnv xdg("XDG_DATA_HOME");
  SavedEnv home("HOME");
  const auto scratch = fs::temp_directory_path() / "zevrik-paths-test";

  test_env::set("XDG_DATA_HOME", scratch);
  EXPECT_EQ(shell::app_data_dir(), scratch / "com.zevrik.desktop");
  EXPECT_EQ(shell::log_dir(), scratch / "com.zevrik.desktop" / "logs");

  test_env::set("XDG_DATA_HOME", "relative/data");  // not absolute: ignored
  test_env::set("HOME", scratch / "home");
  const auto roaming = shell::known_folder(shell::KnownFolder::RoamingData);
  const auto local = shell::known_folder(shell::KnownFolder::LocalData);
  if (roaming && local) {
    // The platform's own folders (Windows: %APPDATA% and %LOCALAPPDATA%) come first.
    EXPECT_EQ(shell::app_data_dir(), *roaming / "com.zevrik.desktop");
    EXPECT_EQ(shell::log_dir(), *local / "com.zevrik.desktop" / "logs");
  } else {
    EXPECT_EQ(shell::app_data_dir(), scratch / "home" / ".local" / "share" / "com.zevrik.desktop");
  }

  for (const bool with_home : {true, false}) {
    SCOPED_TRACE(with_home ? "a Unix HOME" : "no HOME");
    test_env::unset("XDG_DATA_HOME");
    if (with_home) {
      test_env::set("HOME", "/root");
    } else {
      test_env::unset("HOME");
    }
    for (const auto& dir : {shell::app_data_dir(), shell::log_dir()}) {
      EXPECT_TRUE(dir.is_absolute()) << dir;
      EXPECT_GT(std::distance(dir.begin(), dir.end()), 3) << dir << " is too near the root";
    }
  }
}

}  // namespace
