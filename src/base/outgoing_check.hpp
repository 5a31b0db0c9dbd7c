#pragma once
// One check that every outgoing HTTP request passes before anything is sent. The program sets
// none; the test build sets one that keeps every request on loopback.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Answers why the request must not go out, or nothing.
using OutgoingCheck = std::function<std::optional<std::string>(std::string_view url)>;

void set_outgoing_check(OutgoingCheck check);
std::optional<std::string> refuse_outgoing(std::string_view url);

// An http(s) address whose host is 127.0.0.0/8, ::1 or localhost.
bool is_loopback_url(std::string_view url);

}  // namespace base
