#pragma once
// The records the service sends, their strict readers, and the writer of ImageDto.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_tree.hpp"

namespace api {

struct ImageDto {
  std::string id;
  std::string url;
  std::string direct;
  std::string thumb;
  std::string medium;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t size = 0;
  std::string mime;
  std::string bbcode;
  std::string html;
  std::string markdown;
  std::string createdAt;
  std::uint64_t viewCount = 0;
  std::optional<std::string> expiresAt;

  bool operator==(const ImageDto&) const = default;
};

struct ApiErrorBody {
  std::string code;
  std::string message;

  bool operator==(const ApiErrorBody&) const = default;
};

struct ApiErrorEnvelope {
  ApiErrorBody error;
};

// Told apart by shape: an ImageDto on success, the service's error otherwise.
using UploadResult = std::variant<ImageDto, ApiErrorBody>;

struct UploadResponse {
  std::vector<UploadResult> results;
};

struct DeviceAuthStart {
  std::string userCode;
  std::string verificationUrl;
  std::uint64_t expiresIn = 0;
  std::uint64_t interval = 0;

  bool operator==(const DeviceAuthStart&) const = default;
};

struct ListResponse {
  std::vector<ImageDto> items;
  std::optional<std::string> nextCursor;
};

// Readers of a parsed value; none when it does not match the record.
std::optional<ImageDto> read_image_dto(const base::json::Node& node);
std::optional<ApiErrorBody> read_api_error_body(const base::json::Node& node);
std::optional<ApiErrorEnvelope> read_api_error_envelope(const base::json::Node& node);
std::optional<UploadResponse> read_upload_response(const base::json::Node& node);
std::optional<DeviceAuthStart> read_device_auth_start(const base::json::Node& node);
std::optional<ListResponse> read_list_response(const base::json::Node& node);

// Parses a whole body and reads it as the record R; none on any failure.
template <class R>
std::optional<R> read_record(std::string_view text,
                             std::optional<R> (*reader)(const base::json::Node&)) {
  auto tree = base::json::parse_tree(text);
  if (!tree) return std::nullopt;
  return reader(*tree);
}

// The 15 members in declaration order, expiresAt null when none.
nlohmann::ordered_json image_dto_to_json(const ImageDto& image);
// The same object as compact JSON text.
std::string serialize_image_dto(const ImageDto& image);

nlohmann::ordered_json device_auth_start_to_json(const DeviceAuthStart& start);
nlohmann::ordered_json list_response_to_json(const ListResponse& list);

}  // namespace api
