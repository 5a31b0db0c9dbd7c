#include "shell/linux/gtk/show_when_painted.hpp"

namespace shell::linux_backend {

namespace {
// A busy machine may need a while for a page's first frame; a late toast beats a black box.
constexpr guint kLongestWaitMs = 3000;
// Settles once the page has rendered two frames since the window was mapped: by then its first
// frame has reached the view.
constexpr const char* kTwoFrames =
    "return new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))";

struct Reveal;
// The page's answer may come after the wait ended another way; it then finds no Reveal.
struct Waiter {
  Reveal* reveal;
};

struct Reveal {
  GtkWidget* window;
  gulong unmap = 0;
  guint timer = 0;
  Waiter* waiter = nullptr;
};

// Ends the wait once, from whichever comes first: the painted page, the time limit or a hide.
void finish(Reveal* r) {
  g_signal_handler_disconnect(r->window, r->unmap);
  if (r->timer) g_source_remove(r->timer);
  if (r->waiter) r->waiter->reveal = nullptr;
  if (GdkWindow* gdk = gtk_widget_get_window(r->window)) {
    gdk_window_shape_combine_region(gdk, nullptr, 0, 0);
  }
  gtk_widget_queue_draw(r->window);
  delete r;
}

void on_frames(GObject* view, GAsyncResult* result, gpointer data) {
  auto* waiter = static_cast<Waiter*>(data);
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                              result, nullptr)) {
    g_object_unref(value);
  }
  if (Reveal* r = waiter->reveal) {
    r->waiter = nullptr;
    finish(r);
  }
  delete waiter;
}
}  // namespace

void show_when_painted(GtkWindow* window, WebKitWebView* view) {
  GtkWidget* widget = GTK_WIDGET(window);
  if (gtk_widget_get_visible(widget)) return;
  gtk_widget_realize(widget);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!gdk) {
    gtk_widget_show(widget);
    return;
  }
  // Mapped, so the page renders, but with nothing of it on the screen yet.
  // One pixel of it stays: a window with nothing on the screen counts as unseen, and its page
  // would not render at all.
  const cairo_rectangle_int_t corner{0, 0, 1, 1};
  cairo_region_t* almost_nothing = cairo_region_create_rectangle(&corner);
  gdk_window_shape_combine_region(gdk, almost_nothing, 0, 0);
  cairo_region_destroy(almost_nothing);

  auto* r = new Reveal{widget};
  r->waiter = new Waiter{r};
  // Hidden again before its first paint: it must not stay without a shape.
  r->unmap = g_signal_connect_swapped(widget, "unmap", G_CALLBACK(finish), r);
  r->timer = g_timeout_add(
      kLongestWaitMs,
      [](gpointer d) {
        static_cast<Reveal*>(d)->timer = 0;
        finish(static_cast<Reveal*>(d));
        return G_SOURCE_REMOVE;
      },
      r);
  gtk_widget_show(widget);
  webkit_web_view_call_async_javascript_function(view, kTwoFrames, -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_frames, r->waiter);
}

}  // namespace shell::linux_backend
