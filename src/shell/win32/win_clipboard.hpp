#pragma once
// The system clipboard through the Win32 clipboard: CF_UNICODETEXT for text, CF_DIBV5 and the
// registered "PNG" format for pictures (the system offers CF_DIB and CF_BITMAP from the DIB).
// Written on the event-loop thread, owned by a window of that thread.
#include "shell/clipboard.hpp"

namespace shell::win32_backend {

class WinClipboard final : public Clipboard {
 public:
  std::expected<void, std::string> write_text(const std::string& text) override;
  std::expected<void, std::string> write_image(const std::vector<std::uint8_t>& rgba,
                                               std::uint32_t width, std::uint32_t height) override;
  std::expected<void, std::string> write_image_with_text(const std::vector<std::uint8_t>& rgba,
                                                         std::uint32_t width, std::uint32_t height,
                                                         const std::string& text) override;
};

}  // namespace shell::win32_backend
