#pragma once
// Device-independent bitmaps, the clipboard's picture format.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace shell::win32_backend {

// A CF_DIBV5 block: a BITMAPV5HEADER with alpha in its masks, then the 32-bit BGRA rows from
// the bottom up, as most readers of the clipboard expect. rgba: 8-bit RGBA, rows top to bottom.
std::expected<std::vector<std::uint8_t>, std::string> dibv5_from_rgba(
    std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

}  // namespace shell::win32_backend
