#include "upload/upload_command.hpp"

#include <gtest/gtest.h>
#if defined(_WIN32)
#include <optional>

#include "support/size_limit.hpp"
#else
#include <sys/resource.h>
#endif

#include <csignal>
#include <functional>
#include <regex>

#include "base/image_codec.hpp"
#include "upload/queue_pass.hpp"
#include "upload_fixture.hpp"

namespace {

namespace fs = std::filesystem;

using upload_test::Bytes;
using upload_test::bytes_of;
using upload_test::read_file;
using upload_test::UploadTest;

TEST(HeaderText, VisibleAsciiTakenUnchangedOtherwiseTheDefault) {
  struct Case {
    std::optional<std::string> value;
    std::string expected;
  } cases[] = {
      {std::nullopt, "d"},
      {"", ""},
      {" shot 1.png\t", " shot 1.png\t"},
      {"~!", "~!"},
      {"ekran\x7f", "d"},
      {"ekran\n", "d"},
      {"görüntü.png", "d"},
      {std::string("a\0b", 3), "d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(upload::header_text(c.value, "d"), c.expected) << c.value.value_or("<none>");
  }
}

TEST(UploadOutcomeJson, ThreeKeysInOrder) {
  upload::QueueItem item{"i", "f", "m", 1, 1, "e", false};
  EXPECT_EQ(upload::upload_outcome_to_json({true, std::nullopt, item}).dump(),
            R"({"queued":true,"image":null,"queueItem":{"id":"i","filename":"f","mime":"m",)"
            R"("createdAt":1,"attempts":1,"lastError":"e","failed":false}})");
}

class UploadBytes : public UploadTest {
 protected:
  // A small real PNG, so the image can go to the clipboard decoded.
  Bytes png() {
    std::vector<std::uint8_t> rgba(3 * 2 * 4, 0x80);
    auto encoded = base::encode_png(rgba, 3, 2);
    EXPECT_TRUE(encoded);
    return *encoded;
  }

  // Calls the command as the bridge does and returns its answer.
  shell::Reply call(std::variant<nlohmann::json, shell::RawBody> argument) {
    shell::Reply answer;
    {
      shell::CommandCall c("upload_bytes", std::move(argument), "overlay-0",
                           [&](shell::Reply r) { answer = std::move(r); });
      upload::upload_bytes_command(app, c);
    }
    return answer;
  }
  shell::Reply call_raw(Bytes body, std::map<std::string, std::string> headers = {}) {
    return call(shell::RawBody{std::move(body), std::move(headers)});
  }
  nlohmann::json reply_json(const shell::Reply& r) { return nlohmann::json::parse(r.json); }

  void open_overlay() {
    fake.windows.open.insert("overlay-0");
    fake.windows.shown.insert("overlay-0");
    ASSERT_TRUE(app.lookup_state<state::AppState>().capture_state.lock()->phase.begin_capture());
  }
  bool capture_active() {
    return app.lookup_state<state::AppState>().capture_state.lock()->phase.active();
  }

  void expect_nothing_queued() {
    auto items = upload::list_queue(app);
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->empty());
    EXPECT_TRUE(queue_files().empty());
  }
};

TEST_F(UploadBytes, JsonArgumentIsRefusedAndOverlaysStayOpen) {
  open_overlay();
  auto r = call(nlohmann::json::object());
  EXPECT_EQ(r.kind, shell::Reply::Kind::Failure);
  EXPECT_EQ(r.json, R"({"code":"OTHER","message":"ham byte bekleniyor"})");
  EXPECT_TRUE(capture_active());
  EXPECT_TRUE(fake.windows.shown.contains("overlay-0"));
}

TEST_F(UploadBytes, SuccessRunsTheAfterUploadActions) {
  register_device();
  auto s = settings();
  s.afterUpload = "both";
  s.localCopyDir = root.string();
  save(s);
  open_overlay();
  const Bytes body = png();

  auto r = call_raw(body, {{"x-filename", "shot.png"}, {"x-mime", "image/png"}});
  ASSERT_EQ(r.kind, shell::Reply::Kind::Json) << r.json;
  EXPECT_FALSE(capture_active());
  // Kept for the next capture, but off the screen.
  EXPECT_FALSE(fake.windows.shown.contains("overlay-0"));

  auto stored = service.images();
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(stored[0].filename, "shot.png");
  EXPECT_EQ(stored[0].bytes, std::string(body.begin(), body.end()));

  auto reply = nlohmann::ordered_json::parse(r.json);
  EXPECT_EQ(reply.dump(), r.json);  // compact
  std::vector<std::string> keys;
  for (const auto& [k, v] : reply.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"queued", "image", "queueItem"}));
  EXPECT_EQ(reply["queued"], false);
  EXPECT_TRUE(reply["queueItem"].is_null());
  const std::string id = reply["image"]["id"];
  const std::string direct = reply["image"]["direct"];
  EXPECT_EQ(reply["image"].begin().key(), "id");  // the record's own order in the reply

  EXPECT_EQ(clipboard.writes(),
            (std::vector<std::string>{"text:" + direct, "image:3x2+text:" + direct}));
  EXPECT_EQ(read_file(root / (id + ".png")), std::string(body.begin(), body.end()));

  // The toast carries the record with sorted keys; the same bytes are kept for toast_payload.
  auto toasts = events("toast");
  ASSERT_EQ(toasts.size(), 1U);
  nlohmann::json image = reply["image"];
  EXPECT_EQ(toasts[0],
            R"({"image":)" + image.dump() + R"(,"kind":"uploaded","link":")" + direct + R"("})");
  EXPECT_EQ(app.lookup_state<state::AppState>().pending_toast.lock()->value().dump(), toasts[0]);
  expect_nothing_queued();
  EXPECT_TRUE(notifier.shown().empty());
  EXPECT_TRUE(events("queue-changed").empty());
}

TEST_F(UploadBytes, RefusedConnectionQueuesTheImage) {
  register_device();
  service.go_offline();
  notifier.fail = true;  // a notification that cannot be shown changes nothing
  const Bytes body = bytes_of("not even an image \x01\xff");

  auto r = call_raw(body);  // no headers: the defaults
  ASSERT_EQ(r.kind, shell::Reply::Kind::Json) << r.json;
  auto reply = reply_json(r);
  EXPECT_EQ(reply["queued"], true);
  EXPECT_TRUE(reply["image"].is_null());
  const std::string id = reply["queueItem"]["id"];
  EXPECT_TRUE(std::regex_match(
      id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));

  EXPECT_EQ(queue_files(), (std::vector<std::string>{id + ".bin", id + ".json"}));
  EXPECT_EQ(read_file(queue() / (id + ".bin")), std::string(body.begin(), body.end()));
  auto item = stored(id);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->filename, "ekran-goruntusu.png");
  EXPECT_EQ(item->mime, "image/png");
  EXPECT_EQ(item->attempts, 1U);
  EXPECT_FALSE(item->failed);
  ASSERT_TRUE(item->lastError);
  EXPECT_NE(item->lastError->find("error sending request"), std::string::npos) << *item->lastError;
  EXPECT_NEAR(static_cast<double>(item->createdAt), static_cast<double>(upload::now_seconds()), 5);
  EXPECT_EQ(nlohmann::ordered_json::parse(r.json)["queueItem"].dump(),
            upload::serialize_queue_item(*item));

  EXPECT_EQ(notifier.shown(),
            std::vector<std::string>{
                "Bağlantı yok|Ekran görüntüsü kuyruğa alındı; bağlantı gelince yüklenecek."});
  EXPECT_EQ(events("toast"),
            std::vector<std::string>{R"({"item":)" + upload::queue_item_to_value(*item).dump() +
                                     R"(,"kind":"queued"})"});
  // An open main window reloads its queue box now, not at the next pass.
  EXPECT_EQ(events("queue-changed"), std::vector<std::string>{"null"});
  EXPECT_TRUE(clipboard.writes().empty());
}

TEST_F(UploadBytes, FirstUseOfflineIsQueuedNotLost) {
  service.go_offline();  // no token stored: registration fails too
  open_overlay();
  auto r = call_raw(bytes_of("IMG"), {{"x-filename", "a.jpg"}, {"x-mime", "image/jpeg"}});
  ASSERT_EQ(r.kind, shell::Reply::Kind::Json) << r.json;
  EXPECT_FALSE(capture_active());
  const std::string id = reply_json(r)["queueItem"]["id"];
  EXPECT_EQ(read_file(queue() / (id + ".bin")), "IMG");
  EXPECT_EQ(stored(id)->mime, "image/jpeg");
  EXPECT_EQ(events("toast").size(), 1U);

  // Once the network is back, a pass registers the device itself and uploads the image.
  service.go_online();
  EXPECT_EQ(upload::process_queue(app, false, fast), 1U);
  ASSERT_EQ(service.images().size(), 1U);
  EXPECT_EQ(service.images()[0].bytes, "IMG");
  EXPECT_EQ(service.images()[0].filename, "a.jpg");
  EXPECT_TRUE(queue_files().empty());
}

TEST_F(UploadBytes, RefusedImageFailsTheCommandButStaysInTheQueueAsGivenUp) {
  register_device();
  service.set_answer(
      "POST", "/upload",
      local_service::LocalService::error_answer(413, "TOO_LARGE", "dosya çok büyük"));
  auto r = call_raw(bytes_of("IMG"), {{"x-filename", "big.png"}});
  EXPECT_EQ(r.kind, shell::Reply::Kind::Failure);
  EXPECT_EQ(r.json, R"x({"code":"API","message":"dosya çok büyük (TOO_LARGE)"})x");
  EXPECT_TRUE(events("toast").empty());
  EXPECT_EQ(notifier.shown(),
            std::vector<std::string>{"Yükleme reddedildi|dosya çok büyük (TOO_LARGE)"});
  EXPECT_EQ(events("queue-changed"), std::vector<std::string>{"null"});
  auto items = upload::list_queue(app);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1U);
  const upload::QueueItem item = items->front();
  EXPECT_EQ(item.filename, "big.png");
  EXPECT_EQ(item.attempts, 4U);
  EXPECT_TRUE(item.failed);
  EXPECT_EQ(item.lastError, "dosya çok büyük (TOO_LARGE)");
  EXPECT_EQ(read_file(queue() / (item.id + ".bin")), "IMG");

  // A plain pass leaves it alone; "Tekrar dene" (a forced pass) sends it again.
  service.clear_answers();
  EXPECT_EQ(upload::process_queue(app, false, fast), 0U);
  EXPECT_TRUE(service.images().empty());
  EXPECT_EQ(upload::process_queue(app, true, fast), 1U);
  ASSERT_EQ(service.images().size(), 1U);
  EXPECT_EQ(service.images()[0].bytes, "IMG");
  EXPECT_TRUE(queue_files().empty());
}

TEST_F(UploadBytes, UnreachableCredentialStoreOrBusyServiceQueuesTheImage) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string last_error;
    // A locked store is no lost connection: the notification says what the queue says, and
    // the toast learns why, to say the same.
    std::string notification;
    std::optional<std::string> toast_reason;
  };
  const std::vector<Case> cases = {
      {"credential store out of reach",
       [&] { credentials.fail_get("Couldn't access platform secure storage: locked"); },
       "Couldn't access platform secure storage: locked",
       "Bekleyen yüklemeler|Ekran görüntüsü kuyruğa alındı; sonra yüklenecek.", "storage"},
      {"registration answers 503",
       [&] {
         service.set_answer("POST", "/devices/register",
                            local_service::LocalService::plain_answer(503, "down"));
       },
       "HTTP 503 Service Unavailable",
       "Bağlantı yok|Ekran görüntüsü kuyruğa alındı; bağlantı gelince yüklenecek.", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    auto r = call_raw(bytes_of("IMG"));
    ASSERT_EQ(r.kind, shell::Reply::Kind::Json) << r.json;
    const std::string id = reply_json(r)["queueItem"]["id"];
    EXPECT_EQ(stored(id)->lastError, c.last_error);
    EXPECT_EQ(stored(id)->attempts, 1U);
    EXPECT_EQ(read_file(queue() / (id + ".bin")), "IMG");
    ASSERT_FALSE(notifier.shown().empty());
    EXPECT_EQ(notifier.shown().back(), c.notification);
    const auto toast = nlohmann::json::parse(events("toast").back());
    EXPECT_EQ(toast["kind"], "queued");
    EXPECT_EQ(toast["item"]["id"], id);
    if (c.toast_reason) {
      EXPECT_EQ(toast.value("reason", ""), *c.toast_reason) << toast.dump();
    } else {
      EXPECT_FALSE(toast.contains("reason")) << toast.dump();
    }
    credentials.fail_get(std::nullopt);
    service.clear_answers();
    fs::remove_all(queue());
  }
  EXPECT_EQ(events("toast").size(), 2U);
}

TEST_F(UploadBytes, OtherFailuresReplyTheErrorAndQueueNothing) {
  // A registration that the service refuses is no matter of the image.
  service.set_answer("POST", "/devices/register",
                     local_service::LocalService::error_answer(409, "TAKEN", "kayıt reddedildi"));
  auto r = call_raw(bytes_of("IMG"));
  EXPECT_EQ(r.json, R"x({"code":"API","message":"kayıt reddedildi (TAKEN)"})x");
  expect_nothing_queued();

  // A MIME text that no request can carry.
  service.clear_answers();
  r = call_raw(bytes_of("IMG"), {{"x-mime", "not a type"}});
  EXPECT_EQ(r.json, R"x({"code":"OTHER","message":"builder error"})x");
  expect_nothing_queued();
  EXPECT_TRUE(events("toast").empty());
  EXPECT_TRUE(events("queue-changed").empty());
}

// Offline, and the queue cannot take the image either: the user is told at once why, by a
// notification and a toast; the picture waits in memory, and the toast's retry sends it again
// once the disk takes it (to the queue while still offline, then to the service).
TEST_F(UploadBytes, AnImageNeitherUploadedNorQueuedIsKeptAndRetried) {
  register_device();
  service.go_offline();
  const struct {
    const char* name;
    std::function<void()> refuse;
    std::function<void()> allow;
    const char* why;
  } cases[] = {
#if !defined(_WIN32)
    // No file may grow past 0 bytes: the image write fails as on a full disk.
    {"full disk",
     [] {
       std::signal(SIGXFSZ, SIG_IGN);
       rlimit none{};
       getrlimit(RLIMIT_FSIZE, &none);
       none.rlim_cur = 0;
       setrlimit(RLIMIT_FSIZE, &none);
     },
     [] {
       rlimit all{};
       getrlimit(RLIMIT_FSIZE, &all);
       all.rlim_cur = all.rlim_max;
       setrlimit(RLIMIT_FSIZE, &all);
     },
     "File too large"},
#endif
    // A file where the queue folder belongs, as a read-only or broken data folder refuses it.
    {"no queue folder",
     [this] {
       fs::remove_all(queue());
       std::ofstream(queue()) << "x";
     },
     [this] { fs::remove(queue()); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto toasts_before = events("toast").size();
    const auto shown_before = notifier.shown().size();
    c.refuse();
    auto r = call_raw(bytes_of("IMG"), {{"x-filename", "kayip.png"}});
    c.allow();
    const auto reply = reply_json(r);
    ASSERT_EQ(reply["code"], "STORAGE") << r.json;
    const std::string reason = reply["message"];
    EXPECT_NE(reason.find(c.why), std::string::npos) << reason;
    EXPECT_TRUE(queue_files().empty());
    ASSERT_EQ(events("toast").size(), toasts_before + 1);
    EXPECT_EQ(nlohmann::json::parse(events("toast").back()),
              (nlohmann::json{{"kind", "unsaved"}, {"filename", "kayip.png"}, {"reason", reason}}));
    ASSERT_EQ(notifier.shown().size(), shown_before + 1);
    EXPECT_EQ(notifier.shown().back(),
              "Ekran görüntüsü kaydedilemedi|Yüklenemedi ve kuyruğa yazılamadı (" + reason +
                  "). Görüntü bellekte tutuluyor: bildirimdeki \"Tekrar dene\" ile yükleyin.");

    // The disk takes it again, the network is still down: the retry queues it.
    EXPECT_EQ(upload::retry_unsaved(app, fast), 1U);
    auto items = upload::list_queue(app);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1U);
    EXPECT_EQ((*items)[0].filename, "kayip.png");
    EXPECT_EQ(read_file(queue() / ((*items)[0].id + ".bin")), "IMG");
    EXPECT_EQ(upload::retry_unsaved(app, fast), 0U);  // nothing kept any more
    ASSERT_TRUE(upload::remove_queue_files(app, (*items)[0].id));
  }

  // Kept while offline, retried once the service answers: uploaded, nothing queued.
  cases[std::size(cases) - 1].refuse();
  call_raw(bytes_of("IMG"));
  cases[std::size(cases) - 1].allow();
  service.go_online();
  EXPECT_EQ(upload::retry_unsaved(app, fast), 1U);
  ASSERT_EQ(service.images().size(), 1U);
  EXPECT_EQ(service.images()[0].bytes, "IMG");
  EXPECT_TRUE(queue_files().empty());
}

}  // namespace
