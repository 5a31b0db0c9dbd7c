#pragma once
// A plain HTTP(S) GET into memory on libcurl, for the updater's manifest and file.
#include <chrono>
#include <expected>
#include <string>

namespace shell {

struct HttpGetResult {
  long status = 0;
  std::string body;
};

// Follows redirects; a transport failure is curl's own text naming the address.
std::expected<HttpGetResult, std::string> http_get(const std::string& url,
                                                   const std::string& user_agent,
                                                   std::chrono::seconds timeout);

}  // namespace shell
