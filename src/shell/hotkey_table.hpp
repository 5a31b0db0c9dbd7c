#pragma once
// The shortcuts a global-shortcut backend holds, apart from how its platform grabs a key: the
// refusal of a combination held twice, the pressed flag that reports a held key's first press
// only, and the texts of the failures. A backend keeps one table with its own key type (a key
// code and modifiers, compared with ==) and makes only its platform's calls.
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/global_shortcuts.hpp"

namespace shell {

// The texts of the failures, the shortcut's own text quoted in each.
std::string shortcut_key_missing(std::string_view text);         // the key is not on the keyboard
std::string shortcut_already_registered(std::string_view text);  // held by this table
std::string shortcut_taken(std::string_view text);               // held by another program
std::string shortcut_not_registered(std::string_view text);      // any other refusal
inline constexpr std::string_view kShortcutsNotReleased = "cannot release the global shortcuts";

template <class Key>
class HotkeyTable {
 public:
  struct Entry {
    std::string text;
    Key key;
    std::shared_ptr<ShortcutHandler> handler;
    bool pressed = false;
  };

  // Refuses a combination already in the table.
  std::expected<void, std::string> check_free(std::string_view text, const Key& key) const {
    for (const auto& entry : entries_) {
      if (entry.key == key) return std::unexpected(shortcut_already_registered(text));
    }
    return {};
  }

  Entry& add(std::string text, Key key, ShortcutHandler handler) {
    entries_.push_back(
        {std::move(text), std::move(key), std::make_shared<ShortcutHandler>(std::move(handler))});
    return entries_.back();
  }

  // A press of the entry's key: reported unless the key is already down (auto-repeat sends
  // presses without releases between them). False when it was not reported.
  bool press(Entry& entry) {
    if (entry.pressed) return false;
    entry.pressed = true;
    call(entry, ShortcutState::Pressed);
    return true;
  }

  // A release: reported only after a reported press.
  bool release(Entry& entry) {
    if (!entry.pressed) return false;
    entry.pressed = false;
    call(entry, ShortcutState::Released);
    return true;
  }

  std::vector<Entry>& entries() { return entries_; }
  const std::vector<Entry>& entries() const { return entries_; }
  void clear() { entries_.clear(); }

 private:
  // The handler may change the table (unregister everything, register anew): it is kept alive
  // by its own reference, and nothing of the entry is touched after it returns.
  static void call(const Entry& entry, ShortcutState state) {
    std::shared_ptr<ShortcutHandler> handler = entry.handler;
    (*handler)(state);
  }

  std::vector<Entry> entries_;
};

}  // namespace shell
