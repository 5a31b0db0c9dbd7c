#pragma once
// Writes into a folder that never change a file through another name and never block: the
// bytes go to a new temporary file beside the target, which is then renamed into place. A hard
// link to the old target keeps its content; a FIFO, device or socket is never opened.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace base {

// POSIX only (the folder's descriptor): replaces the regular file `name` in the folder open as
// folder_fd (or creates it). A target that is a symbolic link is refused with "symbolic link", one
// that is not a regular file with "not a regular file"; other failures give the system's reason.
// The old file's permissions are kept.
std::expected<void, std::string> replace_file_at(int folder_fd, const std::string& name,
                                                 std::span<const std::uint8_t> bytes);

// The same in the folder at that path, which is not created: failures to reach the folder give
// "<the system's reason> (os error N)".
std::expected<void, std::string> replace_file_in(const std::filesystem::path& folder,
                                                 const std::string& name,
                                                 std::span<const std::uint8_t> bytes);

// Writes a new regular file named stem + "." + extension in the folder, never replacing
// anything: a name that is taken gives stem-1, stem-2 and so on. Gives back the name used, or
// the system's reason.
std::expected<std::string, std::string> write_new_file_at(int folder_fd, std::string_view stem,
                                                          std::string_view extension,
                                                          std::span<const std::uint8_t> bytes);

// The same in the folder at that path (which may be reached through symbolic links).
std::expected<std::string, std::string> write_new_file(const std::filesystem::path& folder,
                                                       std::string_view stem,
                                                       std::string_view extension,
                                                       std::span<const std::uint8_t> bytes);

}  // namespace base
