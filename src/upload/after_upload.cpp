/*
 * After an image reaches the service, reads the settings, copies the chosen link and/or the
 * decoded picture to the clipboard, writes an optional local copy and shows the toast. link_text
 * feeds both the clipboard and the toast, and local_copy_stem names the file write_local_copy
 * creates. uploaded_toast_payload builds the toast's JSON, keeping copyFailed only when a
 * requested copy did not land. A failed local copy is only logged, and clipboard failures only set
 * that flag.
 */
#include "upload/after_upload.hpp"

#include <algorithm>
#include <filesystem>

#include "base/file_create.hpp"
#include "base/image_codec.hpp"
#include "base/log.hpp"
#include "shell/clipboard.hpp"
#include "state/app_settings.hpp"
#include "upload/toast.hpp"
#include "upload/toast_payload.hpp"
#include "upload/uuid_v4.hpp"

namespace upload {

std::string link_text(const state::Choice<state::LinkFormat>& link_format,
                      const api::ImageDto& image) {
  // An unknown format falls back to Url, so it and Url both reach the direct link below.
  switch (link_format.known().value_or(state::LinkFormat::Url)) {
    case state::LinkFormat::Bbcode:
      return image.bbcode;
    case state::LinkFormat::Markdown:
      return image.markdown;
    case state::LinkFormat::Url:
      break;
  }
  return image.direct;
}

std::string local_copy_stem(std::string_view id) {
  constexpr std::size_t kMaxStem = 64;
  // Example: "abc_12-X" is kept as it is, while an empty id, a 65-character id or one holding "."
  // or "/" gets a fresh uuid.
  const bool usable = !id.empty() && id.size() <= kMaxStem && std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
  return usable ? std::string(id) : new_uuid_v4();
}

std::expected<std::filesystem::path, std::string> write_local_copy(
    const std::filesystem::path& folder, const api::ImageDto& image,
    std::span<const std::uint8_t> bytes) {
  auto written = base::write_new_file(folder, local_copy_stem(image.id),
                                      image.mime == "image/jpeg" ? "jpg" : "png", bytes);
  if (!written) return std::unexpected(folder.string() + ": " + written.error());
  // The folder joined with the name write_new_file chose, which may carry a number when the plain
  // name was taken.
  return folder / *written;
}

nlohmann::json uploaded_toast_payload(const api::ImageDto& image, std::string link,
                                      bool copy_failed) {
  nlohmann::json payload = toast_payload_value(
      UploadedToast{image, std::move(link), copy_failed ? std::optional(true) : std::nullopt});
  // A copy that did not fail leaves the key out rather than sending it as null.
  if (payload["copyFailed"].is_null()) payload.erase("copyFailed");
  return payload;
}

void after_upload(shell::App& app, const api::ImageDto& image,
                  std::span<const std::uint8_t> bytes) {
  const state::Settings settings = state::load_settings(app);
  bool copy_link = false;
  bool copy_picture = false;
  // An unknown value copies nothing.
  if (const auto what = settings.afterUpload.known()) {
    switch (*what) {
      case state::AfterUpload::Link:
        copy_link = true;
        break;
      case state::AfterUpload::Image:
        copy_picture = true;
        break;
      case state::AfterUpload::Both:
        copy_link = copy_picture = true;
        break;
    }
  }
  shell::Clipboard* clipboard = app.platform().clipboard;
  const std::string link = link_text(settings.linkFormat, image);
  // The toast says so when what the settings ask for is not on the clipboard, also when that
  // turns out only later (a compositor that gives the copy no keyboard in time).
  bool copied = clipboard != nullptr;
  if (clipboard != nullptr && (copy_link || copy_picture)) {
    clipboard->report_late_copies(
        [&app, id = image.id](bool made) { mark_toast_copy(app, id, made); });
  }
  // With Both, this result is overwritten by the picture write below unless decoding fails.
  if (clipboard != nullptr && copy_link) copied = clipboard->write_text(link).has_value();
  if (clipboard != nullptr && copy_picture) {
    if (auto picture = base::decode_image(bytes)) {
      // With "both" the picture's owner offers the link too; a plain image write would drop it.
      if (copy_link) {
        copied =
            clipboard->write_image_with_text(picture->rgba, picture->width, picture->height, link)
                .has_value();
      } else {
        copied = clipboard->write_image(picture->rgba, picture->width, picture->height).has_value();
      }
    } else if (!copy_link) {
      copied = false;
    }
  }
  if (settings.localCopyDir) {
    if (auto copy = write_local_copy(*settings.localCopyDir, image, bytes); !copy) {
      base::log_warn("yerel kopya yazılamadı: " + copy.error());
    }
  }
  // Example: Both asked, link written, picture write fails, so copy_failed is true; with nothing
  // asked it is always false.
  show_toast(app, uploaded_toast_payload(image, link, (copy_link || copy_picture) && !copied));
}

}  // namespace upload
