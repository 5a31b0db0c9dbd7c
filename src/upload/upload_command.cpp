#include "upload/upload_command.hpp"

#include <chrono>
#include <string_view>

#include "api/upload.hpp"
#include "base/log.hpp"
#include "capture/overlays.hpp"
#include "shell/notifier.hpp"
#include "state/app_settings.hpp"
#include "upload/after_upload.hpp"
#include "upload/app_device_token.hpp"
#include "upload/queue_pass.hpp"
#include "upload/toast.hpp"
#include "upload/toast_payload.hpp"
#include "upload/unsaved_images.hpp"
#include "upload/uuid_v4.hpp"

namespace upload {

namespace {}  // namespace

nlohmann::ordered_json upload_outcome_to_json(const UploadOutcome& outcome) {
  return base::record::to_json(outcome);
}

std::string header_text(const std::optional<std::string>& value, const char* fallback) {
  if (!value) return fallback;
  for (const unsigned char c : *value) {
    if (c != 0x09 && (c < 0x20 || c > 0x7E)) return fallback;
  }
  return *value;
}

std::uint64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

std::expected<QueueItem, base::AppError> queue_image(shell::App& app,
                                                     const std::vector<std::uint8_t>& bytes,
                                                     std::string filename, std::string mime,
                                                     std::string error_text, bool given_up) {
  auto folder = queue_dir(app);
  if (!folder) return std::unexpected(folder.error());
  // A given-up item is stored as the queue pass stores one: attempts 3, then the failure counted.
  QueueItem item{new_uuid_v4(),      std::move(filename),   std::move(mime), now_seconds(),
                 given_up ? 4U : 1U, std::move(error_text), given_up};
  if (auto saved = save_queued_image(*folder, item, bytes); !saved) {
    return std::unexpected(saved.error());
  }
  return item;
}

namespace {

void notify_failure(shell::App& app, const base::AppError& failure) {
  base::log_warn("upload: " + base::app_error_message(failure));
  if (shell::Notifier* notifier = app.platform().notifier) {
    (void)notifier->show_notification("Yükleme başarısız", base::app_error_message(failure));
  }
}

// Neither the service nor the queue took the image: the overlay that showed it is gone, so
// the user is told at once why, and the picture waits in memory for a retry from the toast.
void keep_in_memory(shell::App& app, const std::vector<std::uint8_t>& bytes, std::string filename,
                    std::string mime, const base::AppError& storage) {
  const std::string reason = base::app_error_message(storage);
  base::log_error("upload: görüntü kuyruğa yazılamadı, bellekte tutuluyor: " + filename + ": " +
                  reason);
  nlohmann::json payload = toast_payload_value(UnsavedToast{filename, reason});
  keep_unsaved({bytes, std::move(filename), std::move(mime)});
  if (shell::Notifier* notifier = app.platform().notifier) {
    (void)notifier->show_notification(
        "Ekran görüntüsü kaydedilemedi",
        "Yüklenemedi ve kuyruğa yazılamadı (" + reason +
            "). Görüntü bellekte tutuluyor: bildirimdeki \"Tekrar dene\" ile yükleyin.");
  }
  show_toast(app, std::move(payload));
}

// The service or the credential store cannot be reached now; the image waits in the queue.
std::expected<UploadOutcome, base::AppError> queue_for_later(shell::App& app,
                                                             const std::vector<std::uint8_t>& bytes,
                                                             std::string filename, std::string mime,
                                                             const base::AppError& failure) {
  auto item = queue_image(app, bytes, filename, mime, base::app_error_message(failure), false);
  if (!item) {
    keep_in_memory(app, bytes, std::move(filename), std::move(mime), item.error());
    return std::unexpected(item.error());
  }
  // An open main window shows the new item at once, not after the next pass.
  (void)emit_queue_changed(app);
  if (shell::Notifier* notifier = app.platform().notifier) {
    // A credential store out of reach is no lost connection: the queue says what it is.
    if (failure.kind == base::ErrorKind::Storage) {
      (void)notifier->show_notification("Bekleyen yüklemeler",
                                        "Ekran görüntüsü kuyruğa alındı; sonra yüklenecek.");
    } else {
      (void)notifier->show_notification(
          "Bağlantı yok", "Ekran görüntüsü kuyruğa alındı; bağlantı gelince yüklenecek.");
    }
  }
  QueuedToast toast{*item, std::nullopt};
  // So the toast, too, words it as the queue and not as a lost connection.
  if (failure.kind == base::ErrorKind::Storage) toast.reason = "storage";
  nlohmann::json payload = toast_payload_value(toast);
  // A queueing for a lost connection keeps the payload it always had.
  if (payload["reason"].is_null()) payload.erase("reason");
  show_toast(app, std::move(payload));
  return UploadOutcome{true, std::nullopt, std::move(*item)};
}

// The service refused the image. The overlay that would show the error is already closed, so
// a notification carries the service's text, and the screenshot stays in the queue as given
// up: the user retries or removes it from the queue list.
void keep_refused(shell::App& app, const std::vector<std::uint8_t>& bytes, std::string filename,
                  std::string mime, const base::AppError& refusal) {
  auto kept = queue_image(app, bytes, std::move(filename), std::move(mime),
                          base::app_error_message(refusal), true);
  if (!kept)
    base::log_warn("upload: reddedilen görüntü saklanamadı: " +
                   base::app_error_message(kept.error()));
  else
    (void)emit_queue_changed(app);
  if (shell::Notifier* notifier = app.platform().notifier) {
    (void)notifier->show_notification("Yükleme reddedildi", base::app_error_message(refusal));
  }
}

}  // namespace

std::expected<UploadOutcome, base::AppError> upload_bytes(shell::App& app,
                                                          std::vector<std::uint8_t> bytes,
                                                          std::string filename, std::string mime,
                                                          const api::ApiOptions& options) {
  capture::close_overlays(app);
  return send_image(app, std::move(bytes), std::move(filename), std::move(mime), options);
}

std::size_t retry_unsaved(shell::App& app, const api::ApiOptions& options) {
  std::size_t sent = 0;
  for (UnsavedImage& image : take_unsaved()) {
    // A failure to queue again keeps the image (and says so); any other ending has its own toast.
    if (send_image(app, std::move(image.bytes), std::move(image.filename), std::move(image.mime),
                   options)) {
      ++sent;
    }
  }
  return sent;
}

void retry_unsaved_command(shell::App& app, shell::CommandCall& call) {
  call.reply(shell::Reply::ok(nlohmann::json(retry_unsaved(app))));
}

std::expected<UploadOutcome, base::AppError> send_image(shell::App& app,
                                                        std::vector<std::uint8_t> bytes,
                                                        std::string filename, std::string mime,
                                                        const api::ApiOptions& options) {
  const state::Settings settings = state::load_settings(app);
  // A first use while offline cannot register; the queue pass gets the token itself later.
  // A credential store out of reach (locked, or no Secret Service at all) is waited out too.
  auto token = device_token(app, settings.apiUrl, options);
  if (!token) {
    const base::AppError& failure = token.error();
    if (!api::is_transient_failure(failure) && failure.kind != base::ErrorKind::Storage) {
      // The overlay is closed: only a notification can still tell the user.
      notify_failure(app, failure);
      return std::unexpected(failure);
    }
    return queue_for_later(app, bytes, std::move(filename), std::move(mime), failure);
  }
  auto uploaded = api::upload_image(api::new_api_client(settings.apiUrl, options), *token, bytes,
                                    filename, mime);
  if (uploaded) {
    after_upload(app, *uploaded, bytes);
    return UploadOutcome{false, std::move(*uploaded), std::nullopt};
  }
  const base::AppError& failure = uploaded.error();
  if (api::is_transient_failure(failure)) {
    return queue_for_later(app, bytes, std::move(filename), std::move(mime), failure);
  }
  if (failure.kind == base::ErrorKind::Api)
    keep_refused(app, bytes, std::move(filename), std::move(mime), failure);
  else
    notify_failure(app, failure);
  return std::unexpected(failure);
}

void upload_bytes_command(shell::App& app, shell::CommandCall& call) {
  const shell::RawBody* body = call.raw();
  if (body == nullptr) {
    return call.reply(
        shell::Reply::fail(base::app_error_to_json(base::AppError::other("ham byte bekleniyor"))));
  }
  std::vector<std::uint8_t> bytes = body->bytes;
  std::string filename = header_text(call.read_header("x-filename"), kDefaultUploadName);
  std::string mime = header_text(call.read_header("x-mime"), kDefaultUploadMime);
  auto outcome = upload_bytes(app, std::move(bytes), std::move(filename), std::move(mime));
  if (!outcome) return call.reply(shell::Reply::fail(base::app_error_to_json(outcome.error())));
  call.reply({shell::Reply::Kind::Json,
              upload_outcome_to_json(*outcome).dump(-1, ' ', false,
                                                    nlohmann::json::error_handler_t::replace),
              {}});
}

}  // namespace upload
