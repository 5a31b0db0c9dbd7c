#include "app/setup.hpp"

#include <nlohmann/json.hpp>

#include "app/global_hotkey.hpp"
#include "app/main_window.hpp"
#include "app/notify_when_ready.hpp"
#include "app/settings_commands.hpp"
#include "app/tray.hpp"
#include "base/log.hpp"
#include "state/app_settings.hpp"
#include "state/app_state.hpp"
#include "upload/queue_pass.hpp"

namespace app {

namespace {

// The notice's button does what the settings tab's banner does, where the user looks first.
void use_fallback_from_notice(shell::App& app) {
  auto hotkey = use_fallback_hotkey(app);
  if (!hotkey) {
    base::log_warn("kısayol kaydedilemedi: " + std::string(kFallbackHotkey) + ": " +
                   hotkey.error());
    show_main(app, "settings");
    return;
  }
  base::log_info("kısayol: " + *hotkey);
  (void)app.events().emit_app_event("hotkey-changed", nlohmann::json(*hotkey).dump());
}

std::vector<shell::NotificationAction> hotkey_notice_actions(shell::App& app) {
  return {{"fallback", "Ctrl+Shift+S kullan", [&app] { use_fallback_from_notice(app); }},
          {"default", "Ayarlar", [&app] { show_main(app, "settings"); }}};
}

}  // namespace

std::expected<void, std::string> setup(shell::App& app) {
  if (auto tray = build_tray(app); !tray) return tray;
  const state::Settings settings = state::load_settings(app);
  const bool registered = !register_hotkey(app, settings.hotkey).has_value();
  *app.lookup_state<state::AppState>().hotkey_registered.lock() = registered;
  if (!registered) {
    base::log_warn("kısayol kaydedilemedi: " + settings.hotkey);
    (void)app.events().emit_app_event("hotkey-failed", nlohmann::json(settings.hotkey).dump());
    // The banner lives in the settings tab; without this the tray would seem to work as usual.
    // At login the notification daemon may start after us, so the notice waits for it.
    notify_when_ready(app, "zevrik", "kısayol kaydedilemedi: " + settings.hotkey,
                      hotkey_notice_actions(app));
  }
  upload::start_queue_worker(app);
  return {};
}

}  // namespace app
