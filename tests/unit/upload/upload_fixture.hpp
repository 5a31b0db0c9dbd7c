/*
 * Builds a test fixture whose SetUp points XDG_DATA_HOME at a fresh scratch folder, puts the
 * recording clipboard and notifier and the in-memory credentials into the fake app's platform, and
 * saves settings aimed at the local service. Helpers then register a device, seed queue items with
 * image files, read stored items back, and pull emitted event payloads out of the fake windows'
 * recorded calls.
 */
#pragma once
// A fake application over a fresh data folder, a local service and in-memory platform
// services, for the upload and queue tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "api/device_token.hpp"
#include "local_service.hpp"
#include "shell/memory_credentials.hpp"
#include "shell/paths.hpp"
#include "state/app_settings.hpp"
#include "state/app_state.hpp"
#include "support/fake_platform.hpp"
#include "support/recording_clipboard.hpp"
#include "support/recording_events.hpp"
#include "support/recording_notifier.hpp"
#include "support/scratch_dir.hpp"
#include "support/test_env.hpp"
#include "upload/queue_store.hpp"

namespace upload_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Copies each character into a byte vector, so "ab" gives {97, 98}.
inline Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

using testing_support::read_file;

// Removed last, after the runtime has stopped, so no late task writes into a removed folder.
struct TempRoot {
  fs::path path;
  // remove_all reports errors through the error code, so the destructor never throws; an empty
  // path, left when SetUp never ran, skips removal.
  ~TempRoot() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

class UploadTest : public ::testing::Test {
 protected:
  api::ApiOptions fast{std::chrono::milliseconds(2000)};
  // Declared ahead of service and fake, so it is destroyed after them.
  TempRoot temp;
  fs::path root;
  local_service::LocalService service;
  testing_support::RecordingEvents recorded;
  shell::MemoryCredentials credentials;
  testing_support::RecordingClipboard clipboard;
  testing_support::RecordingNotifier notifier;
  testing_support::FakeApp fake;
  // Binds after fake is constructed, because fake is declared earlier.
  shell::App& app = fake.app;

  void SetUp() override {
    root = testing_support::scratch_dir();
    temp.path = root;
    test_env::set("XDG_DATA_HOME", root);
    app.register_state(std::make_shared<state::AppState>());
    app.platform().clipboard = &clipboard;
    app.platform().notifier = &notifier;
    app.platform().credentials = &credentials;
    state::Settings s;
    s.apiUrl = service.api_url();
    save(s);
  }

  // A falsy result from save_settings counts as success; on failure the assertion only returns
  // from this helper, not from the test.
  void save(const state::Settings& s) { ASSERT_FALSE(state::save_settings(app, s)); }
  state::Settings settings() { return state::load_settings(app); }

  void register_device() {
    auto token = api::ensure_device_token(service.api_url(), credentials, fast);
    ASSERT_TRUE(token) << token.error().message;
    // Drops the token exchange's requests so a test sees only its own.
    service.clear_requests();
  }

  fs::path queue() { return shell::app_data_dir() / "queue"; }

  // Every file name in the queue folder, sorted.
  std::vector<std::string> queue_files() {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a missing queue folder yields an empty list instead of throwing.
    for (const auto& e : fs::directory_iterator(queue(), ec))
      names.push_back(e.path().filename().string());
    std::ranges::sort(names);
    return names;
  }

  // An item with its image, written straight to the folder.
  upload::QueueItem put_item(const std::string& id, std::uint64_t created, std::string_view image,
                             std::uint32_t attempts = 1) {
    // Id "a" gives image name "a.png", bytes in "a.bin", and the record that stored() reads back
    // from "a.json".
    upload::QueueItem item{id, id + ".png", "image/png", created, attempts, "offline", false};
    fs::create_directories(queue());
    std::ofstream(queue() / (id + ".bin"), std::ios::binary) << image;
    EXPECT_TRUE(upload::save_queue_item(queue(), item));
    return item;
  }

  std::optional<upload::QueueItem> stored(const std::string& id) {
    return upload::read_queue_item(read_file(queue() / (id + ".json")));
  }

  // Payloads of the events of one name, in order.
  std::vector<std::string> events(const std::string& name) {
    std::vector<std::string> out;
    // For name "done" only calls starting with "emit:done=" match, and the text after the equals
    // sign is the payload.
    const std::string prefix = "emit:" + name + "=";
    for (const auto& c : fake.windows.calls) {
      if (c.starts_with(prefix)) out.push_back(c.substr(prefix.size()));
    }
    return out;
  }
};

}  // namespace upload_test
