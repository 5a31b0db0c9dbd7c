#pragma once
// What follows every image that reached the service: clipboard, local copy and the toast.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/records.hpp"
#include "shell/app.hpp"

namespace zevrik {

// "bbcode" and "markdown" pick those links; anything else the direct one (never html).
std::string link_text(std::string_view link_format, const ImageDto& image);

// "<id>.jpg" for image/jpeg, "<id>.png" otherwise; none when the id is not a plain file name.
std::optional<std::string> local_copy_name(const ImageDto& image);

// {"image": <record, keys sorted>, "kind": "uploaded", "link": ...}
nlohmann::json uploaded_toast_payload(const ImageDto& image, std::string link);

// Runs the side actions the settings ask for; every failure drops only its own step.
void after_upload(shell::App& app, const ImageDto& image, std::span<const std::uint8_t> bytes);

}  // namespace zevrik
