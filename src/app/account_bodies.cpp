/*
 * Binds each service command to its api function. Each body reads the service address from the
 * settings at the time of the call and takes the credential store from the platform. It replies
 * with the record as ok, or with the AppError as JSON as a failure. Commands that take arguments
 * reply with the reader's error text before any service call is made.
 */
#include "app/account_bodies.hpp"

#include "api/account_commands.hpp"
#include "api/login_commands.hpp"
#include "api/upload_list_commands.hpp"
#include "base/fatal.hpp"
#include "shell/credentials.hpp"
#include "state/app_settings.hpp"
#include "state/app_state.hpp"

namespace app {

namespace {
void answer(shell::CommandCall& call,
            const std::expected<nlohmann::ordered_json, base::AppError>& r) {
  call.reply(r ? shell::Reply::ok(*r) : shell::Reply::fail(base::app_error_to_json(r.error())));
}

shell::Credentials& store(shell::App& app) {
  // A missing store goes to base::fatal rather than into a reply.
  if (!app.platform().credentials) base::fatal("the credential store is not registered");
  return *app.platform().credentials;
}
}  // namespace

void auth_status_command(shell::App& app, shell::CommandCall& call) {
  // The value is copied out of the locked expression, whose temporary ends with this statement,
  // before auth_status runs.
  const std::optional<bool> registered =
      *app.lookup_state<state::AppState>().hotkey_registered.lock();
  answer(call, api::auth_status(store(app), registered, state::load_settings(app).hotkey));
}

void auth_logout_command(shell::App& app, shell::CommandCall& call) {
  answer(call, api::auth_logout(state::load_settings(app).apiUrl, store(app)));
}

void auth_start_command(shell::App& app, shell::CommandCall& call) {
  answer(call, api::auth_start(state::load_settings(app).apiUrl, store(app)));
}

void auth_poll_command(shell::App& app, shell::CommandCall& call) {
  answer(call, api::auth_poll(state::load_settings(app).apiUrl, store(app)));
}

void recent_uploads_command(shell::App& app, shell::CommandCall& call) {
  auto cursor = call.read_optional_string("cursor");
  // A cursor of the wrong type fails the call with the reader's text; an absent cursor stays an
  // empty optional.
  if (!cursor) return call.reply(shell::Reply::fail_text(cursor.error()));
  answer(call, api::recent_uploads(state::load_settings(app).apiUrl, store(app), *cursor));
}

void delete_upload_command(shell::App& app, shell::CommandCall& call) {
  auto id = call.read_string("id");
  if (!id) return call.reply(shell::Reply::fail_text(id.error()));
  answer(call, api::delete_upload(state::load_settings(app).apiUrl, store(app), *id));
}

}  // namespace app
