// Launch at login in a temporary XDG_CONFIG_HOME; GLib's desktop-entry launcher plays the
// session, so the Exec line is checked by a real reader of the format.
#include "shell/linux/plugins/autostart.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/scratch_dir.hpp"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

class Autostart : public ::testing::Test {
 protected:
  // Each test gets a fresh scratch folder and its own XDG_CONFIG_HOME.
  void SetUp() override {
    dir_ = scratch_dir();
    save("XDG_CONFIG_HOME");
    // HOME is saved as well, because one test changes it.
    save("HOME");
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  }
  void TearDown() override {
    // Variables that were unset before are removed again rather than left empty.
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  void save(const char* name) {
    const char* v = std::getenv(name);
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }

  fs::path dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Autostart, EnableWritesTheEntryAndDisableRemovesIt) {
  shell::linux_backend::XdgAutostart login("zevrik", "/opt/zevrik/zevrik", {"--minimized"});
  const auto entry = dir_ / "config" / "autostart" / "zevrik.desktop";
  // The entry lives at <XDG_CONFIG_HOME>/autostart/<name>.desktop.
  EXPECT_EQ(login.entry_path().value(), entry);
  // A missing entry reads as off, not as an error.
  EXPECT_FALSE(login.is_enabled().value());

  ASSERT_TRUE(login.enable());
  EXPECT_TRUE(login.is_enabled().value());
  const auto text = read_file(entry);
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
  // The program path is quoted while the plain argument is not, as desktop_exec_argument does
  // below.
  EXPECT_NE(text.find("\nExec=\"/opt/zevrik/zevrik\" --minimized\n"), std::string::npos) << text;

  ASSERT_TRUE(login.enable()) << "enabling twice is fine";
  ASSERT_TRUE(login.disable());
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(login.is_enabled().value());
  // Enabling and disabling are both idempotent.
  EXPECT_TRUE(login.disable()) << "disabling what is off is fine";
}

TEST_F(Autostart, AnEntryThatHidesItselfIsOff) {
  shell::linux_backend::XdgAutostart login("zevrik", "/opt/zevrik/zevrik", {"--minimized"});
  const auto entry = dir_ / "config" / "autostart" / "zevrik.desktop";
  fs::create_directories(entry.parent_path());
  // Spaces around "=" still set Hidden, which turns the entry off.
  write_file(entry, "[Desktop Entry]\nType=Application\nExec=zevrik\nHidden = true\n");
  EXPECT_FALSE(login.is_enabled().value());
  // Hidden counts only in the [Desktop Entry] group.
  write_file(entry, "[Desktop Entry]\nType=Application\nExec=zevrik\n[Other]\nHidden=true\n");
  EXPECT_TRUE(login.is_enabled().value());
}

TEST_F(Autostart, FindsTheFolderAsTheXdgRulesSay) {
  ::setenv("HOME", (dir_ / "home").c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  // With no XDG_CONFIG_HOME, the folder falls back to $HOME/.config/autostart.
  EXPECT_EQ(shell::linux_backend::autostart_dir().value(), dir_ / "home" / ".config" / "autostart");
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
  EXPECT_EQ(shell::linux_backend::autostart_dir().value(), dir_ / "home" / ".config" / "autostart");
  ::setenv("XDG_CONFIG_HOME", (dir_ / "cfg").c_str(), 1);
  EXPECT_EQ(shell::linux_backend::autostart_dir().value(), dir_ / "cfg" / "autostart");
}

// The program sits at a path full of characters the Exec line must quote or escape. ('%' is
// left out: GLib looks the program up before it expands "%%", so no entry could name it.)
TEST_F(Autostart, TheSessionStartsTheProgramWithExactlyTheLoginArgument) {
  const fs::path folder = dir_ / "my apps";
  fs::create_directories(folder);
  // The name holds quotes, a backslash, "$", backticks and shell operators, so an Exec line that
  // quoted them wrongly would split or expand it.
  const fs::path program = folder / "zev $rik \"q\" back\\slash `x` 'y' ~#;&|<>*?()";
  const fs::path record = dir_ / "record";
  // The script appends each argument in brackets, then a newline.
  write_file(program, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\" >> '" + record.string() +
                          "'; done\necho >> '" + record.string() + "'\n");
  fs::permissions(program, fs::perms(0755));

  shell::linux_backend::XdgAutostart login("zevrik", program, {"--minimized"});
  ASSERT_TRUE(login.enable());
  // GLib parses the entry as a session would, and gives null if it cannot.
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(login.entry_path()->c_str());
  ASSERT_NE(info, nullptr) << read_file(*login.entry_path());
  GError* error = nullptr;
  // The program is started with no files or URIs, so only the entry's own arguments reach it.
  ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error))
      << (error ? error->message : "");
  g_object_unref(info);

  // The script writes its arguments, then the line's end: the record is whole once it ends.
  const auto whole = [&] {
    const std::string text = read_file(record);
    return !text.empty() && text.back() == '\n';
  };
  // Launching does not wait for the script, so the test polls every 20 ms for up to ten seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!whole() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Exactly one argument arrived, so the quoted path stayed whole and nothing was added.
  EXPECT_EQ(read_file(record), "[--minimized]\n");
}

TEST(DesktopExecArgument, QuotesOnlyWhatNeedsIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"--minimized", "--minimized"},
      {"/usr/bin/zevrik", "/usr/bin/zevrik"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"100%", "100%%"},
      {"a\"b", "\"a\\\\\"b\""},    // \" in the Exec value, written \\" in the key file
      {"a\\b", "\"a\\\\\\\\b\""},  // \\ in the Exec value
      {"$HOME", "\"\\\\$HOME\""},
  };
  // Plain words stay unchanged, an empty argument becomes "", and a space forces quotes. "%" is
  // doubled, while quotes, backslashes and "$" are escaped inside quotes, with the backslashes
  // doubled again for the key file.
  for (const auto& [in, out] : cases)
    EXPECT_EQ(shell::linux_backend::desktop_exec_argument(in), out) << in;
  // Passing true quotes the argument even when it needs no quotes.
  EXPECT_EQ(shell::linux_backend::desktop_exec_argument("/usr/bin/zevrik", true),
            "\"/usr/bin/zevrik\"");
  EXPECT_EQ(shell::linux_backend::desktop_exec_argument("a$b", true), "\"a\\\\$b\"");
}

}  // namespace
