#pragma once
// Turning the X server's TrueColor pixels into opaque RGBA.
#include <cstdint>
#include <expected>
#include <string>

namespace shell {

struct PixelLayout {
  std::uint32_t bits_per_pixel = 32;  // 16, 24 or 32
  std::uint32_t bytes_per_line = 0;
  bool msb_first = false;  // the image's byte order
  std::uint32_t red_mask = 0;
  std::uint32_t green_mask = 0;
  std::uint32_t blue_mask = 0;
};

// A text saying why the layout cannot be converted, or nothing.
std::expected<void, std::string> check_pixel_layout(const PixelLayout& layout);

// One pass over width x height pixels of src into dst (width * height * 4 bytes), alpha 255.
// The layout must have passed check_pixel_layout.
void convert_to_rgba(const std::uint8_t* src, const PixelLayout& layout, std::uint32_t width,
                     std::uint32_t height, std::uint8_t* dst);

}  // namespace shell
