// The clipboard as another program reads it: xclip on the same X server.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <zlib.h>

#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "gui_support.hpp"
#include "shell/linux/plugins/clipboard_plugin.hpp"
#include "shell/plugins.hpp"
#include "test_permissions.hpp"

namespace {

using namespace testing_support;

// Runs xclip as a separate client of the same X server, through run_pumping, so that this process
// keeps serving the selection while xclip waits for it. stderr is dropped, and a nonzero exit
// fails the test, but whatever output there was is still returned.
std::string read_clipboard(const std::string& target) {
  auto r = run_pumping("xclip -selection clipboard -t " + target + " -o 2>/dev/null");
  EXPECT_EQ(r.status, 0) << "xclip -t " << target;
  return r.out;
}

// A small image whose pixels all differ, alpha included.
std::vector<std::uint8_t> test_rgba(int w, int h) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Four bytes per pixel in row-major RGBA order, the same layout pixels_of produces. The
      // sizes used stay within a byte: at 9x4 the largest red is 8*20=160 and alpha falls only to
      // 255-80=175.
      rgba.insert(rgba.end(),
                  {static_cast<std::uint8_t>(x * 20), static_cast<std::uint8_t>(y * 30),
                   static_cast<std::uint8_t>(x + y), static_cast<std::uint8_t>(255 - x * 10)});
    }
  }
  return rgba;
}

// Flattens a pixbuf back to tight RGBA so it can be compared with test_rgba. Rows are addressed
// through the rowstride, which may be wider than width times channels, and a three-channel pixbuf
// gets alpha 255.
std::vector<std::uint8_t> pixels_of(GdkPixbuf* pixbuf) {
  std::vector<std::uint8_t> out;
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* p = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const guchar* px = p + y * stride + x * channels;
      out.insert(out.end(), {px[0], px[1], px[2], channels == 4 ? px[3] : std::uint8_t(255)});
    }
  }
  return out;
}

// Decodes the bytes strictly as PNG. Returns a pixbuf the caller must unref, or nullptr when the
// loader rejects the data on close.
GdkPixbuf* decode_png(const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                          nullptr);
  const bool ok = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns the pixbuf it hands out, so an extra reference is taken before the loader is
  // released below.
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

// A signature, a header that claims the size, one small compressed row and the end: the kind
// of file that costs nothing to send and, decoded without a limit, gigabytes to read.
std::string be32(std::uint32_t v) {
  // Big-endian, most significant byte first: 20000 gives the bytes 0x00, 0x00, 0x4E, 0x20.
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string claimed_size_png(std::uint32_t w, std::uint32_t h) {
  // One PNG chunk: the data length, then type and data, then a CRC-32 computed over type and data
  // only.
  auto chunk = [](const char* type, const std::string& data) {
    std::string body = std::string(type, 4) + data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc);
  };
  // Width and height as claimed, then bit depth 8, colour type 6 (RGBA), and zero for the
  // compression, filter and interlace methods.
  const std::string header = be32(w) + be32(h) + std::string{8, 6, 0, 0, 0};
  // One 64-byte row of zeros is all the image data there is. A full decode at 20000x20000 would
  // need 20000*20000*4 bytes, about 1.6 GB, so only a check on the header's size keeps it cheap.
  std::string row(64, '\0');
  std::string packed(compressBound(row.size()), '\0');
  uLongf packed_size = packed.size();
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
            reinterpret_cast<const Bytef*>(row.data()), row.size(), 9);
  packed.resize(packed_size);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) +
         chunk("IEND", "");
}

std::string encode_png(const std::vector<std::uint8_t>& rgba, int w, int h) {
  // The pixbuf reads rgba in place, with a rowstride of w*4 and no destroy function, so rgba has
  // to outlive it; it is unreffed before returning.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, w, h,
                                               w * 4, nullptr, nullptr);
  gchar* buf = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buf, &size, "png", nullptr, nullptr);
  std::string out(buf, size);
  g_free(buf);
  g_object_unref(pixbuf);
  return out;
}

TEST(Clipboard, TextReachesOtherPrograms) {
  REQUIRE_DISPLAY();
  shell::linux_backend::GtkClipboardService clipboard;
  ASSERT_TRUE(clipboard.write_text("https://i.zevrik.app/ab12 — Görsel ✓"));
  EXPECT_EQ(read_clipboard("UTF8_STRING"), "https://i.zevrik.app/ab12 — Görsel ✓");
}

TEST(Clipboard, RgbaImageIsOfferedAsPng) {
  REQUIRE_DISPLAY();
  shell::linux_backend::GtkClipboardService clipboard;
  const auto rgba = test_rgba(7, 5);
  ASSERT_TRUE(clipboard.write_image(rgba, 7, 5));
  // TARGETS lists what the owner offers, and image/png has to be among them before its bytes are
  // fetched and decoded.
  EXPECT_NE(read_clipboard("TARGETS").find("image/png"), std::string::npos);
  GdkPixbuf* read = decode_png(read_clipboard("image/png"));
  ASSERT_NE(read, nullptr) << "the clipboard's image/png is not a PNG";
  EXPECT_EQ(gdk_pixbuf_get_width(read), 7);
  EXPECT_EQ(gdk_pixbuf_get_height(read), 5);
  // Exact equality, alpha included, so any premultiplication or lost channel on the way shows up.
  EXPECT_EQ(pixels_of(read), rgba);
  g_object_unref(read);
}

TEST(Clipboard, PagePngBytesComeBackPixelForPixel) {
  REQUIRE_DISPLAY();
  // Through the page operation, as the editor's copy sends it.
  shell::Plugin plugin = shell::clipboard_plugin();
  const auto rgba = test_rgba(9, 4);
  const std::string png = encode_png(rgba, 9, 4);
  RecordedCall c("plugin:clipboard|write_image", shell::RawBody{{png.begin(), png.end()}, {}});
  // init installs the clipboard service on the app, checked right after, so it has to run before
  // any operation.
  plugin.init(bare_app());
  EXPECT_NE(bare_app().platform().clipboard, nullptr);
  plugin.operations.at("write_image")(bare_app(), c.call);
  // The main loop is pumped while waiting, so an answer delivered through it can arrive; "null" is
  // the success answer.
  pump_until([&] { return c.answered(); }, std::chrono::seconds(20));
  ASSERT_EQ(c.text(), "null");
  GdkPixbuf* read = decode_png(read_clipboard("image/png"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(pixels_of(read), rgba);
  g_object_unref(read);
}

TEST(Clipboard, RefusesBadImagesAndKeepsTheContent) {
  REQUIRE_DISPLAY();
  shell::linux_backend::GtkClipboardService clipboard;
  ASSERT_TRUE(clipboard.write_text("kept"));
  const std::string not_png = "GIF89a not a png at all";
  auto r =
      clipboard.write_png({reinterpret_cast<const std::uint8_t*>(not_png.data()), not_png.size()});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid PNG image: not a PNG");
  // A 2x2 RGBA image needs 2*2*4 = 16 bytes, so 10 bytes are refused, and the message carries both
  // the size and the byte count.
  auto sized = clipboard.write_image(std::vector<std::uint8_t>(10, 0), 2, 2);
  ASSERT_FALSE(sized);
  EXPECT_EQ(sized.error(), "invalid image: 2x2 with 10 bytes");
  EXPECT_FALSE(clipboard.write_image({}, 0, 0));
  EXPECT_EQ(read_clipboard("UTF8_STRING"), "kept");
}

// A few bytes that claim a picture of 20000 x 20000, as a page may send them: refused by the
// pixel limit that every decode has, answered from the runtime (not the event loop), and the
// clipboard keeps what it held.
TEST(Clipboard, APageImagePastThePixelLimitIsRefusedOffTheEventLoop) {
  REQUIRE_DISPLAY();
  shell::Plugin plugin = shell::clipboard_plugin();
  plugin.init(bare_app());
  ASSERT_TRUE(bare_app().platform().clipboard->write_text("kept"));
  const std::string png = claimed_size_png(20000, 20000);
  ASSERT_LT(png.size(), 100U);
  // Held by a shared_ptr and captured by the callback, so it lives as long as either side does;
  // the callback records which thread answered along with the reply.
  auto answer = std::make_shared<std::promise<std::pair<std::thread::id, shell::Reply>>>();
  shell::CommandCall call("plugin:clipboard|write_image",
                          shell::RawBody{{png.begin(), png.end()}, {}}, "overlay-0",
                          [answer](shell::Reply r) {
                            answer->set_value({std::this_thread::get_id(), std::move(r)});
                          });
  plugin.operations.at("write_image")(bare_app(), call);
  auto future = answer->get_future();
  pump_until([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
             std::chrono::seconds(20));
  ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  const auto [thread, reply] = future.get();
  // The answer came from a thread other than this one, which holds the main context, so the
  // refused decode did not run on the event loop.
  EXPECT_TRUE(thread != std::this_thread::get_id());
  EXPECT_EQ(reply.json, "\"invalid PNG image: PNG image too large: 20000x20000\"");
  EXPECT_EQ(read_clipboard("UTF8_STRING"), "kept");
}

}  // namespace
