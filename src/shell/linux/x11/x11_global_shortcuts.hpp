#pragma once
// Global shortcuts on X11: passive key grabs on the root window of GDK's display.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "shell/global_shortcuts.hpp"

namespace shell::linux_backend {

class X11GlobalShortcuts final : public GlobalShortcuts {
 public:
  // Needs GTK initialised on an X11 display; fails with a text otherwise.
  static std::expected<std::unique_ptr<X11GlobalShortcuts>, std::string> create();
  // Releases every grab.
  ~X11GlobalShortcuts() override;

  std::expected<void, std::string> unregister_all() override;
  std::expected<void, std::string> register_shortcut(std::string_view text,
                                                     ShortcutHandler handler) override;

  struct Impl;

 private:
  explicit X11GlobalShortcuts(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell::linux_backend
