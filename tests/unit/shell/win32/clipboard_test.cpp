// What we put on the clipboard, as an X program reads it through Wine's bridge.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "event_loop.hpp"
#include "shell/win32/win_clipboard.hpp"
#include "unix_side.hpp"

namespace shell::win32_backend {
namespace {

// What an X program reads of the clipboard once it shows `expected`, or the last read: Wine
// hands our write to X a moment after it is made, so the read waits for that state.
std::string x_clipboard(const std::string& target_and_filter, const std::string& expected) {
  std::string got;
  for (int i = 0; i < 200; ++i) {
    auto read = win32_test::run_unix("xclip -selection clipboard " + target_and_filter);
    if (!read) break;
    got = read->output;
    if (read->status == 0 && got == expected) break;
    Sleep(20);
  }
  return got;
}

// A picture whose every pixel differs, translucent ones included.
std::vector<std::uint8_t> pattern(std::uint32_t w, std::uint32_t h, bool opaque) {
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      rgba.push_back(static_cast<std::uint8_t>(x * 7));
      rgba.push_back(static_cast<std::uint8_t>(y * 13));
      rgba.push_back(static_cast<std::uint8_t>(x + y * w));
      rgba.push_back(opaque ? 255 : static_cast<std::uint8_t>(255 - x));
    }
  }
  return rgba;
}

class WinClipboardTest : public testing::Test {
 protected:
  void SetUp() override { win32_test::ensure_event_loop(); }
  WinClipboard clipboard;
};

TEST_F(WinClipboardTest, TextReachesTheXSide) {
  const std::string text = "https://i.example/ğüşİöç/€/\xF0\x9F\x98\x80 and \"quotes\"";
  ASSERT_TRUE(clipboard.write_text(text));
  EXPECT_EQ(x_clipboard("-t UTF8_STRING -o", text), text);
}

TEST_F(WinClipboardTest, PictureReachesTheXSidePixelForPixel) {
  const std::uint32_t w = 37, h = 11;  // odd sizes catch row and stride mistakes
  const auto rgba = pattern(w, h, true);
  ASSERT_TRUE(clipboard.write_image(rgba, w, h));
  const std::string expected(rgba.begin(), rgba.end());
  const std::string got = x_clipboard("-t image/png -o | convert png:- -depth 8 rgba:-", expected);
  EXPECT_EQ(got.size(), rgba.size());
  EXPECT_TRUE(got == expected);
}

TEST_F(WinClipboardTest, PictureWithTextOffersBoth) {
  const std::uint32_t w = 5, h = 3;
  const auto rgba = pattern(w, h, true);
  ASSERT_TRUE(clipboard.write_image_with_text(rgba, w, h, "https://i.example/a.png"));
  EXPECT_EQ(x_clipboard("-t UTF8_STRING -o", "https://i.example/a.png"), "https://i.example/a.png");
  const std::string expected(rgba.begin(), rgba.end());
  const std::string got = x_clipboard("-t image/png -o | convert png:- -depth 8 rgba:-", expected);
  EXPECT_TRUE(got == expected);
}

TEST_F(WinClipboardTest, RefusesAPictureThatDoesNotMatchItsSize) {
  EXPECT_FALSE(clipboard.write_image(std::vector<std::uint8_t>(10), 2, 2));
  EXPECT_FALSE(clipboard.write_image({}, 0, 0));
}

}  // namespace
}  // namespace shell::win32_backend
