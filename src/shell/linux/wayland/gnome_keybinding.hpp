#pragma once
// GNOME's custom keyboard shortcuts: the media-keys plugin's list of entries (name, command,
// accelerator) in GSettings, which gsd-media-keys runs and GNOME's keyboard settings show.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace shell::linux_backend {

// Whether the schemas are installed (a GNOME session, or its settings daemon's package).
bool gnome_keybindings_available();

// The accelerator of the first entry that runs command, or none.
std::optional<std::string> gnome_binding_of(std::string_view command);

// Binds the accelerator to command: the entry that runs command gets it, else a new entry.
std::expected<void, std::string> set_gnome_binding(std::string_view name, std::string_view command,
                                                   std::string_view accelerator);

}  // namespace shell::linux_backend
