#include "base/http_get.hpp"

#include <string>

#include "base/curl_request.hpp"
#include "base/outgoing_check.hpp"

namespace base {

namespace {

struct Sink {
  std::string* body;
  std::size_t max_bytes;
  bool too_long = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  auto& sink = *static_cast<Sink*>(out);
  const std::size_t n = size * count;
  if (n > sink.max_bytes - sink.body->size()) {
    sink.too_long = true;
    return 0;  // curl stops with a write error
  }
  sink.body->append(data, n);
  return n;
}

}  // namespace

std::expected<HttpGetResult, std::string> http_get(const std::string& url,
                                                   const std::string& user_agent,
                                                   std::chrono::seconds timeout,
                                                   std::size_t max_bytes) {
  if (auto refused = refuse_outgoing(url)) {
    return std::unexpected("request to " + url + " failed: " + *refused);
  }
  CurlHandle curl = open_curl_request({.url = url,
                                       .user_agent = user_agent,
                                       .timeout = timeout,
                                       .follow_redirects = true,
                                       .max_redirects = 10});
  if (!curl) return std::unexpected(std::string("cannot start an HTTP request"));
  HttpGetResult result;
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  Sink sink{&result.body, max_bytes};
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  if (const CURLcode rc = curl_easy_perform(c); rc != CURLE_OK) {
    if (sink.too_long) {
      return std::unexpected("request to " + url + " failed: the answer is longer than " +
                             std::to_string(max_bytes) + " bytes");
    }
    return std::unexpected("request to " + url +
                           " failed: " + (error[0] ? error : curl_easy_strerror(rc)));
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  return result;
}

}  // namespace base
