#pragma once
// The toast payload: one of three forms, told apart by "kind". It goes to the page as a generic
// JSON value, so every object in it has its keys in ascending order.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>

#include "api/records.hpp"
#include "base/record.hpp"
#include "upload/queue_store.hpp"

namespace upload {

struct UploadedToast {
  api::ImageDto image;
  std::string link;  // the link that went to the clipboard
  // True when what the settings put on the clipboard is not there (yet); absent otherwise.
  std::optional<bool> copyFailed;
};
constexpr auto describe_record(std::type_identity<UploadedToast>) {
  using base::record::field;
  return base::record::describe<UploadedToast>(
      "UploadedToast", base::record::tag("kind", "uploaded"), field("image", &UploadedToast::image),
      field("link", &UploadedToast::link), field("copyFailed", &UploadedToast::copyFailed));
}

struct QueuedToast {
  QueueItem item;
  // "storage" when the credential store, not the connection, was out of reach.
  std::optional<std::string> reason;
};
constexpr auto describe_record(std::type_identity<QueuedToast>) {
  using base::record::field;
  return base::record::describe<QueuedToast>("QueuedToast", base::record::tag("kind", "queued"),
                                             field("item", &QueuedToast::item),
                                             field("reason", &QueuedToast::reason));
}

// Neither uploaded nor queued (a full or read-only disk): the picture waits in memory.
struct UnsavedToast {
  std::string filename;
  std::string reason;
};
constexpr auto describe_record(std::type_identity<UnsavedToast>) {
  using base::record::field;
  return base::record::describe<UnsavedToast>("UnsavedToast", base::record::tag("kind", "unsaved"),
                                              field("filename", &UnsavedToast::filename),
                                              field("reason", &UnsavedToast::reason));
}

// The payload of either form, its keys sorted.
template <class Form>
nlohmann::json toast_payload_value(const Form& form) {
  return nlohmann::json(base::record::to_json(form));
}

}  // namespace upload
