// The updater and process-control plugins: the pages check for a release, install it and
// restart into it. Network and disk work runs on the runtime, never on the event loop.
#include <glib.h>

#include <memory>
#include <mutex>

#include "base/log.hpp"
#include "config/app_config.hpp"
#include "shell/linux/plugins/process_control.hpp"
#include "shell/linux/updater/updater.hpp"
#include "shell/plugins.hpp"

namespace shell::linux_backend {

namespace {

// The plugin's init and both operations share this through one shared_ptr; executable holds an
// error until init has run.
struct UpdaterState {
  UpdaterConfig config;
  std::expected<std::filesystem::path, std::string> executable =
      std::unexpected(std::string("not started"));
  // mutex guards only offered and is held briefly, so a check can store its answer while an
  // installation holds install_mutex.
  std::mutex mutex;
  std::optional<Release> offered;  // the release the last check answered
  std::mutex install_mutex;        // one download and installation at a time
};

using HeldCall = std::shared_ptr<CommandCall>;

// Moves the call into shared ownership, so the task given to spawn_async_task can answer it after
// the operation handler has returned.
HeldCall hold(CommandCall& call) { return std::make_shared<CommandCall>(std::move(call)); }

void check(UpdaterState& state, CommandCall& call) {
  auto found = check_for_update(state.config);
  if (!found) return call.reply(Reply::fail_text(found.error()));
  std::lock_guard lock(state.mutex);
  // A check that finds nothing still overwrites offered with none, so the next install asks the
  // endpoints again; a failed check keeps the earlier offer.
  state.offered = *found;
  call.reply(*found ? Reply::ok(release_json(**found)) : Reply::null());
}

void install(UpdaterState& state, CommandCall& call) {
  // Held across the whole download and install, so a second install waits and then uses the same
  // offer.
  std::lock_guard installing(state.install_mutex);
  std::optional<Release> release;
  {
    std::lock_guard lock(state.mutex);
    // Copied under the lock so the slow work below never blocks a concurrent check.
    release = state.offered;
  }
  if (!release) {
    auto found = check_for_update(state.config);
    if (!found) return call.reply(Reply::fail_text(found.error()));
    release = *found;
  }
  // Reached when the fresh check found the running version up to date.
  if (!release) return call.reply(Reply::fail_text("no update is available"));
  if (!state.executable)
    return call.reply(Reply::fail_text("cannot install the update: " + state.executable.error()));
  if (auto done = download_and_install(state.config, *release, *state.executable); !done) {
    return call.reply(Reply::fail_text(done.error()));
  }
  base::log_info("update " + release->version + " installed at " + state.executable->string());
  call.reply(Reply::null());
}

}  // namespace

Plugin updater_plugin(UpdaterConfig config) {
  auto state = std::make_shared<UpdaterState>();
  state->config = std::move(config);
  Plugin p{"updater", {}, {}};
  // The executable is resolved once at start; if that fails, every install answers with its error.
  p.init = [state](App&) { state->executable = linux_backend::current_executable(); };
  p.operations.emplace("check", [state](App& app, CommandCall& call) {
    spawn_async_task(app, [state, held = hold(call)] { check(*state, *held); });
  });
  p.operations.emplace("download_and_install", [state](App& app, CommandCall& call) {
    spawn_async_task(app, [state, held = hold(call)] { install(*state, *held); });
  });
  return p;
}

}  // namespace shell::linux_backend

shell::Plugin shell::updater_plugin() {
  // The endpoint and key are the built-in configuration's; read once here, at registration.
  const config::AppConfig app_config = config::build_app_config();
  auto config =
      linux_backend::updater_config_from_json(app_config.updater, app_config.identity.version);
  // A bad built-in configuration still registers the plugin, with both operations answering its
  // error.
  if (!config) {
    Plugin broken{"updater", {}, {}};
    const std::string why = config.error();
    for (const char* op : {"check", "download_and_install"}) {
      broken.operations.emplace(
          op, [why](App&, CommandCall& call) { call.reply(Reply::fail_text(why)); });
    }
    return broken;
  }
  // For example, product name Foo and version 1.2.3 give the user agent Foo/1.2.3.
  config->user_agent = app_config.identity.product_name + "/" + app_config.identity.version;
  // A demo or test profile names its own release server, so nothing it does leaves loopback.
  if (const char* endpoint = g_getenv("ZEVRIK_UPDATE_URL"); endpoint && *endpoint)
    config->endpoints = {endpoint};
  return linux_backend::updater_plugin(std::move(*config));
}

shell::Plugin shell::process_plugin() {
  struct Started {
    std::expected<std::filesystem::path, std::string> executable =
        std::unexpected(std::string("not started"));
    std::vector<std::string> args;
  };
  auto started = std::make_shared<Started>();
  Plugin p{"process", {}, {}};
  // Executable and arguments are captured once at init, and restart uses these stored values.
  p.init = [started](App&) {
    started->executable = linux_backend::current_executable();
    started->args = linux_backend::current_arguments();
  };
  p.operations.emplace("restart", [started](App&, CommandCall& call) {
    if (!started->executable)
      return call.reply(Reply::fail_text("cannot restart: " + started->executable.error()));
    // Whatever text restart_process returns is sent as a failure.
    call.reply(
        Reply::fail_text(linux_backend::restart_process(*started->executable, started->args)));
  });
  p.operations.emplace("exit", [](App& app, CommandCall& call) {
    int code = 0;
    // A missing or null code means status 0; any non-integer value is refused and the app keeps
    // running.
    if (auto value = call.read_value("code"); value && !value->is_null()) {
      if (!value->is_number_integer())
        return call.reply(Reply::fail_text("invalid args `code` for command " + call.name() +
                                           ": expected an integer"));
      code = static_cast<int>(value->get<std::int64_t>());
    }
    // The reply goes out before exit_app so the page receives its answer.
    call.reply(Reply::null());
    app.exit_app(code);
  });
  return p;
}
