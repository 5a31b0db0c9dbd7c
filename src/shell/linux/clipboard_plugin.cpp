#include "shell/linux/clipboard_plugin.hpp"

#include <gtk/gtk.h>

#include <climits>
#include <cstring>

#include "shell/main_thread.hpp"
#include "shell/plugins.hpp"

namespace shell {

namespace linux_backend {

namespace {

GtkClipboard* system_clipboard() {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // Lets a clipboard manager keep the content after we exit.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return clipboard;
}

void set_image_on_main(GdkPixbuf* pixbuf) {
  run_on_main([pixbuf] { gtk_clipboard_set_image(system_clipboard(), pixbuf); });
}

}  // namespace

std::expected<void, std::string> GtkClipboardService::write_text(const std::string& text) {
  if (text.size() > static_cast<std::size_t>(INT_MAX))
    return std::unexpected(std::string("text too large for the clipboard"));
  run_on_main([&] {
    gtk_clipboard_set_text(system_clipboard(), text.data(), static_cast<gint>(text.size()));
  });
  return {};
}

std::expected<void, std::string> GtkClipboardService::write_image(
    const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || width > INT_MAX / 4 || height > INT_MAX / (width * 4) ||
      rgba.size() != static_cast<std::size_t>(width) * height * 4) {
    return std::unexpected("invalid image: " + std::to_string(width) + "x" +
                           std::to_string(height) + " with " + std::to_string(rgba.size()) +
                           " bytes");
  }
  auto* copy = static_cast<guchar*>(g_malloc(rgba.size()));
  std::memcpy(copy, rgba.data(), rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
      copy, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width), static_cast<int>(height),
      static_cast<int>(width * 4), [](guchar* pixels, gpointer) { g_free(pixels); }, nullptr);
  set_image_on_main(pixbuf);
  g_object_unref(pixbuf);
  return {};
}

std::expected<void, std::string> GtkClipboardService::write_png(std::span<const std::uint8_t> png) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
  if (!loader) {
    std::string text =
        std::string("cannot read PNG images: ") + (error ? error->message : "no loader");
    g_clear_error(&error);
    return std::unexpected(text);
  }
  const bool written = gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error);
  // A loader is always closed once; after a failed write its own error is of no interest.
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!pixbuf) {
    std::string text =
        std::string("invalid PNG image") + (error ? std::string(": ") + error->message : "");
    g_clear_error(&error);
    g_object_unref(loader);
    return std::unexpected(text);
  }
  set_image_on_main(pixbuf);
  g_object_unref(loader);
  return {};
}

}  // namespace linux_backend

Plugin clipboard_plugin() {
  auto service = std::make_shared<linux_backend::GtkClipboardService>();
  Plugin p{"clipboard", {}, {}};
  p.init = [service](App& app) { app.platform().clipboard = service.get(); };
  p.operations.emplace("write_text", [service](App&, CommandCall& call) {
    auto text = call.read_string("text");
    if (!text) return call.reply(Reply::fail_text(text.error()));
    auto done = service->write_text(*text);
    call.reply(done ? Reply::null() : Reply::fail_text(done.error()));
  });
  p.operations.emplace("write_image", [service](App&, CommandCall& call) {
    const RawBody* body = call.raw();
    if (!body)
      return call.reply(Reply::fail_text("write_image expects the PNG bytes as the request body"));
    auto done = service->write_png(body->bytes);
    call.reply(done ? Reply::null() : Reply::fail_text(done.error()));
  });
  return p;
}

}  // namespace shell
