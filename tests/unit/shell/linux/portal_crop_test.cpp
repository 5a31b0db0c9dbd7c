// Cutting the portal's one picture of the desktop into the monitors.
#include <gtest/gtest.h>

#include "shell/linux/portal/portal_screenshot.hpp"

namespace {
using base::DecodedImage;
using shell::ScreenMonitor;

ScreenMonitor monitor(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h,
                      float scale) {
  ScreenMonitor m;
  m.name = std::to_string(x) + "," + std::to_string(y);
  m.x = x;
  m.y = y;
  m.width = w;
  m.height = h;
  m.scale_factor = scale;
  return m;
}

// Each pixel's red and green bytes say where it is (x and y over 4, modulo 256).
DecodedImage picture(std::uint32_t w, std::uint32_t h) {
  DecodedImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* p = &image.rgba[(std::size_t{y} * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(x / 4);
      p[1] = static_cast<std::uint8_t>(y / 4);
      p[2] = 7;
      p[3] = 255;
    }
  }
  return image;
}

// The pixel of the picture a monitor's (x, y) came from, as cairo's B, G, R, X.
void expect_from(const ScreenMonitor& m, std::uint32_t x, std::uint32_t y, std::uint32_t px,
                 std::uint32_t py) {
  const auto* p = m.xrgb.data() + (std::size_t{y} * m.width + x) * 4;
  EXPECT_EQ(p[2], static_cast<std::uint8_t>(px / 4)) << m.name << " at " << x << "," << y;
  EXPECT_EQ(p[1], static_cast<std::uint8_t>(py / 4)) << m.name << " at " << x << "," << y;
  EXPECT_EQ(p[0], 7);
}

TEST(PortalCrop, SideBySideMonitorsOfDifferentSizesGetTheirOwnPixels) {
  std::vector<ScreenMonitor> monitors{monitor(0, 0, 1920, 1080, 1),
                                      monitor(1920, 0, 1280, 1024, 1)};
  ASSERT_TRUE(shell::linux_backend::crop_into_monitors(picture(3200, 1080), monitors));
  EXPECT_EQ(monitors[0].width, 1920U);
  EXPECT_EQ(monitors[1].width, 1280U);
  EXPECT_EQ(monitors[1].height, 1024U);
  expect_from(monitors[0], 0, 0, 0, 0);
  expect_from(monitors[0], 1919, 1079, 1919, 1079);
  expect_from(monitors[1], 0, 0, 1920, 0);
  expect_from(monitors[1], 1279, 1023, 3199, 1023);
}

TEST(PortalCrop, APictureAtTwiceTheLogicalSizeGivesEachMonitorItsPixelsAndScale) {
  // A left monitor at scale 2 (1280x800 logical) and one at scale 1 below-right of it: a
  // picture at the largest scale holds twice the logical pixels.
  std::vector<ScreenMonitor> monitors{monitor(0, 0, 2560, 1600, 2),
                                      monitor(1280, 200, 1024, 768, 1)};
  ASSERT_TRUE(shell::linux_backend::crop_into_monitors(picture(4608, 1936), monitors));
  EXPECT_EQ(monitors[0].width, 2560U);
  EXPECT_EQ(monitors[0].height, 1600U);
  EXPECT_EQ(monitors[1].width, 2048U);
  EXPECT_EQ(monitors[1].height, 1536U);
  EXPECT_FLOAT_EQ(monitors[1].scale_factor, 2.0F);
  EXPECT_EQ(monitors[1].x, 2560);
  EXPECT_EQ(monitors[1].y, 400);
  expect_from(monitors[1], 0, 0, 2560, 400);
  expect_from(monitors[1], 2047, 1535, 4607, 1935);
}

TEST(PortalCrop, APictureOfAnotherShapeIsRefused) {
  std::vector<ScreenMonitor> monitors{monitor(0, 0, 1920, 1080, 1),
                                      monitor(1920, 0, 1280, 1024, 1)};
  auto cut = shell::linux_backend::crop_into_monitors(picture(1920, 1080), monitors);
  ASSERT_FALSE(cut);
  EXPECT_NE(cut.error().find("does not show the monitors' layout"), std::string::npos);
  EXPECT_TRUE(monitors[0].xrgb.empty());
}
}  // namespace
