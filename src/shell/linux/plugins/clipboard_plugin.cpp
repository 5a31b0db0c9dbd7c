#include "shell/linux/plugins/clipboard_plugin.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/image_codec.hpp"
#include "shell/app.hpp"
#include "shell/linux/wayland/wayland_data_control.hpp"
#include "shell/linux/wayland/wayland_session.hpp"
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

// A Wayland compositor without data-control (mutter) takes a selection only from the client
// that holds the keyboard. GTK's own idea of that lags behind the compositor's (an overlay that
// just hid still looks active), so a copy is made at once where a window of ours looks active
// and again when one of ours next gets the keyboard (after an upload, the toast), within 30 s
// at most, so an old link does not land over what the user copied since. A copy that none of
// ours looked able to make is reported late after a few seconds (the toast then says so), and
// made after all if the keyboard still comes.
constexpr gint64 kCopyWaitUs = 30 * G_USEC_PER_SEC;
constexpr guint kLateMs = 4000;

bool holds_keyboard() {
  GList* windows = gtk_window_list_toplevels();
  bool active = false;
  for (GList* w = windows; w; w = w->next)
    active = active || gtk_window_is_active(GTK_WINDOW(w->data));
  g_list_free(windows);
  return active;
}

struct PendingCopy {
  std::function<void()> copy;
  std::function<void(bool)> outcome;
  gint64 until = 0;
  guint late_timer = 0;
  bool told_late = false;
};

PendingCopy& pending_copy() {
  static PendingCopy pending;
  return pending;
}

// The waiting copy, out of its slot and without its timer.
PendingCopy take_pending() {
  PendingCopy pending = std::exchange(pending_copy(), {});
  if (pending.late_timer) g_source_remove(pending.late_timer);
  return pending;
}

gboolean on_late(gpointer) {
  PendingCopy& pending = pending_copy();
  pending.late_timer = 0;
  pending.told_late = true;
  if (pending.outcome) pending.outcome(false);
  return G_SOURCE_REMOVE;
}

// The copy stays for the focus-ins of the next moment too: a program that takes the keyboard
// for an instant (a clipboard reader's own surface) may hold it when our request arrives, and
// gives it back at once.
constexpr gint64 kCopyAgainUs = 3 * G_USEC_PER_SEC;

gboolean on_focus_in(GSignalInvocationHint*, guint, const GValue*, gpointer) {
  PendingCopy& pending = pending_copy();
  const gint64 now = g_get_monotonic_time();
  if (!pending.copy || now >= pending.until) {
    (void)take_pending();
    return TRUE;
  }
  pending.copy();
  if (pending.late_timer) g_source_remove(std::exchange(pending.late_timer, 0));
  if (std::exchange(pending.told_late, false) && pending.outcome) pending.outcome(true);
  pending.until = std::min(pending.until, now + kCopyAgainUs);
  return TRUE;
}

void copy_when_focused(std::function<void()> copy, std::function<void(bool)> outcome) {
  if (!on_wayland()) {
    copy();
    return;
  }
  static const gulong hook = g_signal_add_emission_hook(
      g_signal_lookup("focus-in-event", GTK_TYPE_WIDGET), 0, on_focus_in, nullptr, nullptr);
  (void)hook;
  // A later copy replaces the waiting one, whose outcome no longer matters.
  (void)take_pending();
  const bool ours = holds_keyboard();
  if (ours) copy();
  pending_copy() = {std::move(copy), std::move(outcome), g_get_monotonic_time() + kCopyWaitUs};
  if (!ours) pending_copy().late_timer = g_timeout_add(kLateMs, on_late, nullptr);
}

// A reference that a waiting copy keeps, and lets go of also when a later copy replaces it.
std::shared_ptr<GdkPixbuf> hold(GdkPixbuf* pixbuf) {
  return {GDK_PIXBUF(g_object_ref(pixbuf)), g_object_unref};
}

std::shared_ptr<const std::string> png_of(GdkPixbuf* pixbuf) {
  gchar* buffer = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) return nullptr;
  auto png = std::make_shared<const std::string>(buffer, size);
  g_free(buffer);
  return png;
}

// The selection through data-control, when the compositor has it; false otherwise.
bool set_by_data_control(GdkPixbuf* pixbuf, const std::string* text) {
  std::vector<ClipboardForm> forms;
  if (text) forms.push_back({text_mime_types(), std::make_shared<const std::string>(*text)});
  if (pixbuf) {
    auto png = png_of(pixbuf);
    if (!png) return false;
    forms.push_back({{"image/png"}, std::move(png)});
  }
  return set_selection_by_data_control(std::move(forms));
}

void set_image_on_main(GdkPixbuf* pixbuf, std::function<void(bool)> outcome) {
  run_on_main([pixbuf, &outcome] {
    if (set_by_data_control(pixbuf, nullptr)) return;
    copy_when_focused(
        [held = hold(pixbuf)] {
          GtkClipboard* clipboard = system_clipboard();
          gtk_clipboard_set_image(clipboard, held.get());
          offer_for_storing(clipboard);
        },
        std::move(outcome));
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

void set_image_and_text_by_gtk(GdkPixbuf* pixbuf, const std::string& text) {
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, kTextTarget);
  gtk_target_list_add_image_targets(list, kImageTarget, TRUE);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  auto* content = new ImageAndText{GDK_PIXBUF(g_object_ref(pixbuf)), text};
  GtkClipboard* clipboard = system_clipboard();
  if (gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), get_image_or_text,
                                  clear_image_and_text, content)) {
    offer_for_storing(clipboard);
  } else {
    clear_image_and_text(clipboard, content);
  }
  gtk_target_table_free(targets, count);
  gtk_target_list_unref(list);
}

void set_image_and_text_on_main(GdkPixbuf* pixbuf, const std::string& text,
                                std::function<void(bool)> outcome) {
  run_on_main([pixbuf, &text, &outcome] {
    if (set_by_data_control(pixbuf, &text)) return;
    copy_when_focused([held = hold(pixbuf), text] { set_image_and_text_by_gtk(held.get(), text); },
                      std::move(outcome));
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

void GtkClipboardService::report_late_copies(std::function<void(bool made)> outcome) {
  std::lock_guard lock(mutex_);
  outcome_ = std::move(outcome);
}

std::function<void(bool)> GtkClipboardService::late_outcome() const {
  std::lock_guard lock(mutex_);
  return outcome_;
}

std::expected<void, std::string> GtkClipboardService::write_text(const std::string& text) {
  return write_text(text, late_outcome());
}

std::expected<void, std::string> GtkClipboardService::write_text(
    const std::string& text, std::function<void(bool)> outcome) {
  if (text.size() > static_cast<std::size_t>(INT_MAX))
    return std::unexpected(std::string("text too large for the clipboard"));
  run_on_main([&] {
    if (set_by_data_control(nullptr, &text)) return;
    copy_when_focused(
        [text] {
          GtkClipboard* clipboard = system_clipboard();
          gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
          offer_for_storing(clipboard);
        },
        std::move(outcome));
  });
  return {};
}

std::expected<void, std::string> GtkClipboardService::write_image(
    const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
  return write_image(rgba, width, height, late_outcome());
}

std::expected<void, std::string> GtkClipboardService::write_image(
    const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height,
    std::function<void(bool)> outcome) {
  auto pixbuf = pixbuf_from_rgba(rgba, width, height);
  if (!pixbuf) return std::unexpected(pixbuf.error());
  set_image_on_main(*pixbuf, std::move(outcome));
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
  set_image_and_text_on_main(*pixbuf, text, late_outcome());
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
  return write_image(image->rgba, image->width, image->height, nullptr);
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
    auto done = service->write_text(*text, nullptr);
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
