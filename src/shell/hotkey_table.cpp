/*
 * Builds the failure texts that HotkeyTable and the backends return, each with the shortcut's text
 * in double quotes; for example, shortcut_taken on Ctrl+S gives: shortcut "Ctrl+S" is already
 * taken by another program.
 */
#include "shell/hotkey_table.hpp"

namespace shell {
namespace {
std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }
}  // namespace

std::string shortcut_key_missing(std::string_view text) {
  return "the key of shortcut " + quoted(text) + " is not on this keyboard";
}

std::string shortcut_already_registered(std::string_view text) {
  return "shortcut " + quoted(text) + " is already registered";
}

std::string shortcut_taken(std::string_view text) {
  return "shortcut " + quoted(text) + " is already taken by another program";
}

std::string shortcut_not_registered(std::string_view text) {
  return "cannot register shortcut " + quoted(text);
}

}  // namespace shell
