/*
 * Reports whether the program runs with GDK on a Wayland display in a Wayland session, so XWayland
 * counts as X11.
 */
#include "shell/linux/wayland/wayland_session.hpp"

#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>

#include <cstdlib>

namespace shell::linux_backend {

bool on_wayland() {
  const char* socket = std::getenv("WAYLAND_DISPLAY");
  GdkDisplay* display = gdk_display_get_default();
  return socket && *socket && display && GDK_IS_WAYLAND_DISPLAY(display);
}

}  // namespace shell::linux_backend
