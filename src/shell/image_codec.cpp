/*
 * Encodes RGBA pixels to PNG, and decodes PNG or JPEG bytes, chosen by their leading signature,
 * into 8-bit RGBA through libpng and libjpeg. Both libraries report failure by jumping out of the
 * call, so each library step runs in a small function that sets the jump point and returns false
 * on the jump. Buffers and the owners of the library structs (PngWriter, PngReader, the Destroy
 * guard) sit in the calling frame and clean up through normal returns. Error text is copied into a
 * fixed char buffer before the jump, and the caller turns it into the unexpected string. Both
 * decoders refuse images over kMaxPixels before allocating pixels.
 */
#include "shell/image_codec.hpp"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace shell {
namespace {

// libpng and libjpeg report errors by longjmp, so every function that calls setjmp holds only
// trivially destructible locals; buffers live in the caller's frame.

constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;  // 16384 x 16384

// Reached by the I/O and error callbacks through libpng's io and error pointers. out is set only
// when writing; in, in_size and in_pos are set only when reading; error receives the fatal
// message.
struct PngContext {
  std::vector<std::uint8_t>* out = nullptr;
  const std::uint8_t* in = nullptr;
  std::size_t in_size = 0;
  std::size_t in_pos = 0;
  char error[256] = {};
};

// snprintf cuts an overlong message to 255 characters and terminates it, so error can be read as a
// C string after any jump.
void keep_message(char (&dst)[256], const char* msg) {
  std::snprintf(dst, sizeof dst, "%s", msg != nullptr ? msg : "unknown error");
}

// Stores the message where the caller reads it once setjmp returns nonzero, then jumps there
// without returning to libpng.
[[noreturn]] void on_png_error(png_structp png, png_const_charp msg) {
  keep_message(static_cast<PngContext*>(png_get_error_ptr(png))->error, msg);
  png_longjmp(png, 1);
}

// Warnings are dropped; only fatal errors reach the caller.
void on_png_warning(png_structp /*png*/, png_const_charp /*msg*/) {}

// bad_alloc is caught, and png_error is raised only after the catch block has ended, so the jump
// does not start inside exception handling; the caller sees an ordinary encode failure.
void on_png_write(png_structp png, png_bytep data, std::size_t length) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  bool out_of_memory = false;
  try {
    ctx->out->insert(ctx->out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  if (out_of_memory) png_error(png, "out of memory while writing PNG");
}

void on_png_flush(png_structp /*png*/) {}

// Written as length > remaining so the test cannot overflow, which keeps in_pos at most in_size.
void on_png_read(png_structp png, png_bytep data, std::size_t length) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  if (length > ctx->in_size - ctx->in_pos) png_error(png, "PNG data ends early");
  std::memcpy(data, ctx->in + ctx->in_pos, length);
  ctx->in_pos += length;
}

// Compression level 1 trades size for speed, and allowing all filters lets libpng pick one per
// row. Rows are read from a tightly packed buffer: at width 1920 each row starts 7680 bytes after
// the previous one.
bool write_png(png_structp png, png_infop info, const std::uint8_t* rgba, std::uint32_t width,
               std::uint32_t height) {
  // Returns here a second time, with a nonzero value, when on_png_error jumps.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  // Fewer, larger IDAT chunks and write callbacks.
  png_set_compression_buffer_size(png, 1U << 18);
  png_write_info(png, info);
  const std::size_t stride = std::size_t{width} * 4;
  for (std::uint32_t row = 0; row < height; ++row) png_write_row(png, rgba + row * stride);
  png_write_end(png, nullptr);
  return true;
}

// Owns the libpng write and info structs. ctx_ is a member whose address is given to libpng as the
// error pointer, so copying is deleted to keep that address fixed. ready() is false when either
// struct could not be made.
class PngWriter {
 public:
  PngWriter() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx_, on_png_error, on_png_warning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  ~PngWriter() { png_destroy_write_struct(&png_, &info_); }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  bool ready() const { return png_ != nullptr && info_ != nullptr; }
  png_structp png() { return png_; }
  png_infop info() { return info_; }
  PngContext& ctx() { return ctx_; }

 private:
  PngContext ctx_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// Same ownership scheme as PngWriter, for reading.
class PngReader {
 public:
  PngReader() {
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

// Reads the header and sets the transforms that turn any PNG into 8-bit RGBA.
bool read_png_header(png_structp png, png_infop info, std::uint32_t* width, std::uint32_t* height,
                     std::size_t* row_bytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  const int color_type = png_get_color_type(png, info);
  // Together these give four 8-bit channels for every colour type: palettes and low-bit grey are
  // expanded, 16-bit samples are stripped to 8, grey becomes RGB, and an opaque 0xFF alpha is
  // added after RGB.
  png_set_expand(png);
  if (bit_depth == 16) png_set_strip_16(png);
  if ((color_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  // Lets png_read_image return fully deinterlaced rows for interlaced files.
  png_set_interlace_handling(png);
  // Applies the transforms, so the width, height and rowbytes read below describe the transformed
  // output.
  png_read_update_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  *row_bytes = png_get_rowbytes(png, info);
  return true;
}

bool read_png_rows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

std::expected<DecodedImage, std::string> decode_png(std::span<const std::uint8_t> bytes) {
  PngReader reader;
  if (!reader.ready()) return std::unexpected("cannot create the PNG decoder");
  PngContext& ctx = reader.ctx();
  ctx.in = bytes.data();
  ctx.in_size = bytes.size();
  png_set_read_fn(reader.png(), &ctx, on_png_read);

  DecodedImage image;
  std::size_t row_bytes = 0;
  if (!read_png_header(reader.png(), reader.info(), &image.width, &image.height, &row_bytes)) {
    return std::unexpected(std::string(ctx.error));
  }
  // The product is formed in 64 bits so that large header dimensions cannot wrap; 16384x16385
  // already exceeds the limit.
  if (std::uint64_t{image.width} * image.height > kMaxPixels) {
    return std::unexpected("PNG image too large: " + std::to_string(image.width) + "x" +
                           std::to_string(image.height));
  }
  // Guards the fixed 4-byte-per-pixel stride used for the row pointers below; at width 100,
  // row_bytes must be 400.
  if (row_bytes != std::size_t{image.width} * 4)
    return std::unexpected("PNG rows are not 8-bit RGBA");
  image.rgba.resize(row_bytes * image.height);
  // One pointer per row into the single contiguous buffer, as png_read_image expects.
  std::vector<png_bytep> rows(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) rows[y] = image.rgba.data() + y * row_bytes;
  if (!read_png_rows(reader.png(), rows.data())) return std::unexpected(std::string(ctx.error));
  return image;
}

// mgr must stay first: libjpeg receives &err.mgr, and the handlers cast cinfo->err back to the
// whole JpegError.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Formats libjpeg's text into message, then jumps to the setjmp of whichever step is running.
[[noreturn]] void on_jpeg_error(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// A corrupt or cut-off stream is only a warning to libjpeg, which then paints the rest grey;
// that would hand back a damaged picture as a good one.
void on_jpeg_message(j_common_ptr cinfo, int level) {
  if (level < 0) on_jpeg_error(cinfo);
}

// Creation can itself call error_exit, so it gets its own jump point.
bool create_jpeg(jpeg_decompress_struct* cinfo, JpegError* err) {
  if (setjmp(err->jump)) return false;
  jpeg_create_decompress(cinfo);
  return true;
}

bool start_jpeg(jpeg_decompress_struct* cinfo, JpegError* err, const std::uint8_t* data,
                std::size_t size) {
  if (setjmp(err->jump)) return false;
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  // CMYK and YCCK sources are decoded as CMYK and converted afterwards; all others go straight to
  // RGBA. The caller checks that either way gives four components.
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(cinfo);
  return true;
}

bool read_jpeg_rows(jpeg_decompress_struct* cinfo, JpegError* err, std::uint8_t* out) {
  if (setjmp(err->jump)) return false;
  const std::size_t stride = std::size_t{cinfo->output_width} * 4;
  while (cinfo->output_scanline < cinfo->output_height) {
    // Indexing by output_scanline puts each row at its own offset in the buffer, however many rows
    // each call returns.
    JSAMPROW row = out + std::size_t{cinfo->output_scanline} * stride;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

// Each colour's remaining light is scaled by black's remaining light, after non-inverted values
// are flipped. With inverted c=255, m=128, y=0, k=200: red 255*200/255=200, green 128*200/255=100,
// blue 0, alpha 255.
void cmyk_to_rgba(std::vector<std::uint8_t>& px, bool inverted) {
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
    unsigned c = px[i], m = px[i + 1], y = px[i + 2], k = px[i + 3];
    if (!inverted) {
      c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    }
    // Adobe writes CMYK inverted, so each stored value is already "how much light is left".
    px[i] = static_cast<std::uint8_t>(c * k / 255);
    px[i + 1] = static_cast<std::uint8_t>(m * k / 255);
    px[i + 2] = static_cast<std::uint8_t>(y * k / 255);
    px[i + 3] = 0xFF;
  }
}

std::expected<DecodedImage, std::string> decode_jpeg(std::span<const std::uint8_t> bytes) {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = on_jpeg_error;
  err.mgr.emit_message = on_jpeg_message;
  if (!create_jpeg(&cinfo, &err)) return std::unexpected(std::string(err.message));

  // Declared only after creation succeeds, so every later return, including those after a jump,
  // destroys a struct that exists.
  struct Destroy {
    jpeg_decompress_struct* c;
    ~Destroy() { jpeg_destroy_decompress(c); }
  } destroy{&cinfo};

  if (!start_jpeg(&cinfo, &err, bytes.data(), bytes.size()))
    return std::unexpected(std::string(err.message));
  DecodedImage image;
  image.width = cinfo.output_width;
  image.height = cinfo.output_height;
  if (std::uint64_t{image.width} * image.height > kMaxPixels) {
    return std::unexpected("JPEG image too large: " + std::to_string(image.width) + "x" +
                           std::to_string(image.height));
  }
  // Checked before sizing the buffer, which holds exactly four bytes per pixel to match the stride
  // that read_jpeg_rows writes.
  if (cinfo.output_components != 4) return std::unexpected("JPEG output is not four channels");
  image.rgba.resize(std::size_t{image.width} * image.height * 4);
  if (!read_jpeg_rows(&cinfo, &err, image.rgba.data()))
    return std::unexpected(std::string(err.message));
  // Whether the stream carried the Adobe marker selects the inverted reading of the CMYK values.
  if (cinfo.out_color_space == JCS_CMYK) cmyk_to_rgba(image.rgba, cinfo.saw_Adobe_marker != 0);
  return image;
}

bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

}  // namespace

// The buffer must be exactly width*height*4 bytes, for example 24 for 2x3, and that byte count
// must fit in size_t.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(std::span<const std::uint8_t> rgba,
                                                                 std::uint32_t width,
                                                                 std::uint32_t height) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels > std::numeric_limits<std::size_t>::max() / 4 || rgba.size() != pixels * 4) {
    return std::unexpected("pixel buffer holds " + std::to_string(rgba.size()) + " bytes, " +
                           std::to_string(width) + "x" + std::to_string(height) + " RGBA needs " +
                           std::to_string(pixels * 4));
  }
  PngWriter writer;
  if (!writer.ready()) return std::unexpected("cannot create the PNG encoder");
  std::vector<std::uint8_t> out;
  // Only a starting guess of one byte per two pixels plus 1024, e.g. 1037824 for 1920x1080; the
  // vector grows past it.
  out.reserve(static_cast<std::size_t>(pixels / 2) + 1024);
  writer.ctx().out = &out;
  png_set_write_fn(writer.png(), &writer.ctx(), on_png_write, on_png_flush);
  if (!write_png(writer.png(), writer.info(), rgba.data(), width, height)) {
    return std::unexpected(std::string(writer.ctx().error));
  }
  // Drops the unused part of the reservation before the bytes are returned.
  out.shrink_to_fit();
  return out;
}

std::expected<DecodedImage, std::string> decode_image(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr std::uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  // A span shorter than a signature matches neither, so empty input gets the "not a PNG or JPEG"
  // error.
  if (starts_with(bytes, kPng)) return decode_png(bytes);
  if (starts_with(bytes, kJpeg)) return decode_jpeg(bytes);
  return std::unexpected("not a PNG or JPEG image");
}

}  // namespace shell
