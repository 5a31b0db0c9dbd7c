// Runs under with-xorg-dummy.sh: two monitors side by side, 1920x1080 (primary) then 1280x1024.
#include "shell/linux/x11/x11_screen_capture.hpp"

// clang-format off
// Before Xlib, whose None macro breaks gtest's headers.
#include <gtest/gtest.h>
// clang-format on

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "base/app_error.hpp"
#include "base/image_codec.hpp"
#include "capture/monitor_capture.hpp"
#include "support/test_image.hpp"

namespace {

// The colour every screen pixel should have, from its position on the whole screen.
std::uint32_t expected_rgb(std::uint32_t x, std::uint32_t y) {
  // Only the low 24 bits are kept, the colour bits of the 0xRRGGBB root visual checked in
  // paint_root.
  return testing_support::pixel_hash(x, y) & 0xFFFFFF;
}

// A capture's pixels as 0xRRGGBB, the unused top byte dropped.
std::vector<std::uint32_t> rgb_of(const shell::ScreenMonitor& m) {
  // Copies the bytes into 32-bit words rather than casting the byte vector, then masks off the top
  // byte, which carries no colour.
  std::vector<std::uint32_t> px(m.xrgb.size() / 4);
  std::memcpy(px.data(), m.xrgb.data(), px.size() * 4);
  for (auto& p : px) p &= 0xFFFFFF;
  return px;
}

// Row-major expected pixels for a monitor, each taken at its position on the whole screen: the
// monitor at x 1920 starts with expected_rgb(1920, 0).
std::vector<std::uint32_t> expected_rgb_of(const shell::ScreenMonitor& m) {
  std::vector<std::uint32_t> px;
  for (std::uint32_t y = 0; y < m.height; ++y) {
    for (std::uint32_t x = 0; x < m.width; ++x) {
      px.push_back(
          expected_rgb(static_cast<std::uint32_t>(m.x) + x, static_cast<std::uint32_t>(m.y) + y));
    }
  }
  return px;
}

// The same pixels as R, G, B, A bytes with alpha 0xFF, the layout decoded PNGs are compared
// against: 0x123456 becomes 12 34 56 FF.
std::vector<std::uint8_t> expected_rgba(const shell::ScreenMonitor& m) {
  std::vector<std::uint8_t> px;
  px.reserve(std::size_t{m.width} * m.height * 4);
  for (std::uint32_t y = 0; y < m.height; ++y) {
    for (std::uint32_t x = 0; x < m.width; ++x) {
      const std::uint32_t rgb =
          expected_rgb(static_cast<std::uint32_t>(m.x) + x, static_cast<std::uint32_t>(m.y) + y);
      px.insert(px.end(),
                {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                 static_cast<std::uint8_t>(rgb), 0xFF});
    }
  }
  return px;
}

class X11ScreenCaptureTest : public ::testing::Test {
 protected:
  // One connection serves the whole suite, and the root is painted once, before any test.
  static void SetUpTestSuite() {
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr) << "no X display";
    paint_root();
  }
  static void TearDownTestSuite() {
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
    dpy_ = nullptr;
  }
  void SetUp() override {
    // GDK_SCALE is cleared for each test because the scale test expects it to override XSETTINGS;
    // TearDown puts back a value that was set before.
    const char* scale = std::getenv("GDK_SCALE");
    saved_scale_ = scale ? std::optional<std::string>(scale) : std::nullopt;
    unsetenv("GDK_SCALE");
  }
  void TearDown() override {
    if (saved_scale_) setenv("GDK_SCALE", saved_scale_->c_str(), 1);
  }

  // Covers the whole screen with a picture that differs at every pixel, as the root's
  // background: with no other window that is exactly what the monitors show. `flip` inverts
  // those bits of every pixel, for a second, different screen.
  static void paint_root(std::uint32_t flip = 0) {
    const int screen = DefaultScreen(dpy_);
    const auto w = static_cast<unsigned>(DisplayWidth(dpy_, screen));
    const auto h = static_cast<unsigned>(DisplayHeight(dpy_, screen));
    Visual* visual = DefaultVisual(dpy_, screen);
    // The hash is written directly as a pixel value, which gives the expected colours only on a
    // visual with red in the top byte and blue in the bottom.
    ASSERT_EQ(visual->red_mask, 0xFF0000UL);
    ASSERT_EQ(visual->blue_mask, 0xFFUL);
    // The buffer passes to the XImage and is freed with it by XDestroyImage.
    auto* data = static_cast<char*>(std::malloc(std::size_t{w} * h * 4));
    XImage* image = XCreateImage(dpy_, visual, static_cast<unsigned>(DefaultDepth(dpy_, screen)),
                                 ZPixmap, 0, data, w, h, 32, 0);
    ASSERT_NE(image, nullptr);
    for (unsigned y = 0; y < h; ++y) {
      for (unsigned x = 0; x < w; ++x)
        XPutPixel(image, static_cast<int>(x), static_cast<int>(y), expected_rgb(x, y) ^ flip);
    }
    const Window root = RootWindow(dpy_, screen);
    const Pixmap pixmap =
        XCreatePixmap(dpy_, root, w, h, static_cast<unsigned>(DefaultDepth(dpy_, screen)));
    // The picture goes into a server-side pixmap. Once set as the background, the server keeps
    // that pixmap for the root, so the local handle is freed right away. XClearWindow repaints,
    // and XSync makes sure the new picture is on screen before any capture.
    XPutImage(dpy_, pixmap, DefaultGC(dpy_, screen), image, 0, 0, 0, 0, w, h);
    XDestroyImage(image);
    XSetWindowBackgroundPixmap(dpy_, root, pixmap);
    XClearWindow(dpy_, root);
    XFreePixmap(dpy_, pixmap);
    XSync(dpy_, False);
  }

  // Linear search of the current RandR outputs by name; returns None when no output matches. Every
  // info and the resources are freed.
  static RROutput output_named(const char* name) {
    const Window root = DefaultRootWindow(dpy_);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy_, root);
    RROutput found = None;
    for (int i = 0; i < res->noutput && found == None; ++i) {
      XRROutputInfo* info = XRRGetOutputInfo(dpy_, res, res->outputs[i]);
      if (std::strcmp(info->name, name) == 0) found = res->outputs[i];
      XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(res);
    return found;
  }

  static void set_edid(RROutput output, const std::string& product) {
    // Offsets follow the EDID layout: the name goes 5 bytes into the second 18-byte descriptor
    // after the first 54 bytes, space-padded to 13 bytes, with a newline after the text. The
    // product must be at most 12 characters for the newline to stay in the field, and "ZV Test
    // 1280" is exactly 12.
    unsigned char edid[128] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    edid[54 + 18 + 3] = 0xFC;
    std::memset(&edid[54 + 18 + 5], ' ', 13);
    std::memcpy(&edid[54 + 18 + 5], product.data(), product.size());
    edid[54 + 18 + 5 + product.size()] = '\n';
    XRRChangeOutputProperty(dpy_, output, XInternAtom(dpy_, "EDID", False), XA_INTEGER, 8,
                            PropModeReplace, edid, 128);
    XSync(dpy_, False);
  }

  // Shared by the static suite hooks and every test.
  static inline Display* dpy_ = nullptr;
  std::optional<std::string> saved_scale_;
};

TEST_F(X11ScreenCaptureTest, CapturesEveryMonitorWithItsGeometryAndPixels) {
  shell::linux_backend::X11ScreenCapture backend;
  auto result = capture::capture_monitors(backend);
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_EQ(result->size(), 2U);

  struct Want {
    std::int32_t x, y;
    std::uint32_t w, h;
    bool primary;
  };
  // The dummy server's layout: the second monitor starts right after the first's 1920 columns,
  // both at y 0.
  const Want want[] = {{0, 0, 1920, 1080, true}, {1920, 0, 1280, 1024, false}};
  for (std::size_t i = 0; i < 2; ++i) {
    const state::CapturedMonitor& got = (*result)[i];
    EXPECT_EQ(got.index, i);
    EXPECT_EQ(got.x, want[i].x);
    EXPECT_EQ(got.y, want[i].y);
    EXPECT_EQ(got.width, want[i].w);
    EXPECT_EQ(got.height, want[i].h);
    EXPECT_EQ(got.is_primary, want[i].primary);
    // 1 because GDK_SCALE is cleared and no settings manager owns the selection.
    EXPECT_EQ(got.scale_factor, 1.0F);
    auto decoded = base::decode_image(got.png);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_EQ(decoded->width, got.width);
    ASSERT_EQ(decoded->height, got.height);
    // A geometry-only ScreenMonitor, built just to reuse expected_rgba with the captured position
    // and size.
    shell::ScreenMonitor area;
    area.x = got.x;
    area.y = got.y;
    area.width = got.width;
    area.height = got.height;
    EXPECT_TRUE(decoded->rgba == expected_rgba(area)) << "pixels of monitor " << i;
  }
}

TEST_F(X11ScreenCaptureTest, NamesMonitorsFromEdidElseRandr) {
  const RROutput second = output_named("DUMMY1");
  ASSERT_NE(second, None);
  set_edid(second, "ZV Test 1280");
  shell::linux_backend::X11ScreenCapture backend;
  auto shot = backend.capture_screen();
  // The EDID is deleted right after the capture, before any assert can end the test, so later
  // tests see the output without it. The first monitor, which has no EDID, keeps its RandR output
  // name.
  XRRDeleteOutputProperty(dpy_, second, XInternAtom(dpy_, "EDID", False));
  XSync(dpy_, False);
  ASSERT_TRUE(shot) << shot.error();
  ASSERT_EQ(shot->size(), 2U);
  EXPECT_EQ((*shot)[0].name, "DUMMY0");
  EXPECT_EQ((*shot)[1].name, "ZV Test 1280");
  EXPECT_NE((*shot)[0].id, (*shot)[1].id);
}

TEST_F(X11ScreenCaptureTest, ScaleFactorFollowsGdkScaleThenXsettings) {
  shell::linux_backend::X11ScreenCapture backend;
  // A settings manager of our own, as a desktop's would be.
  const Window root = DefaultRootWindow(dpy_);
  const Window manager = XCreateSimpleWindow(dpy_, root, 0, 0, 1, 1, 0, 0, 0);
  const Atom selection = XInternAtom(dpy_, "_XSETTINGS_S0", False);
  const Atom settings = XInternAtom(dpy_, "_XSETTINGS_SETTINGS", False);
  const std::string name = "Gdk/WindowScalingFactor";
  // An _XSETTINGS_SETTINGS property in LSB order holding one integer setting.
  std::vector<unsigned char> blob = {0, 0, 0,
                                     0, 1, 0,
                                     0, 0, 1,
                                     0, 0, 0,  // LSB first, serial 1, one setting
                                     0, 0, static_cast<unsigned char>(name.size()),
                                     0};
  blob.insert(blob.end(), name.begin(), name.end());
  // The name is padded to a multiple of 4: its 23 characters get 1 zero byte.
  blob.resize(blob.size() + (4 - name.size() % 4) % 4, 0);
  blob.insert(blob.end(), {0, 0, 0, 0, 3, 0, 0, 0});  // last-change serial, value 3
  XChangeProperty(dpy_, manager, settings, settings, 8, PropModeReplace, blob.data(),
                  static_cast<int>(blob.size()));
  // A reader finds the settings manager as the owner of _XSETTINGS_S0 and reads the property from
  // that window.
  XSetSelectionOwner(dpy_, selection, manager, CurrentTime);
  XSync(dpy_, False);

  // -1 on a failed or empty capture, so the equality checks fail instead of reading a missing
  // monitor.
  auto scale_of_first = [&] {
    auto shot = backend.capture_screen();
    EXPECT_TRUE(shot) << shot.error();
    return shot && !shot->empty() ? (*shot)[0].scale_factor : -1.0F;
  };
  // 3 comes from XSETTINGS. GDK_SCALE 2 then overrides it. With both gone, the scale falls back to
  // 1.
  EXPECT_EQ(scale_of_first(), 3.0F);
  setenv("GDK_SCALE", "2", 1);
  EXPECT_EQ(scale_of_first(), 2.0F);
  unsetenv("GDK_SCALE");
  XDestroyWindow(dpy_, manager);  // the selection goes with its owner
  XSync(dpy_, False);
  EXPECT_EQ(scale_of_first(), 1.0F);
}

TEST_F(X11ScreenCaptureTest, ConcurrentCallsEachGetTheWholeScreen) {
  shell::linux_backend::X11ScreenCapture backend;
  std::expected<std::vector<shell::ScreenMonitor>, std::string> a, b;
  // Both threads share one backend object and capture at the same time; each must get both
  // monitors with correct pixels, and the second capture must equal the first.
  std::thread first([&] { a = backend.capture_screen(); });
  std::thread second([&] { b = backend.capture_screen(); });
  first.join();
  second.join();
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  ASSERT_EQ(a->size(), 2U);
  ASSERT_EQ(b->size(), 2U);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(rgb_of((*a)[i]) == expected_rgb_of((*a)[i])) << i;
    EXPECT_TRUE(rgb_of((*b)[i]) == rgb_of((*a)[i])) << i;
  }
}

// Pixels are lent out of the memory the server wrote them into: a capture still held must keep
// its own pixels while the next one reads a changed screen, and each monitor's server-side copy
// must hold exactly the pixels of its capture.
TEST_F(X11ScreenCaptureTest, AHeldCaptureKeepsItsPixelsAndTheServerCopyMatches) {
  shell::linux_backend::X11ScreenCapture backend;
  // Listing readies the memory with zeros; none of that may show in a capture.
  auto listed = backend.list_monitors();
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 2U);
  // Listing gives geometry only: no pixels and no server copy.
  for (const auto& m : *listed) EXPECT_TRUE(m.xrgb.empty() && m.server_copy == 0);
  auto first = backend.capture_screen();
  ASSERT_TRUE(first) << first.error();
  const auto first_rgb = rgb_of((*first)[0]);
  // The second capture reads a screen with the green bits flipped. The original picture is
  // restored right after, so later checks and tests see it again.
  paint_root(0x00FF00);
  auto second = backend.capture_screen();
  paint_root();
  ASSERT_TRUE(second) << second.error();
  ASSERT_EQ(second->size(), 2U);
  // The first capture, still held, must be unchanged by the second capture of a changed screen.
  EXPECT_TRUE(rgb_of((*first)[0]) == first_rgb) << "the held capture was written over";
  EXPECT_TRUE(rgb_of((*first)[0]) == expected_rgb_of((*first)[0]));
  for (std::size_t i = 0; i < 2; ++i) {
    const shell::ScreenMonitor& m = (*second)[i];
    auto flipped = expected_rgb_of(m);
    for (auto& p : flipped) p ^= 0x00FF00;
    EXPECT_TRUE(rgb_of(m) == flipped) << "monitor " << i << " does not show the new screen";
    // Without MIT-SHM no server copy is expected, so the comparison is skipped.
    if (XShmQueryExtension(dpy_) == False) {
      EXPECT_EQ(m.server_copy, 0U) << "no copy is made without shared memory";
      continue;
    }
    ASSERT_NE(m.server_copy, 0U) << i;
    // Reads back the drawable whose id server_copy holds and compares it pixel by pixel with the
    // flipped picture, stopping at the first difference.
    XImage* copy = XGetImage(dpy_, static_cast<Drawable>(m.server_copy), 0, 0, m.width, m.height,
                             AllPlanes, ZPixmap);
    ASSERT_NE(copy, nullptr) << i;
    bool same = true;
    for (std::uint32_t y = 0; y < m.height && same; ++y) {
      for (std::uint32_t x = 0; x < m.width && same; ++x) {
        same = (XGetPixel(copy, static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFF) ==
               flipped[std::size_t{y} * m.width + x];
      }
    }
    XDestroyImage(copy);
    EXPECT_TRUE(same) << "the server copy of monitor " << i << " differs from its capture";
  }
  // Once let go, the memory serves the next capture again.
  first->clear();
  second->clear();
  // Checks monitor 1 after both earlier captures are cleared.
  auto third = backend.capture_screen();
  ASSERT_TRUE(third) << third.error();
  EXPECT_TRUE(rgb_of((*third)[1]) == expected_rgb_of((*third)[1]));
}

TEST_F(X11ScreenCaptureTest, MissingDisplayIsAnErrorText) {
  // A display name expected to have no server. The text names it in quotes, and capture_monitors
  // is expected to wrap the same text as a capture AppError.
  shell::linux_backend::X11ScreenCapture backend(":4217");
  auto shot = backend.capture_screen();
  ASSERT_FALSE(shot);
  EXPECT_EQ(shot.error(), "cannot open X display ':4217'");
  auto result = capture::capture_monitors(backend);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), base::AppError::capture("cannot open X display ':4217'"));
}

}  // namespace
