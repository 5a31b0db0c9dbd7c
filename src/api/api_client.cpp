/*
 * Holds the steps that every service call shares. api_request forms the URL,
 * add_device_token_header adds the token, send_request turns transport failures into AppError, and
 * check_response turns non-2xx answers into API errors. read_body and read_json_body then read a
 * 2xx body. is_transient_failure sorts the resulting errors into those worth retrying and the
 * rest.
 */
#include "api/api_client.hpp"

#include "api/records.hpp"
#include "base/strict_json.hpp"

namespace api {

std::string api_base(std::string_view api_url) {
  while (api_url.ends_with('/')) api_url.remove_suffix(1);
  return std::string(api_url);
}

ApiClient new_api_client(std::string_view api_url, const ApiOptions& options) {
  base::HttpClientOptions http;
  http.user_agent = std::string(kUserAgent);
  http.timeout = options.timeout;
  // The device token goes with every request; it must never reach another address.
  http.cross_origin_redirects = false;
  return ApiClient{api_base(api_url), base::HttpClient(std::move(http))};
}

base::HttpRequest api_request(const ApiClient& client, std::string method, std::string_view path) {
  base::HttpRequest request;
  request.method = std::move(method);
  // Plain concatenation: path is neither escaped nor checked.
  request.url = client.base + std::string(path);
  return request;
}

base::HttpRequest add_device_token_header(base::HttpRequest request, std::string_view token) {
  if (!base::is_valid_header_value(token)) {
    // Nothing is thrown here: the request comes back marked, and the failure shows when it is
    // sent.
    request.invalid = true;
    return request;
  }
  request.headers.push_back({"X-Device-Token", std::string(token)});
  return request;
}

std::expected<base::HttpResponse, base::AppError> send_request(const ApiClient& client,
                                                               const base::HttpRequest& request) {
  auto response = client.http.send(request);
  // Not a network failure: the service itself sent the client elsewhere, and trying again
  // would do the same.
  if (!response && response.error().kind == base::HttpErrorKind::OtherOrigin) {
    return std::unexpected(base::AppError::api(response.error().text()));
  }
  if (!response) return std::unexpected(network_error(response.error()));
  return std::move(*response);
}

std::expected<base::HttpResponse, base::AppError> check_response(base::HttpResponse response) {
  if (response.status >= 200 && response.status <= 299) return response;
  // A body cut short reads as empty text; this step never fails on its own.
  const std::string text = response.body_complete ? base::utf8_lossy(response.body) : std::string();
  // Default message, for example "HTTP 404 Not Found" for a 404 without an envelope.
  base::AppError error = base::AppError::api("HTTP " + status_display(response.status));
  // An envelope only replaces the message text; http_status is set either way, so
  // is_transient_failure can still judge the code.
  if (auto envelope = read_record(text, &read_api_error_envelope)) {
    error.message = envelope->error.message + " (" + envelope->error.code + ")";
  }
  error.http_status = response.status;
  return std::unexpected(std::move(error));
}

bool is_transient_failure(const base::AppError& error) {
  if (error.kind == base::ErrorKind::Network) return true;
  const long status = error.http_status;
  // Every NETWORK error counts as transient. For API errors only 5xx and 429 do, so a 404 or 401
  // is never retried.
  return error.kind == base::ErrorKind::Api && ((status >= 500 && status <= 599) || status == 429);
}

base::AppError network_error(const base::HttpError& error) {
  return base::AppError::network(error.text());
}

base::AppError decoding_error() {
  // A Decode error with no detail, reported as NETWORK, so is_transient_failure treats an
  // unreadable 2xx body as worth retrying.
  return network_error(base::HttpError{base::HttpErrorKind::Decode, {}});
}

std::expected<std::string, base::AppError> read_body(const base::HttpResponse& response) {
  // A truncated body is never handed on as if it were whole.
  if (!response.body_complete) return std::unexpected(decoding_error());
  return response.body;
}

}  // namespace api

namespace api {

std::expected<nlohmann::json, base::AppError> read_json_body(const base::HttpResponse& response) {
  auto body = read_body(response);
  if (!body) return std::unexpected(body.error());
  // nlohmann would skip a byte-order mark; the body must be the JSON value alone.
  if (body->starts_with("\xEF\xBB\xBF")) return std::unexpected(decoding_error());
  // A repeated key keeps its last value. Parse failure and a failed limit both become the same
  // decoding error.
  auto value = base::parse_json_limited(*body, base::DuplicateKeys::KeepLast);
  if (!value) return std::unexpected(decoding_error());
  return std::move(*value);
}

}  // namespace api
