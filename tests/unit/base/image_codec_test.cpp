/*
 * Tests base::encode_png, encode_png_in_strips, encode_png_xrgb, decode_image and decode_png_rows.
 * Encoded output is checked in layers: it is decoded back, its chunks are walked with their CRCs
 * checked, and it is inflated with zlib and unfiltered by a decoder here that shares no code with
 * libpng, and by ImageMagick when present. Decoding is fed PNGs of other colour types written with
 * libpng, an interlaced PNG, JPEGs from libjpeg, and broken inputs, each of which must give a
 * non-empty error text.
 */
#include "base/image_codec.hpp"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "support/test_image.hpp"

namespace {

using base::decode_image;
using base::encode_png;
using base::encode_png_in_strips;

// Walks the chunks after the 8-byte signature: each is a 4-byte big-endian length, a 4-byte type,
// the data and a 4-byte CRC, hence the 12 added to the length. It stops once fewer than 12 bytes
// remain and checks no CRC.
std::vector<std::string> chunk_types(const std::vector<std::uint8_t>& png) {
  std::vector<std::string> types;
  for (std::size_t pos = 8; pos + 12 <= png.size();) {
    const std::uint32_t len = (std::uint32_t{png[pos]} << 24) |
                              (std::uint32_t{png[pos + 1]} << 16) |
                              (std::uint32_t{png[pos + 2]} << 8) | png[pos + 3];
    types.emplace_back(reinterpret_cast<const char*>(&png[pos + 4]), 4);
    // A length that runs past the end moves pos beyond the size, which ends the loop.
    pos += 12 + len;
  }
  return types;
}

TEST(EncodePng, RoundTripsExactly) {
  // 1x1, a tiny odd size, a width one past a power of two, and a full frame.
  for (auto [w, h] : {std::pair{1U, 1U}, {3U, 2U}, {257U, 13U}, {640U, 480U}}) {
    const auto rgba = testing_support::noise_rgba(w, h, false);
    auto png = encode_png(rgba, w, h);
    ASSERT_TRUE(png) << png.error();
    auto back = decode_image(*png);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->width, w);
    EXPECT_EQ(back->height, h);
    // Byte-for-byte equality, including alpha: the round trip may lose nothing.
    EXPECT_TRUE(back->rgba == rgba) << w << "x" << h;
  }
}

TEST(EncodePng, WritesEightBitRgbaWithoutMetadata) {
  const auto rgba = testing_support::noise_rgba(64, 48, true);
  auto png = encode_png(rgba, 64, 48);
  ASSERT_TRUE(png) << png.error();
  const auto types = chunk_types(*png);
  ASSERT_GE(types.size(), 3U);
  EXPECT_EQ(types.front(), "IHDR");
  EXPECT_EQ(types.back(), "IEND");
  for (std::size_t i = 1; i + 1 < types.size(); ++i) EXPECT_EQ(types[i], "IDAT");
  // IHDR data: width, height, bit depth, colour type, compression, filter, interlace.
  EXPECT_EQ((*png)[24], 8);
  EXPECT_EQ((*png)[25], 6);
  EXPECT_EQ((*png)[28], 0);
}

TEST(EncodePng, RefusesBadInputWithText) {
  const std::vector<std::uint8_t> four(16, 0);
  struct Case {
    std::uint32_t w, h;
    std::size_t bytes;
  };
  // A 2x2 image needs 16 bytes, so 15 and 17 are both wrong; zero width or zero height; and a size
  // whose w*h*4 exceeds even a 64-bit count.
  for (const Case c : {Case{2, 2, 15}, Case{2, 2, 17}, Case{0, 4, 0}, Case{4, 0, 0},
                       Case{0xFFFFFFFFU, 0xFFFFFFFFU, 16}}) {
    auto png = encode_png(std::span(four.data(), c.bytes), c.w, c.h);
    ASSERT_FALSE(png) << c.w << "x" << c.h;
    EXPECT_FALSE(png.error().empty());
  }
}

// PNG stores its integers big-endian.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

// The IDAT data joined, after checking every chunk's CRC and that the file ends with IEND.
std::vector<std::uint8_t> zlib_stream(const std::vector<std::uint8_t>& png) {
  std::vector<std::uint8_t> stream;
  std::size_t pos = 8;
  std::string last;
  while (pos + 12 <= png.size()) {
    const std::uint32_t len = be32(&png[pos]);
    // An overrunning length is reported, then the walk stops rather than read past the end.
    EXPECT_LE(pos + 12 + len, png.size());
    if (pos + 12 + len > png.size()) break;
    // The CRC covers the type and the data but not the length, hence the start at pos + 4 and the
    // span of 4 + len.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32_z(0, &png[pos + 4], 4 + len));
    last.assign(reinterpret_cast<const char*>(&png[pos + 4]), 4);
    EXPECT_EQ(crc, be32(&png[pos + 8 + len])) << last << " chunk at " << pos;
    if (last == "IDAT") {
      // No IDAT chunk may hold more than 1 MiB.
      EXPECT_LE(len, 1U << 20);
      stream.insert(stream.end(), &png[pos + 8], &png[pos + 8 + len]);
    }
    pos += 12 + len;
  }
  EXPECT_EQ(last, "IEND");
  // The last chunk is IEND and nothing follows it.
  EXPECT_EQ(pos, png.size());
  return stream;
}

// The filtered rows, inflated by zlib as one stream: exactly width * 4 + 1 bytes a row.
std::vector<std::uint8_t> filtered_rows(const std::vector<std::uint8_t>& png, std::uint32_t w,
                                        std::uint32_t h) {
  const std::vector<std::uint8_t> stream = zlib_stream(png);
  EXPECT_GE(stream.size(), 2U);
  if (stream.size() >= 2) {
    // 0x78 is zlib's header byte for deflate with a 32 KiB window.
    EXPECT_EQ(stream[0], 0x78);
    EXPECT_EQ(stream[1], 0x01);  // the fastest level
  }
  // Each row is one filter-type byte plus 4 bytes per pixel: a 3x2 image gives 2 * (12 + 1) = 26
  // bytes.
  const std::size_t want = std::size_t{h} * (std::size_t{w} * 4 + 1);
  // One spare byte, so a stream that inflates just one byte too long is caught by the size check
  // below.
  std::vector<std::uint8_t> raw(want + 1);
  uLongf got = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &got, stream.data(), stream.size()), Z_OK);
  EXPECT_EQ(got, want);
  raw.resize(got);
  return raw;
}

// Undoes the row filters: a decoder of our own, sharing no code with libpng.
std::vector<std::uint8_t> unfilter(const std::vector<std::uint8_t>& raw, std::uint32_t w,
                                   std::uint32_t h) {
  const std::size_t stride = std::size_t{w} * 4;
  std::vector<std::uint8_t> px(stride * h);
  // A wrong size gives an empty result, which then differs from any expected pixels.
  if (raw.size() != (stride + 1) * h) return {};
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t type = raw[y * (stride + 1)];
    const std::uint8_t* in = &raw[y * (stride + 1) + 1];
    std::uint8_t* row = &px[y * stride];
    for (std::size_t i = 0; i < stride; ++i) {
      // a is the same byte one pixel to the left, b the byte above, c the byte above-left; each is
      // zero outside the image.
      const int a = i >= 4 ? row[i - 4] : 0;
      const int b = y > 0 ? row[i - stride] : 0;
      const int c = i >= 4 && y > 0 ? row[i - stride - 4] : 0;
      int pred = 0;
      switch (type) {
        case 0:
          pred = 0;
          break;
        case 1:
          pred = a;
          break;
        case 2:
          pred = b;
          break;
        case 3:
          // Average rounds down; a + b is at most 510, so int is wide enough.
          pred = (a + b) / 2;
          break;
        case 4: {
          // Paeth picks the neighbour nearest to p = a + b - c, with ties going to a, then b:
          // a=10, b=20, c=15 gives p=15, pa=5, pb=5, pc=0, so c.
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default:
          ADD_FAILURE() << "filter type " << int{type} << " in row " << y;
          return {};
      }
      // The cast wraps the sum modulo 256, as PNG filtering requires.
      row[i] = static_cast<std::uint8_t>(in[i] + pred);
    }
  }
  return px;
}

TEST(EncodePng, StripsJoinIntoOneStreamWhateverTheCut) {
  struct Case {
    std::uint32_t w, h;
    std::size_t strips;
  };
  // Heights that the strips do not divide, one row, one column, more strips than rows.
  for (const Case c : {Case{5, 7, 3}, Case{64, 200, 7}, Case{257, 131, 8}, Case{1, 300, 8},
                       Case{300, 1, 8}, Case{1, 1, 4}, Case{9, 10, 1000}, Case{33, 129, 2}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " in " +
                 std::to_string(c.strips) + " strips");
    const auto rgba = testing_support::noise_rgba(c.w, c.h, false);
    // A single strip is the reference that every cut is compared with.
    auto whole = encode_png_in_strips(rgba, c.w, c.h, 1);
    auto cut = encode_png_in_strips(rgba, c.w, c.h, c.strips);
    ASSERT_TRUE(whole) << whole.error();
    ASSERT_TRUE(cut) << cut.error();
    auto back = decode_image(*cut);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->width, c.w);
    EXPECT_EQ(back->height, c.h);
    EXPECT_TRUE(back->rgba == rgba);
    // Every row picks the same filter against the same row above, wherever the strips end.
    const auto raw = filtered_rows(*cut, c.w, c.h);
    // Identical filtered rows show that strip boundaries change neither the chosen filter nor the
    // row used as the row above.
    EXPECT_TRUE(raw == filtered_rows(*whole, c.w, c.h));
    EXPECT_TRUE(unfilter(raw, c.w, c.h) == rgba);
  }
}

TEST(EncodePng, OneRowAndOneColumnImagesRoundTrip) {
  // 70000 rows is more than a 16-bit count holds; 2x1 is the smallest case with a left neighbour.
  for (auto [w, h] : {std::pair{1U, 5000U}, {5000U, 1U}, {1U, 70000U}, {2U, 1U}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const auto rgba = testing_support::noise_rgba(w, h, false);
    auto png = encode_png(rgba, w, h);
    ASSERT_TRUE(png) << png.error();
    auto back = decode_image(*png);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->width, w);
    EXPECT_EQ(back->height, h);
    EXPECT_TRUE(back->rgba == rgba);
    EXPECT_TRUE(unfilter(filtered_rows(*png, w, h), w, h) == rgba);
  }
}

TEST(EncodePng, CapturedXrgbGivesTheSamePngAsItsRgba) {
  // Sizes that make one strip and several; threads encoding at once share the codec's buffers.
  for (auto [w, h] : {std::pair{37U, 11U}, {1920U, 1080U}, {1001U, 777U}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const auto rgba = testing_support::noise_rgba(w, h, true);
    std::vector<std::uint8_t> xrgb(rgba.size());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      // The unused byte is anything the server left there.
      const std::uint32_t word = (std::uint32_t{static_cast<std::uint8_t>(i * 7)} << 24) |
                                 (std::uint32_t{rgba[i]} << 16) |
                                 (std::uint32_t{rgba[i + 1]} << 8) | rgba[i + 2];
      std::memcpy(xrgb.data() + i, &word, 4);
    }
    // The plain RGBA encoding is the reference; each encode_png_xrgb result must match it byte for
    // byte, so the unused byte never reaches the output.
    const auto want = encode_png(rgba, w, h);
    ASSERT_TRUE(want) << want.error();
    std::vector<std::expected<std::vector<std::uint8_t>, std::string>> got(4);
    {
      std::vector<std::jthread> threads;
      // Four threads encode the same input at once; leaving the block joins them before the
      // results are read.
      for (auto& g : got) threads.emplace_back([&] { g = base::encode_png_xrgb(xrgb, w, h); });
    }
    for (const auto& g : got) {
      ASSERT_TRUE(g) << g.error();
      EXPECT_TRUE(*g == *want);
    }
  }
}

TEST(EncodePng, ChoosesEachRowsFilterByItsCost) {
  const std::uint32_t w = 97, h = 300;
  // Every row the same noise: from the second row on, Up leaves nothing but zeros, also in
  // the first row of every strip.
  auto repeated = testing_support::noise_rgba(w, 1, false);
  std::vector<std::uint8_t> rows;
  for (std::uint32_t y = 0; y < h; ++y) rows.insert(rows.end(), repeated.begin(), repeated.end());
  // All zeros: every filter costs nothing and the tie goes to None.
  const std::vector<std::uint8_t> zeros(std::size_t{w} * h * 4, 0);
  for (std::size_t strips : {1, 4, 7}) {
    auto png = encode_png_in_strips(rows, w, h, strips);
    ASSERT_TRUE(png) << png.error();
    const auto raw = filtered_rows(*png, w, h);
    for (std::uint32_t y = 1; y < h; ++y)
      ASSERT_EQ(raw[y * (w * 4 + 1)], 2) << "row " << y << ", " << strips << " strips";

    auto flat = encode_png_in_strips(zeros, w, h, strips);
    ASSERT_TRUE(flat) << flat.error();
    const auto flat_raw = filtered_rows(*flat, w, h);
    for (std::uint32_t y = 0; y < h; ++y)
      ASSERT_EQ(flat_raw[y * (w * 4 + 1)], 0) << "row " << y << ", " << strips << " strips";
  }
}

// ImageMagick's reading of a PNG file as raw 8-bit RGBA, or nothing when it fails.
std::vector<std::uint8_t> decode_with_imagemagick(const std::vector<std::uint8_t>& png) {
  const std::string path =
      ::testing::TempDir() + "encode_png_" + std::to_string(::getpid()) + ".png";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  std::vector<std::uint8_t> out;
  // The png: prefix fixes the reader, and rgba:- writes raw 8-bit RGBA to standard output; errors
  // are discarded.
  const std::string command = "convert 'png:" + path + "' -depth 8 rgba:- 2>/dev/null";
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::uint8_t buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.insert(out.end(), buffer, buffer + n);
    // A non-zero exit drops any partial output, so the size check that follows fails.
    if (::pclose(pipe) != 0) out.clear();
  }
  std::remove(path.c_str());
  return out;
}

TEST(EncodePng, LargeNoisyImageDecodesTheSameEverywhere) {
  // Incompressible, so the stream spans many IDAT chunks; 1029 rows split unevenly.
  const std::uint32_t w = 1531, h = 1029;
  const auto rgba = testing_support::noise_rgba(w, h, false);
  auto png = encode_png(rgba, w, h);
  ASSERT_TRUE(png) << png.error();
  const auto types = chunk_types(*png);
  // About 6.3 MB of incompressible data cannot fit under the 1 MiB cap per IDAT, so there must be
  // several chunks.
  EXPECT_GT(std::count(types.begin(), types.end(), "IDAT"), 1);

  auto by_libpng = decode_image(*png);
  ASSERT_TRUE(by_libpng) << by_libpng.error();
  EXPECT_TRUE(by_libpng->rgba == rgba);
  EXPECT_TRUE(unfilter(filtered_rows(*png, w, h), w, h) == rgba);

  if (std::system("command -v convert >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ImageMagick's convert is not installed";
  const auto by_imagemagick = decode_with_imagemagick(*png);
  ASSERT_EQ(by_imagemagick.size(), rgba.size());
  EXPECT_TRUE(by_imagemagick == rgba);
}

TEST(DecodeImage, GarbageGivesAnErrorText) {
  const auto good = *encode_png(testing_support::noise_rgba(32, 32, false), 32, 32);
  std::vector<std::uint8_t> truncated(good.begin(),
                                      good.begin() + static_cast<long>(good.size() / 2));
  std::vector<std::uint8_t> bad_crc = good;
  // Flipping bits in a byte in the middle of the file leaves some chunk's CRC wrong.
  bad_crc[good.size() / 2] ^= 0x55;
  std::vector<std::uint8_t> png_junk = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                        1,    2,   3,   4,   5,    6,    7};
  std::vector<std::uint8_t> jpeg_junk = {0xFF, 0xD8, 0xFF, 0xE0, 0, 3, 9, 9, 9};
  // Empty input, a GIF signature, half a PNG, a bad CRC, a PNG signature followed by junk, and a
  // JPEG start followed by junk.
  for (const auto& bytes :
       {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a'},
        truncated, bad_crc, png_junk, jpeg_junk}) {
    auto image = decode_image(bytes);
    ASSERT_FALSE(image) << "decoded " << bytes.size() << " bytes";
    EXPECT_FALSE(image.error().empty());
  }
}

// PNGs of other colour types and depths, written with libpng's simplified API.
std::vector<std::uint8_t> write_png(std::uint32_t format, std::uint32_t w, std::uint32_t h,
                                    const void* pixels, const void* colormap = nullptr,
                                    std::uint32_t colormap_entries = 0) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = format;
  image.colormap_entries = colormap_entries;
  png_alloc_size_t size = 0;
  // The first call, with a null buffer, only reports the size needed; the second writes into a
  // buffer of that size.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colormap));
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, colormap));
  out.resize(size);
  return out;
}

TEST(DecodeImage, ExpandsEveryPngKindToRgba) {
  const std::uint8_t gray[] = {0, 128, 255, 7};
  const std::uint8_t gray_alpha[] = {10, 20, 30, 40};
  const std::uint8_t rgb[] = {1, 2, 3, 250, 251, 252};
  // 16-bit linear samples: full, half, zero, and full alpha.
  const std::uint16_t rgba16[] = {0xFFFF, 0x8000, 0x0000, 0xFFFF};
  const std::uint8_t indexes[] = {1, 0, 1};
  const std::uint8_t palette[] = {9, 8, 7, 0, 200, 100, 50, 255};  // RGBA entries
  struct Case {
    const char* what;
    std::vector<std::uint8_t> png;
    std::uint32_t w, h;
    std::vector<std::uint8_t> rgba;
  };
  const Case cases[] = {
      {"gray",
       write_png(PNG_FORMAT_GRAY, 2, 2, gray),
       2,
       2,
       {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255, 7, 7, 7, 255}},
      {"gray+alpha",
       write_png(PNG_FORMAT_GA, 2, 1, gray_alpha),
       2,
       1,
       {10, 10, 10, 20, 30, 30, 30, 40}},
      {"rgb", write_png(PNG_FORMAT_RGB, 2, 1, rgb), 2, 1, {1, 2, 3, 255, 250, 251, 252, 255}},
      {"rgba16", write_png(PNG_FORMAT_LINEAR_RGB_ALPHA, 1, 1, rgba16), 1, 1, {255, 128, 0, 255}},
      {"palette",
       write_png(PNG_FORMAT_RGBA_COLORMAP, 3, 1, indexes, palette, 2),
       3,
       1,
       {200, 100, 50, 255, 9, 8, 7, 0, 200, 100, 50, 255}},
  };
  for (const Case& c : cases) {
    auto image = decode_image(c.png);
    ASSERT_TRUE(image) << c.what << ": " << image.error();
    EXPECT_EQ(image->width, c.w) << c.what;
    EXPECT_EQ(image->height, c.h) << c.what;
    // The expected vector of this case is not used; only the values that survive gamma exactly are
    // checked.
    if (std::string(c.what) == "rgba16") {
      // Linear 16-bit data is stored gamma-free; only the extremes are exact after stripping.
      EXPECT_EQ(image->rgba[0], 255);
      EXPECT_EQ(image->rgba[2], 0);
      EXPECT_EQ(image->rgba[3], 255);
    } else {
      EXPECT_EQ(image->rgba, c.rgba) << c.what;
    }
  }
}

// A JPEG written with libjpeg: components 3 (RGB) or 1 (grey), quality 100.
std::vector<std::uint8_t> write_jpeg(const std::vector<std::uint8_t>& pixels, std::uint32_t w,
                                     std::uint32_t h, int components) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = components;
  cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  // Quality 100, with TRUE forcing baseline quantisation tables.
  jpeg_set_quality(&cinfo, 100, TRUE);
  // Full-resolution chroma, so colour does not bleed across the blocks' edges.
  cinfo.comp_info[0].h_samp_factor = 1;
  cinfo.comp_info[0].v_samp_factor = 1;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < h) {
    JSAMPROW row =
        const_cast<std::uint8_t*>(&pixels[std::size_t{cinfo.next_scanline} * w * components]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  // jpeg_mem_dest allocated the buffer with malloc; it is freed once its bytes are copied.
  std::free(buffer);
  return out;
}

TEST(DecodeImage, DecodesJpegToOpaqueRgba) {
  // Flat 16x16 blocks of colour survive quality-100 JPEG almost unchanged.
  const std::uint32_t w = 48, h = 32;
  const std::uint8_t colours[][3] = {{220, 30, 40},   {20, 200, 60}, {30, 40, 210},
                                     {250, 250, 250}, {5, 5, 5},     {128, 64, 192}};
  std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3);
  std::vector<std::uint8_t> grey(std::size_t{w} * h);
  // 16-pixel blocks on 48x32 give 3 columns and 2 rows: pixel (20, 17) picks colours[1 * 3 + 1],
  // which is {5, 5, 5}.
  auto colour_at = [&](std::uint32_t x, std::uint32_t y) { return colours[(y / 16) * 3 + x / 16]; };
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::copy_n(colour_at(x, y), 3, &rgb[(std::size_t{y} * w + x) * 3]);
      // The grey image uses each colour's red value.
      grey[std::size_t{y} * w + x] = colour_at(x, y)[0];
    }
  }
  for (int components : {3, 1}) {
    auto image = decode_image(write_jpeg(components == 3 ? rgb : grey, w, h, components));
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ(image->width, w);
    ASSERT_EQ(image->height, h);
    ASSERT_EQ(image->rgba.size(), std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint8_t* p = &image->rgba[(std::size_t{y} * w + x) * 4];
        for (int c = 0; c < 3; ++c) {
          const int want = colour_at(x, y)[components == 3 ? c : 0];
          // A tolerance of 6 allows for JPEG rounding on flat blocks; grey output must repeat the
          // single value in all three channels.
          ASSERT_NEAR(p[c], want, 6) << components << " components at " << x << "," << y;
        }
        ASSERT_EQ(p[3], 255);
      }
    }
  }
}

TEST(DecodeImage, CutOffJpegIsAnError) {
  std::vector<std::uint8_t> rgb(64 * 64 * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i)
    rgb[i] =
        static_cast<std::uint8_t>(testing_support::pixel_hash(static_cast<std::uint32_t>(i), 1));
  auto jpeg = write_jpeg(rgb, 64, 64, 3);
  ASSERT_TRUE(decode_image(jpeg));
  // Keeps the first two-thirds, cutting off the scan data and the end marker.
  jpeg.resize(jpeg.size() * 2 / 3);
  auto image = decode_image(jpeg);
  ASSERT_FALSE(image);
  EXPECT_FALSE(image.error().empty());
}

// An interlaced (Adam7) RGB PNG through libpng's own writer, whose rows come in seven passes.
std::vector<std::uint8_t> write_interlaced_rgb(const std::vector<std::uint8_t>& rgb,
                                               std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  // Adam7 makes libpng deliver rows in seven passes, which the decoder must reassemble.
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_bytep> rows(h);
  for (std::uint32_t y = 0; y < h; ++y)
    rows[y] = const_cast<png_bytep>(&rgb[std::size_t{y} * w * 3]);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The rows as decode_png_rows hands them, joined into one picture.
std::expected<std::vector<std::uint8_t>, std::string> rows_of(const std::vector<std::uint8_t>& png,
                                                              std::uint32_t* w, std::uint32_t* h) {
  std::vector<std::uint8_t> picture;
  std::uint32_t next = 0;
  // decode_png_rows first calls the size callback, which may refuse with a message, then calls the
  // row callback once for each row.
  auto done = base::decode_png_rows(
      png,
      [&](std::uint32_t width, std::uint32_t height) -> std::optional<std::string> {
        *w = width;
        *h = height;
        picture.resize(std::size_t{width} * height * 4);
        return std::nullopt;
      },
      [&](std::uint32_t y, const std::uint8_t* row) {
        // Rows must arrive top to bottom, exactly once each, even from the interlaced file.
        EXPECT_EQ(y, next++) << "rows out of order";
        std::memcpy(&picture[std::size_t{y} * *w * 4], row, std::size_t{*w} * 4);
      });
  if (!done) return std::unexpected(done.error());
  // Every row must have been delivered.
  EXPECT_EQ(next, *h) << "rows missing";
  return picture;
}

TEST(DecodePngRows, GivesEveryKindInCairosOrderAsTheWholeDecodeDoes) {
  const std::uint8_t gray[] = {0, 128, 255, 7};
  const std::uint8_t gray_alpha[] = {10, 20, 30, 40};
  const std::uint8_t indexes[] = {1, 0, 1};
  const std::uint8_t palette[] = {9, 8, 7, 0, 200, 100, 50, 255};
  const auto noise = testing_support::noise_rgba(301, 97, true);
  std::vector<std::uint8_t> rgb;
  // Drops the fourth byte of each pixel to get packed RGB for the interlaced writer.
  for (std::size_t i = 0; i < noise.size(); i += 4) rgb.insert(rgb.end(), &noise[i], &noise[i + 3]);
  const struct {
    const char* what;
    std::vector<std::uint8_t> png;
  } cases[] = {
      {"gray", write_png(PNG_FORMAT_GRAY, 2, 2, gray)},
      {"gray+alpha", write_png(PNG_FORMAT_GA, 2, 1, gray_alpha)},
      {"palette with alpha", write_png(PNG_FORMAT_RGBA_COLORMAP, 3, 1, indexes, palette, 2)},
      {"rgba, many chunks", *encode_png(noise, 301, 97)},
      {"interlaced rgb", write_interlaced_rgb(rgb, 301, 97)},
  };
  for (const auto& c : cases) {
    auto whole = decode_image(c.png);
    ASSERT_TRUE(whole) << c.what << ": " << whole.error();
    std::uint32_t w = 0, h = 0;
    auto rows = rows_of(c.png, &w, &h);
    ASSERT_TRUE(rows) << c.what << ": " << rows.error();
    ASSERT_EQ(w, whole->width) << c.what;
    ASSERT_EQ(h, whole->height) << c.what;
    // B, G, R and an opaque fourth byte, whatever the alpha was.
    std::vector<std::uint8_t> want(whole->rgba.size());
    for (std::size_t i = 0; i < want.size(); i += 4) {
      // For example, RGBA (1, 2, 3, 4) becomes (3, 2, 1, 255).
      want[i] = whole->rgba[i + 2];
      want[i + 1] = whole->rgba[i + 1];
      want[i + 2] = whole->rgba[i];
      want[i + 3] = 0xFF;
    }
    EXPECT_TRUE(*rows == want) << c.what;
  }
}

TEST(DecodePngRows, ARefusedSizeOrABrokenStreamIsAnError) {
  const auto noise = testing_support::noise_rgba(64, 64, false);
  const auto png = *encode_png(noise, 64, 64);
  int rows = 0;
  // A refusing size callback: its message comes back unchanged and no row is delivered.
  auto refused = base::decode_png_rows(
      png, [](std::uint32_t, std::uint32_t) { return std::optional<std::string>("too wide"); },
      [&](std::uint32_t, const std::uint8_t*) { ++rows; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "too wide");
  EXPECT_EQ(rows, 0);

  const std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
  std::uint32_t w = 0, h = 0;
  EXPECT_FALSE(rows_of(cut, &w, &h));
  // Three bytes of a GIF signature are not a PNG, so decoding fails before any callback.
  EXPECT_FALSE(base::decode_png_rows(
      std::vector<std::uint8_t>{'G', 'I', 'F'},
      [](auto, auto) { return std::optional<std::string>(); }, [](auto, auto) {}));
}

}  // namespace
