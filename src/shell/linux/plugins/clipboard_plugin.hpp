#pragma once
// The system clipboard on GtkClipboard. Every GTK call runs on the main thread.
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

#include "shell/clipboard.hpp"

namespace shell::linux_backend {

class GtkClipboardService final : public Clipboard {
 public:
  std::expected<void, std::string> write_text(const std::string& text) override;
  std::expected<void, std::string> write_image(const std::vector<std::uint8_t>& rgba,
                                               std::uint32_t width, std::uint32_t height) override;
  std::expected<void, std::string> write_image_with_text(const std::vector<std::uint8_t>& rgba,
                                                         std::uint32_t width, std::uint32_t height,
                                                         const std::string& text) override;
  void report_late_copies(std::function<void(bool made)> outcome) override;
  // A write telling its late outcome to the one given; the page's own copies give none.
  std::expected<void, std::string> write_text(const std::string& text,
                                              std::function<void(bool)> outcome);
  // PNG bytes as the pages send them, decoded within the codec's pixel limit; other formats
  // are refused. Any thread: the clipboard itself is set on the main thread.
  std::expected<void, std::string> write_png(std::span<const std::uint8_t> png);

 private:
  std::function<void(bool)> late_outcome() const;
  std::expected<void, std::string> write_image(const std::vector<std::uint8_t>& rgba,
                                               std::uint32_t width, std::uint32_t height,
                                               std::function<void(bool)> outcome);

  mutable std::mutex mutex_;
  std::function<void(bool)> outcome_;
};

// Hands what we own on the clipboard to a running clipboard manager; called before exiting,
// since X11 clipboard content lives only while its owner runs.
void store_clipboard();

}  // namespace shell::linux_backend
