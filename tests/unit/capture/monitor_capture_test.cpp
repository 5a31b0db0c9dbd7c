/*
 * Tests capture_monitors against a FakeScreen that hands back a canned answer and counts how often
 * it is asked. The monitor helper builds a ScreenMonitor whose pixels are noise packed as native
 * 32-bit words, and rgba_of computes what that monitor's PNG should decode to. With these, the
 * first test compares every field and every pixel against the originals, in enumeration order. The
 * second test feeds four failing answers and expects each to become a Capture-kind error rather
 * than a partial list.
 */
#include "capture/monitor_capture.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "base/image_codec.hpp"
#include "test_image.hpp"

namespace {

using base::AppError;
using capture::capture_monitors;

// Stands in for the platform screen: each capture_screen call bumps calls and returns answer by
// value, either a monitor list or error text.
class FakeScreen : public shell::ScreenCapture {
 public:
  std::expected<std::vector<shell::ScreenMonitor>, std::string> answer;
  int calls = 0;

  std::expected<std::vector<shell::ScreenMonitor>, std::string> capture_screen() override {
    ++calls;
    return answer;
  }
};

// Fills every field the capture copies, with id fixed at 7. xrgb holds w*h pixels of 4 bytes each,
// built from the opaque noise of the same size.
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
  // Noise as native 0xXXRRGGBB words, the unused byte not 0xFF, so a PNG that takes it for
  // alpha or swaps red and blue shows.
  const auto noise = testing_support::noise_rgba(w, h, true);
  m.xrgb.resize(noise.size());
  // Only the low byte of x reaches red, because the xor result is cast to 8 bits; for x 96, red is
  // the noise byte xor 0x60.
  for (std::size_t i = 0; i < noise.size(); i += 4) {
    // Shift the picture per monitor so two monitors never share pixels.
    const std::uint32_t word = 0x5A000000U |
                               (std::uint32_t{static_cast<std::uint8_t>(noise[i] ^ x)} << 16) |
                               (std::uint32_t{noise[i + 1]} << 8) | noise[i + 2];
    // Stored in native byte order, as a framebuffer word would be, so the encoder has to read
    // whole words rather than bytes.
    std::memcpy(m.xrgb.data() + i, &word, 4);
  }
  return m;
}

// What the PNG of a monitor decodes to: its pixels as opaque RGBA bytes.
std::vector<std::uint8_t> rgba_of(const shell::ScreenMonitor& m) {
  std::vector<std::uint8_t> out;
  // Reads each word back natively and emits bits 16-23, 8-15 and 0-7 followed by 0xFF, dropping
  // the 0x5A top byte; 0x5A102030 gives 10 20 30 FF.
  for (std::size_t i = 0; i < m.xrgb.size(); i += 4) {
    std::uint32_t word;
    std::memcpy(&word, m.xrgb.data() + i, 4);
    out.insert(out.end(),
               {static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
                static_cast<std::uint8_t>(word), 0xFF});
  }
  return out;
}

TEST(CaptureMonitors, KeepsEnumerationOrderAndEveryField) {
  FakeScreen screen;
  // The primary sits last and one monitor is left of and above it.
  screen.answer = std::vector{monitor("Left", -1280, -200, 64, 40, 1.0F, false),
                              monitor("Unknown Monitor 65537", 0, 0, 96, 54, 1.5F, false),
                              monitor("DELL U2720Q", 96, 0, 33, 17, 2.0F, true)};
  // A copy of the input list, kept for comparison with the result.
  const auto originals = *screen.answer;

  auto result = capture_monitors(screen);
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_EQ(result->size(), 3U);
  // One enumeration serves all three monitors.
  EXPECT_EQ(screen.calls, 1);
  for (std::size_t i = 0; i < result->size(); ++i) {
    const state::CapturedMonitor& got = (*result)[i];
    const shell::ScreenMonitor& want = originals[i];
    // index is the position in enumeration order, so the primary here gets 2, not 0.
    EXPECT_EQ(got.index, i);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.scale_factor, want.scale_factor);
    EXPECT_EQ(got.is_primary, want.is_primary);
    // Decoding the stored PNG checks channel order and that the 0x5A byte did not turn into alpha.
    auto decoded = base::decode_image(got.png);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width, want.width);
    EXPECT_EQ(decoded->height, want.height);
    EXPECT_TRUE(decoded->rgba == rgba_of(want)) << "pixels of monitor " << i;
  }
}

TEST(CaptureMonitors, MapsEveryFailureToCaptureAndReturnsNothingPartial) {
  auto bad_buffer = monitor("Second", 64, 0, 8, 8, 1.0F, false);
  // An 8x8 picture needs 8*8*4 = 256 bytes and this buffer has 10, so the codec refuses it; its
  // own refusal text is what capture_monitors should pass on.
  bad_buffer.xrgb.resize(10);
  const auto refused = base::encode_png_xrgb(bad_buffer.xrgb, 8, 8);
  ASSERT_FALSE(refused);
  const std::string codec_text = refused.error();
  // Width zero with no pixels; for this case only a non-empty message is required.
  auto zero_size = monitor("Zero", 0, 0, 4, 4, 1.0F, false);
  zero_size.width = 0;
  zero_size.xrgb.clear();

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
  // A fresh FakeScreen per case, so no call count or answer carries over between cases.
  for (const Case& c : cases) {
    FakeScreen screen;
    screen.answer = c.answer;
    auto result = capture_monitors(screen);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().kind, base::ErrorKind::Capture) << c.what;
    if (c.message.empty()) {
      EXPECT_FALSE(result.error().message.empty()) << c.what;
    } else {
      EXPECT_EQ(result.error().message, c.message) << c.what;
    }
  }
}

}  // namespace
