#pragma once
// Showing a transparent page window only once its page has painted: until the web view's first
// frame such a window is an empty buffer, which a screen without a compositor shows as a black
// box.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace shell::linux_backend {

// Maps the window with an empty shape, so nothing of it is on the screen yet, and gives it its
// whole shape once the view has drawn something (or after three seconds, whatever it drew).
void show_when_painted(GtkWindow* window, WebKitWebView* view);

}  // namespace shell::linux_backend
