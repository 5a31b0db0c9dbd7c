#pragma once
// Whole-file reads and writes in one call, failures as STORAGE with the system's text.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <vector>

#include "base/app_error.hpp"

namespace base {

// A file larger than max_bytes is refused (STORAGE "File too large") before it is read.
std::expected<std::vector<std::uint8_t>, AppError> read_whole_file(
    const std::filesystem::path& path, std::size_t max_bytes);

// Creates or replaces the file; the folder must exist. A failed write removes the file.
std::expected<void, AppError> write_whole_file(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> bytes);

}  // namespace base
