// The PNG writer: strips filtered and deflated in parallel, joined into one zlib stream.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "base/buffer_pool.hpp"
#include "base/image_codec.hpp"
#include "base/png_filter.hpp"
#include "base/strip_pool.hpp"

namespace base {
namespace {

constexpr std::uint32_t kMaxSide = 1'000'000;  // what common decoders accept by default
constexpr std::size_t kMinStripRows = 64;
constexpr std::size_t kMinStripBytes = 256 * 1024;  // below this a thread costs more than it saves
constexpr std::size_t kBatchBytes = 64 * 1024;      // filtered rows handed to deflate at once
constexpr std::size_t kIdatBytes = 256 * 1024;

// What one strip becomes. Kept in the codec's pool and reused, so repeated captures do not
// reallocate the compressed buffers.
struct StripOutput {
  std::vector<std::uint8_t> bytes;  // only the first `used` are valid
  std::size_t used = 0;
  uLong adler = 1;
  std::size_t filtered_size = 0;
  const char* error = nullptr;
};

// A deflate stream and filter buffers, reset rather than rebuilt for every strip.
struct StripCoder {
  z_stream zs{};
  bool ready = false;
  std::vector<std::uint8_t> batch;
  std::vector<std::uint8_t> zero_row;
  std::vector<std::uint8_t> rgba_rows;  // two rows turned into RGBA, for xrgb input

  StripCoder() = default;
  StripCoder(const StripCoder&) = delete;
  StripCoder& operator=(const StripCoder&) = delete;
  ~StripCoder() {
    if (ready) deflateEnd(&zs);
  }

  bool start() {
    if (ready) return deflateReset(&zs) == Z_OK;
    // Raw deflate: the zlib header and checksum are written once for the joined stream.
    ready = deflateInit2(&zs, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    return ready;
  }
};

BufferPool<StripCoder>& coder_pool() {
  static BufferPool<StripCoder> pool;
  return pool;
}

BufferPool<std::vector<StripOutput>>& output_pool() {
  static BufferPool<std::vector<StripOutput>> pool;
  return pool;
}

// Feeds len bytes to deflate, growing the strip's buffer as needed.
bool deflate_into(z_stream& zs, const std::uint8_t* data, std::size_t len, int flush,
                  StripOutput& out) {
  zs.next_in = const_cast<std::uint8_t*>(data);
  zs.avail_in = static_cast<uInt>(len);
  for (;;) {
    if (out.bytes.size() - out.used < 4096) {
      out.bytes.resize(std::max(out.bytes.size() * 3 / 2, out.used + 65536));
    }
    const std::size_t room =
        std::min<std::size_t>(out.bytes.size() - out.used, std::numeric_limits<uInt>::max());
    zs.next_out = out.bytes.data() + out.used;
    zs.avail_out = static_cast<uInt>(room);
    const int rc = deflate(&zs, flush);
    out.used += room - zs.avail_out;
    if (rc == Z_STREAM_END) return true;
    if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
    // Done when the input is taken and, for a flush, deflate left output room to spare.
    if (zs.avail_in == 0 && (flush == Z_NO_FLUSH || zs.avail_out != 0)) {
      if (flush != Z_FINISH) return true;
    }
  }
}

// Filters rows [first, last) and deflates them; the last strip ends the deflate stream, the
// others end on a byte boundary (sync flush) so the strips can be joined as they are.
void encode_strip(const std::uint8_t* pixels, bool xrgb, std::size_t stride, std::size_t first,
                  std::size_t last, bool final_strip, StripOutput& out) {
  out.used = 0;
  out.adler = adler32(0, nullptr, 0);
  out.filtered_size = (last - first) * (stride + 1);
  out.error = nullptr;
  try {
    const auto lease = coder_pool().take();
    StripCoder& coder = *lease;
    if (!coder.start()) {
      out.error = "cannot start the PNG compressor";
      return;
    }
    if (out.bytes.size() < out.filtered_size / 8 + 65536) {
      out.bytes.resize(out.filtered_size / 8 + 65536);
    }
    const std::size_t rows_per_batch = std::max<std::size_t>(1, kBatchBytes / (stride + 1));
    if (coder.batch.size() < rows_per_batch * (stride + 1))
      coder.batch.resize(rows_per_batch * (stride + 1));
    if (first == 0 && coder.zero_row.size() < stride) coder.zero_row.resize(stride);
    if (xrgb && coder.rgba_rows.size() < 2 * stride) coder.rgba_rows.resize(2 * stride);
    std::uint8_t* cur_rgba = coder.rgba_rows.data();
    std::uint8_t* prev_rgba = cur_rgba + stride;
    // The strip's first row looks at the previous strip's last one, like any other row.
    if (xrgb && first > 0) xrgb_row_to_rgba(pixels + (first - 1) * stride, stride / 4, prev_rgba);

    for (std::size_t row = first; row < last;) {
      const std::size_t rows = std::min(rows_per_batch, last - row);
      for (std::size_t k = 0; k < rows; ++k) {
        const std::size_t y = row + k;
        std::uint8_t* filtered = coder.batch.data() + k * (stride + 1);
        if (xrgb) {
          xrgb_row_to_rgba(pixels + y * stride, stride / 4, cur_rgba);
          filter_row(cur_rgba, y == 0 ? coder.zero_row.data() : prev_rgba, stride, filtered);
          std::swap(cur_rgba, prev_rgba);
        } else {
          const std::uint8_t* prev = y == 0 ? coder.zero_row.data() : pixels + (y - 1) * stride;
          filter_row(pixels + y * stride, prev, stride, filtered);
        }
      }
      row += rows;
      const std::size_t len = rows * (stride + 1);
      out.adler = adler32_z(out.adler, coder.batch.data(), len);
      const int flush = row < last ? Z_NO_FLUSH : (final_strip ? Z_FINISH : Z_SYNC_FLUSH);
      if (!deflate_into(coder.zs, coder.batch.data(), len, flush, out)) {
        out.error = "PNG compression failed";
        return;
      }
    }
  } catch (const std::bad_alloc&) {
    out.error = "out of memory while writing PNG";
  }
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v >> 24),
                                 static_cast<std::uint8_t>(v >> 16),
                                 static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  out.insert(out.end(), bytes, bytes + 4);
}

// Appends a chunk whose data is the next len bytes of the pieces, advancing through them.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
               std::span<std::span<const std::uint8_t>>& pieces, std::size_t len) {
  put_u32(out, static_cast<std::uint32_t>(len));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  while (len > 0) {
    std::span<const std::uint8_t>& piece = pieces.front();
    const std::size_t take = std::min(len, piece.size());
    out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take));
    piece = piece.subspan(take);
    len -= take;
    if (piece.empty()) pieces = pieces.subspan(1);
  }
  put_u32(out, static_cast<std::uint32_t>(crc32_z(0, out.data() + type_at, out.size() - type_at)));
}

std::expected<std::vector<std::uint8_t>, std::string> encode_strips(
    std::span<const std::uint8_t> rgba, bool xrgb, std::uint32_t width, std::uint32_t height,
    std::size_t strips) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels > std::numeric_limits<std::size_t>::max() / 4 || rgba.size() != pixels * 4) {
    return std::unexpected("pixel buffer holds " + std::to_string(rgba.size()) + " bytes, " +
                           std::to_string(width) + "x" + std::to_string(height) + " RGBA needs " +
                           std::to_string(pixels * 4));
  }
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    return std::unexpected("cannot write a " + std::to_string(width) + "x" +
                           std::to_string(height) + " PNG: each side must be 1 to " +
                           std::to_string(kMaxSide) + " pixels");
  }
  const std::size_t stride = std::size_t{width} * 4;
  strips = std::clamp<std::size_t>(strips, 1, height);

  try {
    const auto kept = output_pool().take();
    if (kept->size() < strips) kept->resize(strips);
    // The workers fill this encode's outputs, not their own.
    StripOutput* const outputs = kept->data();
    auto task = [&](std::size_t s) {
      // Rows shared out as evenly as they go: the first height % strips strips get one more.
      const std::size_t base = height / strips;
      const std::size_t extra = height % strips;
      const std::size_t first = s * base + std::min(s, extra);
      const std::size_t last = first + base + (s < extra ? 1 : 0);
      encode_strip(rgba.data(), xrgb, stride, first, last, s + 1 == strips, outputs[s]);
    };
    if (strips == 1) {
      task(0);
    } else {
      StripPool::shared().run(strips, task);
    }

    uLong adler = outputs[0].adler;
    std::size_t deflated = 0;
    for (std::size_t s = 0; s < strips; ++s) {
      if (outputs[s].error != nullptr) return std::unexpected(outputs[s].error);
      if (s > 0) {
        adler = adler32_combine(adler, outputs[s].adler,
                                static_cast<z_off_t>(outputs[s].filtered_size));
      }
      deflated += outputs[s].used;
    }

    // zlib header for deflate with a 32 KiB window at the fastest level, then the strips as
    // one deflate stream, then the checksum of all filtered bytes.
    static constexpr std::uint8_t kZlibHeader[] = {0x78, 0x01};
    const std::uint8_t trailer[4] = {
        static_cast<std::uint8_t>(adler >> 24), static_cast<std::uint8_t>(adler >> 16),
        static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)};
    std::vector<std::span<const std::uint8_t>> pieces;
    pieces.reserve(strips + 2);
    pieces.emplace_back(kZlibHeader);
    for (std::size_t s = 0; s < strips; ++s) {
      if (outputs[s].used > 0) pieces.emplace_back(outputs[s].bytes.data(), outputs[s].used);
    }
    pieces.emplace_back(trailer);
    const std::size_t zlib_size = sizeof kZlibHeader + deflated + sizeof trailer;
    const std::size_t idat_count = (zlib_size + kIdatBytes - 1) / kIdatBytes;

    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> png;
    png.reserve(sizeof kSignature + 25 + zlib_size + 12 * idat_count + 12);
    png.insert(png.end(), kSignature, kSignature + sizeof kSignature);

    std::vector<std::uint8_t> ihdr;
    put_u32(ihdr, width);
    put_u32(ihdr, height);
    // Bit depth 8, colour type 6 (RGBA), deflate, adaptive filtering, no interlace.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    std::span<const std::uint8_t> ihdr_piece[] = {ihdr};
    std::span<std::span<const std::uint8_t>> header(ihdr_piece);
    put_chunk(png, "IHDR", header, ihdr.size());

    std::span<std::span<const std::uint8_t>> rest(pieces);
    for (std::size_t left = zlib_size; left > 0;) {
      const std::size_t len = std::min(left, kIdatBytes);
      put_chunk(png, "IDAT", rest, len);
      left -= len;
    }
    std::span<std::span<const std::uint8_t>> nothing;
    put_chunk(png, "IEND", nothing, 0);
    return png;
  } catch (const std::bad_alloc&) {
    return std::unexpected("out of memory while writing PNG");
  }
}

std::size_t strips_for(std::size_t bytes, std::uint32_t height) {
  // One strip per hardware thread, none smaller than a few dozen rows or a few hundred KiB.
  std::size_t strips = std::max(1U, std::thread::hardware_concurrency());
  strips = std::min({strips, std::size_t{height} / kMinStripRows, bytes / kMinStripBytes});
  return std::max<std::size_t>(strips, 1);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(std::span<const std::uint8_t> rgba,
                                                                 std::uint32_t width,
                                                                 std::uint32_t height) {
  return encode_strips(rgba, false, width, height, strips_for(rgba.size(), height));
}

std::expected<std::vector<std::uint8_t>, std::string> encode_png_xrgb(
    std::span<const std::uint8_t> xrgb, std::uint32_t width, std::uint32_t height) {
  return encode_strips(xrgb, true, width, height, strips_for(xrgb.size(), height));
}

std::expected<std::vector<std::uint8_t>, std::string> encode_png_in_strips(
    std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
    std::size_t strips) {
  return encode_strips(rgba, false, width, height, strips);
}

}  // namespace base
