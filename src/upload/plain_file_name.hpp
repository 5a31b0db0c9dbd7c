#pragma once
// Ids that become file names must name one file inside their folder, never a path.
#include <string_view>

namespace upload {

inline bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string_view::npos;
}

}  // namespace upload
