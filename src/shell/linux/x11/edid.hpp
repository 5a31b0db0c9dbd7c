#pragma once
// Reading a monitor's EDID block: the display product name (descriptor 0xFC).
#include <cstdint>
#include <span>
#include <string>

namespace shell::linux_backend {

// The product name of a 128-byte (or longer) EDID block, trimmed, printable ASCII only;
// empty when the block is not EDID or names no product.
std::string edid_product_name(std::span<const std::uint8_t> edid);

}  // namespace shell::linux_backend
