#include "upload/after_upload.hpp"

#include <filesystem>

#include "base/image_codec.hpp"
#include "base/whole_file.hpp"
#include "shell/clipboard.hpp"
#include "state/app_settings.hpp"
#include "upload/plain_file_name.hpp"
#include "upload/toast.hpp"

namespace zevrik {

std::string link_text(std::string_view link_format, const ImageDto& image) {
  if (link_format == "bbcode") return image.bbcode;
  if (link_format == "markdown") return image.markdown;
  return image.direct;
}

std::optional<std::string> local_copy_name(const ImageDto& image) {
  if (!is_plain_file_name(image.id)) return std::nullopt;
  return image.id + (image.mime == "image/jpeg" ? ".jpg" : ".png");
}

nlohmann::json uploaded_toast_payload(const ImageDto& image, std::string link) {
  // The generic value sorts the record's members, unlike serialize_image_dto.
  nlohmann::json payload = nlohmann::json::object();
  payload["image"] = nlohmann::json(image_dto_to_json(image));
  payload["kind"] = "uploaded";
  payload["link"] = std::move(link);
  return payload;
}

void after_upload(shell::App& app, const ImageDto& image, std::span<const std::uint8_t> bytes) {
  const Settings settings = load_settings(app);
  const std::string& what = settings.afterUpload;
  shell::Clipboard* clipboard = app.platform().clipboard;
  const std::string link = link_text(settings.linkFormat, image);
  if (clipboard != nullptr && (what == "link" || what == "both")) (void)clipboard->write_text(link);
  if (clipboard != nullptr && (what == "image" || what == "both")) {
    if (auto picture = shell::decode_image(bytes)) {
      // With "both" the picture's owner offers the link too; a plain image write would drop it.
      if (what == "both") {
        (void)clipboard->write_image_with_text(picture->rgba, picture->width, picture->height,
                                               link);
      } else {
        (void)clipboard->write_image(picture->rgba, picture->width, picture->height);
      }
    }
  }
  if (settings.localCopyDir) {
    if (auto name = local_copy_name(image)) {
      (void)write_whole_file(std::filesystem::path(*settings.localCopyDir) / *name, bytes);
    }
  }
  show_toast(app, uploaded_toast_payload(image, link));
}

}  // namespace zevrik
