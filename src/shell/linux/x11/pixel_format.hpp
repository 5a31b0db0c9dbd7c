#pragma once
// Turning the X server's TrueColor pixels into cairo's RGB24 layout.
#include <cstdint>
#include <expected>
#include <string>

namespace shell::linux_backend {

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

// The layout already is 0xXXRRGGBB words with no row padding: the bytes can be used as they are.
bool is_xrgb_as_is(const PixelLayout& layout, std::uint32_t width);

// width x height pixels of src into dst as native-endian 0xXXRRGGBB words (width * height * 4
// bytes). The usual depth-24 layout is copied as it is, its unused byte with it; any other gets
// 0xFF there. The layout must have passed check_pixel_layout.
void convert_to_xrgb(const std::uint8_t* src, const PixelLayout& layout, std::uint32_t width,
                     std::uint32_t height, std::uint8_t* dst);

}  // namespace shell::linux_backend
