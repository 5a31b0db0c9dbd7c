/*
 * Tests the command layer between the page and the application. match_command maps exact names to
 * commands, and is_async marks the commands that answer off the calling thread. dispatch_command
 * runs a call against a fake application and answers through the call's reply callback. Two tests
 * read the page's TypeScript sources so that the command list and the binding record stay the same
 * on both sides. The Dispatch fixture opens a fresh log file per test so log output can be
 * checked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "app/commands.hpp"
#include "app/hotkey_binding.hpp"
#include "base/log_file.hpp"
#include "support/fake_platform.hpp"
#include "support/fake_shortcuts.hpp"
#include "support/scratch_dir.hpp"
#include "support/test_env.hpp"

namespace {

// Every command name the table must hold, once each, in no required order.
const char* const kNames[] = {
    "js_log",        "auth_poll",      "show_main",          "queue_list",
    "auth_start",    "capture_now",    "queue_retry",        "auth_status",
    "auth_logout",   "overlay_info",   "upload_bytes",       "queue_remove",
    "get_settings",  "set_settings",   "toast_payload",      "overlay_image",
    "delete_upload", "overlay_cancel", "recent_uploads",     "use_fallback_hotkey",
    "retry_unsaved", "hotkey_binding", "add_hotkey_binding",
};

TEST(CommandNames, EveryNameMatchesItselfOnly) {
  std::set<app::Command> seen;
  for (const char* name : kNames) {
    auto command = app::match_command(name);
    ASSERT_TRUE(command.has_value()) << name;
    EXPECT_EQ(command->name, name);
    // A second insert of the same command would fail, so no two names share a command.
    EXPECT_TRUE(seen.insert(*command).second) << name;
  }
  // Equal sizes tie the table to exactly as many commands as listed names.
  EXPECT_EQ(seen.size(), std::size(kNames));
}

TEST(CommandNames, NearMissesAreUnknown) {
  // Changes of case, extra spaces, truncations, extensions and empty text all fail, because
  // matching is exact.
  for (const char* name : {"JS_LOG", "js_log ", " js_log", "Js_log", "js_lo", "js_logg", "",
                           "show_mainx", "upload_byte", "use_fallback_hotke", "plugin:log|log"}) {
    EXPECT_FALSE(app::match_command(name).has_value()) << '"' << name << '"';
  }
}

TEST(CommandNames, AsyncCommandsAreTheServiceAndUploadOnes) {
  std::set<std::string> async;
  for (const char* name : kNames) {
    // The dereference relies on every name matching, which the first test checks.
    if (app::is_async(*app::match_command(name))) async.insert(name);
  }
  EXPECT_EQ(async, (std::set<std::string>{"auth_poll", "auth_start", "queue_list", "queue_retry",
                                          "auth_status", "auth_logout", "upload_bytes",
                                          "delete_upload", "recent_uploads", "retry_unsaved"}));
}

// A command added on one side only would be refused, or never called, at run time.
TEST(CommandNames, ThePageHasOneWrapperPerCommand) {
  std::ifstream in(std::filesystem::path(ZEVRIK_WEB_SRC) / "commands.ts");
  ASSERT_TRUE(in) << "web/src/commands.ts";
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  std::multiset<std::string> called;
  // Captures the first quoted argument of each callCommand call, with or without a type argument.
  const std::regex call(R"(callCommand(?:<[^>]*>)?\('([^']*)')");
  for (auto it = std::sregex_iterator(source.begin(), source.end(), call);
       it != std::sregex_iterator(); ++it) {
    called.insert((*it)[1]);
  }
  std::multiset<std::string> table;
  for (const auto& command : app::command_table()) table.insert(std::string(command.name));
  // Multisets, so a command wrapped twice, or present on only one side, fails.
  EXPECT_EQ(called, table);
}

// The page reads the binding record by its own type; a field changed on one side only fails here.
TEST(CommandNames, ThePageDeclaresTheBindingRecordAsDescribed) {
  std::ifstream in(std::filesystem::path(ZEVRIK_WEB_SRC) / "records.ts");
  std::stringstream text;
  text << in.rdbuf();
  // The TypeScript text generated from the record must appear verbatim in the page's file.
  const std::string expected = base::record::typescript<app::DesktopBinding>();
  EXPECT_NE(text.str().find(expected), std::string::npos)
      << "web/src/records.ts must hold, verbatim:\n"
      << expected;
}

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrently running test processes from sharing a log file.
    log_path = std::filesystem::temp_directory_path() /
               ("zevrik-dispatch-" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(log_path);
    base::open_log_file(log_path);
  }
  void TearDown() override { std::filesystem::remove(log_path); }

  std::string log_text() {
    std::ifstream in(log_path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Dispatches the call and returns the reply its callback stored, which assumes the reply arrives
  // before dispatch returns. An unhandled name becomes a failure reply, and passing false for
  // one_page makes js_log refuse the call.
  shell::Reply call(const std::string& name, nlohmann::json arg, bool one_page = true) {
    std::optional<shell::Reply> reply;
    shell::CommandCall c(
        name, std::move(arg), "main", [&](shell::Reply r) { reply = r; }, one_page);
    if (!app::dispatch_command(fake.app, c)) return shell::Reply::fail_text("not handled");
    return *reply;
  }

  testing_support::FakeApp fake;
  std::filesystem::path log_path;
};

TEST_F(Dispatch, UnknownNameIsLeftToTheShellUnanswered) {
  bool answered = false;
  {
    shell::CommandCall c("JS_LOG", nlohmann::json::object(), "main",
                         [&](shell::Reply) { answered = true; });
    // The unknown name is not handled, so the shell answers it itself and nothing is logged.
    EXPECT_FALSE(app::dispatch_command(fake.app, c));
    c.reply(shell::Reply::fail_text(shell::command_not_found_text(c.name())));
  }
  EXPECT_TRUE(answered);
  EXPECT_EQ(log_text(), "");
}

TEST_F(Dispatch, JsLogChoosesTheLevelByExactText) {
  // Only lowercase warn and error change the level, and anything else logs as info.
  const std::pair<const char*, const char*> cases[] = {{"warn", "[WARN]"},
                                                       {"error", "[ERROR]"},
                                                       {"Warn", "[INFO]"},
                                                       {"info", "[INFO]"},
                                                       {"", "[INFO]"}};
  for (auto [level, expected] : cases) {
    // The log is reopened empty for each case, so the search finds only this case's line.
    std::filesystem::remove(log_path);
    base::open_log_file(log_path);
    auto reply = call("js_log", {{"level", level}, {"message", "x"}});
    EXPECT_EQ(reply.json, "null");
    EXPECT_NE(log_text().find(std::string(expected) + "[zevrik_desktop_lib] [js:main] x\n"),
              std::string::npos)
        << level << ": " << log_text();
  }
}

TEST_F(Dispatch, JsLogOfBytesThatAreNotUtf8WritesUFFFD) {
  // Each invalid byte becomes one replacement character in the log.
  EXPECT_EQ(call("js_log", {{"level", "info"}, {"message", "ev \xff\xfe"}}).json, "null");
  EXPECT_NE(log_text().find("[js:main] ev \uFFFD\uFFFD\n"), std::string::npos) << log_text();
}

TEST_F(Dispatch, JsLogRefusals) {
  // A missing message and a non-string level are both failures.
  EXPECT_EQ(call("js_log", {{"level", "info"}}).kind, shell::Reply::Kind::Failure);
  EXPECT_EQ(call("js_log", {{"level", 1}, {"message", "x"}}).kind, shell::Reply::Kind::Failure);
  // The window is checked before the arguments.
  auto reply = call("js_log", nlohmann::json::object(), false);
  EXPECT_NE(reply.json.find("one page"), std::string::npos) << reply.json;
  EXPECT_EQ(log_text(), "");
}

TEST_F(Dispatch, ShowMainRoutesToRecentByDefault) {
  fake.windows.open.insert("main");
  // A missing or null route navigates to recent, while an empty string is passed on as it is.
  EXPECT_EQ(call("show_main", nlohmann::json::object()).json, "null");
  EXPECT_EQ(call("show_main", {{"route", nullptr}}).json, "null");
  EXPECT_EQ(call("show_main", {{"route", ""}}).json, "null");
  std::vector<std::string> emits;
  for (auto& c : fake.windows.calls) {
    if (c.starts_with("emit:")) emits.push_back(c);
  }
  EXPECT_EQ(emits, (std::vector<std::string>{"emit:navigate=\"recent\"", "emit:navigate=\"recent\"",
                                             "emit:navigate=\"\""}));
}

// Listing the queue reads every record: the event loop that dispatched the call must not wait
// for it.
TEST_F(Dispatch, QueueListIsReadOffTheCallingThread) {
  // Queue records are read from under XDG_DATA_HOME, pointed here at a scratch directory.
  const auto data = testing_support::scratch_dir();
  test_env::set("XDG_DATA_HOME", data);
  const auto queue = data / "com.zevrik.desktop" / "queue";
  std::filesystem::create_directories(queue);
  const std::string record =
      R"({"id":"a","filename":"a.png","mime":"image/png","createdAt":1,"attempts":1,)"
      R"("lastError":null,"failed":false})";
  std::ofstream(queue / "a.json") << record;

  std::promise<std::pair<std::thread::id, std::string>> answered;
  {
    shell::CommandCall c("queue_list", nlohmann::json::object(), "main", [&](shell::Reply r) {
      answered.set_value({std::this_thread::get_id(), r.json});
    });
    ASSERT_TRUE(app::dispatch_command(fake.app, c));
  }
  auto future = answered.get_future();
  // The reply comes on another thread, so the test waits for it with a generous limit.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto [thread, json] = future.get();
  EXPECT_TRUE(thread != std::this_thread::get_id());
  EXPECT_EQ(json, "[" + record + "]");
  test_env::unset("XDG_DATA_HOME");
  std::filesystem::remove_all(data);
}

}  // namespace

namespace {
TEST_F(Dispatch, TheHotkeyBindingIsAnsweredAndAddedWhereTheDesktopHoldsTheKey) {
  testing_support::FakeShortcuts shortcuts;
  // The fake shortcut layer is plugged into the fake platform, so its binding and add answer drive
  // the replies.
  fake.app.platform().shortcuts = &shortcuts;
  // The program holds the key itself: no binding to show.
  EXPECT_EQ(call("hotkey_binding", nlohmann::json::object()).json, "null");

  shortcuts.binding = shell::DesktopBinding{"gnome", "Alt+S", "cmd", "cmd", std::nullopt, true};
  // Fields come out in the record's order, with bound written as null.
  EXPECT_EQ(call("hotkey_binding", nlohmann::json::object()).json,
            R"({"desktop":"gnome","hotkey":"Alt+S","command":"cmd","line":"cmd","bound":null,)"
            R"("canAdd":true})");

  // A refused add fails with the desktop's reason after a fixed prefix.
  shortcuts.add_answer = std::unexpected(std::string("dconf is not running"));
  auto refused = call("add_hotkey_binding", nlohmann::json::object());
  EXPECT_EQ(refused.kind, shell::Reply::Kind::Failure);
  EXPECT_NE(refused.json.find("Kısayol eklenemedi: dconf is not running"), std::string::npos)
      << refused.json;

  // An empty expected value stands for success, and the reply then shows the binding as bound.
  shortcuts.add_answer = {};
  auto added = call("add_hotkey_binding", nlohmann::json::object());
  EXPECT_NE(added.json.find(R"("bound":true)"), std::string::npos) << added.json;
}
}  // namespace
