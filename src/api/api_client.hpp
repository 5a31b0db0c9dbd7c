#pragma once
// The service client of one operation, and the steps every service call shares.
#include <chrono>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "api/records.hpp"
#include "base/app_error.hpp"
#include "base/http.hpp"
#include "shell/credentials.hpp"

namespace api {

inline constexpr std::string_view kUserAgent = "zevrik-desktop/0.1.5";
inline constexpr std::chrono::milliseconds kRequestTimeout{60'000};

// What a caller may change about the client; tests shorten the time-outs.
struct ApiOptions {
  std::chrono::milliseconds timeout = kRequestTimeout;
  // How long the credential store may take with one call.
  std::chrono::milliseconds credential_timeout = shell::kCredentialTimeout;
};

struct ApiClient {
  std::string base;
  base::HttpClient http;
};

// apiUrl with every trailing "/" removed; nothing else is changed or checked.
std::string api_base(std::string_view api_url);

// Built anew for every operation, so a changed apiUrl takes effect on the next call.
ApiClient new_api_client(std::string_view api_url, const ApiOptions& options = {});

// A request to base + path; path starts with "/".
base::HttpRequest api_request(const ApiClient& client, std::string method, std::string_view path);

// A token with a byte a header may not carry marks the request unsendable ("builder error").
base::HttpRequest add_device_token_header(base::HttpRequest request, std::string_view token);

// Sends the request; a failure to build or send it is the NETWORK error of network_error.
std::expected<base::HttpResponse, base::AppError> send_request(const ApiClient& client,
                                                               const base::HttpRequest& request);

// A 2xx answer comes back untouched; any other gives API "{message} ({code})" from the
// service's error envelope, or "HTTP {status}" with its reason phrase.
std::expected<base::HttpResponse, base::AppError> check_response(base::HttpResponse response);

base::AppError network_error(const base::HttpError& error);

// A failure that says nothing about the request itself: the service unreachable or its answer
// unreadable (NETWORK), broken or busy (5xx), or asking to slow down (429). Trying the same
// request later may succeed.
bool is_transient_failure(const base::AppError& error);

// The decoding failure of a 2xx body that cannot be read or is not the expected JSON.
base::AppError decoding_error();

// The whole body of a 2xx answer, or the decoding failure when it was not received whole.
std::expected<std::string, base::AppError> read_body(const base::HttpResponse& response);

// A 2xx body read as the record R; anything else is the decoding failure.
template <class R>
std::expected<R, base::AppError> read_typed_body(
    const base::HttpResponse& response, std::optional<R> (*reader)(const base::json::Node&)) {
  auto body = read_body(response);
  if (!body) return std::unexpected(body.error());
  auto record = read_record(*body, reader);
  if (!record) return std::unexpected(decoding_error());
  return std::move(*record);
}

// A 2xx body read as one JSON value of any kind (a key given twice keeps the last value).
std::expected<nlohmann::json, base::AppError> read_json_body(const base::HttpResponse& response);

// "404 Not Found"; "<unknown status code>" for codes without a reason phrase.
std::string status_display(long status);

}  // namespace api
