#pragma once
// Pictures for the capture tests, different at every pixel so that any shift or swap shows.
#include <cstdint>
#include <vector>

namespace testing_support {

inline std::uint32_t pixel_hash(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = x * 0x9E3779B1U ^ (y + 0x7F4A7C15U) * 0x85EBCA77U;
  h ^= h >> 15;
  h *= 0x2C1B3C6DU;
  return h ^ (h >> 12);
}

// width * height RGBA; alpha varies too unless opaque.
inline std::vector<std::uint8_t> noise_rgba(std::uint32_t width, std::uint32_t height,
                                            bool opaque) {
  std::vector<std::uint8_t> px(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t h = pixel_hash(x, y);
      std::uint8_t* p = &px[(std::size_t{y} * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(h);
      p[1] = static_cast<std::uint8_t>(h >> 8);
      p[2] = static_cast<std::uint8_t>(h >> 16);
      p[3] = opaque ? 0xFF : static_cast<std::uint8_t>(h >> 24);
    }
  }
  return px;
}

}  // namespace testing_support
