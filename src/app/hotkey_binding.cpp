#include "app/hotkey_binding.hpp"

#include "base/log.hpp"
#include "shell/main_thread.hpp"

namespace app {

nlohmann::ordered_json binding_to_json(const std::optional<shell::DesktopBinding>& binding) {
  if (!binding) return nullptr;
  return base::record::to_json(DesktopBinding{binding->desktop, binding->hotkey, binding->command,
                                              binding->line, binding->bound, binding->can_add});
}

namespace {
std::optional<shell::DesktopBinding> current_binding(shell::GlobalShortcuts* shortcuts) {
  std::optional<shell::DesktopBinding> binding;
  if (shortcuts) shell::run_on_main([&] { binding = shortcuts->desktop_binding(); });
  return binding;
}
}  // namespace

void hotkey_binding_command(shell::App& app, shell::CommandCall& call) {
  call.reply(shell::Reply::ok(binding_to_json(current_binding(app.platform().shortcuts))));
}

void add_hotkey_binding_command(shell::App& app, shell::CommandCall& call) {
  auto* shortcuts = app.platform().shortcuts;
  if (!shortcuts) return call.reply(shell::Reply::fail_text("global shortcuts are not available"));
  std::expected<void, std::string> added;
  shell::run_on_main([&] { added = shortcuts->add_desktop_binding(); });
  if (!added) {
    base::log_warn("kısayol masaüstüne eklenemedi: " + added.error());
    return call.reply(shell::Reply::fail_text("Kısayol eklenemedi: " + added.error()));
  }
  base::log_info("kısayol masaüstüne eklendi");
  call.reply(shell::Reply::ok(binding_to_json(current_binding(shortcuts))));
}

}  // namespace app
