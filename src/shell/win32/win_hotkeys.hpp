#pragma once
// Global shortcuts through RegisterHotKey on a window of the event-loop thread. Windows tells
// only the press; the release is seen by watching the key until it is up.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "shell/global_shortcuts.hpp"

namespace shell::win32_backend {

class WinHotkeys final : public GlobalShortcuts {
 public:
  // Makes its window on the event-loop thread.
  static std::expected<std::unique_ptr<WinHotkeys>, std::string> create();
  ~WinHotkeys() override;

  std::expected<void, std::string> unregister_all() override;
  std::expected<void, std::string> register_shortcut(std::string_view text,
                                                     ShortcutHandler handler) override;

  struct Impl;

 private:
  explicit WinHotkeys(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell::win32_backend
