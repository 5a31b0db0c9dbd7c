#pragma once
// A global-shortcut service that holds its registrations in a list and refuses the texts it is
// told to, as when another program holds those combinations.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/global_shortcuts.hpp"

namespace testing_support {

class FakeShortcuts : public shell::GlobalShortcuts {
 public:
  std::set<std::string, std::less<>> refuse;
  std::vector<std::string> registered;
  // A desktop that binds the key itself, and what adding that binding answers.
  std::optional<shell::DesktopBinding> binding;
  std::expected<void, std::string> add_answer;
  std::expected<void, std::string> unregister_all() override {
    registered.clear();
    return {};
  }
  std::expected<void, std::string> register_shortcut(std::string_view text,
                                                     shell::ShortcutHandler) override {
    if (refuse.contains(text))
      return std::unexpected("shortcut is already taken by another program");
    registered.emplace_back(text);
    return {};
  }
  std::optional<shell::DesktopBinding> desktop_binding() const override { return binding; }
  std::expected<void, std::string> add_desktop_binding() override {
    if (add_answer && binding) binding->bound = true;
    return add_answer;
  }
};

}  // namespace testing_support
