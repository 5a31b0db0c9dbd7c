#pragma once
// The built-in window icon; the tray icon is made from it too.
#include <array>
#include <cstdint>

namespace config {

inline constexpr int kDefaultWindowIconSize = 32;

// 32x32 pixels, RGBA with straight alpha, rows top to bottom.
extern const std::array<std::uint8_t, 4096> kDefaultWindowIconRgba;

}  // namespace config
