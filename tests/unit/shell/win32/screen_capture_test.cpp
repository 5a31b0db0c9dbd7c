// A known picture on the X screen, captured through Wine pixel for pixel.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <sstream>

#include "shell/win32/gdi_screen_capture.hpp"
#include "unix_side.hpp"

namespace shell::win32_backend {
namespace {

// Every pixel of a 1920x1080 screen differs from its neighbours in all three channels.
std::uint32_t expected_xrgb(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t r = (x * 3 + y) & 0xFF, g = (y * 5 + (x >> 4)) & 0xFF, b = (x ^ y) & 0xFF;
  return (r << 16) | (g << 8) | b;
}

// Sets the X root window's background to that pattern (a PPM made by Python, shown by
// ImageMagick).
void show_pattern(std::uint32_t w, std::uint32_t h, const std::string& dir) {
  std::ostringstream script;
  script << "python3 -c 'import sys\nw,h=" << w << "," << h
         << "\nrow=lambda y: bytes(v for x in range(w) for v in (((x*3+y)&255),((y*5+(x>>4))&255),"
            "((x^y)&255)))\nsys.stdout.buffer.write(b\"P6 %d %d 255\\n\" % (w,h)+b\"\".join("
            "row(y) for y in range(h)))' >"
         << dir << "/pattern.ppm && display -window root " << dir << "/pattern.ppm; true";
  auto done = win32_test::run_unix(script.str());
  ASSERT_TRUE(done && done->status == 0) << (done ? done->errors : "never ended");
}

std::size_t mismatches(const ScreenMonitor& m) {
  std::size_t wrong = 0;
  const auto* px = reinterpret_cast<const std::uint8_t*>(m.xrgb.data());
  for (std::uint32_t y = 0; y < m.height; ++y) {
    for (std::uint32_t x = 0; x < m.width; ++x) {
      const std::uint8_t* p = px + (static_cast<std::size_t>(y) * m.width + x) * 4;
      const std::uint32_t got = (p[2] << 16) | (p[1] << 8) | p[0];
      wrong += got != expected_xrgb(x, y);
    }
  }
  return wrong;
}

TEST(GdiScreenCapture, ReadsTheXScreenPixelForPixelInPhysicalPixels) {
  GdiScreenCapture capture;
  auto listed = capture.list_monitors();
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  const ScreenMonitor& only = listed->front();
  EXPECT_TRUE(only.xrgb.empty());
  EXPECT_EQ(only.x, 0);
  EXPECT_EQ(only.y, 0);
  EXPECT_EQ(only.width, static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN)));
  EXPECT_EQ(only.height, static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN)));
  EXPECT_TRUE(only.is_primary);
  EXPECT_FALSE(only.name.empty());
  EXPECT_FLOAT_EQ(only.scale_factor, 1.0F);

  show_pattern(only.width, only.height, win32_test::unix_temp_dir());
  // The X server shows the new background a moment after display has set it.
  std::size_t wrong = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto shot = capture.capture_screen();
    ASSERT_TRUE(shot) << shot.error();
    ASSERT_EQ(shot->size(), 1u);
    const ScreenMonitor& m = shot->front();
    ASSERT_EQ(m.xrgb.size(), static_cast<std::size_t>(m.width) * m.height * 4);
    wrong = mismatches(m);
    if (wrong == 0) break;
    Sleep(50);
  }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace shell::win32_backend
