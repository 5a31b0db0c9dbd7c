/*
 * Tests the two pixel converters on two pixels. Both swap the red and blue bytes; rgba_to_bgra
 * keeps alpha, while rgba_to_bgrx writes 0xFF. Source and destination may also be the same buffer.
 */
#include "shell/rgba_order.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The second pixel's alpha of 0 shows that bgrx overwrites alpha instead of copying it.
const Bytes kRgba = {0x10, 0x20, 0x30, 0x40, 0xA0, 0xB0, 0xC0, 0x00};

TEST(RgbaOrder, SwapsRedAndBlueAndKeepsOrFillsAlpha) {
  Bytes bgra(kRgba.size());
  shell::rgba_to_bgra(kRgba.data(), bgra.data(), 2);
  EXPECT_EQ(bgra, (Bytes{0x30, 0x20, 0x10, 0x40, 0xC0, 0xB0, 0xA0, 0x00}));
  Bytes bgrx(kRgba.size());
  shell::rgba_to_bgrx(kRgba.data(), bgrx.data(), 2);
  EXPECT_EQ(bgrx, (Bytes{0x30, 0x20, 0x10, 0xFF, 0xC0, 0xB0, 0xA0, 0xFF}));
}

TEST(RgbaOrder, ARowMayBeTurnedInPlace) {
  Bytes row = kRgba;
  shell::rgba_to_bgrx(row.data(), row.data(), 2);
  EXPECT_EQ(row, (Bytes{0x30, 0x20, 0x10, 0xFF, 0xC0, 0xB0, 0xA0, 0xFF}));
}

}  // namespace
