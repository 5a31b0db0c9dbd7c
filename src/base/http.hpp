#pragma once
// A small blocking HTTP client. Each failure falls into one of the classes whose texts reach
// the user, so callers never see transport details.
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"

namespace base {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;
  // Set when a header could not be carried; sending then fails before anything goes out.
  bool invalid = false;
};

struct HttpResponse {
  long status = 0;
  std::vector<HttpHeader> headers;
  std::string body;
  // False when the connection broke, the time-out struck or the body outgrew the limit after
  // the head had arrived.
  bool body_complete = true;
};

// OtherOrigin: a redirect to another scheme, host or port that the client would not follow.
enum class HttpErrorKind { Builder, Send, Redirect, Decode, OtherOrigin };

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Send;
  // The request URL, for the classes that name it; empty otherwise.
  std::string url;

  // "builder error", "error sending request for url (...)", ...
  std::string text() const;
};

// The service's answers are small JSON records (an upload's, a page of uploads); 32 MiB is far
// above any of them and keeps a hostile or broken server from filling the memory.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{32} << 20;
// Head lines of one answer, redirects included.
inline constexpr std::size_t kMaxHeadBytes = std::size_t{1} << 20;

struct HttpClientOptions {
  std::string user_agent;
  // From the start of the request until the answer's body has been read whole.
  std::chrono::milliseconds timeout{60'000};
  long max_redirects = 10;
  // Whether a redirect may lead to another scheme, host or port. Headers given with the
  // request (a device token among them) go along on every redirect that is followed.
  bool cross_origin_redirects = true;
  // A body past this stops the transfer; the answer then counts as not received whole.
  std::size_t max_body_bytes = kMaxAnswerBytes;
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options);

  std::expected<HttpResponse, HttpError> send(const HttpRequest& request) const;

 private:
  HttpClientOptions options_;
};

// Bytes a header value may carry: tab and 0x20..0xFF except DEL.
bool is_valid_header_value(std::string_view value);

}  // namespace base
