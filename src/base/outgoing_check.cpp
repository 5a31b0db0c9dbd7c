/*
 * Holds one process-wide check behind a mutex: setting replaces it, and each lookup copies it
 * under the lock and calls the copy unlocked, so a check can run while another thread sets a new
 * one. An empty check lets every URL pass.
 */
#include "base/outgoing_check.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace base {

namespace {
std::mutex g_mutex;

// Four decimal parts of at most three digits each.
bool is_ipv4(std::string_view host) {
  int parts = 0;
  std::size_t digits = 0;
  for (const char c : host) {
    if (c == '.') {
      if (digits == 0) return false;
      ++parts;
      digits = 0;
    } else if (c >= '0' && c <= '9' && ++digits <= 3) {
      continue;
    } else {
      return false;
    }
  }
  return parts == 3 && digits > 0;
}
OutgoingCheck& installed() {
  static OutgoingCheck check;
  return check;
}
}  // namespace

void set_outgoing_check(OutgoingCheck check) {
  std::lock_guard lock(g_mutex);
  installed() = std::move(check);
}

std::optional<std::string> refuse_outgoing(std::string_view url) {
  OutgoingCheck check;
  {
    std::lock_guard lock(g_mutex);
    check = installed();
  }
  return check ? check(url) : std::nullopt;
}

bool is_loopback_url(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed ||
      curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
    return false;
  char* host = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host) return false;
  const std::string h = host;
  curl_free(host);
  // curl gives an IPv6 host with its brackets, hence "[::1]"; a URL curl cannot parse, or one
  // without a host, counts as not loopback.
  return h == "localhost" || h == "[::1]" || (h.starts_with("127.") && is_ipv4(h));
}

}  // namespace base
