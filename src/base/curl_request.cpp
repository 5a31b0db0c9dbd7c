#include "base/curl_request.hpp"

#include <mutex>

#include "base/fatal.hpp"

namespace base {

void start_curl() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) fatal("the HTTP client cannot start");
  });
}

CurlHandle open_curl_request(const CurlRequestSetup& setup) {
  start_curl();
  CurlHandle handle(curl_easy_init());
  if (!handle) return handle;
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, setup.url.c_str());
  // Worker threads: a signal for a DNS time-out would hit whichever thread it likes.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // An empty text sends no header, the same as leaving it unset.
  curl_easy_setopt(h, CURLOPT_USERAGENT, setup.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(setup.timeout.count()));
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, setup.follow_redirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, setup.max_redirects);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  return handle;
}

}  // namespace base
