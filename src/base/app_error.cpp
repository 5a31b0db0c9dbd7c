/*
 * Turns an AppError into its error code text, its display message and the JSON record the pages
 * receive, and makes STORAGE errors out of file failures given as an error code or an exception.
 */
#include "base/app_error.hpp"

#include <nlohmann/json.hpp>

namespace base {

const char* error_code(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Capture:
      return "CAPTURE";
    case ErrorKind::Network:
      return "NETWORK";
    case ErrorKind::Api:
      return "API";
    case ErrorKind::Storage:
      return "STORAGE";
    case ErrorKind::Other:
      return "OTHER";
  }
  // Reached only for a kind outside the enumerators, such as an integer cast to ErrorKind, which
  // falls back to OTHER.
  return "OTHER";
}

nlohmann::ordered_json app_error_to_json(const AppError& error) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["code"] = error_code(error.kind);
  j["message"] = app_error_message(error);
  return j;
}

const std::string& app_error_message(const AppError& error) { return error.message; }

// An error code whose value is 2 and whose message is M gives the STORAGE message "M (os error
// 2)".
AppError app_error_from_io(const std::error_code& ec) {
  // Same shape as the system's own text: "<description> (os error N)".
  return AppError::storage(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
}

AppError app_error_from_io(const std::exception& e) { return AppError::storage(e.what()); }

}  // namespace base
