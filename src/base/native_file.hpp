#pragma once
// Files opened, created and flushed through the system's own calls. On Windows the names go
// through the wide-character calls: a narrow name is read in the ANSI code page, which cannot
// spell most folders ("Masaüstü", "Görüntüler").
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

namespace base {

// std::fopen for a path; errno tells why on failure.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// Opens path for writing as a file that did not exist before (EEXIST when it does).
std::FILE* create_new_file(const std::filesystem::path& path);

// Writes all of bytes to file; 0 or an errno value (EIO when the C runtime names none).
int write_bytes(std::FILE* file, std::string_view bytes);

// For tests, a full disk on every platform: while set, write_bytes fails with ENOSPC once this
// process has written that many bytes through it, part way through a write.
void fail_writes_past(std::optional<std::uintmax_t> bytes);

// Writes the file's buffers and asks the system to put them on the disk; 0 or an errno value.
int flush_to_disk(std::FILE* file);

// This process's id, for names that tell one process's temporary files from another's.
unsigned long current_process_id();

}  // namespace base
