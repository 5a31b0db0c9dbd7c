// The service client against the local service: URLs, headers, response checking, failures.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/app_error.hpp"
#include "base/app_version.hpp"
#include "base/outgoing_check.hpp"
#include "service_fixture.hpp"

namespace api {
namespace {

// Adds a probe that goes through client construction, the token header, sending and the status
// check, as the real operations do.
class ApiClientTest : public ServiceTest {
 protected:
  // POST base + /probe through the same steps every operation takes.
  std::expected<base::HttpResponse, base::AppError> probe(const std::string& api_url,
                                                          std::string_view token = "t") {
    const ApiClient client = new_api_client(api_url, fast);
    auto sent =
        send_request(client, add_device_token_header(api_request(client, "POST", "/probe"), token));
    // A send failure is returned unchanged; only a response that was received is passed to
    // `check_response`.
    if (!sent) return std::unexpected(sent.error());
    return check_response(std::move(*sent));
  }
  base::AppError probe_error(const std::string& api_url) {
    auto r = probe(api_url);
    EXPECT_FALSE(r);
    // When the probe unexpectedly succeeds, the failure is recorded and a default `AppError` is
    // returned, so `error()` is never read from a value.
    return r ? base::AppError{} : r.error();
  }
};

TEST_F(ApiClientTest, TrailingSlashesGiveTheSameRequestUrl) {
  for (const char* suffix : {"", "/", "//"}) {
    service.clear_requests();
    auto token = ensure_device_token(url() + suffix, store);
    ASSERT_TRUE(token) << token.error().message;
    // Removing the token makes the next suffix register again instead of returning the stored
    // token.
    ASSERT_TRUE(store.remove(kTokenService, kTokenUser));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/api/v1/devices/register") << suffix;
  }
}

TEST_F(ApiClientTest, UnusableBaseIsABuilderErrorAndSendsNothing) {
  const std::string port = std::to_string(service.port());
  // Only the `ftp` base names its URL in the message, built as base plus `/probe`; the bases that
  // cannot be parsed give plain "builder error".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "builder error"},
      {"/", "builder error"},
      {"api/v1", "builder error"},
      {"ftp://127.0.0.1:" + port + "/api",
       "builder error for url (ftp://127.0.0.1:" + port + "/api/probe)"},
  };
  for (const auto& [api_url, text] : cases) {
    EXPECT_EQ(probe_error(api_url), base::AppError::network(text)) << api_url;
  }
  EXPECT_TRUE(service.requests().empty());
}

// The probe is a POST without a body, as the login and unlink requests are: no content type.
TEST_F(ApiClientTest, SendsTheUserAgentAndNoExpectationNorContentType) {
  answer("POST", "/probe", 200, "{}");
  ASSERT_TRUE(probe(url(), "tok"));
  const auto requests = service.requests_to("POST", "/probe");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("User-Agent"), "zevrik-desktop/" + std::string(base::kAppVersion));
  EXPECT_EQ(requests[0].header("X-Device-Token"), "tok");
  // An absent `Expect` header and a `Content-Length` of 0 are expected for a POST that has no
  // body.
  EXPECT_FALSE(requests[0].header("Expect"));
  EXPECT_EQ(requests[0].header("Content-Length"), "0");
  EXPECT_FALSE(requests[0].header("Content-Type"));
  EXPECT_EQ(requests[0].body, "");
}

TEST_F(ApiClientTest, TokenWithAControlByteFailsBeforeSending) {
  // A newline or DEL byte in the token makes building the header fail, reported as a network
  // "builder error" before anything reaches the service.
  for (const std::string& token : {std::string("a\nb"), std::string("a\x7F")}) {
    auto r = probe(url(), token);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), base::AppError::network("builder error"));
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(ApiClientTest, ErrorAnswersAreWordedFromTheEnvelopeOrTheStatus) {
  struct Case {
    int status;
    std::string body;
    std::string message;
  };
  // A message comes from the envelope only when `code` and `message` are both strings, as in
  // "Invalid (E1)"; surrounding whitespace and extra fields are allowed. A missing or numeric
  // code, a duplicate key or trailing text falls back to "HTTP <status> <reason>", and 599 has no
  // reason phrase.
  const std::vector<Case> cases = {
      {401, R"({"error":{"code":"E1","message":"Invalid"}})", "Invalid (E1)"},
      {401, R"({"error":{"code":"E1","message":"Invalid","details":{"a":1}},"trace":"x"})",
       "Invalid (E1)"},
      {401, " \r\n\t{\"error\":{\"message\":\"Invalid\",\"code\":\"E1\"}}\n", "Invalid (E1)"},
      {500, "<html><body>oops</body></html>", "HTTP 500 Internal Server Error"},
      {599, "", "HTTP 599 <unknown status code>"},
      {400, R"({"error":{"message":"no code"}})", "HTTP 400 Bad Request"},
      {400, R"({"error":{"code":7,"message":"numeric code"}})", "HTTP 400 Bad Request"},
      {409, R"({"error":{"code":"A","message":"m","message":"n"}})", "HTTP 409 Conflict"},
      {404, R"({"error":{"code":"E","message":"m"}} trailing)", "HTTP 404 Not Found"},
  };
  for (const auto& c : cases) {
    answer("POST", "/probe", c.status, c.body);
    EXPECT_EQ(probe_error(url()), base::AppError::api(c.message)) << c.body;
    service.clear_answers();
  }
}

TEST_F(ApiClientTest, ErrorBodyCutShortReadsAsEmpty) {
  auto stalled = local_service::LocalService::error_answer(404, "E", "m");
  // The body is held back for 4 s; the expected text is the status fallback, as if the body were
  // empty.
  stalled.stall_body = true;
  stalled.delay = std::chrono::milliseconds(4000);
  service.set_answer("POST", "/probe", stalled);
  EXPECT_EQ(probe_error(url()), base::AppError::api("HTTP 404 Not Found"));
}

// A 2xx status passes `check_response` even when the body is cut short, is not JSON or is empty
// (204); the failure only shows when the body is read.
TEST_F(ApiClientTest, SuccessBodyCutShortOrNotJsonIsADecodingError) {
  auto stalled =
      local_service::LocalService::plain_answer(200, R"({"status":"pending"})", "application/json");
  stalled.stall_body = true;
  stalled.delay = std::chrono::milliseconds(4000);
  service.set_answer("POST", "/probe", stalled);
  auto r = probe(url());
  ASSERT_TRUE(r);
  EXPECT_EQ(read_json_body(*r).error(), base::AppError::network("error decoding response body"));

  service.clear_answers();
  answer("POST", "/probe", 200, "plain text");
  r = probe(url());
  ASSERT_TRUE(r);
  EXPECT_EQ(read_json_body(*r).error(), base::AppError::network("error decoding response body"));

  service.clear_answers();
  answer("POST", "/probe", 204, "");
  r = probe(url());
  ASSERT_TRUE(r) << "a 204 passes the status check";
  EXPECT_EQ(read_typed_body(*r, &read_device_auth_start).error(),
            base::AppError::network("error decoding response body"));
}

// nlohmann would recurse once per level when the value is copied or destroyed: a hostile answer
// nested 50000 deep is a decoding error like any unreadable body, 128 levels still read.
TEST_F(ApiClientTest, DeeplyNestedBodyIsADecodingError) {
  const std::string deep = std::string(50000, '[') + std::string(50000, ']');
  const std::string limit = std::string(128, '[') + std::string(128, ']');
  // The body nested 50000 deep must fail to read and the one nested 128 deep must read; the typed
  // reader fails on both.
  for (const auto& [body, readable] : {std::pair{deep, false}, std::pair{limit, true}}) {
    service.clear_answers();
    answer("POST", "/probe", 200, body);
    auto r = probe(url());
    ASSERT_TRUE(r);
    auto value = read_json_body(*r);
    EXPECT_EQ(value.has_value(), readable);
    if (!readable) {
      EXPECT_EQ(value.error(), base::AppError::network("error decoding response body"));
    }
    EXPECT_EQ(read_typed_body(*r, &read_device_auth_start).error(),
              base::AppError::network("error decoding response body"));
  }
}

TEST_F(ApiClientTest, TransportFailuresNameTheRequestUrl) {
  const std::string probe_url = url() + "/probe";
  auto slow = local_service::LocalService::plain_answer(200, "{}", "application/json");
  // An answer held back for 4 s is expected to fail under `fast` as a send error that names the
  // full request URL.
  slow.delay = std::chrono::milliseconds(4000);
  service.set_answer("POST", "/probe", slow);
  EXPECT_EQ(probe_error(url()),
            base::AppError::network("error sending request for url (" + probe_url + ")"));

  service.clear_answers();
  // A 302 to `/api/v1/probe` for any method points back at the probe itself, so redirects never
  // end.
  local_service::CannedAnswer loop;
  loop.status = 302;
  loop.headers = {{"Location", "/api/v1/probe"}};
  service.set_answer("*", "/probe", loop);
  EXPECT_EQ(probe_error(url()),
            base::AppError::network("error following redirect for url (" + probe_url + ")"));

  service.go_offline();
  EXPECT_EQ(probe_error(url()),
            base::AppError::network("error sending request for url (" + probe_url + ")"));
  service.go_online();
  service.clear_answers();
  answer("POST", "/probe", 200, "{}");
  // Going back online serves again on the same port, so the same `url()` works after `go_online`.
  EXPECT_TRUE(probe(url())) << "back online on the same port";
}

TEST(LoopbackUrl, TellsLoopbackHostsFromOthers) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://127.0.0.1:9/api/v1", true}, {"https://localhost/x", true},
      {"http://127.5.6.7/", true},         {"http://[::1]:80/", true},
      {"https://api.example.org/", false}, {"http://127.0.0.1.example.org/", false},
      {"http://10.0.0.1/", false},         {"not a url", false},
      {"http://user@128.0.0.1/", false}};
  for (const auto& [url, loopback] : cases) EXPECT_EQ(base::is_loopback_url(url), loopback) << url;
}

// The test build's guard: a refused address sends nothing and fails as a send error; loopback
// goes through.
TEST_F(ApiClientTest, AnOutgoingCheckStopsARequestBeforeItIsSent) {
  answer("POST", "/probe", 200, "{}");
  // The check receives the full request URL, and a non-empty result refuses it.
  base::set_outgoing_check([](std::string_view url) -> std::optional<std::string> {
    if (url.find("/refused/") != std::string_view::npos) return "refused";
    return std::nullopt;
  });
  const auto refused = probe_error(url() + "/refused");
  const bool passed = probe(url()).has_value();
  // The check is removed right after the two probes, so it does not apply to later tests.
  base::set_outgoing_check(nullptr);
  EXPECT_EQ(refused,
            base::AppError::network("error sending request for url (" + url() + "/refused/probe)"));
  EXPECT_TRUE(passed);
  // Only the allowed probe reached the service.
  EXPECT_EQ(service.requests_to("POST", "/probe").size(), 1u);
}

}  // namespace
}  // namespace api
