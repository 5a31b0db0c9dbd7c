#pragma once
// The error value of every fallible operation outside the settings and hotkey paths.
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

namespace base {

enum class ErrorKind { Capture, Network, Api, Storage, Other };

struct AppError {
  ErrorKind kind = ErrorKind::Other;
  std::string message;
  // The service's HTTP status behind an API error, 0 for every other error. It tells a busy or
  // broken service from a refusal; it is not part of the record the pages receive.
  long http_status = 0;

  static AppError capture(std::string m) { return {ErrorKind::Capture, std::move(m)}; }
  static AppError network(std::string m) { return {ErrorKind::Network, std::move(m)}; }
  static AppError api(std::string m) { return {ErrorKind::Api, std::move(m)}; }
  static AppError storage(std::string m) { return {ErrorKind::Storage, std::move(m)}; }
  static AppError other(std::string m) { return {ErrorKind::Other, std::move(m)}; }

  bool operator==(const AppError& other) const {
    return kind == other.kind && message == other.message;
  }
};

// "CAPTURE", "NETWORK", "API", "STORAGE" or "OTHER".
const char* error_code(ErrorKind kind);

// {"code": ..., "message": ...}, in this order.
nlohmann::ordered_json app_error_to_json(const AppError& error);

// The display form: the message alone.
const std::string& app_error_message(const AppError& error);

// STORAGE with the system's own wording of a file error.
AppError app_error_from_io(const std::error_code& ec);
AppError app_error_from_io(const std::exception& e);

}  // namespace base
