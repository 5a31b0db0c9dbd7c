/*
 * Reorders 32-bit pixels from RGBA to blue, green and red first, either between two buffers or
 * within one buffer.
 */
#include "shell/rgba_order.hpp"

namespace shell {

void rgba_to_bgra(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels * 4; i += 4) {
    const std::uint8_t red = src[i];  // src and dst may be the same row
    dst[i] = src[i + 2];
    dst[i + 1] = src[i + 1];
    dst[i + 2] = red;
    dst[i + 3] = src[i + 3];
  }
}

void rgba_to_bgrx(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
  rgba_to_bgra(src, dst, pixels);
  // After the swap, every fourth byte from index 3 is set to 0xFF, so pixel 0's byte 3 and pixel
  // 1's byte 7 become opaque.
  for (std::size_t i = 3; i < pixels * 4; i += 4) dst[i] = 0xFF;
}

}  // namespace shell
