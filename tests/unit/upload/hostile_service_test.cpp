// upload_bytes against a service that answers as an attacker would: the program stays up,
// answers a clear error or queues the image, keeps exactly the screenshots that must not be
// lost, and its memory stays bounded.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <cstdio>
#include <functional>

#include "upload/upload_command.hpp"
#include "upload_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using local_service::CannedAnswer;
using local_service::LocalService;
using upload_test::Bytes;
using Hostile = CannedAnswer::Hostile;

CannedAnswer ok_body(std::string body) {
  return LocalService::plain_answer(200, std::move(body), "application/json");
}

CannedAnswer hostile(Hostile kind) {
  CannedAnswer a;
  a.status = 200;
  a.hostile = kind;
  return a;
}

// Printed, never judged; Windows has no getrusage (-1 there).
long peak_resident_kib() {
#if defined(_WIN32)
  return -1;
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
#endif
}

class HostileService : public upload_test::UploadTest {};

TEST_F(HostileService, EveryAnswerEndsInAClearErrorOrTheQueue) {
  register_device();
  const std::string decode = "error decoding response body";
  const std::string upload_url = service.api_url() + "/upload";
  CannedAnswer redirect_loop;
  redirect_loop.status = 302;
  redirect_loop.headers = {{"Location", upload_url}};

  struct Case {
    std::string name;
    CannedAnswer answer;
    // Queued for later, or refused (the command fails and the item has given up).
    bool queued;
    // lastError must start with one of these.
    std::vector<std::string> errors;
    std::size_t image_size = 64;
  };
  const std::vector<Case> cases = {
      {"malformed JSON", ok_body(R"({"results": [{"id": )"), true, {decode}},
      {"wrong shape", ok_body(R"({"results": "none"})"), true, {decode}},
      {"an array", ok_body("[1, 2, 3]"), true, {decode}},
      {"empty body", ok_body(""), true, {decode}},
      // Ends alive once the strict reader limits its nesting depth.
      {"5 000 000 nested brackets", ok_body(std::string(5'000'000, '[')), true, {decode}},
      {"2 GiB declared, past the limit", hostile(Hostile::HugeBody), true, {decode}},
      {"endless chunked body", hostile(Hostile::EndlessBody), true, {decode}},
      {"endless slow body", hostile(Hostile::SlowEndlessBody), true, {decode}},
      {"reset during the upload",
       hostile(Hostile::ResetDuringUpload),
       true,
       {"error sending request for url (" + upload_url + ")", decode},
       4 << 20},
      {"redirect loop", redirect_loop, true, {"error following redirect for url ("}},
      {"HTTP 500 with a page",
       LocalService::plain_answer(500, "<h1>oops</h1>"),
       true,
       {"HTTP 500 Internal Server Error"}},
      {"HTTP 503 with an envelope",
       LocalService::error_answer(503, "BUSY", "bakımda"),
       true,
       {"bakımda (BUSY)"}},
      {"HTTP 429", LocalService::plain_answer(429, ""), true, {"HTTP 429 Too Many Requests"}},
      {"HTTP 413 refuses the image",
       LocalService::error_answer(413, "TOO_LARGE", "dosya çok büyük"),
       false,
       {"dosya çok büyük (TOO_LARGE)"}},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.clear_answers();
    service.set_answer("*", "/upload", c.answer);
    const std::size_t notes_before = notifier.shown().size();
    const Bytes image(c.image_size, 0x5A);

    auto outcome = upload::upload_bytes(app, image, "shot.png", "image/png", fast);

    std::string id;
    if (c.queued) {
      ASSERT_TRUE(outcome) << outcome.error().message;
      ASSERT_TRUE(outcome->queued);
      id = outcome->queueItem->id;
    } else {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error().kind, base::ErrorKind::Api);
      EXPECT_EQ(outcome.error().message, c.errors.front());
      auto items = upload::list_queue(app);
      ASSERT_TRUE(items);
      ASSERT_EQ(items->size(), 1U);
      id = items->front().id;
    }
    // Exactly this screenshot is kept, whole.
    EXPECT_EQ(queue_files(), (std::vector<std::string>{id + ".bin", id + ".json"}));
    EXPECT_EQ(fs::file_size(queue() / (id + ".bin")), image.size());
    auto item = stored(id);
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->lastError);
    EXPECT_TRUE(std::ranges::any_of(c.errors, [&](const std::string& e) {
      return item->lastError->starts_with(e);
    })) << *item->lastError;
    EXPECT_EQ(item->failed, !c.queued);
    EXPECT_EQ(item->attempts, c.queued ? 1U : 4U);
    const auto notes = notifier.shown();
    ASSERT_EQ(notes.size(), notes_before + 1);
    EXPECT_EQ(notes.back(),
              c.queued ? "Bağlantı yok|Ekran görüntüsü kuyruğa alındı; bağlantı gelince yüklenecek."
                       : "Yükleme reddedildi|" + c.errors.front());
    fs::remove_all(queue());
  }

  // The answers past the limit were cut off, not read: 32 MiB of body at most, plus the
  // service's own buffers in this same process.
  const long peak = peak_resident_kib();
  std::printf("peak resident memory over the hostile answers: %ld KiB\n", peak);
  EXPECT_LT(peak, 256 * 1024);
}

// A redirect to another scheme, host or port is not followed: nothing reaches the other
// address, no token goes with anything but the first request, the upload fails with a clear
// API error and the screenshot stays in the queue as given up. One on the same origin is
// followed, token and all.
TEST_F(HostileService, RedirectsElsewhereAreRefusedAndTheTokenStaysHome) {
  register_device();
  LocalService elsewhere;
  const std::string token = service.device_tokens().at(0);
  const std::string port = std::to_string(service.port());
  const std::string refused =
      "redirect to another address refused for url (" + service.api_url() + "/upload)";
  const struct {
    const char* name;
    int status;
    std::string location;
  } cases[] = {
      {"another host", 307, "http://localhost:" + port + "/api/v1/upload"},
      {"another port", 308, elsewhere.api_url() + "/upload"},
      {"another scheme", 301, "https://127.0.0.1:" + port + "/api/v1/upload"},
      {"another host and port, relative to the root", 302,
       "//localhost:" + std::to_string(elsewhere.port()) + "/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.clear_answers();
    service.clear_requests();
    CannedAnswer redirect;
    redirect.status = c.status;
    redirect.headers = {{"Location", c.location}};
    service.set_answer("POST", "/upload", redirect);

    auto outcome = upload::upload_bytes(app, Bytes(64, 0x5A), "shot.png", "image/png", fast);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, base::ErrorKind::Api);
    EXPECT_EQ(outcome.error().message, refused);
    EXPECT_EQ(service.requests().size(), 1U) << "only the first request went out";
    EXPECT_TRUE(elsewhere.requests().empty());
    auto items = upload::list_queue(app);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1U);
    EXPECT_TRUE(items->front().failed);
    EXPECT_EQ(items->front().lastError, refused);
    fs::remove_all(queue());
  }

  // The same origin: followed once, with the token, to the upload that then succeeds.
  service.clear_answers();
  service.clear_requests();
  CannedAnswer once;
  once.status = 307;
  once.times = 1;
  once.headers = {{"Location", service.api_url() + "/upload"}};
  service.set_answer("POST", "/upload", once);
  auto outcome = upload::upload_bytes(app, Bytes(64, 0x5A), "shot.png", "image/png", fast);
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_FALSE(outcome->queued);
  const auto uploads = service.requests_to("POST", "/upload");
  ASSERT_EQ(uploads.size(), 2U);
  EXPECT_EQ(uploads[1].header("X-Device-Token"), token);
}

}  // namespace
