/*
 * Builds the autostart plugin around a LaunchAtLogin that the supplied maker creates at init. The
 * entry, or the maker's error, lives in state shared by init and all three operations. Each of
 * is_enabled, enable and disable first answers the stored error when there is no entry, so a call
 * before init gets the default "not set up" text.
 */
#include "shell/launch_at_login.hpp"

#include <nlohmann/json.hpp>

namespace shell {

Plugin launch_at_login_plugin(LaunchAtLoginMaker make) {
  struct Entry {
    std::unique_ptr<LaunchAtLogin> entry;
    std::string error = "launch at login is not set up";
  };
  auto state = std::make_shared<Entry>();
  Plugin p{"autostart", {}, {}};
  p.init = [state, make = std::move(make)](App& app) {
    auto made = make(app);
    if (made)
      state->entry = std::move(*made);
    else
      state->error = made.error();
  };
  // Each operation of the entry, or the reason there is none.
  auto operation = [state](auto body) {
    return [state, body](App&, CommandCall& call) {
      if (!state->entry) return call.reply(Reply::fail_text(state->error));
      body(*state->entry, call);
    };
  };
  // A success replies with null, and a failure with the backend's error text.
  auto answer = [](CommandCall& call, const std::expected<void, std::string>& done) {
    call.reply(done ? Reply::null() : Reply::fail_text(done.error()));
  };
  p.operations.emplace(
      "is_enabled", operation([](const LaunchAtLogin& entry, CommandCall& call) {
        auto on = entry.is_enabled();
        call.reply(on ? Reply::ok(nlohmann::json(*on)) : Reply::fail_text(on.error()));
      }));
  p.operations.emplace("enable", operation([answer](const LaunchAtLogin& entry, CommandCall& call) {
                         answer(call, entry.enable());
                       }));
  p.operations.emplace("disable",
                       operation([answer](const LaunchAtLogin& entry, CommandCall& call) {
                         answer(call, entry.disable());
                       }));
  return p;
}

}  // namespace shell
