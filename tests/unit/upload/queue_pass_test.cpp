#include "upload/queue_pass.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "api/upload.hpp"
#include "base/regular_file.hpp"
#include "shell/folder_watch.hpp"
#include "shell/paths.hpp"
#include "support/record_samples.hpp"
#include "upload_fixture.hpp"

namespace {

namespace fs = std::filesystem;

using upload_test::UploadTest;

// Events whose pages listen or not, as the test says.
class ListenedEvents : public testing_support::RecordingEvents {
 public:
  std::atomic<bool> listening{false};
  bool listens(std::string_view) override { return listening; }
};

// A folder watch the test fires by hand; counts the passes that asked for it.
class HandWatch : public shell::FolderWatch {
 public:
  bool watch(const std::filesystem::path&, std::function<void()> changed) override {
    std::lock_guard lock(mutex_);
    changed_ = std::move(changed);
    ++asked_;
    return true;
  }
  void fire() {
    std::function<void()> changed;
    {
      std::lock_guard lock(mutex_);
      changed = changed_;
    }
    if (changed) changed();
  }
  int asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::mutex mutex_;
  std::function<void()> changed_;
  int asked_ = 0;
};

class QueuePass : public UploadTest {
 protected:
  std::vector<std::string> uploaded_bytes() {
    std::vector<std::string> out;
    for (const auto& i : service.images()) out.push_back(i.bytes);
    return out;
  }
  std::string call(const char* name, nlohmann::json argument,
                   void (*body)(shell::App&, shell::CommandCall&)) {
    std::string answer;
    shell::CommandCall c(name, std::move(argument), "main",
                         [&](shell::Reply r) { answer = r.json; });
    body(app, c);
    return answer;
  }
};

TEST_F(QueuePass, EmptyQueueNeedsNoServiceAndStillTellsThePages) {
  EXPECT_EQ(upload::process_queue(app, false, fast), 0U);
  EXPECT_TRUE(service.requests().empty());
  EXPECT_EQ(events("queue-changed"), std::vector<std::string>{"null"});
  EXPECT_EQ(call("queue_retry", nlohmann::json::object(), upload::queue_retry_command), "0");
  EXPECT_EQ(call("queue_list", nlohmann::json::object(), upload::queue_list_command), "[]");
}

TEST_F(QueuePass, NetworkDownThenUpRetriesGivesUpAndAForcedPassUploads) {
  register_device();
  put_item("first", 10, "ONE");
  put_item("second", 20, "TWO");
  service.go_offline();

  EXPECT_EQ(upload::process_queue(app, false, fast), 0U);
  EXPECT_EQ(stored("first")->attempts, 2U);
  EXPECT_FALSE(stored("first")->failed);
  EXPECT_EQ(stored("second")->attempts, 1U);  // a network failure ends the pass

  EXPECT_EQ(upload::process_queue(app, false, fast), 0U);
  EXPECT_EQ(stored("first")->attempts, 3U);
  EXPECT_TRUE(stored("first")->failed);
  EXPECT_EQ(stored("second")->attempts, 1U);
  EXPECT_EQ(events("queue-changed").size(), 2U);

  service.go_online();
  EXPECT_EQ(upload::process_queue(app, false, fast), 1U);  // the given-up item is passed over
  EXPECT_EQ(uploaded_bytes(), std::vector<std::string>{"TWO"});
  EXPECT_TRUE(stored("first")->failed);

  EXPECT_EQ(call("queue_retry", nlohmann::json::object(), upload::queue_retry_command), "1");
  EXPECT_EQ(uploaded_bytes(), (std::vector<std::string>{"TWO", "ONE"}));
  EXPECT_TRUE(queue_files().empty());
  // Each upload got its after-upload actions: the default puts the link on the clipboard.
  EXPECT_EQ(clipboard.writes().size(), 2U);
  EXPECT_EQ(events("toast").size(), 2U);
}

TEST_F(QueuePass, ForcedPassStartsAGivenUpItemAfresh) {
  register_device();
  auto item = put_item("a", 1, "A", 3);
  item.failed = true;
  ASSERT_TRUE(upload::save_queue_item(queue(), item));
  service.go_offline();
  EXPECT_EQ(upload::process_queue(app, true, fast), 0U);
  EXPECT_EQ(stored("a")->attempts, 1U);
  EXPECT_FALSE(stored("a")->failed);
}

TEST_F(QueuePass, ServiceRejectionGivesUpAtOnceAndThePassGoesOn) {
  register_device();
  put_item("a", 1, "A");
  put_item("b", 2, "B");
  local_service::CannedAnswer refusal =
      local_service::LocalService::error_answer(415, "BAD_TYPE", "desteklenmeyen tür");
  refusal.times = 1;
  service.set_answer("POST", "/upload", refusal);
  EXPECT_EQ(upload::process_queue(app, false, fast), 1U);
  EXPECT_EQ(stored("a"), (upload::QueueItem{"a", "a.png", "image/png", 1, 4,
                                            "desteklenmeyen tür (BAD_TYPE)", true}));
  EXPECT_EQ(uploaded_bytes(), std::vector<std::string>{"B"});
}

TEST_F(QueuePass, BusyServiceIsWaitedOutLikeALostConnection) {
  register_device();
  put_item("a", 1, "A");
  put_item("b", 2, "B");
  for (const int status : {503, 429}) {
    SCOPED_TRACE(status);
    service.set_answer("POST", "/upload",
                       local_service::LocalService::plain_answer(status, "busy"));
    EXPECT_EQ(upload::process_queue(app, false, fast), 0U);
    service.clear_answers();
  }
  // Two counted attempts on the first item, which then gives up; the second was never tried.
  EXPECT_EQ(stored("a"), (upload::QueueItem{"a", "a.png", "image/png", 1, 3,
                                            "HTTP 429 Too Many Requests", true}));
  EXPECT_EQ(stored("b")->attempts, 1U);
  EXPECT_TRUE(uploaded_bytes().empty());
}

TEST_F(QueuePass, MissingImageGivesUpThatItemOnly) {
  register_device();
  put_item("a", 1, "A");
  put_item("b", 2, "B");
  fs::remove(queue() / "a.bin");
  EXPECT_EQ(upload::process_queue(app, false, fast), 1U);
  EXPECT_EQ(uploaded_bytes(), std::vector<std::string>{"B"});
  auto a = stored("a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->attempts, 4U);
  EXPECT_TRUE(a->failed);
  EXPECT_NE(a->lastError->find("No such file or directory"), std::string::npos) << *a->lastError;
  EXPECT_EQ(events("queue-changed").size(), 1U);
  // The next pass passes it over instead of stopping at it.
  EXPECT_EQ(upload::process_queue(app, false, fast), 0U);
  EXPECT_EQ(events("queue-changed").size(), 2U);
}

TEST_F(QueuePass, NoTokenEndsThePassWithoutTheEvent) {
  put_item("a", 1, "A");
  service.go_offline();  // no token stored, and registration cannot reach the service
  auto pass = upload::process_queue(app, false, fast);
  ASSERT_FALSE(pass);
  EXPECT_EQ(pass.error().kind, base::ErrorKind::Network);
  EXPECT_EQ(stored("a")->attempts, 1U);
  EXPECT_TRUE(events("queue-changed").empty());
}

TEST_F(QueuePass, OverlappingPassesUploadEachItemOnce) {
  register_device();
  for (int i = 0; i < 6; ++i) put_item("item" + std::to_string(i), i, "IMG" + std::to_string(i));
  std::vector<std::thread> passes;
  std::uint64_t counts[3] = {};
  for (int p = 0; p < 3; ++p) {
    passes.emplace_back([&, p] {
      auto done = upload::process_queue(app, p == 0, fast);
      counts[p] = done ? *done : 99;
    });
  }
  for (auto& t : passes) t.join();
  EXPECT_EQ(service.requests_to("POST", "/upload").size(), 6U);
  EXPECT_EQ(counts[0] + counts[1] + counts[2], 6U);
  EXPECT_TRUE(queue_files().empty());
}

TEST_F(QueuePass, ListAndRemoveCommands) {
  put_item("b", 2, "B");
  put_item("a", 1, "A");
  EXPECT_EQ(call("queue_list", nlohmann::json::object(), upload::queue_list_command),
            "[" + upload::serialize_queue_item(*stored("a")) + "," +
                upload::serialize_queue_item(*stored("b")) + "]");
  EXPECT_EQ(call("queue_remove", {{"id", "a"}}, upload::queue_remove_command), "null");
  EXPECT_EQ(call("queue_remove", {{"id", "gone"}}, upload::queue_remove_command), "null");
  EXPECT_EQ(queue_files(), (std::vector<std::string>{"b.bin", "b.json"}));
  EXPECT_EQ(events("queue-changed").size(), 2U);
}

// The user removes an item while a pass is uploading it: whatever the upload's outcome, the
// item is not written back; an upload that succeeded still gets its after-upload actions.
TEST_F(QueuePass, RemovalDuringTheUploadWins) {
  const std::string image_record = support::sample_text<api::ImageDto>([](auto& d) {
    d.id = "srv1";
    d.mime = "image/png";
  });
  const struct {
    const char* name;
    local_service::CannedAnswer answer;
    std::uint64_t count;
  } cases[] = {
      {"busy service", local_service::LocalService::plain_answer(503, "busy"), 0},
      {"refusal", local_service::LocalService::error_answer(400, "BAD", "olmaz"), 0},
      {"success",
       local_service::LocalService::plain_answer(
           200, R"({"results":[{"image":)" + image_record + "}]}", "application/json"),
       1},
  };
  register_device();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.clear_requests();
    auto answer = c.answer;
    answer.delay = std::chrono::milliseconds(300);
    service.set_answer("POST", "/upload", answer);
    const std::size_t toasts = events("toast").size();
    put_item("a", 1, "A");
    std::expected<std::uint64_t, base::AppError> pass;
    std::thread running([&] { pass = upload::process_queue(app, false, fast); });
    for (int i = 0; i < 500 && service.requests_to("POST", "/upload").empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(call("queue_remove", {{"id", "a"}}, upload::queue_remove_command), "null");
    running.join();
    ASSERT_TRUE(pass) << pass.error().message;
    EXPECT_EQ(*pass, c.count);
    EXPECT_TRUE(queue_files().empty());
    EXPECT_EQ(call("queue_list", nlohmann::json::object(), upload::queue_list_command), "[]");
    EXPECT_EQ(events("toast").size(), toasts + c.count);
    service.clear_answers();
  }
}

// A queued image over the upload's limit is never read into memory: the item gives up with the
// reader's error and says so in the log; the rest of the queue goes on.
TEST_F(QueuePass, AnImageOverTheUploadLimitGivesUpUnread) {
  register_device();
  put_item("big", 1, "");
  fs::resize_file(queue() / "big.bin", api::kMaxUploadBytes + 1);
  put_item("small", 2, "S");
  EXPECT_EQ(upload::process_queue(app, false, fast), 1U);
  EXPECT_EQ(uploaded_bytes(), std::vector<std::string>{"S"});
  auto big = stored("big");
  ASSERT_TRUE(big);
  EXPECT_TRUE(big->failed);
  EXPECT_EQ(big->lastError, "File too large (os error 27)");
  EXPECT_EQ(fs::file_size(queue() / "big.bin"), api::kMaxUploadBytes + 1);
}

// A queued image is read only as the plain file that the upload wrote: a link is never
// followed (its target never reaches the service), a pipe or folder never opened. Each such
// item gives up with the reason; the rest of the queue goes on.
TEST_F(QueuePass, ImagesThatAreNotPlainFilesAreNeverRead) {
  register_device();
  std::ofstream(root / "secret.txt") << "SECRET";
  const struct {
    const char* id;
    std::function<void(const fs::path&)> make;
    const char* why;
  } cases[] = {
#if !defined(_WIN32)  // pipes and links in a folder are POSIX's
    {"fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
     "not a regular file"},
    {"link", [this](const fs::path& f) { fs::create_symlink(root / "secret.txt", f); },
     "symbolic link"},
    {"sibling", [this](const fs::path& f) { fs::create_symlink(queue() / "good.bin", f); },
     "symbolic link"},
#endif
    {"dir", [](const fs::path& f) { fs::create_directory(f); }, "not a regular file"},
  };
  std::uint64_t created = 1;
  for (const auto& c : cases) {
    put_item(c.id, created++, "");
    fs::remove(queue() / (std::string(c.id) + ".bin"));
    c.make(queue() / (std::string(c.id) + ".bin"));
  }
  put_item("good", created, "GOOD");
  EXPECT_EQ(upload::process_queue(app, false, fast), 1U);
  EXPECT_EQ(uploaded_bytes(), std::vector<std::string>{"GOOD"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto item = stored(c.id);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->failed);
    EXPECT_EQ(item->lastError, c.why);
  }
  EXPECT_EQ(upload_test::read_file(root / "secret.txt"), "SECRET");
}

#if !defined(_WIN32)
// Another process working the same folder holds an image while it uploads it: a pass passes
// that item over untouched and takes it up once it is free.
TEST_F(QueuePass, AnImageAnotherProcessHoldsIsPassedOver) {
  register_device();
  put_item("held", 1, "HELD");
  put_item("free", 2, "FREE");
  std::optional<base::ClaimedFile> other(std::in_place);
  {
    auto claimed = base::claim_regular_file(queue() / "held.bin", api::kMaxUploadBytes);
    ASSERT_TRUE(claimed) << claimed.error().text;
    *other = std::move(*claimed);
  }
  EXPECT_EQ(upload::process_queue(app, false, fast), 1U);
  EXPECT_EQ(uploaded_bytes(), std::vector<std::string>{"FREE"});
  EXPECT_EQ(stored("held"),
            (upload::QueueItem{"held", "held.png", "image/png", 1, 1, "offline", false}));
  other.reset();
  EXPECT_EQ(upload::process_queue(app, false, fast), 1U);
  EXPECT_EQ(uploaded_bytes(), (std::vector<std::string>{"FREE", "HELD"}));
  EXPECT_TRUE(queue_files().empty());
}
#endif

TEST_F(QueuePass, WorkerRegistersThenPassesAtOnceAndAgain) {
  app.platform().events = &recorded;  // read while the worker still emits
  put_item("a", 1, "A");
  upload::start_queue_worker(app, std::chrono::milliseconds(50), fast);
  for (int i = 0; i < 250 && recorded.count("queue-changed") < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GE(recorded.count("queue-changed"), 3U);
  // The worker's own registration came before its first pass, which needed no second one.
  EXPECT_EQ(service.requests_to("POST", "/devices/register").size(), 1U);
  EXPECT_EQ(uploaded_bytes(), std::vector<std::string>{"A"});
}

// Hostile and half-written entries hold nothing back: the worker sweeps the crash leftovers,
// skips what cannot be read and uploads the good items.
TEST_F(QueuePass, WorkerStartSweepsLeftoversAndUploadsPastBadEntries) {
  app.platform().events = &recorded;
  const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  put_item("a", 1, "A");
  put_item("b", 2, "B");
  put_item("p", 0, "");
  fs::remove(queue() / "p.bin");
#if defined(_WIN32)
  fs::create_directory(queue() / "p.bin");  // no FIFOs there: a folder cannot be read either
#else
  ASSERT_EQ(::mkfifo((queue() / "p.bin").c_str(), 0600), 0);  // would block a reader for ever
#endif
  fs::create_directory(queue() / "dir.json");
  std::ofstream(queue() / "deep.json") << std::string(50000, '[') + std::string(50000, ']');
  std::ofstream(queue() / "orphan.bin") << "O";
  fs::last_write_time(queue() / "orphan.bin", hour_ago);
  std::ofstream(queue() / ".c.json.tmp-1-0") << "{";
  fs::last_write_time(queue() / ".c.json.tmp-1-0", hour_ago);
  std::ofstream(shell::app_data_dir() / ".settings.json.tmp-1-0") << "{";
  fs::last_write_time(shell::app_data_dir() / ".settings.json.tmp-1-0", hour_ago);

  upload::start_queue_worker(app, std::chrono::milliseconds(60000), fast);
  for (int i = 0; i < 250 && recorded.count("queue-changed") < 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(uploaded_bytes(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(queue_files(), (std::vector<std::string>{"deep.json", "dir.json", "p.bin", "p.json"}));
  EXPECT_TRUE(stored("p")->failed);
  EXPECT_FALSE(fs::exists(shell::app_data_dir() / ".settings.json.tmp-1-0"));
  EXPECT_EQ(settings().apiUrl, service.api_url());
}

// An empty queue that nobody shows: the worker stops its clock and waits for the folder. A change
// of the folder, or a page asking for the queue, takes the clock up again.
TEST_F(QueuePass, WorkerWaitsForTheFolderWhileNothingIsToTryAndNobodyListens) {
  // Kept past the test: the worker's last pass may still be on its way when the test ends.
  static ListenedEvents events;
  static HandWatch watch;
  app.platform().events = &events;
  app.platform().folders = &watch;
  put_item("gave-up", 1, "G");
  {
    auto item = stored("gave-up");
    item->failed = true;
    ASSERT_TRUE(upload::save_queue_item(queue(), *item));
  }
  constexpr auto tick = std::chrono::milliseconds(40);
  upload::start_queue_worker(app, tick, fast);
  auto wait_for = [](auto f) {
    for (int i = 0; i < 500 && !f(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return f();
  };
  ASSERT_TRUE(wait_for([&] { return events.count("queue-changed") == 1; }));
  // Ten of the worker's minutes on the same runtime: no pass came in them.
  std::atomic<bool> ten_ticks{false};
  app.runtime().spawn_after(10 * tick, [&] { ten_ticks = true; });
  ASSERT_TRUE(wait_for([&] { return ten_ticks.load(); }));
  EXPECT_EQ(events.count("queue-changed"), 1U);
  EXPECT_EQ(watch.asked(), 1);

  // An item written (the watch tells of it): the next minute's pass uploads it.
  put_item("new", 2, "N");
  watch.fire();
  ASSERT_TRUE(wait_for([&] { return uploaded_bytes() == std::vector<std::string>{"N"}; }));
  ASSERT_TRUE(wait_for([&] { return events.count("queue-changed") == 2; }));

  // A page asks for the queue and listens: the passes keep their minute while it does.
  events.listening = true;
  EXPECT_EQ(call("queue_list", nlohmann::json::object(), upload::queue_list_command).front(), '[');
  EXPECT_TRUE(wait_for([&] { return events.count("queue-changed") >= 5; }));
}

// Where the platform watches no folder, or the passes have something left to try, the clock runs
// with nobody listening. (A later worker takes over from the one before it in the same program.)
TEST_F(QueuePass, WorkerKeepsItsMinuteWithNoWatchOrAnItemLeft) {
  static ListenedEvents events[2];
  static HandWatch watch;
  struct Case {
    const char* name;
    shell::FolderWatch* folders;
    bool offline_item;
  };
  const Case cases[] = {{"no folder watch", nullptr, false},
                        {"an item the network keeps", &watch, true}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].name);
    app.platform().events = &events[i];
    app.platform().folders = cases[i].folders;
    if (cases[i].offline_item) {
      service.go_offline();
      put_item("kept", 1, "K");
    }
    upload::start_queue_worker(app, std::chrono::milliseconds(30), fast);
    bool three = false;
    for (int n = 0; n < 500 && !three; ++n) {
      three = events[i].count("queue-changed") >= 3;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(three);
  }
}

}  // namespace
