#include "api/records.hpp"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>

namespace api {
namespace {

using base::json::Node;

// Matches a record's fields by the shared rules: an object by exact key (unknown keys
// skipped, a known key twice refused, every required field present), or an array of the
// values in declaration order. The first `required` fields are required, the rest optional.
template <class Assign>
bool read_fields(const Node& node, std::span<const std::string_view> names, std::size_t required,
                 Assign&& assign) {
  if (node.kind == Node::Kind::Array) {
    if (node.items.size() < required || node.items.size() > names.size()) return false;
    for (std::size_t i = 0; i < node.items.size(); ++i) {
      if (!assign(i, node.items[i])) return false;
    }
    return true;
  }
  if (node.kind != Node::Kind::Object) return false;
  std::array<bool, 32> seen{};
  for (const auto& [key, value] : node.members) {
    std::size_t index = 0;
    while (index < names.size() && names[index] != key) ++index;
    if (index == names.size()) continue;
    if (seen[index]) return false;
    seen[index] = true;
    if (!assign(index, value)) return false;
  }
  for (std::size_t i = 0; i < required; ++i) {
    if (!seen[i]) return false;
  }
  return true;
}

bool read_text(const Node& node, std::string& out) {
  if (node.kind != Node::Kind::String) return false;
  out = node.text;
  return true;
}

bool read_optional_text(const Node& node, std::optional<std::string>& out) {
  if (node.kind == Node::Kind::Null) {
    out.reset();
    return true;
  }
  if (node.kind != Node::Kind::String) return false;
  out = node.text;
  return true;
}

template <class T>
bool read_unsigned(const Node& node, T& out) {
  if (node.kind != Node::Kind::Unsigned) return false;
  if (node.unsigned_value > std::numeric_limits<T>::max()) return false;
  out = static_cast<T>(node.unsigned_value);
  return true;
}

constexpr std::array<std::string_view, 15> kImageFields = {
    "id",   "url",    "direct", "thumb",    "medium",    "width",     "height",   "size",
    "mime", "bbcode", "html",   "markdown", "createdAt", "viewCount", "expiresAt"};

}  // namespace

std::optional<ImageDto> read_image_dto(const Node& node) {
  ImageDto d;
  const bool ok = read_fields(node, kImageFields, 14, [&](std::size_t i, const Node& v) {
    switch (i) {
      case 0:
        return read_text(v, d.id);
      case 1:
        return read_text(v, d.url);
      case 2:
        return read_text(v, d.direct);
      case 3:
        return read_text(v, d.thumb);
      case 4:
        return read_text(v, d.medium);
      case 5:
        return read_unsigned(v, d.width);
      case 6:
        return read_unsigned(v, d.height);
      case 7:
        return read_unsigned(v, d.size);
      case 8:
        return read_text(v, d.mime);
      case 9:
        return read_text(v, d.bbcode);
      case 10:
        return read_text(v, d.html);
      case 11:
        return read_text(v, d.markdown);
      case 12:
        return read_text(v, d.createdAt);
      case 13:
        return read_unsigned(v, d.viewCount);
      default:
        return read_optional_text(v, d.expiresAt);
    }
  });
  if (!ok) return std::nullopt;
  return d;
}

std::optional<ApiErrorBody> read_api_error_body(const Node& node) {
  static constexpr std::array<std::string_view, 2> kFields = {"code", "message"};
  ApiErrorBody b;
  const bool ok = read_fields(node, kFields, 2, [&](std::size_t i, const Node& v) {
    return read_text(v, i == 0 ? b.code : b.message);
  });
  if (!ok) return std::nullopt;
  return b;
}

std::optional<ApiErrorEnvelope> read_api_error_envelope(const Node& node) {
  static constexpr std::array<std::string_view, 1> kFields = {"error"};
  ApiErrorEnvelope e;
  const bool ok = read_fields(node, kFields, 1, [&](std::size_t, const Node& v) {
    auto body = read_api_error_body(v);
    if (body) e.error = std::move(*body);
    return body.has_value();
  });
  if (!ok) return std::nullopt;
  return e;
}

namespace {

// Each form is an object with its one member; the array form does not apply to the entry.
std::optional<UploadResult> read_upload_result(const Node& node) {
  if (node.kind != Node::Kind::Object) return std::nullopt;
  static constexpr std::array<std::string_view, 1> kImage = {"image"};
  ImageDto image;
  const bool is_image = read_fields(node, kImage, 1, [&](std::size_t, const Node& v) {
    auto d = read_image_dto(v);
    if (d) image = std::move(*d);
    return d.has_value();
  });
  if (is_image) return UploadResult(std::move(image));
  static constexpr std::array<std::string_view, 1> kError = {"error"};
  ApiErrorBody error;
  const bool is_error = read_fields(node, kError, 1, [&](std::size_t, const Node& v) {
    auto b = read_api_error_body(v);
    if (b) error = std::move(*b);
    return b.has_value();
  });
  if (is_error) return UploadResult(std::move(error));
  return std::nullopt;
}

}  // namespace

std::optional<UploadResponse> read_upload_response(const Node& node) {
  static constexpr std::array<std::string_view, 1> kFields = {"results"};
  UploadResponse r;
  const bool ok = read_fields(node, kFields, 1, [&](std::size_t, const Node& v) {
    if (v.kind != Node::Kind::Array) return false;
    r.results.clear();
    for (const auto& item : v.items) {
      auto entry = read_upload_result(item);
      if (!entry) return false;
      r.results.push_back(std::move(*entry));
    }
    return true;
  });
  if (!ok) return std::nullopt;
  return r;
}

std::optional<DeviceAuthStart> read_device_auth_start(const Node& node) {
  static constexpr std::array<std::string_view, 4> kFields = {"userCode", "verificationUrl",
                                                              "expiresIn", "interval"};
  DeviceAuthStart s;
  const bool ok = read_fields(node, kFields, 4, [&](std::size_t i, const Node& v) {
    switch (i) {
      case 0:
        return read_text(v, s.userCode);
      case 1:
        return read_text(v, s.verificationUrl);
      case 2:
        return read_unsigned(v, s.expiresIn);
      default:
        return read_unsigned(v, s.interval);
    }
  });
  if (!ok) return std::nullopt;
  return s;
}

std::optional<ListResponse> read_list_response(const Node& node) {
  static constexpr std::array<std::string_view, 2> kFields = {"items", "nextCursor"};
  ListResponse l;
  const bool ok = read_fields(node, kFields, 1, [&](std::size_t i, const Node& v) {
    if (i == 1) return read_optional_text(v, l.nextCursor);
    if (v.kind != Node::Kind::Array) return false;
    l.items.clear();
    for (const auto& item : v.items) {
      auto d = read_image_dto(item);
      if (!d) return false;
      l.items.push_back(std::move(*d));
    }
    return true;
  });
  if (!ok) return std::nullopt;
  return l;
}

nlohmann::ordered_json image_dto_to_json(const ImageDto& d) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["id"] = d.id;
  j["url"] = d.url;
  j["direct"] = d.direct;
  j["thumb"] = d.thumb;
  j["medium"] = d.medium;
  j["width"] = d.width;
  j["height"] = d.height;
  j["size"] = d.size;
  j["mime"] = d.mime;
  j["bbcode"] = d.bbcode;
  j["html"] = d.html;
  j["markdown"] = d.markdown;
  j["createdAt"] = d.createdAt;
  j["viewCount"] = d.viewCount;
  j["expiresAt"] = d.expiresAt ? nlohmann::ordered_json(*d.expiresAt) : nlohmann::ordered_json();
  return j;
}

std::string serialize_image_dto(const ImageDto& image) {
  // Replace rather than throw: a text that did not come from a parsed answer may hold bad bytes.
  return image_dto_to_json(image).dump(-1, ' ', false,
                                       nlohmann::ordered_json::error_handler_t::replace);
}

nlohmann::ordered_json device_auth_start_to_json(const DeviceAuthStart& s) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["userCode"] = s.userCode;
  j["verificationUrl"] = s.verificationUrl;
  j["expiresIn"] = s.expiresIn;
  j["interval"] = s.interval;
  return j;
}

nlohmann::ordered_json list_response_to_json(const ListResponse& l) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["items"] = nlohmann::ordered_json::array();
  for (const auto& item : l.items) j["items"].push_back(image_dto_to_json(item));
  j["nextCursor"] = l.nextCursor ? nlohmann::ordered_json(*l.nextCursor) : nlohmann::ordered_json();
  return j;
}

}  // namespace api
