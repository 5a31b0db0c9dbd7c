/*
 * Both commands follow one path: get the device token, build a client for the address, and send
 * one request that carries the token header. The status is checked before anything else is read.
 * The error of any step is passed on unchanged.
 */
#include "api/upload_list_commands.hpp"

#include "api/device_token.hpp"
#include "api/url_encoding.hpp"

namespace api {

std::expected<nlohmann::ordered_json, base::AppError> recent_uploads(
    std::string_view api_url, shell::Credentials& store, const std::optional<std::string>& cursor,
    const ApiOptions& options) {
  auto token = ensure_device_token(api_url, store, options);
  if (!token) return std::unexpected(token.error());
  const ApiClient client = new_api_client(api_url, options);
  std::vector<std::pair<std::string, std::string>> query = {{"limit", std::string(kPageSize)}};
  // Without a cursor only the limit is sent. A cursor "a b" gives "limit=50&cursor=a+b".
  if (cursor) query.emplace_back("cursor", *cursor);
  const auto request = add_device_token_header(
      api_request(client, "GET", "/device/images?" + form_urlencode(query)), *token);
  auto sent = send_request(client, request);
  if (!sent) return std::unexpected(sent.error());
  auto checked = check_response(std::move(*sent));
  if (!checked) return std::unexpected(checked.error());
  auto list = read_typed_body(*checked, &read_list_response);
  if (!list) return std::unexpected(list.error());
  return list_response_to_json(*list);
}

std::expected<nlohmann::ordered_json, base::AppError> delete_upload(std::string_view api_url,
                                                                    shell::Credentials& store,
                                                                    std::string_view id,
                                                                    const ApiOptions& options) {
  auto token = ensure_device_token(api_url, store, options);
  if (!token) return std::unexpected(token.error());
  const ApiClient client = new_api_client(api_url, options);
  // The id is percent-encoded, so a slash or question mark in it stays inside the one path
  // segment.
  const auto request = add_device_token_header(
      api_request(client, "DELETE", "/images/" + encode_path_segment(id)), *token);
  auto sent = send_request(client, request);
  if (!sent) return std::unexpected(sent.error());
  if (auto checked = check_response(std::move(*sent)); !checked) {
    return std::unexpected(checked.error());
  }
  // The response body is not read; null alone tells the page that the delete was accepted.
  return nlohmann::ordered_json();
}

}  // namespace api
