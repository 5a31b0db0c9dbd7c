#pragma once
// Whole-file reads in one call, every failure (open or read) as the system's error.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace base {

// The file's bytes. A folder, a missing file, a pipe or device (invalid_argument, never opened)
// and an I/O error during the read are errors; nothing throws. A file larger than max_bytes is
// refused with file_too_large before anything is read (also one that grows while it is read).
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path,
                                                      std::size_t max_bytes);

}  // namespace base
