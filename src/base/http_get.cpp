/*
 * Fetches a URL into memory with libcurl. A write callback caps the body, and every failure is
 * turned into one line of text. curl's global state is set up once per process before the first
 * handle is made. refuse_outgoing can veto the address before any option is set.
 */
#include "base/http_get.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

#include "base/outgoing_check.hpp"

namespace base {

namespace {

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

struct Sink {
  std::string* body;
  std::size_t max_bytes;
  bool too_long = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  auto& sink = *static_cast<Sink*>(out);
  const std::size_t n = size * count;
  // Subtracting first cannot wrap, since the body never grows past max_bytes, and it avoids
  // overflow in size plus n.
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
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected(std::string("cannot start an HTTP request"));
  if (auto refused = refuse_outgoing(url)) {
    return std::unexpected("request to " + url + " failed: " + *refused);
  }
  HttpGetResult result;
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // Both lists are limited to http and https, so neither the first request nor a Location header
  // can reach another scheme.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for its time-outs, which matters when other threads are running.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(timeout.count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  if (!user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  Sink sink{&result.body, max_bytes};
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  // A stop by collect shows up as a write error, so too_long is checked first to give the clearer
  // text.
  if (const CURLcode rc = curl_easy_perform(c); rc != CURLE_OK) {
    if (sink.too_long) {
      return std::unexpected("request to " + url + " failed: the answer is longer than " +
                             std::to_string(max_bytes) + " bytes");
    }
    return std::unexpected("request to " + url +
                           " failed: " + (error[0] ? error : curl_easy_strerror(rc)));
  }
  // This is the status of the last response after redirects; a 404 or 500 still counts as success
  // here, and callers must check it.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  return result;
}

}  // namespace base
