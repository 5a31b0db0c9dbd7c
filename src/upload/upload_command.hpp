#pragma once
// upload_bytes: the overlay editor's finished screenshot goes to the service, or, when the
// network is down, to the offline queue.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "api/api_client.hpp"
#include "api/records.hpp"
#include "base/app_error.hpp"
#include "shell/app.hpp"
#include "upload/queue_store.hpp"

namespace upload {

inline constexpr const char* kDefaultUploadName = "ekran-goruntusu.png";
inline constexpr const char* kDefaultUploadMime = "image/png";

// Exactly one of image and queueItem is set; queued says which.
#define ZEVRIK_UPLOAD_OUTCOME_FIELDS(FIELD)  \
  FIELD(queued, bool)                        \
  FIELD(image, std::optional<api::ImageDto>) \
  FIELD(queueItem, std::optional<QueueItem>)

struct UploadOutcome {
  ZEVRIK_UPLOAD_OUTCOME_FIELDS(ZEVRIK_RECORD_MEMBER)
};
ZEVRIK_DESCRIBE_RECORD(UploadOutcome, ZEVRIK_UPLOAD_OUTCOME_FIELDS)

// {"queued":..,"image":..,"queueItem":..}, in this order, the unset one null.
nlohmann::ordered_json upload_outcome_to_json(const UploadOutcome& outcome);

// A header value is taken unchanged when every byte is a tab or visible ASCII/space;
// absent, or holding any other byte, gives the default. An empty value stays empty.
std::string header_text(const std::optional<std::string>& value, const char* fallback);

// Whole seconds since the epoch, 0 for a clock set before it.
std::uint64_t now_seconds();

// Steps after the overlays are closed: token, upload, after-upload actions or the queue. A
// transient failure queues the image; a refusal by the service answers its error and keeps
// the image in the queue as given up.
std::expected<UploadOutcome, base::AppError> upload_bytes(shell::App& app,
                                                          std::vector<std::uint8_t> bytes,
                                                          std::string filename, std::string mime,
                                                          const api::ApiOptions& options = {});

// The same for bytes whose overlays are already closed: token, upload, after-upload actions or
// the queue. When the queue cannot take them either (a full or read-only disk), the image is
// kept in memory, and a notification and a toast say why; the reply is the storage error.
std::expected<UploadOutcome, base::AppError> send_image(shell::App& app,
                                                        std::vector<std::uint8_t> bytes,
                                                        std::string filename, std::string mime,
                                                        const api::ApiOptions& options = {});

// Sends every image kept in memory again, as send_image does; the number that reached the
// service or the queue.
std::size_t retry_unsaved(shell::App& app, const api::ApiOptions& options = {});

// retry_unsaved for the toast's retry button; replies that number.
void retry_unsaved_command(shell::App& app, shell::CommandCall& call);

// A new item for an image that could not be sent, written to the queue; a given-up one waits
// for a forced pass or its removal.
std::expected<QueueItem, base::AppError> queue_image(shell::App& app,
                                                     const std::vector<std::uint8_t>& bytes,
                                                     std::string filename, std::string mime,
                                                     std::string error_text, bool given_up);

void upload_bytes_command(shell::App& app, shell::CommandCall& call);

}  // namespace upload
