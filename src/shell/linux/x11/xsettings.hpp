#pragma once
// Reading one integer out of an XSETTINGS manager's _XSETTINGS_SETTINGS property.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace shell::linux_backend {

// The value of the integer setting `name`, or none when it is absent, not an integer or the
// data is malformed.
std::optional<std::int32_t> xsettings_int(std::span<const std::uint8_t> data,
                                          std::string_view name);

// The integer window scale GDK uses on X11: GDK_SCALE when set, else the XSETTINGS value
// Gdk/WindowScalingFactor, else 1.
int gdk_window_scale(const char* gdk_scale_env, std::optional<std::int32_t> xsettings_scale);

}  // namespace shell::linux_backend
