#pragma once
// The page commands: one table row per command (name, how it runs, body), read by the
// dispatcher and by the tests that hold the page's wrappers to it.
#include <optional>
#include <span>
#include <string_view>

#include "shell/app.hpp"

namespace app {

// Sync bodies run on the event-loop thread inside the dispatcher; async ones as a runtime task;
// service ones as well, on the runtime's threads for calls that only wait on the service.
enum class Run { Sync, Async, Service };

struct Command {
  std::string_view name;
  Run run;
  void (*body)(shell::App& app, shell::CommandCall& call);

  friend bool operator==(const Command& a, const Command& b) { return a.name == b.name; }
  friend auto operator<=>(const Command& a, const Command& b) { return a.name <=> b.name; }
};

// Every command the pages may call.
std::span<const Command> command_table();

// Exact bytes, case-sensitive; a name of another length is never compared.
std::optional<Command> match_command(std::string_view name);

bool is_async(const Command& command);

// The command handler: true when the name is one of the program's commands (the call is then
// answered, or will be by its task); false, unanswered, for any other name.
bool dispatch_command(shell::App& app, shell::CommandCall& call);

// Body of js_log.
void js_log(shell::App& app, shell::CommandCall& call);

}  // namespace app
