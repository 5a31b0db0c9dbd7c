#include "app/commands.hpp"

#include <cstring>
#include <memory>

#include "app/account_bodies.hpp"
#include "app/main_window.hpp"
#include "app/settings_commands.hpp"
#include "base/log.hpp"
#include "capture/overlays.hpp"
#include "upload/queue_pass.hpp"
#include "upload/toast.hpp"
#include "upload/upload_command.hpp"

namespace app {

namespace {
// The length is already known equal; one compare of all the bytes decides.
template <std::size_t N>
bool same(std::string_view name, const char (&literal)[N]) {
  return std::memcmp(name.data(), literal, N - 1) == 0;
}
}  // namespace

std::optional<Command> match_command(std::string_view n) {
  switch (n.size()) {
    case 6:
      if (same(n, "js_log")) return Command::JsLog;
      break;
    case 9:
      if (same(n, "auth_poll")) return Command::AuthPoll;
      if (same(n, "show_main")) return Command::ShowMain;
      break;
    case 10:
      if (same(n, "queue_list")) return Command::QueueList;
      if (same(n, "auth_start")) return Command::AuthStart;
      break;
    case 11:
      if (same(n, "capture_now")) return Command::CaptureNow;
      if (same(n, "queue_retry")) return Command::QueueRetry;
      if (same(n, "auth_status")) return Command::AuthStatus;
      if (same(n, "auth_logout")) return Command::AuthLogout;
      break;
    case 12:
      if (same(n, "overlay_info")) return Command::OverlayInfo;
      if (same(n, "upload_bytes")) return Command::UploadBytes;
      if (same(n, "queue_remove")) return Command::QueueRemove;
      if (same(n, "get_settings")) return Command::GetSettings;
      if (same(n, "set_settings")) return Command::SetSettings;
      break;
    case 13:
      if (same(n, "toast_payload")) return Command::ToastPayload;
      if (same(n, "overlay_image")) return Command::OverlayImage;
      if (same(n, "delete_upload")) return Command::DeleteUpload;
      break;
    case 14:
      if (same(n, "overlay_cancel")) return Command::OverlayCancel;
      if (same(n, "recent_uploads")) return Command::RecentUploads;
      break;
    case 19:
      if (same(n, "use_fallback_hotkey")) return Command::UseFallbackHotkey;
      break;
    default: break;
  }
  return std::nullopt;
}

bool is_async(Command c) {
  switch (c) {
    case Command::AuthPoll:
    case Command::AuthStart:
    case Command::QueueRetry:
    case Command::AuthStatus:
    case Command::AuthLogout:
    case Command::UploadBytes:
    case Command::DeleteUpload:
    case Command::RecentUploads: return true;
    default: return false;
  }
}

void js_log(shell::App&, shell::CommandCall& call) {
  if (!call.single_page_window()) {
    return call.reply(shell::Reply::fail_text("js_log must be called from a window with one page"));
  }
  auto level = call.read_string("level");
  if (!level) return call.reply(shell::Reply::fail_text(level.error()));
  auto message = call.read_string("message");
  if (!message) return call.reply(shell::Reply::fail_text(message.error()));
  base::Level chosen = base::Level::Info;
  if (*level == "error") {
    chosen = base::Level::Error;
  } else if (*level == "warn") {
    chosen = base::Level::Warn;
  }
  base::write_log_record(chosen, base::kAppTarget, "[js:" + call.window_label() + "] " + *message);
  call.reply(shell::Reply::null());
}

namespace {
void show_main_command(shell::App& app, shell::CommandCall& call) {
  auto route = call.read_optional_string("route");
  if (!route) return call.reply(shell::Reply::fail_text(route.error()));
  show_main(app, route->value_or("recent"));
  call.reply(shell::Reply::null());
}

void run_body(Command c, shell::App& app, shell::CommandCall& call) {
  switch (c) {
    case Command::JsLog: return js_log(app, call);
    case Command::ShowMain: return show_main_command(app, call);
    case Command::CaptureNow:
      return capture::capture_now_command(app, call);
    case Command::OverlayInfo:
      return capture::overlay_info_command(app, call);
    case Command::OverlayImage:
      return capture::overlay_image_command(app, call);
    case Command::OverlayCancel:
      return capture::overlay_cancel_command(app, call);
    case Command::GetSettings: return get_settings_command(app, call);
    case Command::SetSettings: return set_settings_command(app, call);
    case Command::UseFallbackHotkey: return use_fallback_hotkey_command(app, call);
    case Command::AuthStatus: return auth_status_command(app, call);
    case Command::AuthLogout: return auth_logout_command(app, call);
    case Command::AuthStart: return auth_start_command(app, call);
    case Command::AuthPoll: return auth_poll_command(app, call);
    case Command::RecentUploads: return recent_uploads_command(app, call);
    case Command::DeleteUpload: return delete_upload_command(app, call);
    case Command::UploadBytes:
      return upload::upload_bytes_command(app, call);
    case Command::QueueRetry:
      return upload::queue_retry_command(app, call);
    case Command::QueueList:
      return upload::queue_list_command(app, call);
    case Command::QueueRemove:
      return upload::queue_remove_command(app, call);
    case Command::ToastPayload:
      return upload::toast_payload_command(app, call);
  }
}
}  // namespace

bool dispatch_command(shell::App& app, shell::CommandCall& call) {
  const auto command = match_command(call.name());
  if (!command) return false;
  if (!is_async(*command)) {
    run_body(*command, app, call);
    return true;
  }
  auto owned = std::make_shared<shell::CommandCall>(std::move(call));
  shell::spawn_async_task(app, [c = *command, &app, owned] { run_body(c, app, *owned); });
  return true;
}

}  // namespace app
