/*
 * Reads and changes the stored settings for the page, keeping the registered hotkey and the stored
 * one in step. A change registers the new hotkey, and on failure the previous one is registered
 * again. AppState's hotkey_registered slot is set to whether that registration took.
 */
#include "app/settings_commands.hpp"

#include "api/account_commands.hpp"
#include "api/device_token.hpp"
#include "app/global_hotkey.hpp"
#include "shell/credentials.hpp"
#include "state/app_settings.hpp"
#include "state/app_state.hpp"

namespace app {

void get_settings_command(shell::App& app, shell::CommandCall& call) {
  call.reply(shell::Reply::ok(state::settings_to_json(state::load_settings(app))));
}

namespace {
void set_registered(shell::App& app, bool registered) {
  *app.lookup_state<state::AppState>().hotkey_registered.lock() = registered;
}

// A refused registration has already taken the previous hotkey away; register it again.
// The slot then says whether that worked.
void restore_hotkey(shell::App& app, const std::string& previous) {
  set_registered(app, !register_hotkey(app, previous).has_value());
}

// True only with a credential store whose loaded token is present; a failed load counts as no
// device.
bool has_device(shell::App& app) {
  auto* store = app.platform().credentials;
  if (!store) return false;
  auto token = api::load_device_token(*store);
  return token && token->has_value();
}
}  // namespace

void set_settings_command(shell::App& app, shell::CommandCall& call) {
  auto value = call.read_value("settings");
  // A missing or unreadable settings argument is answered with the call's own error text.
  if (!value) return call.reply(shell::Reply::fail_text(value.error()));
  auto next = state::read_settings(*value);
  if (!next) {
    return call.reply(shell::Reply::fail_text(
        "invalid args `settings` for command `set_settings`: not a settings record"));
  }
  const state::Settings old = state::load_settings(app);
  // Settings are saved before registering, so a hotkey the service refuses is stored for a moment
  // and then overwritten with the old one.
  if (auto error = state::save_settings(app, *next))
    return call.reply(shell::Reply::fail_text(*error));
  // An unchanged hotkey is not registered again.
  if (next->hotkey != old.hotkey) {
    const bool registered = !register_hotkey(app, next->hotkey).has_value();
    if (!registered) {
      restore_hotkey(app, old.hotkey);
      // The settings keep naming the hotkey that really works.
      state::Settings kept = *next;
      kept.hotkey = old.hotkey;
      (void)state::save_settings(app, kept);
      return call.reply(shell::Reply::fail_text("Kısayol kaydedilemedi: " + next->hotkey));
    }
    set_registered(app, true);
  }
  // The answer is the auth status, carrying the new hotkey.
  api::AuthStatus status{has_device(app), std::string(api::kAppVersion), true, next->hotkey};
  call.reply(shell::Reply::ok(api::serialize_auth_status(status)));
}

std::expected<std::string, std::string> use_fallback_hotkey(shell::App& app) {
  state::Settings settings = state::load_settings(app);
  const std::string previous = settings.hotkey;
  settings.hotkey = kFallbackHotkey;
  // Registration comes before saving, so a refused fallback leaves the stored settings untouched.
  if (auto error = register_hotkey(app, kFallbackHotkey)) {
    restore_hotkey(app, previous);
    return std::unexpected(*error);
  }
  if (auto error = state::save_settings(app, settings)) {
    // Nothing of a failed save takes effect: the hotkey stays the one the settings name.
    restore_hotkey(app, previous);
    return std::unexpected(*error);
  }
  set_registered(app, true);
  return std::string(kFallbackHotkey);
}

void use_fallback_hotkey_command(shell::App& app, shell::CommandCall& call) {
  auto hotkey = use_fallback_hotkey(app);
  if (!hotkey) return call.reply(shell::Reply::fail_text(hotkey.error()));
  call.reply(shell::Reply::ok(nlohmann::json(*hotkey)));
}

}  // namespace app
