/*
 * Maps command names from the pages to their bodies and runs them. Each table row gives the name,
 * how the body runs and the body itself. dispatch_command finds the row by name and runs Sync
 * bodies on the calling thread. For Service and Async rows it moves the call into shared ownership
 * and hands it to one of two spawners. The login commands share one LoginPolls state taken from
 * the app: auth_poll coalesces through it, and auth_logout holds its Logout guard while the logout
 * call runs.
 */
#include "app/commands.hpp"

#include <algorithm>
#include <memory>

#include "api/account_commands.hpp"
#include "api/login_commands.hpp"
#include "api/login_polls.hpp"
#include "api/upload_list_commands.hpp"
#include "app/hotkey_binding.hpp"
#include "app/main_window.hpp"
#include "app/settings_commands.hpp"
#include "base/fatal.hpp"
#include "base/log.hpp"
#include "capture/overlays.hpp"
#include "shell/credentials.hpp"
#include "state/app_settings.hpp"
#include "state/app_state.hpp"
#include "upload/queue_pass.hpp"
#include "upload/toast.hpp"
#include "upload/upload_command.hpp"

namespace app {

void js_log(shell::App&, shell::CommandCall& call) {
  // Only a window with a single page may log; any other call fails before its arguments are read.
  if (!call.single_page_window()) {
    return call.reply(shell::Reply::fail_text("js_log must be called from a window with one page"));
  }
  auto level = call.read_string("level");
  if (!level) return call.reply(shell::Reply::fail_text(level.error()));
  auto message = call.read_string("message");
  if (!message) return call.reply(shell::Reply::fail_text(message.error()));
  // Any level other than "error" or "warn", an unknown text included, is logged as Info.
  base::Level chosen = base::Level::Info;
  if (*level == "error") {
    chosen = base::Level::Error;
  } else if (*level == "warn") {
    chosen = base::Level::Warn;
  }
  // The label is prefixed as "[js:" label "] ", so each line shows which window sent it.
  base::write_log_record(chosen, base::kAppTarget, "[js:" + call.window_label() + "] " + *message);
  call.reply(shell::Reply::null());
}

namespace {

void show_main_command(shell::App& app, shell::CommandCall& call) {
  auto route = call.read_optional_string("route");
  if (!route) return call.reply(shell::Reply::fail_text(route.error()));
  // Without a route the main window opens on "recent".
  show_main(app, route->value_or("recent"));
  call.reply(shell::Reply::null());
}

// The service commands answer the service's record, or its AppError.
void answer(shell::CommandCall& call,
            const std::expected<nlohmann::ordered_json, base::AppError>& r) {
  call.reply(r ? shell::Reply::ok(*r) : shell::Reply::fail(base::app_error_to_json(r.error())));
}

shell::Credentials& store(shell::App& app) {
  if (!app.platform().credentials) base::fatal("the credential store is not registered");
  return *app.platform().credentials;
}

// Each reads the settings for the service's address at the call.
void auth_status_command(shell::App& app, shell::CommandCall& call) {
  const std::optional<bool> registered =
      *app.lookup_state<state::AppState>().hotkey_registered.lock();
  answer(call, api::auth_status(store(app), registered, state::load_settings(app).hotkey));
}

void auth_logout_command(shell::App& app, shell::CommandCall& call) {
  auto logged_out = [&] {
    // The guard bumps the generation on entry and again on exit, so a poll that began before or
    // during this logout hands its waiters null.
    const api::LoginPolls::Logout logout(app.lookup_state<api::LoginPolls>());
    return api::auth_logout(state::load_settings(app).apiUrl, store(app));
  }();
  // Answered once the logout is over, so a poll made after the answer counts as new.
  answer(call, logged_out);
}

void auth_start_command(shell::App& app, shell::CommandCall& call) {
  answer(call, api::auth_start(state::load_settings(app).apiUrl, store(app)));
}

void auth_poll_command(shell::App& app, shell::CommandCall& call) {
  // The call outlives this body when it waits for the poll that runs already.
  auto waiting = std::make_shared<shell::CommandCall>(std::move(call));
  // The first call runs auth_poll on this worker. A call that arrives meanwhile only adds its
  // reply and returns at once, and it is answered on the first call's thread.
  app.lookup_state<api::LoginPolls>().poll(
      [&app] { return api::auth_poll(state::load_settings(app).apiUrl, store(app)); },
      [waiting](const api::LoginPolls::Answer& a) { answer(*waiting, a); });
}

void recent_uploads_command(shell::App& app, shell::CommandCall& call) {
  auto cursor = call.read_optional_string("cursor");
  if (!cursor) return call.reply(shell::Reply::fail_text(cursor.error()));
  answer(call, api::recent_uploads(state::load_settings(app).apiUrl, store(app), *cursor));
}

void delete_upload_command(shell::App& app, shell::CommandCall& call) {
  auto id = call.read_string("id");
  if (!id) return call.reply(shell::Reply::fail_text(id.error()));
  answer(call, api::delete_upload(state::load_settings(app).apiUrl, store(app), *id));
}

// A new command is one row here and one wrapper in web/src/commands.ts; a test holds the two
// lists to each other.
constexpr Command kCommands[] = {
    {"js_log", Run::Sync, js_log},
    {"auth_poll", Run::Service, auth_poll_command},
    {"show_main", Run::Sync, show_main_command},
    {"queue_list", Run::Async, upload::queue_list_command},
    {"auth_start", Run::Service, auth_start_command},
    {"capture_now", Run::Sync, capture::capture_now_command},
    {"queue_retry", Run::Async, upload::queue_retry_command},
    {"auth_status", Run::Service, auth_status_command},
    {"auth_logout", Run::Service, auth_logout_command},
    {"overlay_info", Run::Sync, capture::overlay_info_command},
    {"upload_bytes", Run::Async, upload::upload_bytes_command},
    {"queue_remove", Run::Sync, upload::queue_remove_command},
    {"get_settings", Run::Sync, get_settings_command},
    {"set_settings", Run::Sync, set_settings_command},
    {"toast_payload", Run::Sync, upload::toast_payload_command},
    {"overlay_image", Run::Sync, capture::overlay_image_command},
    {"delete_upload", Run::Service, delete_upload_command},
    {"overlay_cancel", Run::Sync, capture::overlay_cancel_command},
    {"recent_uploads", Run::Service, recent_uploads_command},
    {"use_fallback_hotkey", Run::Sync, use_fallback_hotkey_command},
    {"retry_unsaved", Run::Async, upload::retry_unsaved_command},
    {"hotkey_binding", Run::Sync, hotkey_binding_command},
    {"add_hotkey_binding", Run::Sync, add_hotkey_binding_command},
};

}  // namespace

std::span<const Command> command_table() { return kCommands; }

std::optional<Command> match_command(std::string_view name) {
  // string_view's equality tests the length before it reads a byte.
  const auto* row = std::ranges::find(kCommands, name, &Command::name);
  if (row == std::end(kCommands)) return std::nullopt;
  return *row;
}

// Service rows count as asynchronous too; only Sync rows run on the caller's thread.
bool is_async(const Command& command) { return command.run != Run::Sync; }

bool dispatch_command(shell::App& app, shell::CommandCall& call) {
  // An unknown name returns false before anything is moved, which leaves the call intact.
  const auto command = match_command(call.name());
  if (!command) return false;
  if (command->run == Run::Sync) {
    command->body(app, call);
    return true;
  }
  // The task runs after dispatch_command returns, so the call is moved into a shared pointer. The
  // caller's call object is left moved-from.
  auto owned = std::make_shared<shell::CommandCall>(std::move(call));
  // The app is captured by reference, so it has to outlive every spawned task.
  auto task = [body = command->body, &app, owned] { body(app, *owned); };
  // Service and Async rows differ only in which spawner receives the same task.
  if (command->run == Run::Service) {
    shell::spawn_service_task(app, std::move(task));
  } else {
    shell::spawn_async_task(app, std::move(task));
  }
  return true;
}

}  // namespace app
