#pragma once
// The system's own text for a Win32 error code.
#include <string>

namespace shell::win32_backend {

// "what: the system's message (error N)"; the message is left out when the system has none.
std::string system_error_text(const std::string& what, unsigned long code);
// The same for GetLastError() of the call that just failed.
std::string last_error_text(const std::string& what);

}  // namespace shell::win32_backend
