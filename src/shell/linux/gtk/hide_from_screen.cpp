// Taking the program's own windows off the screen before a capture reads it.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <chrono>
#include <thread>

#include "shell/linux/gtk/gtk_host.hpp"
#include "shell/main_thread.hpp"

namespace shell::linux_backend {

namespace {
using Clock = std::chrono::steady_clock;
// How long a window manager may take to unmap the frame it put around a hidden window.
constexpr auto kUnmapDeadline = std::chrono::milliseconds(500);
// A compositor, or the windows uncovered below without one, repaint within a frame or two.
constexpr auto kRepaintTime = std::chrono::milliseconds(50);

// The window the screen shows for this one: the frame a window manager put it in, or itself.
Window top_level(Display* dpy, Window w) {
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return w;
    if (children) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

bool viewable(Display* dpy, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
}
}  // namespace

std::vector<std::string> Host::hide_from_screen(std::span<const std::string_view> labels) {
  std::vector<std::string> hidden;
  run_on_main([&] {
    std::vector<std::pair<Display*, Window>> frames;
    for (auto label : labels) {
      auto* page = window_by_label(label);
      if (!page || !gtk_widget_get_visible(GTK_WIDGET(page->window))) continue;
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(page->window));
      if (gdk && GDK_IS_X11_WINDOW(gdk)) {
        Display* dpy = GDK_WINDOW_XDISPLAY(gdk);
        frames.emplace_back(dpy, top_level(dpy, GDK_WINDOW_XID(gdk)));
      }
      gtk_widget_hide(GTK_WIDGET(page->window));
      hidden.emplace_back(label);
    }
    if (hidden.empty()) return;
    gdk_display_flush(gdk_display_get_default());
    // The window's own unmap is done once the server has answered; a frame goes when the
    // window manager has seen it.
    const auto deadline = Clock::now() + kUnmapDeadline;
    for (auto [dpy, frame] : frames) {
      gdk_x11_display_error_trap_push(gdk_x11_lookup_xdisplay(dpy));
      while (viewable(dpy, frame) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      XSync(dpy, False);
      gdk_x11_display_error_trap_pop_ignored(gdk_x11_lookup_xdisplay(dpy));
    }
    std::this_thread::sleep_for(kRepaintTime);
  });
  return hidden;
}

}  // namespace shell::linux_backend
