#pragma once
// The platform's screen-capture library: every monitor with its geometry and a copy of its pixels.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace shell {

// Allocates without value-initialising: a capture writes every byte itself, and zero-filling
// a whole screen first costs a pass over it on the way to the screen.
template <class T>
struct UninitAllocator : std::allocator<T> {
  using value_type = T;
  UninitAllocator() = default;
  template <class U>
  UninitAllocator(const UninitAllocator<U>& /*other*/) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using PixelBytes = std::vector<std::uint8_t, UninitAllocator<std::uint8_t>>;

struct ScreenMonitor {
  std::uint32_t id = 0;  // the platform's numeric handle of the monitor
  std::string name;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;  // physical pixels
  std::uint32_t height = 0;
  float scale_factor = 1.0F;
  bool is_primary = false;
  // width * height pixels in cairo's RGB24 layout, rows top to bottom: native-endian 32-bit
  // words 0xXXRRGGBB (B, G, R, unused on little-endian), the X server's usual layout as read.
  // The top byte means nothing; the pixels are opaque.
  PixelBytes xrgb;
};

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;

  // Every monitor in the system's enumeration order, or the library's error text.
  // Safe to call from any thread.
  virtual std::expected<std::vector<ScreenMonitor>, std::string> capture_screen() = 0;

  // The same monitors without their pixels (xrgb empty), for placing windows ahead of a capture.
  virtual std::expected<std::vector<ScreenMonitor>, std::string> list_monitors() {
    auto monitors = capture_screen();
    if (monitors) {
      for (auto& m : *monitors) PixelBytes().swap(m.xrgb);
    }
    return monitors;
  }
};

}  // namespace shell
