/*
 * Answers the page's questions about the desktop's own key binding for the hotkey. The shortcut
 * backend's binding is copied into the page's record, or the answer is null where there is no
 * backend or no binding.
 */
#include "app/hotkey_binding.hpp"

#include "base/log.hpp"

namespace app {

nlohmann::ordered_json binding_to_json(const std::optional<shell::DesktopBinding>& binding) {
  if (!binding) return nullptr;
  // Copied field by field, with can_add becoming the record's canAdd.
  return base::record::to_json(DesktopBinding{binding->desktop, binding->hotkey, binding->command,
                                              binding->line, binding->bound, binding->can_add});
}

// Both commands run where the page's calls arrive, on the event loop, as the hotkey's
// registration does: the backends are called directly.
namespace {
std::optional<shell::DesktopBinding> current_binding(shell::GlobalShortcuts* shortcuts) {
  // No backend reads the same as no binding, so the page gets null.
  if (!shortcuts) return std::nullopt;
  return shortcuts->desktop_binding();
}
}  // namespace

void hotkey_binding_command(shell::App& app, shell::CommandCall& call) {
  call.reply(shell::Reply::ok(binding_to_json(current_binding(app.platform().shortcuts))));
}

void add_hotkey_binding_command(shell::App& app, shell::CommandCall& call) {
  auto* shortcuts = app.platform().shortcuts;
  if (!shortcuts) return call.reply(shell::Reply::fail_text("global shortcuts are not available"));
  const std::expected<void, std::string> added = shortcuts->add_desktop_binding();
  if (!added) {
    base::log_warn("kısayol masaüstüne eklenemedi: " + added.error());
    return call.reply(shell::Reply::fail_text("Kısayol eklenemedi: " + added.error()));
  }
  base::log_info("kısayol masaüstüne eklendi");
  // The binding is read afresh after adding, so the answer shows the desktop's settings as they
  // now stand.
  call.reply(shell::Reply::ok(binding_to_json(current_binding(shortcuts))));
}

}  // namespace app
