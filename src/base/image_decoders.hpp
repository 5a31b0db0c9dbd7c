#pragma once
// The decoders behind decode_image, one per format.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "base/image_codec.hpp"

namespace base {

// Larger pictures are refused before their pixels are allocated.
inline constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 28;  // 16384 x 16384

std::expected<DecodedImage, std::string> decode_png(std::span<const std::uint8_t> bytes);
std::expected<DecodedImage, std::string> decode_jpeg(std::span<const std::uint8_t> bytes);

}  // namespace base
