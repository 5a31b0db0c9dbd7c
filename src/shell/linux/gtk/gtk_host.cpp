#include "shell/linux/gtk/gtk_host.hpp"

#include <cmath>

#include "base/fatal.hpp"
#include "base/log.hpp"
#include "shell/linux/gtk/page_context_menu.hpp"
#include "shell/linux/gtk/script_dialog.hpp"
#include "shell/linux/gtk/show_when_painted.hpp"
#include "shell/linux/wayland/wayland_layer.hpp"
#include "shell/main_thread.hpp"

namespace shell::linux_backend {

namespace {
Host* g_host = nullptr;
constexpr const char* kAppOrigin = "app://localhost/";

void app_scheme(WebKitURISchemeRequest* request, gpointer self) {
  serve_app_request(*static_cast<Host*>(self), request);
}
void ipc_scheme(WebKitURISchemeRequest* request, gpointer self) {
  serve_ipc_request(*static_cast<Host*>(self), request);
}

// Pages stay on the application's own origin; addresses elsewhere go through the URL opener.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri &&
      g_str_has_prefix(uri, kAppOrigin)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

void focus_now(GtkWidget* widget) {
  if (GdkWindow* gdk = gtk_widget_get_window(widget)) gdk_window_focus(gdk, GDK_CURRENT_TIME);
}

gboolean focus_when_mapped(GtkWidget* widget, GdkEvent*, gpointer) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(focus_when_mapped),
                                       nullptr);
  focus_now(widget);
  return FALSE;
}

template <class F>
auto on_main(F&& f) -> decltype(f()) {
  if (on_main_thread()) return f();
  std::optional<decltype(f())> result;
  run_on_main([&] { result.emplace(f()); });
  return std::move(*result);
}

constexpr double kMemoryCheckSeconds = 60;
}  // namespace

// The web context is made with the first window: making it starts the web engine's GL, which
// the tray and the hotkey need not wait for.
Host::Host(Builder& builder, Context& context) : builder_(builder), context_(context) {
  g_host = this;
}

Host& Host::get() {
  if (!g_host) base::fatal("the GTK host is not running");
  return *g_host;
}

void Host::register_schemes() {
  // Skia on the GPU path costs a full-screen page hundreds of milliseconds on a software GL and
  // more memory; on the CPU it paints in tens. Compositing stays on: without it a transparent
  // page no longer lets the native picture under it through. Read when the web process starts.
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  // The engine's own watchers, set for a program that waits in the tray: no thread of the
  // program wakes every 5 s to read the system's memory figures for pages this small (they are
  // let go at each capture's end); each web process still checks its own size, once a minute.
  g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(pressure, kMemoryCheckSeconds);
  webkit_website_data_manager_set_memory_pressure_settings(pressure);
  web_context_ = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  // The pages are the program's own: no page cache, no memory kept for going back.
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  auto* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");
  webkit_web_context_register_uri_scheme(web_context_, "app", app_scheme, this, nullptr);
  webkit_web_context_register_uri_scheme(web_context_, "ipc", ipc_scheme, this, nullptr);
  init_script_ =
      webkit_user_script_new(context_.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
}

std::expected<void, std::string> Host::create_window(const WindowOptions& options) {
  return on_main([&] { return create_window_on_main(options); });
}

// Whether a window's clear pixels show what lies below it.
static bool see_through(const WindowOptions& o, GdkScreen* screen) {
  return o.transparent && (o.backdrop || gdk_screen_is_composited(screen));
}

namespace {

int rounded(double v) { return static_cast<int>(std::lround(v)); }

// The toplevel with the options' title, size, decorations, stacking, icon and place.
GtkWindow* new_toplevel(const WindowOptions& o, const Context& context) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!widget) return nullptr;
  auto* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, o.title.c_str());
  gtk_window_set_default_size(window, rounded(o.width), rounded(o.height));
  if (o.min_width || o.min_height) {
    GdkGeometry hints{};
    hints.min_width = rounded(o.min_width.value_or(0));
    hints.min_height = rounded(o.min_height.value_or(0));
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window, o.resizable);
  gtk_window_set_decorated(window, o.decorations);
  gtk_window_set_deletable(window, o.closable);
  gtk_window_set_keep_above(window, o.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, o.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, o.skip_taskbar);
  gtk_window_set_focus_on_map(window, o.focus);
  if (!context.icon_rgba.empty()) {
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(
        context.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(context.icon_width),
        static_cast<int>(context.icon_height), static_cast<int>(context.icon_width * 4), nullptr,
        nullptr);
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
  }
  if (o.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  } else if (o.x && o.y) {
    gtk_window_move(window, rounded(*o.x), rounded(*o.y));
  }
  // A backdrop window covers its monitor and needs no alpha of its own (the page is still
  // transparent over the picture): a window of another depth than the screen's is redirected
  // by the server into a fresh pixmap at every map, a fault per page before anything shows.
  // Without a compositor nothing blends a window's clear pixels with what lies below: they
  // come out black, a dark frame around the toast's card. Such a window is painted opaque.
  if (see_through(o, gtk_widget_get_screen(widget)) && !o.backdrop) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
      gtk_widget_set_visual(widget, visual);
    }
    gtk_widget_set_app_paintable(widget, TRUE);
  }
  return window;
}

// Full screen on the monitor under the window's point.
void fullscreen_at(GtkWindow* window, double x, double y) {
  GtkWidget* widget = GTK_WIDGET(window);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkMonitor* monitor =
      gdk_display_get_monitor_at_point(display, static_cast<int>(x), static_cast<int>(y));
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    if (gdk_display_get_monitor(display, i) == monitor) {
      gtk_window_fullscreen_on_monitor(window, gtk_widget_get_screen(widget), i);
      return;
    }
  }
}

}  // namespace

std::expected<void, std::string> Host::create_window_on_main(const WindowOptions& o) {
  if (windows_.contains(o.label)) {
    return std::unexpected("a window with the label `" + o.label + "` already exists");
  }
  if (!web_context_) register_schemes();
  GtkWindow* window = new_toplevel(o, context_);
  if (!window) return std::unexpected(std::string("failed to create window"));
  WebKitWebView* view = new_view(o);
  add_page(window, view, o);
  const bool on_layer = place_on_layer(window, o);
  if (o.fullscreen && o.x && o.y && !on_layer) fullscreen_at(window, *o.x, *o.y);
  const std::string uri = std::string(kAppOrigin) + o.url;
  webkit_web_view_load_uri(view, uri.c_str());
  if (o.visible) gtk_widget_show(GTK_WIDGET(window));
  return {};
}

WebKitWebView* Host::new_view(const WindowOptions& o) {
  WebKitWebView* view = nullptr;
  if (first_view_) {
    // Shares the running web process: the page starts several times faster.
    // The bridge's script must be named again: a related view does not inherit it.
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first_view_,
                                        "user-content-manager", content_, nullptr));
  } else {
    content_ = webkit_user_content_manager_new();
    webkit_user_content_manager_add_script(content_, init_script_);
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                        "user-content-manager", content_, nullptr));
    first_view_ = view;
    g_object_ref(first_view_);
  }
  if (see_through(o, gdk_screen_get_default())) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  limit_context_menu(view);
  answer_script_dialogs(view, context_.product_name);
  if (!o.resizable) {
    // A fixed window takes its content's natural size, which for a web view is 200 x 200.
    gtk_widget_set_size_request(GTK_WIDGET(view), rounded(o.width), rounded(o.height));
  }
  return view;
}

void Host::add_page(GtkWindow* window, WebKitWebView* view, const WindowOptions& o) {
  auto page = std::make_unique<PageWindow>();
  page->label = o.label;
  page->window = window;
  page->view = view;
  page->show_when_painted = o.transparent && !o.fullscreen;
  page->focus = o.focus;
  gtk_widget_show(GTK_WIDGET(view));
  page->options = o;
  watch_page_faults(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  if (o.backdrop) {
    page->selection_label = o.selection_label;
    gtk_widget_set_opacity(GTK_WIDGET(view), 0.0);
    gtk_container_add(GTK_CONTAINER(window), wrap_in_backdrop(*page, GTK_WIDGET(view)));
    watch_overlay_input(*page);
  } else {
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  }
  g_object_set_data_full(G_OBJECT(window), "zevrik-label", g_strdup(o.label.c_str()), g_free);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
  watch_for_renewal(window);
  windows_.emplace(o.label, std::move(page));
}

// A new document starts with no listeners: the old one's went with it.
void Host::on_load_changed(WebKitWebView* view, WebKitLoadEvent load, gpointer self) {
  auto* host = static_cast<Host*>(self);
  PageWindow* page = host->window_by_view(view);
  if (!page) return;
  if (load == WEBKIT_LOAD_COMMITTED) host->forget_listeners(page->label);
  if (load == WEBKIT_LOAD_FINISHED && page->backdrop) rehearse_capture(*page);
}

gboolean Host::on_delete(GtkWidget* widget, GdkEvent*, gpointer self) {
  auto* host = static_cast<Host*>(self);
  const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "zevrik-label"));
  WindowEvent event{WindowEventKind::CloseRequested};
  if (label && host->builder_.window_event_handler() && host->app_) {
    host->builder_.window_event_handler()(*host->app_, label, event);
  }
  return event.prevent_close ? TRUE : FALSE;
}

void Host::on_destroy(GtkWidget* widget, gpointer self) {
  auto* host = static_cast<Host*>(self);
  const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "zevrik-label"));
  if (!label) return;
  const std::string name = label;
  WindowEvent event{WindowEventKind::Destroyed};
  if (host->builder_.window_event_handler() && host->app_) {
    host->builder_.window_event_handler()(*host->app_, name, event);
  }
  host->windows_.erase(name);
  host->forget_listeners(name);
}

PageWindow* Host::window_by_label(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

PageWindow* Host::window_by_view(WebKitWebView* view) {
  for (auto& [label, page] : windows_) {
    if (page->view == view) return page.get();
  }
  return nullptr;
}

GtkWindow* Host::gtk_window(std::string_view label) {
  auto* page = window_by_label(label);
  return page ? page->window : nullptr;
}

bool Host::find_window(std::string_view label) {
  return on_main([&] { return window_by_label(label) != nullptr; });
}

std::vector<std::string> Host::list_windows() {
  return on_main([&] {
    std::vector<std::string> labels;
    for (auto& [label, page] : windows_) labels.push_back(label);
    return labels;
  });
}

std::expected<void, std::string> Host::control_window(std::string_view label, WindowAction action) {
  return on_main([&]() -> std::expected<void, std::string> {
    auto* page = window_by_label(label);
    if (!page) return std::unexpected("window not found: " + std::string(label));
    GtkWidget* widget = GTK_WIDGET(page->window);
    switch (action) {
      case WindowAction::Show:
        if (backdrop_page_shown(*page)) break;
        if (page->show_when_painted) {
          show_when_painted(page->window, page->view);
        } else {
          gtk_widget_show(widget);
        }
        break;
      case WindowAction::Hide:
        if (!hide_backdrop(*page)) gtk_widget_hide(widget);
        break;
      case WindowAction::Unminimize:
        gtk_window_deiconify(page->window);
        break;
      case WindowAction::Focus:
        // A backdrop window out of a capture stays hidden.
        if (page->backdrop && (!page->surface || !overlay_takes_focus(*page))) break;
        gtk_window_present_with_time(page->window, GDK_CURRENT_TIME);
        if (gtk_widget_get_mapped(widget)) {
          focus_now(widget);
        } else {
          // Without a window manager, X refuses the focus to a window not yet mapped.
          g_signal_connect(widget, "map-event", G_CALLBACK(focus_when_mapped), nullptr);
        }
        break;
      case WindowAction::Close:
        gtk_widget_destroy(widget);
        break;
    }
    return {};
  });
}

std::expected<void, std::string> Host::set_window_position(std::string_view label, std::int32_t x,
                                                           std::int32_t y) {
  return on_main([&]() -> std::expected<void, std::string> {
    auto* page = window_by_label(label);
    if (!page) return std::unexpected("window not found: " + std::string(label));
    if (move_on_layer(page->window, x, y)) return {};
    // GTK places windows in logical pixels.
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(page->window));
    gtk_window_move(page->window, x / std::max(scale, 1), y / std::max(scale, 1));
    return {};
  });
}

std::optional<MonitorInfo> Host::query_primary_monitor() {
  return on_main([]() -> std::optional<MonitorInfo> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) {
      monitor = gdk_display_get_monitor(display, 0);
    }
    if (!monitor) return std::nullopt;
    GdkRectangle r;
    gdk_monitor_get_geometry(monitor, &r);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    MonitorInfo info;
    info.x = r.x * scale;
    info.y = r.y * scale;
    info.width = static_cast<std::uint32_t>(r.width * scale);
    info.height = static_cast<std::uint32_t>(r.height * scale);
    info.scale_factor = scale;
    return info;
  });
}

std::expected<void, std::string> Host::emit_app_event(std::string_view event,
                                                      std::string payload_json) {
  // The payload reaches the page as a JSON string literal that the page parses: data, never code.
  const std::string envelope = "{\"event\":" + nlohmann::json(std::string(event)).dump() +
                               ",\"payload\":" + payload_json + "}";
  const std::string script = "window.__ZEVRIK_IPC__&&window.__ZEVRIK_IPC__.deliver(" +
                             nlohmann::json(envelope).dump() + ")";
  auto deliver = [this, script, name = std::string(event)] {
    for (auto& [label, page] : windows_) {
      auto listening = listeners_.find(label);
      if (listening == listeners_.end() || !listening->second.contains(name)) continue;
      webkit_web_view_evaluate_javascript(page->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    }
  };
  // On the main thread at once, so an event sent before a window request reaches the page first.
  if (on_main_thread()) {
    deliver();
  } else {
    post_to_main(deliver);
  }
  return {};
}

void Host::listen_to_event(const std::string& label, const std::string& event, bool listen) {
  auto& events = listeners_[label];
  auto it = events.find(event);
  if (listen) {
    ++events[event];
  } else if (it != events.end() && --it->second <= 0) {
    events.erase(it);
  }
}

void Host::window_event(const std::string& label, WindowEventKind kind) {
  WindowEvent event{kind};
  if (builder_.window_event_handler() && app_) builder_.window_event_handler()(*app_, label, event);
}

bool Host::evaluate_script(std::string_view label, const std::string& script) {
  return on_main([&] {
    auto* page = window_by_label(label);
    if (!page) return false;
    webkit_web_view_evaluate_javascript(page->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    return true;
  });
}

}  // namespace shell::linux_backend
