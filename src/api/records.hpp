#pragma once
// The records the service sends, their strict readers, and their writers for the pages.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json_tree.hpp"
#include "base/record.hpp"

namespace api {

// One uploaded image. The writer keeps this order.
#define ZEVRIK_IMAGE_DTO_FIELDS(FIELD) \
  FIELD(id, std::string)               \
  FIELD(url, std::string)              \
  FIELD(direct, std::string)           \
  FIELD(thumb, std::string)            \
  FIELD(medium, std::string)           \
  FIELD(width, std::uint32_t)          \
  FIELD(height, std::uint32_t)         \
  FIELD(size, std::uint64_t)           \
  FIELD(mime, std::string)             \
  FIELD(bbcode, std::string)           \
  FIELD(html, std::string)             \
  FIELD(markdown, std::string)         \
  FIELD(createdAt, std::string)        \
  FIELD(viewCount, std::uint64_t)      \
  FIELD(expiresAt, std::optional<std::string>)

struct ImageDto {
  ZEVRIK_IMAGE_DTO_FIELDS(ZEVRIK_RECORD_MEMBER)
  bool operator==(const ImageDto&) const = default;
};
ZEVRIK_DESCRIBE_RECORD(ImageDto, ZEVRIK_IMAGE_DTO_FIELDS)

#define ZEVRIK_API_ERROR_BODY_FIELDS(FIELD) \
  FIELD(code, std::string)                  \
  FIELD(message, std::string)

// The service's error.
struct ApiErrorBody {
  ZEVRIK_API_ERROR_BODY_FIELDS(ZEVRIK_RECORD_MEMBER)
  bool operator==(const ApiErrorBody&) const = default;
};
ZEVRIK_DESCRIBE_RECORD(ApiErrorBody, ZEVRIK_API_ERROR_BODY_FIELDS)

// The body of an answer that is not 2xx.
struct ApiErrorEnvelope {
  ApiErrorBody error;
};
constexpr auto describe_record(std::type_identity<ApiErrorEnvelope>) {
  return base::record::describe<ApiErrorEnvelope>(
      "ApiErrorEnvelope", base::record::field("error", &ApiErrorEnvelope::error));
}

// Told apart by shape: an ImageDto on success, the service's error otherwise.
using UploadResult = std::variant<ImageDto, ApiErrorBody>;

struct UploadResponse {
  std::vector<UploadResult> results;
};

#define ZEVRIK_DEVICE_AUTH_START_FIELDS(FIELD) \
  FIELD(userCode, std::string)                 \
  FIELD(verificationUrl, std::string)          \
  FIELD(expiresIn, std::uint64_t)              \
  FIELD(interval, std::uint64_t)

struct DeviceAuthStart {
  ZEVRIK_DEVICE_AUTH_START_FIELDS(ZEVRIK_RECORD_MEMBER)
  bool operator==(const DeviceAuthStart&) const = default;
};
ZEVRIK_DESCRIBE_RECORD(DeviceAuthStart, ZEVRIK_DEVICE_AUTH_START_FIELDS)

// One page of the upload list.
#define ZEVRIK_LIST_RESPONSE_FIELDS(FIELD) \
  FIELD(items, std::vector<ImageDto>)      \
  FIELD(nextCursor, std::optional<std::string>)

struct ListResponse {
  ZEVRIK_LIST_RESPONSE_FIELDS(ZEVRIK_RECORD_MEMBER)
};
ZEVRIK_DESCRIBE_RECORD(ListResponse, ZEVRIK_LIST_RESPONSE_FIELDS)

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
