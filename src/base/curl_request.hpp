#pragma once
// The easy handle every HTTP request of ours starts from, with the options they all share.
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>

namespace base {

struct CurlHandleFree {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleFree>;

struct CurlRequestSetup {
  const std::string& url;
  const std::string& user_agent;  // empty: no User-Agent header
  std::chrono::milliseconds timeout;
  bool follow_redirects = false;
  long max_redirects = 0;
};

// curl's process-wide set-up, done once, before the first handle (a failure is fatal).
void start_curl();

// A handle for one request, set to go to the URL over HTTP or HTTPS only (redirects too),
// without signals, within the time-out; null when curl cannot make one.
CurlHandle open_curl_request(const CurlRequestSetup& setup);

}  // namespace base
