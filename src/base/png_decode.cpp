/*
 * Decodes in-memory PNG bytes with libpng into rows of four bytes per pixel. open_png feeds the
 * reader from the span through on_png_read, reads the header with the layout's transforms and
 * checks size and row width; decode_png then reads the whole RGBA image into one buffer, while
 * decode_png_rows hands B, G, R, filler rows to a callback one at a time. A libpng error is kept
 * as text by on_png_error and returned as the error string.
 */
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/image_decoders.hpp"

namespace base {
namespace {

// libpng reports errors by longjmp, so every function that calls setjmp holds only trivially
// destructible locals; buffers live in the caller's frame.

struct PngContext {
  // Read cursor over the input; in_pos never exceeds in_size, so the remaining count in
  // on_png_read cannot wrap.
  const std::uint8_t* in = nullptr;
  std::size_t in_size = 0;
  std::size_t in_pos = 0;
  // Written by on_png_error before the jump and read once the setjmp function has returned false.
  char error[256] = {};
};

void keep_message(char (&dst)[256], const char* msg) {
  std::snprintf(dst, sizeof dst, "%s", msg != nullptr ? msg : "unknown error");
}

[[noreturn]] void on_png_error(png_structp png, png_const_charp msg) {
  // png_longjmp returns into the setjmp of whichever read_png_ function is running.
  keep_message(static_cast<PngContext*>(png_get_error_ptr(png))->error, msg);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp /*png*/, png_const_charp /*msg*/) {}

void on_png_read(png_structp png, png_bytep data, std::size_t length) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  // A read past the end becomes a libpng error, so truncated input fails instead of reading beyond
  // the span.
  if (length > ctx->in_size - ctx->in_pos) png_error(png, "PNG data ends early");
  std::memcpy(data, ctx->in + ctx->in_pos, length);
  ctx->in_pos += length;
}

class PngReader {
 public:
  PngReader() {
    // The context's address is given to libpng as the error pointer; copying is deleted so that
    // address stays valid.
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx_, on_png_error, on_png_warning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  bool ready() const { return png_ != nullptr && info_ != nullptr; }
  png_structp png() { return png_; }
  png_infop info() { return info_; }
  PngContext& ctx() { return ctx_; }

 private:
  PngContext ctx_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// The two layouts a PNG is turned into: 8-bit RGBA, or cairo's RGB24 bytes (B, G, R and an
// opaque filler, any alpha dropped).
enum class Layout { Rgba, Bgrx };

// Reads the header and sets the transforms that turn any PNG into the layout.
bool read_png_header(png_structp png, png_infop info, Layout layout, std::uint32_t* width,
                     std::uint32_t* height, std::size_t* row_bytes, bool* interlaced) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  const int color_type = png_get_color_type(png, info);
  // Expands palettes, gray below 8 bits and tRNS transparency to full 8-bit channels, so together
  // with the later steps every pixel ends as four 8-bit bytes.
  png_set_expand(png);
  if (bit_depth == 16) png_set_strip_16(png);
  if ((color_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if (layout == Layout::Rgba) {
    // Adds an opaque alpha only where the image has none, so existing alpha is kept.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  } else {
    png_set_strip_alpha(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  *interlaced = png_set_interlace_handling(png) > 1;
  // Applies the transforms to the info, so row bytes describe the transformed rows.
  png_read_update_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  *row_bytes = png_get_rowbytes(png, info);
  return true;
}

bool read_png_row(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_row(png, row, nullptr);
  return true;
}

bool read_png_rows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

struct PngHeader {
  std::uint32_t width = 0, height = 0;
  std::size_t row_bytes = 0;
  bool interlaced = false;
};

// Points the reader at the bytes and reads the header, set to give rows of four bytes a pixel
// in the layout; a picture too large for memory is refused before its pixels are allocated.
std::expected<PngHeader, std::string> open_png(PngReader& reader,
                                               std::span<const std::uint8_t> bytes, Layout layout) {
  if (!reader.ready()) return std::unexpected("cannot create the PNG decoder");
  PngContext& ctx = reader.ctx();
  ctx.in = bytes.data();
  ctx.in_size = bytes.size();
  png_set_read_fn(reader.png(), &ctx, on_png_read);
  PngHeader h;
  if (!read_png_header(reader.png(), reader.info(), layout, &h.width, &h.height, &h.row_bytes,
                       &h.interlaced)) {
    return std::unexpected(std::string(ctx.error));
  }
  // Multiplied in 64 bits: a 70000 by 70000 header gives 4,900,000,000, which would wrap in 32
  // bits.
  if (std::uint64_t{h.width} * h.height > kMaxDecodedPixels) {
    return std::unexpected("PNG image too large: " + std::to_string(h.width) + "x" +
                           std::to_string(h.height));
  }
  // A width of 100 must give 400 row bytes; any other count means the transforms did not yield
  // four bytes per pixel.
  if (h.row_bytes != std::size_t{h.width} * 4) {
    return std::unexpected(layout == Layout::Rgba ? "PNG rows are not 8-bit RGBA"
                                                  : "PNG rows are not 8-bit");
  }
  return h;
}

}  // namespace

std::expected<void, std::string> decode_png_rows(std::span<const std::uint8_t> bytes,
                                                 const PngSizeCheck& on_size,
                                                 const PngRowSink& on_row) {
  PngReader reader;
  auto header = open_png(reader, bytes, Layout::Bgrx);
  if (!header) return std::unexpected(header.error());
  const auto [width, height, row_bytes, interlaced] = *header;
  // The caller can refuse the size before any pixel memory is taken.
  if (auto refused = on_size(width, height)) return std::unexpected(*refused);
  // Points into the context's buffer, so it holds whatever message a later failed read writes
  // there.
  const char* error = reader.ctx().error;
  if (interlaced) {
    // Every pass touches every row: the whole image first.
    std::vector<std::uint8_t> pixels(row_bytes * height);
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = pixels.data() + y * row_bytes;
    if (!read_png_rows(reader.png(), rows.data())) return std::unexpected(std::string(error));
    for (std::uint32_t y = 0; y < height; ++y) on_row(y, rows[y]);
    return {};
  }
  // One reused buffer: the pointer passed to on_row is overwritten by the next row.
  std::vector<std::uint8_t> row(row_bytes);
  for (std::uint32_t y = 0; y < height; ++y) {
    if (!read_png_row(reader.png(), row.data())) return std::unexpected(std::string(error));
    on_row(y, row.data());
  }
  return {};
}

std::expected<DecodedImage, std::string> decode_png(std::span<const std::uint8_t> bytes) {
  PngReader reader;
  auto header = open_png(reader, bytes, Layout::Rgba);
  if (!header) return std::unexpected(header.error());
  DecodedImage image{header->width, header->height, {}};
  image.rgba.resize(header->row_bytes * image.height);
  std::vector<png_bytep> rows(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y)
    rows[y] = image.rgba.data() + y * header->row_bytes;
  // png_read_image reads every pass itself, so this path needs no separate interlaced case.
  if (!read_png_rows(reader.png(), rows.data()))
    return std::unexpected(std::string(reader.ctx().error));
  return image;
}

}  // namespace base
