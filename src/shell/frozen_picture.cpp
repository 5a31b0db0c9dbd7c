#include <algorithm>
#include <bit>
#include <cstring>

#include "shell/windows.hpp"

namespace shell {

FrozenPicture frozen_picture_from_rgba(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                       std::uint32_t height) {
  FrozenPicture picture;
  picture.width = width;
  picture.height = height;
  const std::size_t pixels = std::min(std::size_t{width} * height, rgba.size() / 4);
  // Not value-initialised: every byte is written below.
  picture.bgrx.reserve(pixels * 4);
  picture.bgrx.resize(pixels * 4);
  const std::uint8_t* src = rgba.data();
  std::uint8_t* dst = picture.bgrx.data();
  // Whole-word loads and stores so the loop vectorises: R,G,B,A bytes to a native 0xXXRRGGBB.
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint32_t v;
    std::memcpy(&v, src + i * 4, 4);
    const std::uint32_t out =
        std::endian::native == std::endian::little
            ? 0xFF000000U | (v & 0xFF00U) | ((v >> 16) & 0xFFU) | ((v & 0xFFU) << 16)
            : ((v >> 8) & 0xFFFFFFU) | 0xFF000000U;
    std::memcpy(dst + i * 4, &out, 4);
  }
  return picture;
}

}  // namespace shell
