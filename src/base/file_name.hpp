#pragma once
// Whether two paths name the same place by the file system's rule for names: byte for byte on
// Linux; on Windows without regard to case, as NTFS compares names (ordinal, every letter of
// UTF-16, "GÖRÜNTÜLER" and "Görüntüler" alike).
#include <filesystem>

namespace base {

bool same_file_name(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace base
