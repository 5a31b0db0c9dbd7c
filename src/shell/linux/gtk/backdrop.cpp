// Backdrop windows: a drawing area with a still picture under a transparent web view, in one
// window, so the picture is on screen in the window's first frame while the page catches up.
// A separate native window under the web one flashes wrong frames; one window does not.
#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include <cmath>

#include "shell/linux/gtk/gtk_host.hpp"
#include "shell/main_thread.hpp"

namespace shell::linux_backend {

namespace {
constexpr double kDim = kOverlayDim;

gboolean draw_backdrop(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* page = static_cast<PageWindow*>(data);
  if (!page->surface) return FALSE;
  // While the dim is ours, the server's dimmed copy paints it with no pixels sent. A copy that
  // went away can only cost this frame, never the program.
  const bool dim = native_dim_shown(*page);
  cairo_surface_t* on_server = dim ? page->dimmed_on_server : nullptr;
  GdkDisplay* display = gtk_widget_get_display(widget);
  if (on_server) gdk_x11_display_error_trap_push(display);
  const double w = gtk_widget_get_allocated_width(widget);
  const double h = gtk_widget_get_allocated_height(widget);
  const int scale = gtk_widget_get_scale_factor(widget);
  cairo_save(cr);
  // The picture fills the window; 1:1 on the device when the window covers its monitor.
  const double sx = w * scale / page->picture->width;
  const double sy = h * scale / page->picture->height;
  cairo_scale(cr, sx / scale, sy / scale);
  cairo_set_source_surface(cr, on_server ? on_server : page->surface, 0, 0);
  if (sx != 1.0 || sy != 1.0) cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  if (on_server) gdk_x11_display_error_trap_pop_ignored(display);
  if (dim && !on_server) {
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, 0, 0, 0, kDim);
    cairo_paint(cr);
  }
  if (native_selection_shown(*page)) {
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    paint_native_selection(*page, cr, page->surface, sx, sy);
  }
  return TRUE;
}

gboolean focus_on_map(GtkWidget* widget, GdkEvent*, gpointer) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(focus_on_map), nullptr);
  // Without a window manager, X gives the keys to a mapped window only when asked.
  if (GdkWindow* gdk = gtk_widget_get_window(widget)) gdk_window_focus(gdk, GDK_CURRENT_TIME);
  return FALSE;
}
// A capture often ends on a key press (Escape, Enter). Unmapped while its key events are still
// on their way to the web process, the view swallows the first key of the next capture. So the
// window hides once the web process has answered twice: the first answer follows the press's
// acknowledgement, after which the release is sent; the second follows the release.
struct PendingHide {
  std::string label;
  unsigned ticket = 0;
  int answers = 0;
};

void finish_hide(PendingHide* pending) {
  auto* page = Host::get().window_by_label(pending->label);
  if (page && page->hide_ticket == pending->ticket) {
    ++page->hide_ticket;
    page->drop_picture();
    // Until the page has painted the next capture, its last frame must not show.
    gtk_widget_set_opacity(GTK_WIDGET(page->view), 0.0);
    gtk_widget_hide(GTK_WIDGET(page->window));
  }
}

void after_answer(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingHide*>(data);
  GObject* view = g_async_result_get_source_object(result);
  if (auto* value =
          webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
    g_object_unref(value);
  }
  g_object_unref(view);
  auto* page = Host::get().window_by_label(pending->label);
  if (++pending->answers == 2 || !page) {
    finish_hide(pending);
    delete pending;
    return;
  }
  webkit_web_view_evaluate_javascript(page->view, "0", -1, nullptr, nullptr, nullptr, after_answer,
                                      pending);
}

// A web process that does not answer must not keep the window up.
gboolean hide_anyway(gpointer data) {
  finish_hide(static_cast<PendingHide*>(data));
  return G_SOURCE_REMOVE;
}

// The capture's copy on the server, dimmed in place, becomes the window's background: nothing
// goes over the wire, and the server paints it the moment the window maps. Without a copy (or
// on any X error) the background goes back to none, so an old picture never shows.
void set_native_background(PageWindow& page) {
  GtkWidget* widget = GTK_WIDGET(page.window);
  gtk_widget_realize(widget);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
  GdkDisplay* display = gdk_window_get_display(gdk);
  Display* dpy = GDK_DISPLAY_XDISPLAY(display);
  const Window xid = GDK_WINDOW_XID(gdk);
  const int scale = gdk_window_get_scale_factor(gdk);
  const auto& picture = *page.picture;
  const bool fits = picture.server_copy != 0 &&
                    gdk_window_get_width(gdk) * scale == static_cast<int>(picture.width) &&
                    gdk_window_get_height(gdk) * scale == static_cast<int>(picture.height);
  gdk_x11_display_error_trap_push(display);
  if (fits) {
    const auto copy = static_cast<Drawable>(picture.server_copy);
    cairo_surface_t* dimmed = cairo_xlib_surface_create(
        dpy, copy, DefaultVisual(dpy, DefaultScreen(dpy)), static_cast<int>(picture.width),
        static_cast<int>(picture.height));
    cairo_t* cr = cairo_create(dimmed);
    cairo_set_source_rgba(cr, 0, 0, 0, kDim);
    cairo_paint(cr);
    cairo_destroy(cr);
    page.dimmed_on_server = dimmed;
    // Same depth as the screen's: the window has the default visual.
    XSetWindowBackgroundPixmap(dpy, xid, copy);
  } else {
    XSetWindowBackgroundPixmap(dpy, xid, None);
  }
  XFlush(dpy);
  if (gdk_x11_display_error_trap_pop(display) != 0 && fits) {
    // A copy that went away, or a window of another depth: no background rather than a wrong one.
    gdk_x11_display_error_trap_push(display);
    XSetWindowBackgroundPixmap(dpy, xid, None);
    gdk_x11_display_error_trap_pop_ignored(display);
    page.drop_server_source();
  }
}
}  // namespace

PageWindow::~PageWindow() {
  forget_overlay_input(*this);
  drop_picture();
}

void PageWindow::drop_server_source() {
  if (dimmed_on_server) cairo_surface_destroy(dimmed_on_server);
  dimmed_on_server = nullptr;
}

void PageWindow::drop_picture() {
  drop_server_source();
  if (surface) cairo_surface_destroy(surface);
  surface = nullptr;
  picture.reset();
  native_dim = false;
}

namespace {
gboolean repaint_view(gpointer view) {
  gtk_widget_queue_draw(GTK_WIDGET(view));
  return G_SOURCE_REMOVE;
}

// The page is see-through until it has painted the capture, yet painting the view costs the
// main thread a copy of its whole last frame, before the window's first frame can go to a
// Wayland compositor and before the next overlay's. So that frame goes out with the picture
// alone, and the view paints once the frames waiting to be drawn are out (WebKit's next frame
// waits for that paint).
gboolean paint_view_later(GtkWidget* view, cairo_t*, gpointer data) {
  auto* page = static_cast<PageWindow*>(data);
  if (!page->view_after_first_frame) return FALSE;
  page->view_after_first_frame = false;
  if (gtk_widget_get_opacity(view) > 0.0) return FALSE;
  g_idle_add_full(G_PRIORITY_LOW, repaint_view, g_object_ref(view), g_object_unref);
  return TRUE;
}
}  // namespace

GtkWidget* wrap_in_backdrop(PageWindow& page, GtkWidget* view) {
  g_signal_connect(view, "draw", G_CALLBACK(paint_view_later), &page);
  GtkWidget* stack = gtk_overlay_new();
  page.backdrop = gtk_drawing_area_new();
  g_signal_connect(page.backdrop, "draw", G_CALLBACK(draw_backdrop), &page);
  gtk_container_add(GTK_CONTAINER(stack), page.backdrop);
  gtk_overlay_add_overlay(GTK_OVERLAY(stack), view);
  gtk_widget_show(page.backdrop);
  gtk_widget_show(stack);
  return stack;
}

bool backdrop_page_shown(PageWindow& page) {
  if (!page.backdrop) return false;
  // No picture: not in a capture, the window stays hidden.
  if (!page.surface) return true;
  // A drag drawn natively keeps the picture until the page has painted its region.
  if (!overlay_page_ready(page)) return true;
  // The dim stays native: the page adds only its own parts over it.
  gtk_widget_set_opacity(GTK_WIDGET(page.view), 1.0);
  return true;
}

namespace {
void show_backdrop_on_main(PageWindow& page, std::shared_ptr<const FrozenPicture> picture) {
  end_rehearsal(page);
  ++page.hide_ticket;  // a hide still on its way is called off
  page.drop_picture();
  page.picture = std::move(picture);
  // cairo only reads the pixels; they stay ours.
  page.surface = cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(page.picture->bgrx.data()), CAIRO_FORMAT_RGB24,
      static_cast<int>(page.picture->width), static_cast<int>(page.picture->height),
      static_cast<int>(page.picture->width * 4));
  page.native_dim = true;
  gtk_widget_set_opacity(GTK_WIDGET(page.view), 0.0);
  // X paints the window's background at once; a Wayland window waits for its first frame.
  page.view_after_first_frame = !gtk_widget_get_mapped(GTK_WIDGET(page.window)) &&
                                !GDK_IS_X11_DISPLAY(gdk_display_get_default());
  begin_overlay_input(page);
  set_native_background(page);
  gtk_widget_queue_draw(page.backdrop);
  GtkWidget* widget = GTK_WIDGET(page.window);
  if (page.focus) {
    gtk_widget_grab_focus(GTK_WIDGET(page.view));
    if (!gtk_widget_get_mapped(widget)) {
      g_signal_connect(widget, "map-event", G_CALLBACK(focus_on_map), nullptr);
    }
  }
  gtk_widget_show(widget);
}
}  // namespace

bool hide_backdrop(PageWindow& page) {
  if (!page.backdrop) return false;
  // The keyboard and pointer go back at once; the page only finishes its last key events.
  end_overlay_input(page);
  if (!gtk_widget_get_visible(GTK_WIDGET(page.window))) return true;
  auto* pending = new PendingHide{page.label, ++page.hide_ticket, 0};
  g_timeout_add_full(G_PRIORITY_DEFAULT, 300, hide_anyway,
                     new PendingHide{page.label, pending->ticket, 0},
                     [](gpointer p) { delete static_cast<PendingHide*>(p); });
  webkit_web_view_evaluate_javascript(page.view, "0", -1, nullptr, nullptr, nullptr, after_answer,
                                      pending);
  return true;
}

BackdropsShown Host::show_backdrops(std::vector<Backdrop> backdrops) {
  BackdropsShown result;
  run_on_main([&] {
    for (auto& [label, picture] : backdrops) {
      auto* page = window_by_label(label);
      if (!page || !page->backdrop) {
        result.error = "no backdrop window: " + label;
        return;
      }
      if (!picture || picture->width == 0 || picture->height == 0 ||
          picture->bgrx.size() < std::size_t{picture->width} * picture->height * 4) {
        result.error = "the picture has no pixels";
        return;
      }
      show_backdrop_on_main(*page, std::move(picture));
      ++result.shown;
    }
    gdk_display_flush(gdk_display_get_default());
    for (auto& [label, picture] : backdrops) {
      if (auto* page = window_by_label(label)) grab_overlay_input(*page);
    }
  });
  return result;
}

}  // namespace shell::linux_backend
