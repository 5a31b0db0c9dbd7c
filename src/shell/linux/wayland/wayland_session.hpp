#pragma once
// Which display server the program runs on: GDK on a Wayland compositor, or X11.
namespace shell::linux_backend {

// True when the session is Wayland ($WAYLAND_DISPLAY) and GDK has opened a Wayland display;
// false under X11, XWayland included. Call after GTK is initialised.
bool on_wayland();

}  // namespace shell::linux_backend
