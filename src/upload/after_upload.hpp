#pragma once
// What follows every image that reached the service: clipboard, local copy and the toast.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "api/records.hpp"
#include "shell/app.hpp"
#include "state/settings.hpp"

namespace upload {

// Bbcode and markdown pick those links; url and any unknown text the direct one (never html).
std::string link_text(const state::Choice<state::LinkFormat>& link_format,
                      const api::ImageDto& image);

// The local copy's name before its extension: the service's id when it is 1 to 64 letters,
// digits, "-" and "_", else a fresh random name. The service never names a path.
std::string local_copy_stem(std::string_view id);

// A new file "<stem>.jpg" for image/jpeg, "<stem>.png" otherwise, in the folder; a name that is
// taken gets a number, nothing is ever replaced. The path written, or why not.
std::expected<std::filesystem::path, std::string> write_local_copy(
    const std::filesystem::path& folder, const api::ImageDto& image,
    std::span<const std::uint8_t> bytes);

// {"image": <record, keys sorted>, "kind": "uploaded", "link": ...}
nlohmann::json uploaded_toast_payload(const api::ImageDto& image, std::string link,
                                      bool copy_failed = false);

// Runs the side actions the settings ask for; every failure drops only its own step.
void after_upload(shell::App& app, const api::ImageDto& image, std::span<const std::uint8_t> bytes);

}  // namespace upload
