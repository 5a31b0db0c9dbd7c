/*
 * Converts X images in a TrueColor layout of 16, 24 or 32 bits per pixel into packed native
 * 0xXXRRGGBB words. check_pixel_layout must accept the layout first. convert_to_xrgb then copies
 * the usual depth-24 layout as it is, whole or row by row; any other layout has each pixel read in
 * the image's byte order and each masked channel scaled to 8 bits through Channel.
 */
#include "shell/linux/x11/pixel_format.hpp"

#include <bit>
#include <cstring>

namespace shell::linux_backend {
namespace {

// For example, the mask 0xF800 gives shift 11, bits 5 and max 31. A value of 31 becomes (31 × 255
// + 15) / 31 = 255, and 16 becomes (4080 + 15) / 31 = 132.
struct Channel {
  unsigned shift = 0;
  unsigned bits = 0;
  std::uint32_t max = 0;

  explicit Channel(std::uint32_t mask)
      : shift(static_cast<unsigned>(std::countr_zero(mask))),
        bits(static_cast<unsigned>(std::popcount(mask))),
        max(bits >= 32 ? 0xFFFFFFFFU : (1U << bits) - 1) {}

  std::uint8_t operator()(std::uint32_t pixel) const {
    const std::uint32_t v = (pixel >> shift) & max;
    // An 8-bit channel needs no scaling.
    if (bits == 8) return static_cast<std::uint8_t>(v);
    return static_cast<std::uint8_t>((std::uint64_t{v} * 255 + max / 2) / max);
  }
};

// Shifting the mask down to bit 0 and adding one gives a power of two only for a single unbroken
// run of ones: 0xF800 gives 0x1F + 1 = 0x20, while 0x0F0F gives 0xF10.
bool contiguous(std::uint32_t mask) {
  return mask != 0 && std::has_single_bit((mask >> std::countr_zero(mask)) + 1);
}

// When msb_first is set the bytes are read big-endian, otherwise little-endian. bytes is 2, 3 or
// 4.
std::uint32_t read_pixel(const std::uint8_t* p, unsigned bytes, bool msb_first) {
  std::uint32_t v = 0;
  if (msb_first) {
    for (unsigned i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  } else {
    for (unsigned i = bytes; i-- > 0;) v = (v << 8) | p[i];
  }
  return v;
}

// The X server's usual depth-24 words, 0xXXRRGGBB in native byte order.
bool same_words(const PixelLayout& layout) {
  return layout.bits_per_pixel == 32 &&
         layout.msb_first == (std::endian::native == std::endian::big) &&
         layout.red_mask == 0xFF0000 && layout.green_mask == 0xFF00 && layout.blue_mask == 0xFF;
}

}  // namespace

std::expected<void, std::string> check_pixel_layout(const PixelLayout& layout) {
  if (layout.bits_per_pixel != 16 && layout.bits_per_pixel != 24 && layout.bits_per_pixel != 32) {
    return std::unexpected("unsupported pixel size: " + std::to_string(layout.bits_per_pixel) +
                           " bits");
  }
  for (std::uint32_t mask : {layout.red_mask, layout.green_mask, layout.blue_mask}) {
    // A mask outside the pixel is rejected; for example, 0xFF000000 with 24 bits per pixel.
    if (!contiguous(mask) || std::popcount(mask) > 16 ||
        (layout.bits_per_pixel < 32 && (mask >> layout.bits_per_pixel) != 0)) {
      return std::unexpected("unsupported colour masks: not a TrueColor visual");
    }
  }
  return {};
}

bool is_xrgb_as_is(const PixelLayout& layout, std::uint32_t width) {
  return same_words(layout) && layout.bytes_per_line == std::size_t{width} * 4;
}

void convert_to_xrgb(const std::uint8_t* src, const PixelLayout& layout, std::uint32_t width,
                     std::uint32_t height, std::uint8_t* dst) {
  const unsigned bytes = layout.bits_per_pixel / 8;
  const std::size_t row_bytes = std::size_t{width} * 4;
  // This layout's unused byte is copied as it is; the per-pixel path below sets it to 0xFF
  // instead.
  if (same_words(layout)) {
    if (layout.bytes_per_line == row_bytes) {
      std::memcpy(dst, src, row_bytes * height);
      return;
    }
    for (std::uint32_t y = 0; y < height; ++y) {
      std::memcpy(dst + y * row_bytes, src + std::size_t{y} * layout.bytes_per_line, row_bytes);
    }
    return;
  }
  const Channel red(layout.red_mask), green(layout.green_mask), blue(layout.blue_mask);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = src + std::size_t{y} * layout.bytes_per_line;
    std::uint8_t* out = dst + y * row_bytes;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t v = read_pixel(row + std::size_t{x} * bytes, bytes, layout.msb_first);
      const std::uint32_t word =
          0xFF000000U | (std::uint32_t{red(v)} << 16) | (std::uint32_t{green(v)} << 8) | blue(v);
      std::memcpy(out + std::size_t{x} * 4, &word, 4);
    }
  }
}

}  // namespace shell::linux_backend
