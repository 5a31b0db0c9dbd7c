#pragma once
// The platform's screen-capture library: every monitor with its geometry and a copy of its pixels.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace shell {

// A monitor's pixels: bytes of our own, or bytes the platform lends (the shared memory the
// display server wrote them into), kept alive by their owner. Borrowing spares a pass over a
// whole screen of freshly mapped pages, which on the way to the screen costs more than the read.
class PixelBytes {
 public:
  PixelBytes() = default;
  PixelBytes(std::shared_ptr<void> owner, std::uint8_t* data, std::size_t size)
      : owner_(std::move(owner)), data_(data), size_(size) {}

  // Bytes of our own, not zero-filled: a capture writes every one. The first bytes are kept.
  void resize(std::size_t size) {
    if (size == size_) return;
    std::shared_ptr<std::uint8_t[]> store(new std::uint8_t[size]);
    if (size_ != 0) std::copy_n(data_, std::min(size, size_), store.get());
    data_ = store.get();
    owner_ = std::move(store);
    size_ = size;
  }
  void assign(std::size_t size, std::uint8_t value) {
    resize(size);
    std::fill_n(data_, size, value);
  }
  void clear() { PixelBytes().swap(*this); }
  void swap(PixelBytes& other) noexcept {
    std::swap(owner_, other.owner_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }
  operator std::span<const std::uint8_t>() const { return {data_, size_}; }

 private:
  std::shared_ptr<void> owner_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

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
  // words 0xXXRRGGBB (B, G, R, unused on little-endian), the layout display servers mostly use.
  // The top byte means nothing; the pixels are opaque.
  PixelBytes xrgb;
  // The display server's own copy of these pixels, kept by the capture until the monitor's next
  // capture, so a window can show them without sending them back; whoever shows it may draw on
  // it (the dim). A handle only the backend that made it can use; 0: none.
  std::uint64_t server_copy = 0;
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
