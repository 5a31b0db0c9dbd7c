#pragma once
// The desktop's binding of the hotkey, where the program cannot take the key itself: what the
// settings tab shows the user to add, whether it is there, and the program adding it.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/record.hpp"
#include "shell/app.hpp"
#include "shell/global_shortcuts.hpp"

namespace app {

// The page's record of shell::DesktopBinding (its fields, named as the page reads them).
#define ZEVRIK_DESKTOP_BINDING_FIELDS(FIELD) \
  FIELD(desktop, std::string)                \
  FIELD(hotkey, std::string)                 \
  FIELD(command, std::string)                \
  FIELD(line, std::string)                   \
  FIELD(bound, std::optional<bool>)          \
  FIELD(canAdd, bool)

struct DesktopBinding {
  ZEVRIK_DESKTOP_BINDING_FIELDS(ZEVRIK_RECORD_MEMBER)
};
ZEVRIK_DESCRIBE_RECORD(DesktopBinding, ZEVRIK_DESKTOP_BINDING_FIELDS)

// The record, or null without a binding.
nlohmann::ordered_json binding_to_json(const std::optional<shell::DesktopBinding>& binding);

// Answers the binding record, or null where registering takes the key.
void hotkey_binding_command(shell::App& app, shell::CommandCall& call);
// Adds the binding to the desktop's settings and answers the binding record afresh.
void add_hotkey_binding_command(shell::App& app, shell::CommandCall& call);

}  // namespace app
