/*
 * Puts text, a picture, or both on the Windows clipboard in one open, empty, set and close
 * sequence. Content gathers the optional formats. picture encodes the DIBv5 and PNG bytes before
 * the clipboard is touched. put_on_main runs put through run_on_main and returns the result put
 * stored. A hidden message-only window, created on first use and then kept, owns the clipboard
 * data.
 */
#include "shell/win32/win_clipboard.hpp"

#include <windows.h>

#include <cstring>
#include <memory>
#include <optional>

#include "base/image_codec.hpp"
#include "shell/main_thread.hpp"
#include "shell/win32/dib.hpp"
#include "shell/win32/message_window.hpp"
#include "shell/win32/system_error.hpp"
#include "shell/win32/wide_text.hpp"

namespace shell::win32_backend {

namespace {

struct Content {
  std::optional<std::wstring> text;
  std::optional<std::vector<std::uint8_t>> dib;
  std::optional<std::vector<std::uint8_t>> png;
};

// A picture as DIB and as PNG: the DIB's alpha is read by few programs, the "PNG" format by
// most that care for transparency (and Wine hands it to X as image/png).
std::expected<Content, std::string> picture(const std::vector<std::uint8_t>& rgba,
                                            std::uint32_t width, std::uint32_t height) {
  // Both encodings must succeed; either failure returns before the clipboard is opened.
  auto dib = dibv5_from_rgba(rgba, width, height);
  if (!dib) return std::unexpected(dib.error());
  auto png = base::encode_png(rgba, width, height);
  if (!png) return std::unexpected(png.error());
  return Content{std::nullopt, std::move(*dib), std::move(*png)};
}

// A movable global block with the bytes, as SetClipboardData takes it.
HGLOBAL global_copy(const void* data, std::size_t size) {
  // SetClipboardData takes movable global memory. The block is locked only for the copy.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return nullptr;
  void* p = GlobalLock(block);
  if (!p) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(p, data, size);
  GlobalUnlock(block);
  return block;
}

// The owner of what we put on the clipboard; EmptyClipboard wants a window.
HWND owner_window(std::string& error) {
  // The window is made once and kept; if creation fails it stays null and is tried again on the
  // next call.
  static std::unique_ptr<MessageWindow> window;
  if (!window) {
    auto made = MessageWindow::create(MessageWindow::Kind::MessageOnly, nullptr);
    if (!made) {
      error = made.error();
      return nullptr;
    }
    window = std::move(*made);
  }
  return window->handle();
}

std::expected<void, std::string> put(const Content& content) {
  std::string error;
  HWND owner = owner_window(error);
  if (!owner) return std::unexpected(error);
  // Another program (Wine's bridge to X included) may hold the clipboard open for a moment.
  bool opened = false;
  // Up to 50 tries, 10 ms apart, give another holder about half a second to let go.
  for (int attempt = 0; attempt < 50 && !opened; ++attempt) {
    opened = OpenClipboard(owner) != FALSE;
    if (!opened) Sleep(10);
  }
  if (!opened) return std::unexpected(last_error_text("cannot open the clipboard"));
  std::expected<void, std::string> result;
  auto set = [&](UINT format, const void* data, std::size_t size) {
    // After the first failure the remaining formats are skipped, but the clipboard is still
    // closed.
    if (!result) return;
    HGLOBAL block = global_copy(data, size);
    if (!block) {
      result = std::unexpected(last_error_text("cannot allocate clipboard memory"));
    } else if (!SetClipboardData(format, block)) {
      result = std::unexpected(last_error_text("cannot set the clipboard's data"));
      GlobalFree(block);
    }
  };
  // A failed empty sets the error, so every following set returns at once.
  if (!EmptyClipboard()) result = std::unexpected(last_error_text("cannot empty the clipboard"));
  // The size includes the terminating null character.
  if (content.text) {
    set(CF_UNICODETEXT, content.text->c_str(), (content.text->size() + 1) * sizeof(wchar_t));
  }
  if (content.dib) set(CF_DIBV5, content.dib->data(), content.dib->size());
  if (content.png) {
    // Registered once per process; the same name gives every program the same format id.
    static const UINT png_format = RegisterClipboardFormatW(L"PNG");
    if (png_format != 0) set(png_format, content.png->data(), content.png->size());
  }
  // The clipboard is closed on every path once it has been opened.
  CloseClipboard();
  return result;
}

std::expected<void, std::string> put_on_main(const Content& content) {
  std::expected<void, std::string> result;
  run_on_main([&] { result = put(content); });
  return result;
}

}  // namespace

std::expected<void, std::string> WinClipboard::write_text(const std::string& text) {
  return put_on_main({to_wide_lossy(text), std::nullopt, std::nullopt});
}

std::expected<void, std::string> WinClipboard::write_image(const std::vector<std::uint8_t>& rgba,
                                                           std::uint32_t width,
                                                           std::uint32_t height) {
  auto content = picture(rgba, width, height);
  if (!content) return std::unexpected(content.error());
  return put_on_main(*content);
}

std::expected<void, std::string> WinClipboard::write_image_with_text(
    const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height,
    const std::string& text) {
  auto content = picture(rgba, width, height);
  if (!content) return std::unexpected(content.error());
  // Adding the text to the picture content writes all three formats in a single clipboard write.
  content->text = to_wide_lossy(text);
  return put_on_main(*content);
}

}  // namespace shell::win32_backend
