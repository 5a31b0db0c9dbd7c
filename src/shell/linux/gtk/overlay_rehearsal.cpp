// A fresh overlay page has never painted, and its first capture paid for it between the release
// and the editor: the engine's first frame at full screen, the page's first layout, the editor's
// code run and its toolbar painted for the first time (0.4 to 1.3 s here, against 50 to 200 ms
// later). With the pages moved to a fresh web process after use, nearly every capture was such a
// first one. So an overlay page that has just loaded rehearses a capture once, in its window
// mapped off the screen: unmanaged (no window manager places it, frames it or focuses it),
// outside every monitor, with nothing of ours listening to its input. A capture that starts
// meanwhile ends the rehearsal first. On Wayland a layer surface cannot be put off the screen:
// no rehearsal there.
#include <gdk/gdkx.h>

#include <map>
#include <string>

#include "base/log.hpp"
#include "shell/linux/gtk/gtk_host.hpp"

namespace shell::linux_backend {

namespace {
// A page that does not answer in this long is left as it is: the capture copes as before.
constexpr guint kLongestRehearsalMs = 5000;
// Waits for the page's own rehearsal (the page may still be starting), then runs it.
constexpr const char* kRehearse =
    "return new Promise(done => { const go = () => window.__ZEVRIK_REHEARSE__ ? "
    "window.__ZEVRIK_REHEARSE__().then(done, () => done(false)) : setTimeout(go, 20); go(); })";

struct Rehearsal {
  unsigned ticket = 0;
  int x = 0, y = 0;  // where the window belongs
  guint timer = 0;
  gint64 started = 0;
};

std::map<std::string, Rehearsal, std::less<>>& rehearsals() {
  static std::map<std::string, Rehearsal, std::less<>> by_label;
  return by_label;
}

unsigned next_ticket() {
  static unsigned tickets = 0;
  return ++tickets;
}

// Puts the window back as it was: hidden, managed again, where it belongs, its page unseen.
void finish(PageWindow& page, const char* how) {
  auto it = rehearsals().find(page.label);
  if (it == rehearsals().end()) return;
  const Rehearsal r = it->second;
  rehearsals().erase(it);
  if (r.timer) g_source_remove(r.timer);
  gtk_widget_hide(GTK_WIDGET(page.window));
  gtk_widget_set_opacity(GTK_WIDGET(page.view), 0.0);
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(page.window))) {
    gdk_window_set_override_redirect(gdk, FALSE);
  }
  // Mapped again, a full-screen window goes back onto its monitor by itself; any other goes here.
  gtk_window_move(page.window, r.x, r.y);
  const gint64 ms = (g_get_monotonic_time() - r.started) / 1000;
  base::log_info("page " + page.label + ": capture rehearsed off the screen, " + how + " (" +
                 std::to_string(ms) + " ms)");
}

struct Answer {
  std::string label;
  unsigned ticket;
};

// An answer for the rehearsal still going on ends it; one whose window has gone only forgets it.
void end_if_current(const Answer& answer, const char* how) {
  auto it = rehearsals().find(answer.label);
  if (it == rehearsals().end() || it->second.ticket != answer.ticket) return;
  if (PageWindow* page = Host::get().window_by_label(answer.label)) {
    finish(*page, how);
    return;
  }
  if (it->second.timer) g_source_remove(it->second.timer);
  rehearsals().erase(it);
}

void on_rehearsed(GObject* view, GAsyncResult* result, gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  const bool done = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  end_if_current(*answer, done ? "done" : "cut short");
  delete answer;
}

gboolean rehearsal_too_long(gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  auto it = rehearsals().find(answer->label);
  if (it != rehearsals().end() && it->second.ticket == answer->ticket) it->second.timer = 0;
  end_if_current(*answer, "given up");
  return G_SOURCE_REMOVE;
}
}  // namespace

void rehearse_capture(PageWindow& page) {
  GtkWidget* widget = GTK_WIDGET(page.window);
  // Only a page at rest: not in a capture, not shown, not rehearsing already.
  if (!page.backdrop || page.surface || page.input != OverlayInput::Off ||
      gtk_widget_get_visible(widget) || rehearsals().contains(page.label)) {
    return;
  }
  if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(widget))) return;
  gtk_widget_realize(widget);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!gdk) return;
  Rehearsal r;
  r.ticket = next_ticket();
  r.started = g_get_monotonic_time();
  gtk_window_get_position(page.window, &r.x, &r.y);
  int w = 0;
  gtk_window_get_size(page.window, &w, nullptr);
  // The whole pipeline, the view's own drawing included: nothing of it is on the screen.
  gtk_widget_set_opacity(GTK_WIDGET(page.view), 1.0);
  r.timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kLongestRehearsalMs, rehearsal_too_long,
                               new Answer{page.label, r.ticket},
                               [](gpointer data) { delete static_cast<Answer*>(data); });
  rehearsals()[page.label] = r;
  // Unmanaged, so no window manager places, frames or focuses it. GTK maps it where it belongs
  // (on its monitor); with the server held, no other client sees it there, and with no
  // background of its own the server paints nothing of it. Then it goes left of the screen's
  // origin, outside every monitor.
  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk));
  gdk_window_set_override_redirect(gdk, TRUE);
  XSetWindowBackgroundPixmap(dpy, GDK_WINDOW_XID(gdk), None);
  XGrabServer(dpy);
  gtk_widget_show(widget);
  gdk_window_move(gdk, -w - 64, 0);
  XUngrabServer(dpy);
  XFlush(dpy);
  webkit_web_view_call_async_javascript_function(page.view, kRehearse, -1, nullptr, nullptr,
                                                 nullptr, nullptr, on_rehearsed,
                                                 new Answer{page.label, r.ticket});
}

void end_rehearsal(PageWindow& page) { finish(page, "cut short by a capture"); }

}  // namespace shell::linux_backend
