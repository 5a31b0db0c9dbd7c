#pragma once
// The system clipboard. May be called from any thread; the backend writes on the main thread.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace shell {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::expected<void, std::string> write_text(const std::string& text) = 0;
  // 8-bit RGBA, rows top to bottom.
  virtual std::expected<void, std::string> write_image(const std::vector<std::uint8_t>& rgba,
                                                       std::uint32_t width,
                                                       std::uint32_t height) = 0;
  // The picture and a text from one owner, so a text field pastes the text and an image
  // editor the picture.
  virtual std::expected<void, std::string> write_image_with_text(
      const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height,
      const std::string& text) = 0;
  // Where a copy can be made only later (a Wayland compositor that takes a selection only from
  // the client holding the keyboard), how the writes given after this call end: told false on
  // the main thread when a copy still waits after a few seconds, then true if it is made after
  // all. A backend that copies at once never calls it.
  virtual void report_late_copies(std::function<void(bool made)> outcome) { (void)outcome; }
};

}  // namespace shell
