/*
 * Tests that X server image rows are turned into 32-bit xrgb words, and that check_pixel_layout
 * refuses layouts the converter cannot handle. The helpers work as a round trip: pack builds the
 * source bytes from per-channel values for a given PixelLayout, convert_to_xrgb turns them into
 * words, and rgb_bytes reads the words back as R, G, B. The result is compared with expected RGBA
 * bytes from which without_alpha has dropped the fourth byte. The first test uses literal bytes,
 * and the second uses pack for six layouts.
 */
#include "shell/linux/x11/pixel_format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

using shell::linux_backend::PixelLayout;

// Channel values are raw, not scaled to 8 bits: a 565 red goes up to 31 and a 30-bit channel up to
// 1023.
struct Rgb {
  std::uint32_t r, g, b;  // in each channel's own range
};

// Packs pixels the way an X server lays them out, with padding at the end of every row.
std::vector<std::uint8_t> pack(const PixelLayout& l, const std::vector<Rgb>& pixels,
                               std::uint32_t width) {
  // For 32-, 24- and 16-bit pixels this gives 4, 3 and 2 bytes. With six pixels and width 3 there
  // are 2 rows.
  const std::uint32_t bytes = l.bits_per_pixel / 8;
  const std::size_t rows = pixels.size() / width;
  // Padding is filled with 0xEE, so a converter that took padding for pixel data would give wrong
  // bytes. For example, 24-bit rows of 12 bytes hold 9 pixel bytes and 3 padding bytes.
  std::vector<std::uint8_t> out(l.bytes_per_line * rows, 0xEE);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const Rgb& p = pixels[i];
    // Each channel is shifted to the lowest set bit of its mask. countr_zero(0xF800) is 11, so a
    // 565 red of 16 becomes 0x8000. A value wider than its mask would spill into the next channel.
    const std::uint32_t v = (p.r << std::countr_zero(l.red_mask)) |
                            (p.g << std::countr_zero(l.green_mask)) |
                            (p.b << std::countr_zero(l.blue_mask));
    // Pixel i sits at row i / width and column i % width. Pixel 4 at width 3 starts at
    // bytes_per_line + bytes.
    std::uint8_t* dst = &out[(i / width) * l.bytes_per_line + (i % width) * bytes];
    for (std::uint32_t k = 0; k < bytes; ++k) {
      // msb_first writes the most significant byte first. For a 24-bit pixel 0x010203 that gives
      // 01 02 03, and without msb_first it gives 03 02 01.
      const std::uint32_t shift = l.msb_first ? 8 * (bytes - 1 - k) : 8 * k;
      dst[k] = static_cast<std::uint8_t>(v >> shift);
    }
  }
  return out;
}

// xrgb words back to R, G, B bytes, the unused byte left out.
std::vector<std::uint8_t> rgb_bytes(const std::vector<std::uint8_t>& xrgb) {
  std::vector<std::uint8_t> out;
  // Each 4-byte group is read as a native-endian word, with red in bits 16 to 23, green in bits 8
  // to 15 and blue in the low byte. memcpy reads it without needing the byte buffer to be aligned
  // for uint32_t.
  for (std::size_t i = 0; i < xrgb.size(); i += 4) {
    std::uint32_t word;
    std::memcpy(&word, xrgb.data() + i, 4);
    out.insert(out.end(), {static_cast<std::uint8_t>(word >> 16),
                           static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)});
  }
  return out;
}

// Alpha is never compared, because xrgb has no alpha channel to check it against.
std::vector<std::uint8_t> without_alpha(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < rgba.size(); i += 4)
    out.insert(out.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  return out;
}

TEST(ConvertToXrgb, CopiesTheUsualServerLayoutRowByRow) {
  // The literal source and expected bytes are little-endian words, so the test only means
  // something on such a host.
  if (std::endian::native != std::endian::little) GTEST_SKIP() << "little-endian bytes below";
  // Depth 24 in 32-bit little-endian words, rows padded to 12 bytes; the padding is dropped.
  const std::uint8_t src[] = {0x30, 0x20, 0x10, 0x99, 0xFF, 0x00, 0x80, 0x00,
                              0xEE, 0xEE, 0xEE, 0xEE, 0x01, 0x02, 0x03, 0x04,
                              0x05, 0x06, 0x07, 0x08, 0xEE, 0xEE, 0xEE, 0xEE};
  // The output is the source with each row's four 0xEE padding bytes removed. The top byte of each
  // word, such as 0x99, passes through unchanged.
  const PixelLayout l{32, 12, false, 0xFF0000, 0xFF00, 0xFF};
  ASSERT_TRUE(shell::linux_backend::check_pixel_layout(l));
  std::uint8_t out[16];
  // The image is 2 by 2 pixels, so out holds 2 × 2 × 4 = 16 bytes.
  shell::linux_backend::convert_to_xrgb(src, l, 2, 2, out);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 16),
            (std::vector<std::uint8_t>{0x30, 0x20, 0x10, 0x99, 0xFF, 0x00, 0x80, 0x00, 0x01, 0x02,
                                       0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));
}

TEST(ConvertToXrgb, HandlesOtherTrueColorLayouts) {
  struct Case {
    const char* what;
    PixelLayout layout;
    std::vector<Rgb> in;
    std::vector<std::uint8_t> rgba;
  };
  // Three pixels per row, two rows, each row padded.
  const std::vector<Rgb> eight = {{1, 2, 3}, {250, 128, 0},   {0, 255, 7},
                                  {9, 8, 7}, {255, 255, 255}, {0, 0, 0}};
  const std::vector<std::uint8_t> eight_rgba = {1, 2, 3, 255, 250, 128, 0,   255, 0, 255, 7, 255,
                                                9, 8, 7, 255, 255, 255, 255, 255, 0, 0,   0, 255};
  // The expected bytes for narrow and deep channels match value × 255 / max, rounded to nearest. A
  // 565 red of 16 of 31 gives 132, a green of 32 of 63 gives 130, and a 30-bit 512 gives 128,
  // while 1020 gives 254 rather than the 255 a plain shift would give. bytes_per_line of 10 and 8
  // leave one and two padding bytes per row.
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
    ASSERT_TRUE(shell::linux_backend::check_pixel_layout(c.layout)) << c.what;
    const auto src = pack(c.layout, c.in, 3);
    // Six pixels at 4 bytes each give 24 output bytes, the same size as the RGBA expectation.
    std::vector<std::uint8_t> out(c.rgba.size());
    shell::linux_backend::convert_to_xrgb(src.data(), c.layout, 3, 2, out.data());
    EXPECT_EQ(rgb_bytes(out), without_alpha(c.rgba)) << c.what;
  }
}

TEST(CheckPixelLayout, RefusesWhatItCannotConvert) {
  // 0xF0F000 has a gap between its set bits, and 0xFF000000 reaches above bit 23 of a 24-bit
  // pixel.
  const PixelLayout cases[] = {
      {8, 4, false, 0xE0, 0x1C, 0x03},            // palette-sized pixels
      {32, 16, false, 0, 0, 0},                   // no masks: not TrueColor
      {32, 16, false, 0xF0F000, 0xFF00, 0xFF},    // a mask with a hole
      {24, 12, false, 0xFF000000, 0xFF00, 0xFF},  // mask outside the pixel
  };
  for (const PixelLayout& l : cases) {
    auto ok = shell::linux_backend::check_pixel_layout(l);
    // Each refusal must come with a non-empty text; bits_per_pixel in the message shows which case
    // failed.
    ASSERT_FALSE(ok) << l.bits_per_pixel;
    EXPECT_FALSE(ok.error().empty());
  }
}

}  // namespace
