/*
 * Builds a CF_DIBV5 clipboard block from top-down RGBA pixels. It first checks the image's size
 * and byte count, then writes a BITMAPV5HEADER followed by the pixel rows. The rows go in reversed
 * order, with red and blue swapped by rgba_to_bgra.
 */
#include "shell/win32/dib.hpp"

#include <windows.h>

#include <cstring>
#include <limits>

#include "shell/rgba_order.hpp"

namespace shell::win32_backend {

std::expected<std::vector<std::uint8_t>, std::string> dibv5_from_rgba(
    std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  // Each side is capped at 32768, and the byte count must equal width * height * 4 exactly: a 2 by
  // 3 image needs 24 bytes.
  constexpr std::uint32_t kMaxSide = 1u << 15;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
      rgba.size() != static_cast<std::size_t>(width) * height * 4) {
    return std::unexpected("invalid image: " + std::to_string(width) + "x" +
                           std::to_string(height) + " with " + std::to_string(rgba.size()) +
                           " bytes");
  }
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  // The header and the pixels share one buffer, with the pixels starting right after the header.
  std::vector<std::uint8_t> block(sizeof(BITMAPV5HEADER) + row * height);
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(width);
  header.bV5Height = static_cast<LONG>(height);  // positive: bottom-up
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5SizeImage = static_cast<DWORD>(row * height);
  // Read as a little-endian DWORD, these masks put blue in byte 0 and alpha in byte 3, which is
  // the order rgba_to_bgra writes.
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  header.bV5CSType = 0x73524742;  // LCS_sRGB ('sRGB'), spelled out: a multi-character literal
  header.bV5Intent = LCS_GM_IMAGES;
  std::memcpy(block.data(), &header, sizeof header);
  std::uint8_t* out = block.data() + sizeof header;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = rgba.data() + static_cast<std::size_t>(y) * row;
    // Source row y lands at row height - 1 - y: with a height of 3, the top row is written last,
    // as the positive height's bottom-up order requires.
    std::uint8_t* dst = out + static_cast<std::size_t>(height - 1 - y) * row;
    rgba_to_bgra(src, dst, width);
  }
  return block;
}

}  // namespace shell::win32_backend
