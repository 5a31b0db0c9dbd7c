#pragma once
// Minisign signatures (Ed25519): the public-key file and the signature file, checked the way the
// minisign tool checks them, the trusted comment's global signature included.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace base {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The text of a public-key file (comment line, key line), or the key line alone.
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file);

// Verifies data against the text of a signature file: the signature ("Ed", or "ED" over the
// BLAKE2b-512 hash of the data) and the global signature over signature and trusted comment.
std::expected<void, std::string> verify_minisign(std::span<const std::uint8_t> data,
                                                 std::string_view signature_file,
                                                 const MinisignPublicKey& key);

// As minisign prints it: the id read as a little-endian number, in upper-case hex.
std::string key_id_text(const std::array<std::uint8_t, 8>& id);

// Standard base64 (padding required, line breaks ignored).
std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace base
