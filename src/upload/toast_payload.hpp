#pragma once
// The toast payload: one of two forms, told apart by "kind". It goes to the page as a generic
// JSON value, so every object in it has its keys in ascending order.
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

#include "api/records.hpp"
#include "base/record.hpp"
#include "upload/queue_store.hpp"

namespace upload {

struct UploadedToast {
  api::ImageDto image;
  std::string link;  // the link that went to the clipboard
};
constexpr auto describe_record(std::type_identity<UploadedToast>) {
  using base::record::field;
  return base::record::describe<UploadedToast>(
      "UploadedToast", base::record::tag("kind", "uploaded"), field("image", &UploadedToast::image),
      field("link", &UploadedToast::link));
}

struct QueuedToast {
  QueueItem item;
};
constexpr auto describe_record(std::type_identity<QueuedToast>) {
  return base::record::describe<QueuedToast>("QueuedToast", base::record::tag("kind", "queued"),
                                             base::record::field("item", &QueuedToast::item));
}

// The payload of either form, its keys sorted.
template <class Form>
nlohmann::json toast_payload_value(const Form& form) {
  return nlohmann::json(base::record::to_json(form));
}

}  // namespace upload
