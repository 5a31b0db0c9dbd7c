#include "base/utf8_path.hpp"

#include "base/utf8.hpp"

namespace base {

namespace {
std::u8string_view as_u8(std::string_view text) {
  return {reinterpret_cast<const char8_t*>(text.data()), text.size()};
}
}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
  try {
    return std::filesystem::path(as_u8(text));
  } catch (const std::exception&) {
    // Only the conversion to UTF-16 can fail, and only on bytes that are not UTF-8.
    return std::filesystem::path(as_u8(utf8_lossy(text)));
  }
}

std::string utf8_name(const std::filesystem::path& path) {
  try {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
  } catch (const std::exception&) {
    return "\xEF\xBF\xBD";
  }
}

}  // namespace base
