#include "api/records.hpp"

#include <nlohmann/json.hpp>

namespace api {
namespace {

using base::json::Node;
using base::record::Form;

// The two forms of an upload answer's entry, each an object with its one member.
struct ImageEntry {
  ImageDto image;
};
constexpr auto describe_record(std::type_identity<ImageEntry>) {
  return base::record::describe<ImageEntry>("ImageEntry",
                                            base::record::field("image", &ImageEntry::image));
}

struct ErrorEntry {
  ApiErrorBody error;
};
constexpr auto describe_record(std::type_identity<ErrorEntry>) {
  return base::record::describe<ErrorEntry>("ErrorEntry",
                                            base::record::field("error", &ErrorEntry::error));
}

// Read as the success form first; the array form does not apply to the entry itself.
std::optional<UploadResult> read_upload_result(const Node& node) {
  if (node.kind != Node::Kind::Object) return std::nullopt;
  if (auto entry = base::record::read<ImageEntry>(node, Form::ObjectOrArray))
    return UploadResult(std::move(entry->image));
  if (auto entry = base::record::read<ErrorEntry>(node, Form::ObjectOrArray))
    return UploadResult(std::move(entry->error));
  return std::nullopt;
}

}  // namespace

std::optional<ImageDto> read_image_dto(const Node& node) {
  return base::record::read<ImageDto>(node, Form::ObjectOrArray);
}

std::optional<ApiErrorBody> read_api_error_body(const Node& node) {
  return base::record::read<ApiErrorBody>(node, Form::ObjectOrArray);
}

std::optional<ApiErrorEnvelope> read_api_error_envelope(const Node& node) {
  return base::record::read<ApiErrorEnvelope>(node, Form::ObjectOrArray);
}

std::optional<UploadResponse> read_upload_response(const Node& node) {
  // The entries' two forms have no description of their own: "results" is read here.
  const Node* results = nullptr;
  if (node.kind == Node::Kind::Array) {
    if (node.items.size() != 1) return std::nullopt;
    results = &node.items[0];
  } else if (node.kind == Node::Kind::Object) {
    for (const auto& [key, value] : node.members) {
      if (key != "results") continue;
      if (results != nullptr) return std::nullopt;
      results = &value;
    }
  }
  if (results == nullptr || results->kind != Node::Kind::Array) return std::nullopt;
  UploadResponse r;
  for (const auto& item : results->items) {
    auto entry = read_upload_result(item);
    if (!entry) return std::nullopt;
    r.results.push_back(std::move(*entry));
  }
  return r;
}

std::optional<DeviceAuthStart> read_device_auth_start(const Node& node) {
  return base::record::read<DeviceAuthStart>(node, Form::ObjectOrArray);
}

std::optional<ListResponse> read_list_response(const Node& node) {
  return base::record::read<ListResponse>(node, Form::ObjectOrArray);
}

nlohmann::ordered_json image_dto_to_json(const ImageDto& image) {
  return base::record::to_json(image);
}

std::string serialize_image_dto(const ImageDto& image) {
  // Replace rather than throw: a text that did not come from a parsed answer may hold bad bytes.
  return base::record::to_text(image);
}

nlohmann::ordered_json device_auth_start_to_json(const DeviceAuthStart& start) {
  return base::record::to_json(start);
}

nlohmann::ordered_json list_response_to_json(const ListResponse& list) {
  return base::record::to_json(list);
}

}  // namespace api
