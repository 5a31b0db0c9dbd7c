#pragma once
// The page commands: matching a name, and the dispatcher that runs each body.
#include <optional>
#include <string_view>

#include "shell/app.hpp"

namespace app {

enum class Command {
  JsLog,
  AuthPoll,
  ShowMain,
  QueueList,
  AuthStart,
  CaptureNow,
  QueueRetry,
  AuthStatus,
  AuthLogout,
  OverlayInfo,
  UploadBytes,
  QueueRemove,
  GetSettings,
  SetSettings,
  ToastPayload,
  OverlayImage,
  DeleteUpload,
  OverlayCancel,
  RecentUploads,
  UseFallbackHotkey,
};

// Exact bytes, case-sensitive; the length decides the candidates before any compare.
std::optional<Command> match_command(std::string_view name);

bool is_async(Command command);

// The command handler: true when the name is one of the program's commands (the call is then
// answered, or will be by its task); false, unanswered, for any other name.
bool dispatch_command(shell::App& app, shell::CommandCall& call);

// Body of js_log.
void js_log(shell::App& app, shell::CommandCall& call);

}  // namespace app
