#pragma once
// The pages' whole-file write, confined to the file-system scope.
#include <expected>
#include <string>
#include <string_view>

#include "shell/builder.hpp"

namespace shell::linux_backend {

// encodeURIComponent undone: %XX to bytes, everything else as it stands.
std::expected<std::string, std::string> percent_decode(std::string_view text);

// `write_file`: raw body, header x-path. permissions may be null, which refuses every path.
void write_file_operation(const PagePermissions* permissions, CommandCall& call);

}  // namespace shell::linux_backend
