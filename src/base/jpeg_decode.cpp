#include <csetjmp>
#include <cstdio>
#include <vector>

// After cstdio: jpeglib.h names FILE and size_t without including their headers.
#include <jpeglib.h>

#include "base/image_decoders.hpp"

namespace base {
namespace {

// libjpeg reports errors by longjmp, so every function that calls setjmp holds only trivially
// destructible locals; buffers live in the caller's frame.

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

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
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(cinfo);
  return true;
}

bool read_jpeg_rows(jpeg_decompress_struct* cinfo, JpegError* err, std::uint8_t* out) {
  if (setjmp(err->jump)) return false;
  const std::size_t stride = std::size_t{cinfo->output_width} * 4;
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = out + std::size_t{cinfo->output_scanline} * stride;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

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

}  // namespace

std::expected<DecodedImage, std::string> decode_jpeg(std::span<const std::uint8_t> bytes) {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = on_jpeg_error;
  err.mgr.emit_message = on_jpeg_message;
  if (!create_jpeg(&cinfo, &err)) return std::unexpected(std::string(err.message));

  struct Destroy {
    jpeg_decompress_struct* c;
    ~Destroy() { jpeg_destroy_decompress(c); }
  } destroy{&cinfo};

  if (!start_jpeg(&cinfo, &err, bytes.data(), bytes.size()))
    return std::unexpected(std::string(err.message));
  DecodedImage image;
  image.width = cinfo.output_width;
  image.height = cinfo.output_height;
  if (std::uint64_t{image.width} * image.height > kMaxDecodedPixels) {
    return std::unexpected("JPEG image too large: " + std::to_string(image.width) + "x" +
                           std::to_string(image.height));
  }
  if (cinfo.output_components != 4) return std::unexpected("JPEG output is not four channels");
  image.rgba.resize(std::size_t{image.width} * image.height * 4);
  if (!read_jpeg_rows(&cinfo, &err, image.rgba.data()))
    return std::unexpected(std::string(err.message));
  if (cinfo.out_color_space == JCS_CMYK) cmyk_to_rgba(image.rgba, cinfo.saw_Adobe_marker != 0);
  return image;
}

}  // namespace base
