#include "shell/linux/clipboard_plugin.hpp"

#include <gtk/gtk.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "base/image_codec.hpp"
#include "shell/app.hpp"
#include "shell/main_thread.hpp"
#include "shell/plugins.hpp"

namespace shell::linux_backend {

namespace {

GtkClipboard* system_clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// Lets a clipboard manager take the content over when we exit. GTK forgets this with every
// new owner, so it follows each write.
void offer_for_storing(GtkClipboard* clipboard) {
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
}

void set_image_on_main(GdkPixbuf* pixbuf) {
  run_on_main([pixbuf] {
    GtkClipboard* clipboard = system_clipboard();
    gtk_clipboard_set_image(clipboard, pixbuf);
    offer_for_storing(clipboard);
  });
}

// The content of a picture-and-text write, owned by the clipboard until the next owner.
struct ImageAndText {
  GdkPixbuf* pixbuf;
  std::string text;
};

enum TargetKind : guint { kTextTarget = 1, kImageTarget = 2 };

void get_image_or_text(GtkClipboard*, GtkSelectionData* data, guint info, gpointer owner) {
  const auto* content = static_cast<const ImageAndText*>(owner);
  if (info == kTextTarget) {
    gtk_selection_data_set_text(data, content->text.data(),
                                static_cast<gint>(content->text.size()));
  } else {
    gtk_selection_data_set_pixbuf(data, content->pixbuf);
  }
}

void clear_image_and_text(GtkClipboard*, gpointer owner) {
  auto* content = static_cast<ImageAndText*>(owner);
  g_object_unref(content->pixbuf);
  delete content;
}

void set_image_and_text_on_main(GdkPixbuf* pixbuf, const std::string& text) {
  run_on_main([pixbuf, &text] {
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, kTextTarget);
    gtk_target_list_add_image_targets(list, kImageTarget, TRUE);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    auto* content = new ImageAndText{GDK_PIXBUF(g_object_ref(pixbuf)), text};
    GtkClipboard* clipboard = system_clipboard();
    if (gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count),
                                    get_image_or_text, clear_image_and_text, content)) {
      offer_for_storing(clipboard);
    } else {
      clear_image_and_text(clipboard, content);
    }
    gtk_target_table_free(targets, count);
    gtk_target_list_unref(list);
  });
}

// A pixbuf over a copy of the pixels, or the reason the picture is refused.
std::expected<GdkPixbuf*, std::string> pixbuf_from_rgba(const std::vector<std::uint8_t>& rgba,
                                                        std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || width > INT_MAX / 4 || height > INT_MAX / (width * 4) ||
      rgba.size() != static_cast<std::size_t>(width) * height * 4) {
    return std::unexpected("invalid image: " + std::to_string(width) + "x" +
                           std::to_string(height) + " with " + std::to_string(rgba.size()) +
                           " bytes");
  }
  auto* copy = static_cast<guchar*>(g_malloc(rgba.size()));
  std::memcpy(copy, rgba.data(), rgba.size());
  return gdk_pixbuf_new_from_data(
      copy, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width), static_cast<int>(height),
      static_cast<int>(width * 4), [](guchar* pixels, gpointer) { g_free(pixels); }, nullptr);
}

}  // namespace

std::expected<void, std::string> GtkClipboardService::write_text(const std::string& text) {
  if (text.size() > static_cast<std::size_t>(INT_MAX))
    return std::unexpected(std::string("text too large for the clipboard"));
  run_on_main([&] {
    GtkClipboard* clipboard = system_clipboard();
    gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
    offer_for_storing(clipboard);
  });
  return {};
}

std::expected<void, std::string> GtkClipboardService::write_image(
    const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
  auto pixbuf = pixbuf_from_rgba(rgba, width, height);
  if (!pixbuf) return std::unexpected(pixbuf.error());
  set_image_on_main(*pixbuf);
  g_object_unref(*pixbuf);
  return {};
}

std::expected<void, std::string> GtkClipboardService::write_image_with_text(
    const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height,
    const std::string& text) {
  if (text.size() > static_cast<std::size_t>(INT_MAX))
    return std::unexpected(std::string("text too large for the clipboard"));
  auto pixbuf = pixbuf_from_rgba(rgba, width, height);
  if (!pixbuf) return std::unexpected(pixbuf.error());
  set_image_and_text_on_main(*pixbuf, text);
  g_object_unref(*pixbuf);
  return {};
}

std::expected<void, std::string> GtkClipboardService::write_png(std::span<const std::uint8_t> png) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < sizeof kSignature ||
      std::memcmp(png.data(), kSignature, sizeof kSignature) != 0) {
    return std::unexpected(std::string("invalid PNG image: not a PNG"));
  }
  // The codec every other decode uses, with its pixel limit: a few bytes may claim any size.
  auto image = base::decode_image(png);
  if (!image) return std::unexpected("invalid PNG image: " + image.error());
  return write_image(image->rgba, image->width, image->height);
}

void store_clipboard() {
  // Waits (a nested loop, at most a few seconds) while a clipboard manager copies what we own;
  // does nothing when we own nothing or no manager runs.
  run_on_main([] { gtk_clipboard_store(system_clipboard()); });
}

}  // namespace shell::linux_backend

shell::Plugin shell::clipboard_plugin() {
  auto service = std::make_shared<linux_backend::GtkClipboardService>();
  Plugin p{"clipboard", {}, {}};
  p.init = [service](App& app) { app.platform().clipboard = service.get(); };
  p.operations.emplace("write_text", [service](App&, CommandCall& call) {
    auto text = call.read_string("text");
    if (!text) return call.reply(Reply::fail_text(text.error()));
    auto done = service->write_text(*text);
    call.reply(done ? Reply::null() : Reply::fail_text(done.error()));
  });
  p.operations.emplace("write_image", [service](App& app, CommandCall& call) {
    if (!call.raw())
      return call.reply(Reply::fail_text("write_image expects the PNG bytes as the request body"));
    // Decoding takes as long as the picture is large: on the runtime, so the event loop goes on;
    // only the clipboard's own call comes back to it.
    auto owned = std::make_shared<CommandCall>(std::move(call));
    spawn_async_task(app, [service, owned] {
      auto done = service->write_png(owned->raw()->bytes);
      owned->reply(done ? Reply::null() : Reply::fail_text(done.error()));
    });
  });
  return p;
}
