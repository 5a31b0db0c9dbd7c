/*
 * Implements the device-login commands. auth_start and auth_poll both go through post_with_token:
 * it ensures a device token, registering one if none is stored, then POSTs to the given path with
 * the token header and rejects non-2xx answers. auth_start reads the body as a typed record and
 * writes its JSON form. auth_poll passes on whatever JSON value the service sent, converted by
 * to_ordered.
 */
#include "api/login_commands.hpp"

#include <nlohmann/json.hpp>

#include "api/device_token.hpp"
#include "base/app_error.hpp"

namespace api {
namespace {

std::expected<base::HttpResponse, base::AppError> post_with_token(std::string_view api_url,
                                                                  shell::Credentials& store,
                                                                  std::string_view path,
                                                                  const ApiOptions& options) {
  // The first login call on a fresh installation may send two requests: the registration, then
  // this one.
  auto token = ensure_device_token(api_url, store, options);
  if (!token) return std::unexpected(token.error());
  const ApiClient client = new_api_client(api_url, options);
  const auto request = add_device_token_header(api_request(client, "POST", path), *token);
  auto sent = send_request(client, request);
  if (!sent) return std::unexpected(sent.error());
  return check_response(std::move(*sent));
}

// nlohmann::json keeps object keys sorted; copying keeps that order in the ordered form.
nlohmann::ordered_json to_ordered(const nlohmann::json& value) {
  // Objects are rebuilt member by member in the sorted order items() yields. For example
  // {"b":1,"a":2} comes out as {"a":2,"b":1}.
  if (value.is_object()) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [key, member] : value.items()) out[key] = to_ordered(member);
    return out;
  }
  if (value.is_array()) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& item : value) out.push_back(to_ordered(item));
    return out;
  }
  // Scalars are copied by their exact kind. Keeping unsigned separate from signed lets a value
  // such as 2^63 pass through unchanged.
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      return value.get<std::string>();
    case nlohmann::json::value_t::boolean:
      return value.get<bool>();
    case nlohmann::json::value_t::number_unsigned:
      return value.get<std::uint64_t>();
    case nlohmann::json::value_t::number_integer:
      return value.get<std::int64_t>();
    case nlohmann::json::value_t::number_float:
      return value.get<double>();
    // null and any other kind, such as binary or discarded values, become null.
    default:
      return nullptr;
  }
}

}  // namespace

std::expected<nlohmann::ordered_json, base::AppError> auth_start(std::string_view api_url,
                                                                 shell::Credentials& store,
                                                                 const ApiOptions& options) {
  auto response = post_with_token(api_url, store, "/devices/auth/start", options);
  if (!response) return std::unexpected(response.error());
  // A body that does not match the record gives the decoding error, not an API error.
  auto start = read_typed_body(*response, &read_device_auth_start);
  if (!start) return std::unexpected(start.error());
  return device_auth_start_to_json(*start);
}

std::expected<nlohmann::ordered_json, base::AppError> auth_poll(std::string_view api_url,
                                                                shell::Credentials& store,
                                                                const ApiOptions& options) {
  auto response = post_with_token(api_url, store, "/devices/auth/poll", options);
  if (!response) return std::unexpected(response.error());
  auto value = read_json_body(*response);
  if (!value) return std::unexpected(value.error());
  // Any JSON value is passed through, not only objects; a duplicated key has already been reduced
  // to its last value.
  return to_ordered(*value);
}

}  // namespace api
