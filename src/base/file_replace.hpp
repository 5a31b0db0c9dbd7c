#pragma once
// Whole-file writes that never leave a truncated file behind.
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Writes bytes to a new file beside target, flushes it to disk and renames it over target,
// so readers see either the old file or the complete new one. Folders are created with
// their parents. On failure the temporary file is removed and target is left as it was.
std::expected<void, std::string> replace_file(const std::filesystem::path& target,
                                              std::string_view bytes);

// Removes from folder the temporary files that replace_file leaves only when its process dies
// between the write and the rename: those of another process, and this process's own once
// they are older than min_age (a write still under way is younger). With a target name, only
// the temporaries of that file (empty: of any file). Gives back what was removed.
std::vector<std::filesystem::path> remove_leftover_temporaries(const std::filesystem::path& folder,
                                                               std::string_view target_name,
                                                               std::chrono::seconds min_age);

}  // namespace base
