#include "base/image_codec.hpp"

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace base {
namespace {

// libpng and libjpeg report errors by longjmp, so every function that calls setjmp holds only
// trivially destructible locals; buffers live in the caller's frame.

constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;  // 16384 x 16384

struct PngContext {
  const std::uint8_t* in = nullptr;
  std::size_t in_size = 0;
  std::size_t in_pos = 0;
  char error[256] = {};
};

void keep_message(char (&dst)[256], const char* msg) {
  std::snprintf(dst, sizeof dst, "%s", msg != nullptr ? msg : "unknown error");
}

[[noreturn]] void on_png_error(png_structp png, png_const_charp msg) {
  keep_message(static_cast<PngContext*>(png_get_error_ptr(png))->error, msg);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp /*png*/, png_const_charp /*msg*/) {}

void on_png_read(png_structp png, png_bytep data, std::size_t length) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  if (length > ctx->in_size - ctx->in_pos) png_error(png, "PNG data ends early");
  std::memcpy(data, ctx->in + ctx->in_pos, length);
  ctx->in_pos += length;
}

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
  png_set_expand(png);
  if (bit_depth == 16) png_set_strip_16(png);
  if ((color_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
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
  if (std::uint64_t{image.width} * image.height > kMaxPixels) {
    return std::unexpected("PNG image too large: " + std::to_string(image.width) + "x" +
                           std::to_string(image.height));
  }
  if (row_bytes != std::size_t{image.width} * 4)
    return std::unexpected("PNG rows are not 8-bit RGBA");
  image.rgba.resize(row_bytes * image.height);
  std::vector<png_bytep> rows(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) rows[y] = image.rgba.data() + y * row_bytes;
  if (!read_png_rows(reader.png(), rows.data())) return std::unexpected(std::string(ctx.error));
  return image;
}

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
  if (std::uint64_t{image.width} * image.height > kMaxPixels) {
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

// ---- Encoding: strips filtered and deflated in parallel, joined into one zlib stream ----

constexpr std::uint32_t kMaxSide = 1'000'000;  // what common decoders accept by default
constexpr std::size_t kMinStripRows = 64;
constexpr std::size_t kMinStripBytes = 256 * 1024;  // below this a thread costs more than it saves
constexpr std::size_t kBatchBytes = 64 * 1024;      // filtered rows handed to deflate at once
constexpr std::size_t kIdatBytes = 256 * 1024;

// Runs the strips of every encode; the caller takes strips of its own batch too, so a batch
// finishes even while all workers are busy with another caller's.
class StripPool {
 public:
  static StripPool& shared() {
    static StripPool pool;
    return pool;
  }

  StripPool(const StripPool&) = delete;
  StripPool& operator=(const StripPool&) = delete;

  ~StripPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    workers_.clear();  // joins
  }

  // Calls task(i) once for every i below count; returns when all calls have returned.
  template <typename Task>
  void run(std::size_t count, Task& task) {
    Batch batch{&call<Task>, &task, count, 0, 0, {}};
    std::unique_lock lock(mutex_);
    if (!workers_.empty() && count > 1) {
      pending_.push_back(&batch);
      wake_.notify_all();
    }
    while (batch.next < batch.count) {
      const std::size_t i = claim(batch);
      lock.unlock();
      task(i);
      lock.lock();
      ++batch.done;
    }
    batch.finished.wait(lock, [&] { return batch.done == batch.count; });
  }

 private:
  struct Batch {
    void (*invoke)(void*, std::size_t);
    void* task;
    std::size_t count;
    std::size_t next = 0;
    std::size_t done = 0;
    std::condition_variable finished;
  };

  template <typename Task>
  static void call(void* task, std::size_t i) {
    (*static_cast<Task*>(task))(i);
  }

  StripPool() {
    const unsigned threads = std::max(1U, std::thread::hardware_concurrency());
    workers_.reserve(threads - 1);
    for (unsigned i = 1; i < threads; ++i) workers_.emplace_back([this] { work(); });
  }

  // Under mutex_: takes the next index and retires the batch from the queue once all are taken.
  std::size_t claim(Batch& batch) {
    const std::size_t i = batch.next++;
    if (batch.next == batch.count) {
      const auto it = std::find(pending_.begin(), pending_.end(), &batch);
      if (it != pending_.end()) pending_.erase(it);
    }
    return i;
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
      if (pending_.empty()) return;
      Batch& batch = *pending_.front();
      const std::size_t i = claim(batch);
      lock.unlock();
      batch.invoke(batch.task, i);
      lock.lock();
      // The caller may free the batch as soon as it sees the last one done.
      if (++batch.done == batch.count) batch.finished.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Batch*> pending_;
  bool stopping_ = false;
  std::vector<std::jthread> workers_;  // last, so the threads start after everything else
};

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

// Buffers lent to whichever thread encodes and taken back after: one set per encode running at
// once, not one per thread that ever encoded (the runtime has many).
template <typename T>
class BufferPool {
 public:
  class Lease {
   public:
    Lease(BufferPool& pool, std::unique_ptr<T> item) : pool_(pool), item_(std::move(item)) {}
    ~Lease() { pool_.give_back(std::move(item_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    T& operator*() const { return *item_; }
    T* operator->() const { return item_.get(); }

   private:
    BufferPool& pool_;
    std::unique_ptr<T> item_;
  };

  Lease take() {
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        std::unique_ptr<T> item = std::move(free_.back());
        free_.pop_back();
        return Lease(*this, std::move(item));
      }
    }
    return Lease(*this, std::make_unique<T>());
  }

 private:
  void give_back(std::unique_ptr<T> item) {
    if (!item) return;
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(item));
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<T>> free_;
};

BufferPool<StripCoder>& coder_pool() {
  static BufferPool<StripCoder> pool;
  return pool;
}

BufferPool<std::vector<StripOutput>>& output_pool() {
  static BufferPool<std::vector<StripOutput>> pool;
  return pool;
}

// One row of native 0xXXRRGGBB words to opaque R, G, B, A bytes, with whole-word loads and
// stores so the loop vectorises.
void xrgb_row_to_rgba(const std::uint8_t* src, std::size_t pixels, std::uint8_t* dst) {
  for (std::size_t x = 0; x < pixels; ++x) {
    std::uint32_t v;
    std::memcpy(&v, src + x * 4, 4);
    const std::uint32_t rgba =
        std::endian::native == std::endian::little
            ? 0xFF000000U | (v & 0xFF00U) | ((v >> 16) & 0xFFU) | ((v & 0xFFU) << 16)
            : (v << 8) | 0xFFU;
    std::memcpy(dst + x * 4, &rgba, 4);
  }
}

// libpng's measure of a filtered row: the bytes read as signed, summed by magnitude.
inline std::uint32_t cost(std::uint8_t v) { return v < 128 ? v : 256U - v; }

inline std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const int pa = std::abs(int{b} - int{c});
  const int pb = std::abs(int{a} - int{c});
  const int pc = std::abs(int{a} + int{b} - 2 * int{c});
  return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// Each row: the first pixel (no left neighbour) and the rest, as tight loops the compiler
// vectorises. Sums are kept per block so they fit 32 bits for any width.
template <typename Residual>
std::uint64_t filtered_cost(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                            Residual residual) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < 4; ++i) total += cost(residual(cur[i], 0, prev[i], 0));
  constexpr std::size_t kBlock = 1 << 20;
  for (std::size_t start = 4; start < n; start += kBlock) {
    const std::size_t end = std::min(n, start + kBlock);
    std::uint32_t sum = 0;
    for (std::size_t i = start; i < end; ++i)
      sum += cost(residual(cur[i], cur[i - 4], prev[i], prev[i - 4]));
    total += sum;
  }
  return total;
}

template <typename Residual>
void apply_filter(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                  std::uint8_t* out, Residual residual) {
  for (std::size_t i = 0; i < 4; ++i) out[i] = residual(cur[i], 0, prev[i], 0);
  for (std::size_t i = 4; i < n; ++i) out[i] = residual(cur[i], cur[i - 4], prev[i], prev[i - 4]);
}

// x is the byte, a the one a pixel to the left, b the one above, c above-left.
constexpr auto kNone = [](std::uint8_t x, std::uint8_t, std::uint8_t, std::uint8_t) { return x; };
constexpr auto kSub = [](std::uint8_t x, std::uint8_t a, std::uint8_t, std::uint8_t) {
  return static_cast<std::uint8_t>(x - a);
};
constexpr auto kUp = [](std::uint8_t x, std::uint8_t, std::uint8_t b, std::uint8_t) {
  return static_cast<std::uint8_t>(x - b);
};
constexpr auto kAverage = [](std::uint8_t x, std::uint8_t a, std::uint8_t b, std::uint8_t) {
  return static_cast<std::uint8_t>(x - ((unsigned{a} + b) >> 1));
};
constexpr auto kPaeth = [](std::uint8_t x, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  return static_cast<std::uint8_t>(x - paeth(a, b, c));
};

// Writes the filter type byte and the row filtered with the cheapest filter; ties go to the
// simpler filter, as in libpng.
void filter_row(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                std::uint8_t* out) {
  const std::uint64_t costs[5] = {
      filtered_cost(cur, prev, n, kNone), filtered_cost(cur, prev, n, kSub),
      filtered_cost(cur, prev, n, kUp), filtered_cost(cur, prev, n, kAverage),
      filtered_cost(cur, prev, n, kPaeth)};
  const auto best = static_cast<std::uint8_t>(std::min_element(costs, costs + 5) - costs);
  out[0] = best;
  switch (best) {
    case 0:
      std::memcpy(out + 1, cur, n);
      break;
    case 1:
      apply_filter(cur, prev, n, out + 1, kSub);
      break;
    case 2:
      apply_filter(cur, prev, n, out + 1, kUp);
      break;
    case 3:
      apply_filter(cur, prev, n, out + 1, kAverage);
      break;
    default:
      apply_filter(cur, prev, n, out + 1, kPaeth);
      break;
  }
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

bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

}  // namespace

namespace {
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

std::expected<DecodedImage, std::string> decode_image(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr std::uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  if (starts_with(bytes, kPng)) return decode_png(bytes);
  if (starts_with(bytes, kJpeg)) return decode_jpeg(bytes);
  return std::unexpected("not a PNG or JPEG image");
}

}  // namespace base
