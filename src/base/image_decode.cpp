/*
 * Picks the decoder by the first bytes: the eight-byte PNG signature or the three-byte JPEG start
 * of image, and anything else is refused before any decoder runs.
 */
#include <cstring>

#include "base/image_codec.hpp"
#include "base/image_decoders.hpp"

namespace base {
namespace {

// A span shorter than the magic fails the size check first, so memcmp never reads past its end.
bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

}  // namespace

std::expected<DecodedImage, std::string> decode_image(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr std::uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  if (starts_with(bytes, kPng)) return decode_png(bytes);
  if (starts_with(bytes, kJpeg)) return decode_jpeg(bytes);
  return std::unexpected("not a PNG or JPEG image");
}

}  // namespace base
