/*
 * Puts the clipboard content on the Wayland selection through wlr-data-control, on GDK's own
 * connection. globals() binds the manager once and makes a device for GDK's seat.
 * set_selection_by_data_control wraps the forms in a heap Source, offers each of their MIME types
 * and makes that source the selection. The compositor then calls send for each paste, which writes
 * the matching bytes on a detached thread, and calls cancelled when the selection passes
 * elsewhere, which frees the Source; offers from other clients are destroyed as they arrive.
 */
#include "shell/linux/wayland/wayland_data_control.hpp"

#include <fcntl.h>
#include <gdk/gdkwayland.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <wlr-data-control-unstable-v1-client.h>

#include "shell/linux/wayland/wayland_session.hpp"

namespace shell::linux_backend {

namespace {

// Owned by its listener: it lives from set_selection_by_data_control until cancelled, since a
// paste may ask for any of its forms at any time before then.
struct Source {
  zwlr_data_control_source_v1* source = nullptr;
  std::vector<ClipboardForm> forms;
};

// Writes the bytes to the reader off the main thread: a slow reader must not stall the loop.
void send(void* data, zwlr_data_control_source_v1*, const char* mime, std::int32_t fd) {
  const auto& forms = static_cast<Source*>(data)->forms;
  // The first form that lists the requested type answers, so a type listed by two forms gets the
  // earlier form's bytes.
  auto form = std::ranges::find_if(forms, [mime](const ClipboardForm& f) {
    return std::ranges::find(f.mime_types, mime) != f.mime_types.end();
  });
  if (form == forms.end()) {
    // A type no form answers to gets no bytes; closing the descriptor ends the reader's read at
    // once.
    close(fd);
    return;
  }
  // With O_NONBLOCK a full pipe would fail with EAGAIN and end the loop early; blocking writes let
  // the thread wait for a slow reader instead.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The shared_ptr copy keeps the bytes alive even when cancelled deletes the Source while this
  // write is still going.
  std::thread([fd, bytes = form->bytes] {
    std::size_t done = 0;
    while (done < bytes->size()) {
      const ssize_t n = write(fd, bytes->data() + done, bytes->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  }).detach();
}

void cancelled(void* data, zwlr_data_control_source_v1* source) {
  zwlr_data_control_source_v1_destroy(source);
  delete static_cast<Source*>(data);
}

constexpr zwlr_data_control_source_v1_listener kSourceListener{send, cancelled};

// Other owners' offers are of no use to us: each is dropped once it is announced.
void drop_offer(zwlr_data_control_offer_v1* offer) {
  if (offer) zwlr_data_control_offer_v1_destroy(offer);
}
void data_offer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}
void selection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  drop_offer(offer);
}
// data points at Globals::device, so nulling it makes later set_selection_by_data_control calls
// return false.
void finished(void* data, zwlr_data_control_device_v1* device) {
  zwlr_data_control_device_v1_destroy(device);
  *static_cast<zwlr_data_control_device_v1**>(data) = nullptr;
}
void primary_selection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  drop_offer(offer);
}

struct Globals {
  zwlr_data_control_manager_v1* manager = nullptr;
  zwlr_data_control_device_v1* device = nullptr;
};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* iface,
            std::uint32_t version) {
  if (std::strcmp(iface, zwlr_data_control_manager_v1_interface.name) != 0) return;
  static_cast<Globals*>(data)->manager = static_cast<zwlr_data_control_manager_v1*>(
      wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface,
                       std::min<std::uint32_t>(version, 2)));
}
void global_remove(void*, wl_registry*, std::uint32_t) {}

// The manager and a device for GDK's seat, on GDK's own connection so that GDK's loop
// dispatches their events; looked up once.
Globals* globals() {
  // The static lambda runs once; a null result is kept too, so a session without the manager is
  // not probed again.
  static Globals* found = []() -> Globals* {
    if (!on_wayland()) return nullptr;
    GdkDisplay* display = gdk_display_get_default();
    wl_display* wl = gdk_wayland_display_get_wl_display(display);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    if (!wl || !seat) return nullptr;
    // The registry's round trip on a queue of its own leaves GDK's events to GDK.
    wl_event_queue* queue = wl_display_create_queue(wl);
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(wl));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
    wl_registry* registry = wl_display_get_registry(wrapped);
    static constexpr wl_registry_listener kRegistry{global, global_remove};
    auto* g = new Globals;
    wl_registry_add_listener(registry, &kRegistry, g);
    // Dispatches only the private queue, so only the registry's events are handled here and GDK's
    // stay queued for GDK.
    wl_display_roundtrip_queue(wl, queue);
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapped);
    if (!g->manager) {
      wl_event_queue_destroy(queue);
      delete g;
      return nullptr;
    }
    // Moved back onto the default queue before the device is made from it, as a new proxy takes
    // its factory's queue; GDK's loop then dispatches the device's events.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(g->manager), nullptr);
    wl_event_queue_destroy(queue);
    g->device = zwlr_data_control_manager_v1_get_data_device(g->manager,
                                                             gdk_wayland_seat_get_wl_seat(seat));
    static constexpr zwlr_data_control_device_v1_listener kDevice{data_offer, selection, finished,
                                                                  primary_selection};
    // The listener's data is the device field itself, so finished can clear it.
    zwlr_data_control_device_v1_add_listener(g->device, &kDevice, &g->device);
    return g;
  }();
  return found;
}

}  // namespace

std::vector<std::string> text_mime_types() {
  return {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT"};
}

bool set_selection_by_data_control(std::vector<ClipboardForm> forms) {
  Globals* g = globals();
  if (!g || !g->device) return false;
  auto* source =
      new Source{zwlr_data_control_manager_v1_create_data_source(g->manager), std::move(forms)};
  zwlr_data_control_source_v1_add_listener(source->source, &kSourceListener, source);
  for (const auto& form : source->forms) {
    for (const auto& mime : form.mime_types) {
      zwlr_data_control_source_v1_offer(source->source, mime.c_str());
    }
  }
  zwlr_data_control_device_v1_set_selection(g->device, source->source);
  // Requests wait in the client's buffer until flushed; without this the compositor may not see
  // the new selection until GDK next flushes.
  wl_display_flush(gdk_wayland_display_get_wl_display(gdk_display_get_default()));
  return true;
}

}  // namespace shell::linux_backend
