#pragma once
// A plain HTTP(S) GET into memory on libcurl, for the updater's manifest and file.
#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

namespace base {

struct HttpGetResult {
  long status = 0;
  std::string body;
};

// Follows redirects; a transport failure is curl's own text naming the address. A body longer
// than max_bytes stops the transfer and fails the call.
std::expected<HttpGetResult, std::string> http_get(const std::string& url,
                                                   const std::string& user_agent,
                                                   std::chrono::seconds timeout,
                                                   std::size_t max_bytes);

}  // namespace base
