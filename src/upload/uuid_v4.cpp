/*
 * Builds a random version 4 UUID string from 16 libsodium random bytes.
 */
#include "upload/uuid_v4.hpp"

#include <array>
#include <cstdint>

#include <sodium.h>

#include "base/fatal.hpp"

namespace upload {

std::string new_uuid_v4() {
  // Without a working random source no id is safe to hand out.
  static const bool ready = sodium_init() >= 0;
  if (!ready) base::fatal("the system's random source is not available");
  std::array<std::uint8_t, 16> b{};
  randombytes_buf(b.data(), b.size());
  // The high nibble of byte 6 becomes 4, the version.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  // The top two bits of byte 8 become 10, the variant.
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give 8-4-4-4-12 hex digits, 36 characters.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[b[i] >> 4]);
    text.push_back(kHex[b[i] & 0x0F]);
  }
  return text;
}

}  // namespace upload
