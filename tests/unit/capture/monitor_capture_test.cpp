#include "capture/monitor_capture.hpp"

#include <gtest/gtest.h>

#include "base/image_codec.hpp"
#include "test_image.hpp"

namespace {

using zevrik::AppError;
using zevrik::capture_monitors;

class FakeScreen : public shell::ScreenCapture {
 public:
  std::expected<std::vector<shell::ScreenMonitor>, std::string> answer;
  int calls = 0;

  std::expected<std::vector<shell::ScreenMonitor>, std::string> capture_screen() override {
    ++calls;
    return answer;
  }
};

shell::ScreenMonitor monitor(std::string name, std::int32_t x, std::int32_t y, std::uint32_t w,
                             std::uint32_t h, float scale, bool primary) {
  shell::ScreenMonitor m;
  m.id = 7;
  m.name = std::move(name);
  m.x = x;
  m.y = y;
  m.width = w;
  m.height = h;
  m.scale_factor = scale;
  m.is_primary = primary;
  m.rgba = zevrik::test::noise_rgba(w, h, true);
  // Shift the picture per monitor so two monitors never share pixels.
  for (std::size_t i = 0; i < m.rgba.size(); i += 4) m.rgba[i] ^= static_cast<std::uint8_t>(x);
  return m;
}

TEST(CaptureMonitors, KeepsEnumerationOrderAndEveryField) {
  FakeScreen screen;
  // The primary sits last and one monitor is left of and above it.
  screen.answer = std::vector{monitor("Left", -1280, -200, 64, 40, 1.0F, false),
                              monitor("Unknown Monitor 65537", 0, 0, 96, 54, 1.5F, false),
                              monitor("DELL U2720Q", 96, 0, 33, 17, 2.0F, true)};
  const auto originals = *screen.answer;

  auto result = capture_monitors(screen);
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_EQ(result->size(), 3U);
  EXPECT_EQ(screen.calls, 1);
  for (std::size_t i = 0; i < result->size(); ++i) {
    const zevrik::CapturedMonitor& got = (*result)[i];
    const shell::ScreenMonitor& want = originals[i];
    EXPECT_EQ(got.index, i);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.scale_factor, want.scale_factor);
    EXPECT_EQ(got.is_primary, want.is_primary);
    auto decoded = shell::decode_image(got.png);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width, want.width);
    EXPECT_EQ(decoded->height, want.height);
    EXPECT_TRUE(decoded->rgba == want.rgba) << "pixels of monitor " << i;
  }
}

TEST(CaptureMonitors, MapsEveryFailureToCaptureAndReturnsNothingPartial) {
  auto bad_buffer = monitor("Second", 64, 0, 8, 8, 1.0F, false);
  bad_buffer.rgba.resize(10);
  const std::string codec_text = shell::encode_png(bad_buffer.rgba, 8, 8).error();
  auto zero_size = monitor("Zero", 0, 0, 4, 4, 1.0F, false);
  zero_size.width = 0;
  zero_size.rgba.clear();

  struct Case {
    const char* what;
    std::expected<std::vector<shell::ScreenMonitor>, std::string> answer;
    std::string message;  // empty: any non-empty text
  };
  const Case cases[] = {
      {"enumeration fails", std::unexpected("cannot open X display ':9'"),
       "cannot open X display ':9'"},
      {"no monitor", std::vector<shell::ScreenMonitor>{}, "Monitör bulunamadı"},
      {"second monitor cannot be encoded",
       std::vector{monitor("First", 0, 0, 8, 8, 1.0F, true), bad_buffer}, codec_text},
      {"monitor without size", std::vector{zero_size}, ""},
  };
  for (const Case& c : cases) {
    FakeScreen screen;
    screen.answer = c.answer;
    auto result = capture_monitors(screen);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().kind, zevrik::ErrorKind::Capture) << c.what;
    if (c.message.empty()) {
      EXPECT_FALSE(result.error().message.empty()) << c.what;
    } else {
      EXPECT_EQ(result.error().message, c.message) << c.what;
    }
  }
}

}  // namespace
