#pragma once
// The pages' whole-file write, confined to the file-system scope.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "shell/builder.hpp"

namespace shell::linux_backend {

// encodeURIComponent undone: %XX to bytes, everything else as it stands.
std::expected<std::string, std::string> percent_decode(std::string_view text);

// `write_file`: raw body, header x-path. permissions may be null, which refuses every path.
// The target is replaced by a new file (a hard link elsewhere keeps its content); a target that
// is not a regular file is refused at once.
void write_file_operation(const PagePermissions* permissions, CommandCall& call);

// The same as a task on the runtime: a slow disk never holds up the event loop.
void write_file_async(App& app, std::shared_ptr<const PagePermissions> permissions,
                      CommandCall& call);

}  // namespace shell::linux_backend
