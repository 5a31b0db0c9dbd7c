#include "app/account_bodies.hpp"

#include "api/account_commands.hpp"
#include "api/login_commands.hpp"
#include "api/upload_list_commands.hpp"
#include "base/fatal.hpp"
#include "shell/credentials.hpp"
#include "state/app_settings.hpp"
#include "state/app_state.hpp"

namespace zevrik {

namespace {
void answer(shell::CommandCall& call, const std::expected<nlohmann::ordered_json, AppError>& r) {
  call.reply(r ? shell::Reply::ok(*r) : shell::Reply::fail(app_error_to_json(r.error())));
}

shell::Credentials& store(shell::App& app) {
  if (!app.platform().credentials) shell::fatal("the credential store is not registered");
  return *app.platform().credentials;
}
}  // namespace

void auth_status_command(shell::App& app, shell::CommandCall& call) {
  const std::optional<bool> registered = *app.lookup_state<AppState>().hotkey_registered.lock();
  answer(call, auth_status(store(app), registered, load_settings(app).hotkey));
}

void auth_logout_command(shell::App& app, shell::CommandCall& call) {
  answer(call, auth_logout(load_settings(app).apiUrl, store(app)));
}

void auth_start_command(shell::App& app, shell::CommandCall& call) {
  answer(call, auth_start(load_settings(app).apiUrl, store(app)));
}

void auth_poll_command(shell::App& app, shell::CommandCall& call) {
  answer(call, auth_poll(load_settings(app).apiUrl, store(app)));
}

void recent_uploads_command(shell::App& app, shell::CommandCall& call) {
  auto cursor = call.read_optional_string("cursor");
  if (!cursor) return call.reply(shell::Reply::fail_text(cursor.error()));
  answer(call, recent_uploads(load_settings(app).apiUrl, store(app), *cursor));
}

void delete_upload_command(shell::App& app, shell::CommandCall& call) {
  auto id = call.read_string("id");
  if (!id) return call.reply(shell::Reply::fail_text(id.error()));
  answer(call, delete_upload(load_settings(app).apiUrl, store(app), *id));
}

}  // namespace zevrik
