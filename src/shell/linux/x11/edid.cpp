#include "shell/linux/x11/edid.hpp"

#include <algorithm>
#include <array>

namespace shell::linux_backend {

std::string edid_product_name(std::span<const std::uint8_t> edid) {
  static constexpr std::array<std::uint8_t, 8> kHeader = {0x00, 0xFF, 0xFF, 0xFF,
                                                          0xFF, 0xFF, 0xFF, 0x00};
  if (edid.size() < 128 || !std::equal(kHeader.begin(), kHeader.end(), edid.begin())) return {};
  // Four 18-byte descriptors; a display descriptor starts with three zero bytes, then its tag.
  for (std::size_t offset = 54; offset < 126; offset += 18) {
    const auto d = edid.subspan(offset, 18);
    if (d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != 0xFC) continue;
    std::string name;
    for (std::size_t i = 5; i < 18 && d[i] != 0x0A; ++i) {
      // Names go into JSON for the pages; keep them valid UTF-8.
      if (d[i] >= 0x20 && d[i] < 0x7F) name.push_back(static_cast<char>(d[i]));
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    if (!name.empty()) return name;
  }
  return {};
}

}  // namespace shell::linux_backend
