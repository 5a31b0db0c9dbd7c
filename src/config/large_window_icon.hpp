#pragma once
// The built-in icon at 128x128, for trays that draw it larger than the 32x32 window icon.
#include <array>
#include <cstdint>

namespace config {

// icons/128x128.png as a PNG file.
extern const std::array<std::uint8_t, 5563> kLargeWindowIconPng;

}  // namespace config
