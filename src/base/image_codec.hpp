#pragma once
// PNG encoding of captures and PNG/JPEG decoding, errors as the codec's own texts.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace base {

// 8-bit RGBA, zlib level 1 with adaptive row filtering, no metadata chunks.
// rgba holds width * height * 4 bytes, rows top to bottom. Large images are cut into horizontal
// strips, one per hardware thread, filtered and deflated in parallel into one zlib stream.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(std::span<const std::uint8_t> rgba,
                                                                 std::uint32_t width,
                                                                 std::uint32_t height);

// The same with a chosen number of strips (at most one per row), whatever the machine.
std::expected<std::vector<std::uint8_t>, std::string> encode_png_in_strips(
    std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
    std::size_t strips);

// The same PNG from pixels in cairo's RGB24 layout (native-endian 0xXXRRGGBB words, as
// ScreenMonitor holds them), turned into RGBA row by row inside the strips, all opaque.
std::expected<std::vector<std::uint8_t>, std::string> encode_png_xrgb(
    std::span<const std::uint8_t> xrgb, std::uint32_t width, std::uint32_t height);

struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4
};

// PNG or JPEG bytes to RGBA; images without alpha come out opaque.
std::expected<DecodedImage, std::string> decode_image(std::span<const std::uint8_t> bytes);

// PNG bytes row by row in cairo's RGB24 layout (B, G, R, 0xFF), without a copy of the whole
// image where the PNG allows (an interlaced one is decoded whole first). on_size gets the size
// before any pixel and may refuse it with a text, which becomes the error; on_row then gets
// each row, top to bottom, valid only during the call.
using PngSizeCheck = std::function<std::optional<std::string>(std::uint32_t, std::uint32_t)>;
using PngRowSink = std::function<void(std::uint32_t y, const std::uint8_t* bgrx)>;
std::expected<void, std::string> decode_png_rows(std::span<const std::uint8_t> bytes,
                                                 const PngSizeCheck& on_size,
                                                 const PngRowSink& on_row);

}  // namespace base
