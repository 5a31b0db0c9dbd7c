/*
 * Tests check_pixel_layout and convert_to_rgba, which turn X server pixel data into 8-bit RGBA.
 * Each PixelLayout gives bits per pixel, bytes per line, byte order and the red, green and blue
 * masks. pack builds a source buffer for any accepted layout, so each case can state its pixels in
 * channel units. The expected RGBA then shows how channels narrower or wider than 8 bits are
 * scaled.
 */
#include "shell/linux/pixel_format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace {

using shell::PixelLayout;

// Channel values before scaling, e.g. 0..31 for red in 565 or 0..1023 in 30-bit.
struct Rgb {
  std::uint32_t r, g, b;  // in each channel's own range
};

// Packs pixels the way an X server lays them out, with padding at the end of every row.
std::vector<std::uint8_t> pack(const PixelLayout& l, const std::vector<Rgb>& pixels,
                               std::uint32_t width) {
  // Bytes per pixel; only whole-byte pixel sizes can be packed.
  const std::uint32_t bytes = l.bits_per_pixel / 8;
  const std::size_t rows = pixels.size() / width;
  // Padding and unused bytes are filled with 0xEE, so reading them would change the result.
  std::vector<std::uint8_t> out(l.bytes_per_line * rows, 0xEE);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const Rgb& p = pixels[i];
    // Each channel is shifted to its mask's lowest set bit: green in 565 moves countr_zero(0x07E0)
    // = 5 places.
    const std::uint32_t v = (p.r << std::countr_zero(l.red_mask)) |
                            (p.g << std::countr_zero(l.green_mask)) |
                            (p.b << std::countr_zero(l.blue_mask));
    std::uint8_t* dst = &out[(i / width) * l.bytes_per_line + (i % width) * bytes];
    for (std::uint32_t k = 0; k < bytes; ++k) {
      // Big-endian layouts write the most significant byte first, little-endian ones the least.
      const std::uint32_t shift = l.msb_first ? 8 * (bytes - 1 - k) : 8 * k;
      dst[k] = static_cast<std::uint8_t>(v >> shift);
    }
  }
  return out;
}

TEST(ConvertToRgba, HandlesTheUsualServerLayout) {
  // Depth 24 in 32-bit little-endian words, the padding byte set to show it is ignored.
  const std::uint8_t src[] = {0x30, 0x20, 0x10, 0x99, 0xFF, 0x00, 0x80, 0x00};
  const PixelLayout l{32, 8, false, 0xFF0000, 0xFF00, 0xFF};
  ASSERT_TRUE(shell::check_pixel_layout(l));
  std::uint8_t out[8];
  shell::convert_to_rgba(src, l, 2, 1, out);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 8),
            (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0xFF, 0x80, 0x00, 0xFF, 0xFF}));
}

TEST(ConvertToRgba, HandlesOtherTrueColorLayouts) {
  struct Case {
    const char* what;
    PixelLayout layout;
    std::vector<Rgb> in;
    std::vector<std::uint8_t> rgba;
  };
  // Three pixels per row, two rows, each row padded.
  const std::vector<Rgb> eight = {{1, 2, 3}, {250, 128, 0},   {0, 255, 7},
                                  {9, 8, 7}, {255, 255, 255}, {0, 0, 0}};
  // Eight-bit channels pass through unchanged, with alpha set to 255 for every pixel.
  const std::vector<std::uint8_t> eight_rgba = {1, 2, 3, 255, 250, 128, 0,   255, 0, 255, 7, 255,
                                                9, 8, 7, 255, 255, 255, 255, 255, 0, 0,   0, 255};
  const Case cases[] = {
      {"32-bit, big-endian", {32, 16, true, 0xFF0000, 0xFF00, 0xFF}, eight, eight_rgba},
      {"32-bit, BGR masks", {32, 12, false, 0xFF, 0xFF00, 0xFF0000}, eight, eight_rgba},
      {"24-bit packed", {24, 12, false, 0xFF0000, 0xFF00, 0xFF}, eight, eight_rgba},
      {"24-bit packed, big-endian", {24, 10, true, 0xFF0000, 0xFF00, 0xFF}, eight, eight_rgba},
      {"16-bit 565",
       {16, 8, false, 0xF800, 0x07E0, 0x1F},
       {{31, 63, 0}, {0, 0, 31}, {16, 32, 8}, {1, 1, 1}, {31, 0, 31}, {0, 63, 0}},
       {255, 255, 0, 255, 0,   0, 255, 255, 132, 130, 66, 255,
        8,   4,   8, 255, 255, 0, 255, 255, 0,   255, 0,  255}},
      {"30-bit deep colour",
       {32, 12, false, 0x3FF00000, 0xFFC00, 0x3FF},
       {{1023, 0, 512}, {4, 1020, 2}, {0, 0, 0}, {1023, 1023, 1023}, {100, 200, 300}, {2, 3, 1}},
       {255, 0,   128, 255, 1,  254, 0,  255, 0, 0, 0, 255,
        255, 255, 255, 255, 25, 50,  75, 255, 0, 1, 0, 255}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(shell::check_pixel_layout(c.layout)) << c.what;
    const auto src = pack(c.layout, c.in, 3);
    std::vector<std::uint8_t> out(c.rgba.size());
    // Three pixels per row, two rows; bytes_per_line in each layout sets how far apart the rows
    // are.
    shell::convert_to_rgba(src.data(), c.layout, 3, 2, out.data());
    EXPECT_EQ(out, c.rgba) << c.what;
  }
}

TEST(CheckPixelLayout, RefusesWhatItCannotConvert) {
  const PixelLayout cases[] = {
      {8, 4, false, 0xE0, 0x1C, 0x03},            // palette-sized pixels
      {32, 16, false, 0, 0, 0},                   // no masks: not TrueColor
      {32, 16, false, 0xF0F000, 0xFF00, 0xFF},    // a mask with a hole
      {24, 12, false, 0xFF000000, 0xFF00, 0xFF},  // mask outside the pixel
  };
  for (const PixelLayout& l : cases) {
    auto ok = shell::check_pixel_layout(l);
    ASSERT_FALSE(ok) << l.bits_per_pixel;
    // Each refusal has to explain itself with a non-empty message.
    EXPECT_FALSE(ok.error().empty());
  }
}

}  // namespace
