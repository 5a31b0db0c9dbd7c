#pragma once
// Whole-file writes that never leave a truncated file behind.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace shell {

// Writes bytes to a new file beside target, flushes it to disk and renames it over target,
// so readers see either the old file or the complete new one. Folders are created with
// their parents. On failure the temporary file is removed and target is left as it was.
std::expected<void, std::string> replace_file(const std::filesystem::path& target,
                                              std::string_view bytes);

}  // namespace shell
