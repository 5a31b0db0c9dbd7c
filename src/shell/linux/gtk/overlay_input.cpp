// An overlay's way out and its selection never wait for its page. Escape ends the capture here,
// whatever the page is doing; while the page has not taken the selection, the pointer is ours:
// the drag is drawn natively from its first motion (only what changed is repainted) and handed
// to the page on release, so nothing pressed before the page is ready is lost.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "shell/linux/gtk/gtk_host.hpp"
#include "shell/linux/wayland/wayland_layer.hpp"
#include "shell/selection.hpp"

namespace shell::linux_backend {

namespace {
constexpr int kLabelGap = 24;
constexpr int kLabelTop = 4;
constexpr int kLabelWidth = 200;  // room for the widest label, for repainting only
constexpr int kLabelHeight = 28;

Box drag_box(const PageWindow& p) {
  return box_between({p.drag_x0, p.drag_y0}, {p.drag_x1, p.drag_y1});
}

std::string label_text(const PageWindow& p, const Box& b, int scale) {
  return size_label(p.selection_label.empty() ? "{w} × {h}" : p.selection_label, b, scale);
}

cairo_rectangle_int_t outer(const Box& b) {
  const int x = static_cast<int>(std::floor(b.x)), y = static_cast<int>(std::floor(b.y));
  return {x, y, static_cast<int>(std::ceil(b.x + b.w)) - x + 1,
          static_cast<int>(std::ceil(b.y + b.h)) - y + 1};
}

// What a box puts on screen beyond its inside: its edges and its label.
void add_marks(cairo_region_t* region, const Box& b) {
  const auto r = outer(b);
  const cairo_rectangle_int_t edges[] = {{r.x - 1, r.y - 1, r.width + 2, 3},
                                         {r.x - 1, r.y + r.height - 2, r.width + 2, 3},
                                         {r.x - 1, r.y - 1, 3, r.height + 2},
                                         {r.x + r.width - 2, r.y - 1, 3, r.height + 2}};
  for (const auto& e : edges) cairo_region_union_rectangle(region, &e);
  const cairo_rectangle_int_t label{r.x - 1, std::max(kLabelTop, r.y - kLabelGap) - 1, kLabelWidth,
                                    kLabelHeight};
  cairo_region_union_rectangle(region, &label);
}

// Repaints what differs between the box as it was and as it is.
void repaint_change(PageWindow& p, const Box& before, const Box& after) {
  const auto a = outer(before), b = outer(after);
  cairo_region_t* changed = cairo_region_create_rectangle(&a);
  cairo_region_t* now = cairo_region_create_rectangle(&b);
  cairo_region_xor(changed, now);
  add_marks(changed, before);
  add_marks(changed, after);
  gtk_widget_queue_draw_region(p.backdrop, changed);
  cairo_region_destroy(now);
  cairo_region_destroy(changed);
}

// The dim, the region and its edge are always painted natively; the page adds only what is its
// own (the hint before a drag, the editor's canvas and toolbar after one), so the release paints
// no more than those. During a drag the page is not seen.
void hide_page(PageWindow& p) { gtk_widget_set_opacity(GTK_WIDGET(p.view), 0.0); }

void show_page(PageWindow& p) {
  if (gtk_widget_get_opacity(GTK_WIDGET(p.view)) == 1.0) return;
  gtk_widget_set_opacity(GTK_WIDGET(p.view), 1.0);
}

void deliver_selection(PageWindow& p) {
  const auto& [x, y, w, h] = p.chosen;
  const std::string payload = "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
                              ",\"w\":" + std::to_string(w) + ",\"h\":" + std::to_string(h) + "}";
  const std::string envelope = "{\"event\":\"overlay-selection\",\"payload\":" + payload + "}";
  const std::string script = "window.__ZEVRIK_IPC__&&window.__ZEVRIK_IPC__.deliver(" +
                             nlohmann::json(envelope).dump() + ")";
  p.input = OverlayInput::Delivered;
  webkit_web_view_evaluate_javascript(p.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

// The pointer position in the window's logical pixels, kept inside the window.
void window_point(PageWindow& p, const GdkEvent* e, double* x, double* y) {
  double rx = 0, ry = 0;
  gdk_event_get_root_coords(e, &rx, &ry);
  int ox = 0, oy = 0;
  GtkWidget* widget = GTK_WIDGET(p.window);
  if (GdkWindow* gdk = gtk_widget_get_window(widget)) gdk_window_get_origin(gdk, &ox, &oy);
  const Point at = clamp_to_window({rx - ox, ry - oy}, gtk_widget_get_allocated_width(widget),
                                   gtk_widget_get_allocated_height(widget));
  *x = at.x;
  *y = at.y;
}

void on_press(PageWindow& p, const GdkEvent* e) {
  if (p.input != OverlayInput::Selecting || !starts_drag(e->button.button)) return;
  p.drag_button = e->button.button;
  window_point(p, e, &p.drag_x0, &p.drag_y0);
  p.drag_x1 = p.drag_x0;
  p.drag_y1 = p.drag_y0;
  p.input = OverlayInput::Dragging;
  hide_page(p);
  repaint_change(p, drag_box(p), drag_box(p));
}

void on_motion(PageWindow& p, const GdkEvent* e) {
  if (p.input != OverlayInput::Dragging) return;
  const Box before = drag_box(p);
  window_point(p, e, &p.drag_x1, &p.drag_y1);
  repaint_change(p, before, drag_box(p));
}

void give_keyboard(PageWindow& p);

void on_release(PageWindow& p, const GdkEvent* e) {
  if (p.input != OverlayInput::Dragging || e->button.button != p.drag_button) return;
  const Box before = drag_box(p);
  window_point(p, e, &p.drag_x1, &p.drag_y1);
  const Box box = drag_box(p);
  if (is_click(box)) {
    // A click selects nothing; the page is seen again if it was.
    p.input = OverlayInput::Selecting;
    p.drag_x0 = p.drag_x1 = p.drag_y0 = p.drag_y1 = 0;
    repaint_change(p, before, drag_box(p));
    if (p.page_ready) show_page(p);
    return;
  }
  repaint_change(p, before, box);
  p.chosen = physical_region(box, gtk_widget_get_scale_factor(GTK_WIDGET(p.window)));
  p.input = OverlayInput::Chosen;
  give_keyboard(p);
  if (p.page_ready) deliver_selection(p);
}

std::vector<PageWindow*>& watched() {
  static std::vector<PageWindow*> pages;
  return pages;
}

PageWindow* overlay_of(const GdkEvent* e) {
  if (!e->any.window) return nullptr;
  GdkWindow* top = gdk_window_get_toplevel(e->any.window);
  for (PageWindow* p : watched()) {
    if (gtk_widget_get_window(GTK_WIDGET(p->window)) == top) return p;
  }
  return nullptr;
}

// A dialog that the overlay's page opened (a text prompt, the save dialog) is on screen: the
// keys are its own. Under the overlay's grab they arrive in the overlay's name.
bool has_open_dialog(const PageWindow& p) {
  GList* all = gtk_window_list_toplevels();
  bool open = false;
  for (GList* l = all; l && !open; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    open = w != p.window && gtk_window_get_transient_for(w) == p.window &&
           gtk_widget_get_visible(GTK_WIDGET(w));
  }
  g_list_free(all);
  return open;
}

// The overlay whose region waits for its editor: keys typed meanwhile are held for it.
PageWindow* waiting_for_editor() {
  for (PageWindow* p : watched()) {
    if (p->input == OverlayInput::Chosen || p->input == OverlayInput::Delivered) return p;
  }
  return nullptr;
}

PageWindow* with_editor() {
  for (PageWindow* p : watched()) {
    if (p->input == OverlayInput::Page) return p;
  }
  return nullptr;
}

bool is_escape_press(const GdkEvent* e) {
  return e->type == GDK_KEY_PRESS && e->key.keyval == GDK_KEY_Escape;
}

// A key event handed to the page of another overlay than the one it came to, as if it had come
// there: the keys follow the region, whichever window the system gave them to.
void send_key_to(PageWindow& target, const GdkEvent* e) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(target.window));
  if (!gdk) return;
  GdkEvent* copy = gdk_event_copy(e);
  if (copy->key.window != gdk) {
    if (copy->key.window) g_object_unref(copy->key.window);
    copy->key.window = GDK_WINDOW(g_object_ref(gdk));
  }
  gtk_main_do_event(copy);
  gdk_event_free(copy);
}

void cancel_capture(PageWindow& p) {
  Host::get().window_event(p.label, WindowEventKind::CancelRequested);
}

// A held Escape is the way out: it ends the capture even when the editor never comes.
constexpr unsigned kHeldEscapeMs = 1500;

gboolean escape_anyway(gpointer data) {
  auto* label = static_cast<std::string*>(data);
  PageWindow* p = Host::get().window_by_label(*label);
  if (p && !p->held_keys.empty() &&
      (p->input == OverlayInput::Chosen || p->input == OverlayInput::Delivered)) {
    base::log_warn("overlay: the editor did not come; Escape ends the capture");
    cancel_capture(*p);
  }
  return G_SOURCE_REMOVE;
}

void hold_key(PageWindow& owner, const GdkEvent* e) {
  owner.held_keys.push_back(gdk_event_copy(e));
  if (is_escape_press(e)) {
    g_timeout_add_full(G_PRIORITY_DEFAULT, kHeldEscapeMs, escape_anyway,
                       new std::string(owner.label),
                       [](gpointer data) { delete static_cast<std::string*>(data); });
  }
}

void drop_held_keys(PageWindow& p) {
  for (GdkEvent* e : p.held_keys) gdk_event_free(e);
  p.held_keys.clear();
}

// The editor listens now: what was typed since the release reaches it in order, Escape ending
// the capture where it stands, as it would have later.
void replay_held_keys(PageWindow& p) {
  std::vector<GdkEvent*> keys;
  keys.swap(p.held_keys);
  for (GdkEvent* e : keys) {
    if (p.input == OverlayInput::Page) {
      if (is_escape_press(e)) {
        cancel_capture(p);
      } else if (e->key.keyval != GDK_KEY_Escape) {
        send_key_to(p, e);
      }
    }
    gdk_event_free(e);
  }
}

// Keys during a capture: Escape ends it at once, unless keys typed before it still wait for the
// editor; between the release and the editor every key waits; once the editor is open, keys
// that reach another overlay are its own.
gboolean take_key(PageWindow* p, GdkEvent* e) {
  if (has_open_dialog(*p)) return FALSE;
  if (PageWindow* owner = waiting_for_editor()) {
    if (is_escape_press(e) && owner->held_keys.empty()) {
      cancel_capture(*owner);
    } else {
      hold_key(*owner, e);
    }
    return TRUE;
  }
  if (is_escape_press(e)) {
    cancel_capture(*p);
    return TRUE;
  }
  if (e->key.keyval == GDK_KEY_Escape) return TRUE;
  if (p->input != OverlayInput::Page) {
    if (PageWindow* editor = with_editor(); editor && editor != p) {
      send_key_to(*editor, e);
      return TRUE;
    }
  }
  return FALSE;
}

// Sees an overlay's event before any widget of the window does; answers whether it took it.
gboolean take_event(PageWindow* p, GdkEvent* e) {
  if (p->input == OverlayInput::Off) return FALSE;
  switch (e->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
      return take_key(p, e);
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
      if (p->input == OverlayInput::Page) return FALSE;
      if (e->type == GDK_BUTTON_PRESS) on_press(*p, e);
      return TRUE;
    case GDK_MOTION_NOTIFY:
      if (p->input == OverlayInput::Page) return FALSE;
      on_motion(*p, e);
      return TRUE;
    case GDK_BUTTON_RELEASE:
      if (p->input == OverlayInput::Page) return FALSE;
      on_release(*p, e);
      return TRUE;
    default:
      return FALSE;
  }
}

// The region's overlay takes the keyboard from the others (a layer surface by its keyboard
// mode, an X window by the focus).
void give_keyboard(PageWindow& p) {
  for (PageWindow* other : watched()) {
    if (other != &p && other->input != OverlayInput::Off) set_layer_keyboard(other->window, false);
  }
  set_layer_keyboard(p.window, true);
  gtk_widget_grab_focus(GTK_WIDGET(p.view));
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(p.window))) {
    gdk_window_focus(gdk, GDK_CURRENT_TIME);
  }
}

// The overlay that holds the keyboard during a capture.
PageWindow* capturing_overlay() {
  for (PageWindow* p : watched()) {
    if (p->input != OverlayInput::Off && p->focus) return p;
  }
  return nullptr;
}

// A window of ours that the page of an overlay opened (the editor's text prompt) keeps its keys.
bool opened_by_overlay(const GdkEvent* e) {
  gpointer data = nullptr;
  gdk_window_get_user_data(gdk_window_get_toplevel(e->any.window), &data);
  if (!data || !GTK_IS_WINDOW(data)) return false;
  GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(data));
  return parent &&
         std::ranges::any_of(watched(), [&](PageWindow* p) { return p->window == parent; });
}

// Every event of the display passes here before GTK's own handling.
void filter_event(GdkEvent* e, gpointer) {
  if (PageWindow* p = overlay_of(e); p && take_event(p, e)) return;
  // Escape that reaches another window of ours during a capture, before the overlay has the
  // keyboard (a dialog or the main window had the focus), ends the capture all the same.
  if (e->type == GDK_KEY_PRESS && e->key.keyval == GDK_KEY_Escape && e->any.window &&
      !overlay_of(e) && !opened_by_overlay(e)) {
    if (PageWindow* p = capturing_overlay()) {
      Host::get().window_event(p->label, WindowEventKind::CancelRequested);
      return;
    }
  }
  gtk_main_do_event(e);
}

// The overlay holds the pointer once it is on screen and takes the keyboard's focus; Escape that
// reaches any other window of ours during a capture ends it all the same (filter_event). An
// active keyboard grab lost keys now and then under XTest, so the keys follow the focus. The
// hotkey's own grab lasts until its key is let go, so a refused grab is tried again for a while.
constexpr int kGrabTries = 100;
constexpr unsigned kGrabRetryMs = 20;

struct GrabTry {
  std::string label;
  int left = kGrabTries;
};

bool try_grab(PageWindow& p) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(p.window));
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(p.window)));
  if (!gdk || !seat || !gdk_window_is_viewable(gdk)) return false;
  gdk_window_focus(gdk, GDK_CURRENT_TIME);
  return gdk_seat_grab(seat, gdk, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr, nullptr, nullptr,
                       nullptr) == GDK_GRAB_SUCCESS;
}

gboolean grab_again(gpointer data) {
  auto* attempt = static_cast<GrabTry*>(data);
  PageWindow* p = Host::get().window_by_label(attempt->label);
  if (!p || p->input == OverlayInput::Off || p->grabbed) return G_SOURCE_REMOVE;
  if (try_grab(*p)) {
    p->grabbed = true;
    return G_SOURCE_REMOVE;
  }
  if (--attempt->left > 0) return G_SOURCE_CONTINUE;
  base::log_warn("overlay: the pointer could not be held");
  return G_SOURCE_REMOVE;
}

void start_grab(PageWindow& p) {
  if (p.input == OverlayInput::Off || !p.focus || p.grabbed || p.grab_pending) return;
  if (try_grab(p)) {
    p.grabbed = true;
    return;
  }
  p.grab_pending = true;
  g_timeout_add_full(G_PRIORITY_DEFAULT, kGrabRetryMs, grab_again, new GrabTry{p.label},
                     [](gpointer data) {
                       auto* attempt = static_cast<GrabTry*>(data);
                       if (PageWindow* page = Host::get().window_by_label(attempt->label)) {
                         page->grab_pending = false;
                       }
                       delete attempt;
                     });
}

gboolean grab_on_map(GtkWidget*, GdkEvent*, gpointer data) {
  start_grab(*static_cast<PageWindow*>(data));
  return FALSE;
}

void set_cursor(PageWindow& p, const char* name) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(p.view));
  if (!gdk) return;
  GdkCursor* cursor = name ? gdk_cursor_new_from_name(gdk_window_get_display(gdk), name) : nullptr;
  gdk_window_set_cursor(gdk, cursor);
  if (cursor) g_object_unref(cursor);
}

void show_label(cairo_t* cr, const std::string& text, double x, double y) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("monospace");
  pango_font_description_set_absolute_size(font, 14 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), -1);
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  const double w = tw + 12, h = 24, r = 4;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -G_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, G_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, x + 6, y + (h - th) / 2);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}
}  // namespace

void watch_overlay_input(PageWindow& page) {
  GtkWidget* window = GTK_WIDGET(page.window);
  gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                    GDK_POINTER_MOTION_MASK | GDK_KEY_PRESS_MASK);
  g_signal_connect(window, "map-event", G_CALLBACK(grab_on_map), &page);
  if (watched().empty()) gdk_event_handler_set(filter_event, nullptr, nullptr);
  watched().push_back(&page);
  // A modal dialog of ours holds GTK's input for its group; the overlays are in one of their own.
  static GtkWindowGroup* overlays = gtk_window_group_new();
  gtk_window_group_add_window(overlays, page.window);
}

void forget_overlay_input(PageWindow& page) {
  drop_held_keys(page);
  std::erase(watched(), &page);
}

bool overlay_takes_focus(const PageWindow& page) {
  // Once a region is chosen, the keyboard stays with its overlay.
  return std::ranges::none_of(watched(), [&](const PageWindow* p) {
    return p != &page && p->input != OverlayInput::Off && p->input != OverlayInput::Selecting &&
           p->input != OverlayInput::Dragging;
  });
}

void grab_overlay_input(PageWindow& page) { start_grab(page); }

void begin_overlay_input(PageWindow& page) {
  page.input = OverlayInput::Selecting;
  page.page_ready = false;
  page.drag_x0 = page.drag_x1 = page.drag_y0 = page.drag_y1 = 0;
  drop_held_keys(page);
  // Each capture starts with the keyboard where the window was made to take it.
  set_layer_keyboard(page.window, page.focus);
  set_cursor(page, "crosshair");
  // Every capture leaves the web process larger (the picture decoded, the editor made), Escape
  // ones too: what it leaves goes with the process once the windows have stayed hidden a while.
  Host::get().renew_pages_when_hidden();
}

void end_overlay_input(PageWindow& page) {
  if (page.input == OverlayInput::Off) return;
  page.input = OverlayInput::Off;
  page.page_ready = false;
  drop_held_keys(page);
  if (!page.grabbed) return;
  page.grabbed = false;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(page.window)));
  if (seat) gdk_seat_ungrab(seat);
}

bool overlay_page_ready(PageWindow& page) {
  page.page_ready = true;
  switch (page.input) {
    case OverlayInput::Dragging:
      return false;  // the drag stays ours to its end
    case OverlayInput::Chosen:
      deliver_selection(page);
      return false;
    case OverlayInput::Delivered:
      // The page has painted the region it was given: the input and the picture are its own.
      page.input = OverlayInput::Page;
      set_cursor(page, nullptr);
      show_page(page);
      replay_held_keys(page);
      return false;
    case OverlayInput::Selecting:
    case OverlayInput::Page:
    case OverlayInput::Off:
      return true;
  }
  return true;
}

bool native_dim_shown(const PageWindow& page) {
  // A page that holds the pointer with no region of ours draws its own dim and box.
  if (page.input == OverlayInput::Page) {
    const Box b = drag_box(page);
    return page.native_dim && b.w > 0 && b.h > 0;
  }
  return page.native_dim;
}

bool native_selection_shown(const PageWindow& page) {
  if (!page.native_dim) return false;
  switch (page.input) {
    case OverlayInput::Dragging:
    case OverlayInput::Chosen:
    case OverlayInput::Delivered:
      return true;
    case OverlayInput::Page: {
      // The editor's region stays framed natively under its page.
      const Box b = drag_box(page);
      return b.w > 0 && b.h > 0;
    }
    case OverlayInput::Selecting:
    case OverlayInput::Off:
      return false;
  }
  return false;
}

void paint_native_selection(PageWindow& page, cairo_t* cr, cairo_surface_t* clear_picture,
                            double sx, double sy) {
  const Box b = drag_box(page);
  const double w = gtk_widget_get_allocated_width(page.backdrop);
  const double h = gtk_widget_get_allocated_height(page.backdrop);
  const int scale = gtk_widget_get_scale_factor(page.backdrop);
  // Outside the box the picture is dimmed twice, as the page's box does it.
  cairo_save(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_rectangle(cr, b.x, b.y, b.w, b.h);
  cairo_set_source_rgba(cr, 0, 0, 0, kOverlayDim);
  cairo_fill(cr);
  cairo_restore(cr);
  // Inside it is clear.
  cairo_save(cr);
  cairo_rectangle(cr, b.x, b.y, b.w, b.h);
  cairo_clip(cr);
  cairo_scale(cr, sx / scale, sy / scale);
  cairo_set_source_surface(cr, clear_picture, 0, 0);
  if (sx != 1.0 || sy != 1.0) cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  if (b.w <= 0 || b.h <= 0) return;
  // A white edge of one pixel just outside the box, where the editor frames its region.
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, b.x - 0.5, b.y - 0.5, b.w + 1, b.h + 1);
  cairo_stroke(cr);
  cairo_restore(cr);
  show_label(cr, label_text(page, b, scale), b.x, std::max<double>(kLabelTop, b.y - kLabelGap));
}

}  // namespace shell::linux_backend
