#pragma once
// The GTK + WebKitGTK host: page windows with their web views, the app:// scheme that serves
// the embedded pages, the ipc:// command channel, and events to every page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/builder.hpp"

namespace shell::linux_backend {

// The page's dim, black at 45 %: cairo and the page both round it to 115 of 255, so the
// native dim and the page's blend to the same pixels.
inline constexpr double kOverlayDim = 0.45;

// Who takes an overlay's pointer during a capture. The native side holds it until the page has
// taken the selection: a drag is drawn natively from its first motion, even before the page has
// loaded, and handed to the page on release.
enum class OverlayInput { Off, Selecting, Dragging, Chosen, Delivered, Page };

struct PageWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool show_when_painted = false;  // transparent windows that are not full screen
  bool focus = false;
  // Backdrop windows: the native picture under the page, and its dim (drawn through a capture).
  GtkWidget* backdrop = nullptr;
  std::shared_ptr<const FrozenPicture> picture;
  cairo_surface_t* surface = nullptr;
  bool native_dim = false;
  // The capture's copy on the server, dimmed: the window's X background, which the server
  // paints the moment the window maps, and the source of our frames while they draw the dim,
  // which then send no pixels (null: frames upload `surface`).
  cairo_surface_t* dimmed_on_server = nullptr;
  // On Wayland a mapping window's first frame goes out without the (still see-through) page.
  bool view_after_first_frame = false;
  unsigned hide_ticket = 0;  // counts hides and shows, so a late hide finds itself outdated
  // Overlay input (overlay_input.cpp): the drag in logical pixels, the chosen region in
  // physical ones, whether the page has shown itself for this capture.
  OverlayInput input = OverlayInput::Off;
  double drag_x0 = 0, drag_y0 = 0, drag_x1 = 0, drag_y1 = 0;
  unsigned drag_button = 0;  // the button that started the drag; its release ends it
  // Key events typed between the release and the editor's readiness, in order (owned copies).
  std::vector<GdkEvent*> held_keys;
  std::array<int, 4> chosen{};
  bool page_ready = false;
  bool grabbed = false, grab_pending = false;  // the keyboard and pointer held by this window
  std::string selection_label;                 // "{w}" and "{h}" replaced
  WindowOptions options;                       // to load the page afresh
  gint64 reloaded_at = 0;                      // monotonic µs of the last fresh load after a fault

  PageWindow() = default;
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;
  ~PageWindow();
  void drop_picture();
  void drop_server_source();
};

class Host : public Windows, public Events {
 public:
  Host(Builder& builder, Context& context);

  static Host& get();  // the one host of the process

  void set_app(App* app) { app_ = app; }
  App& app() { return *app_; }
  Context& context() { return context_; }
  Builder& builder() { return builder_; }

  // Windows
  std::expected<void, std::string> create_window(const WindowOptions& options) override;
  bool find_window(std::string_view label) override;
  std::vector<std::string> list_windows() override;
  std::expected<void, std::string> control_window(std::string_view label,
                                                  WindowAction action) override;
  std::expected<void, std::string> set_window_position(std::string_view label, std::int32_t x,
                                                       std::int32_t y) override;
  std::optional<MonitorInfo> query_primary_monitor() override;
  std::vector<std::string> hide_from_screen(std::span<const std::string_view> labels) override;
  BackdropsShown show_backdrops(std::vector<Backdrop> backdrops) override;

  // Events
  std::expected<void, std::string> emit_app_event(std::string_view event,
                                                  std::string payload_json) override;

  // The events each page listens to (plugin:event|listen and unlisten): an event is delivered
  // only to the pages that listen to it, so an event nobody shown waits for wakes no page.
  // A page's list starts empty with each load. Main thread only.
  void listen_to_event(const std::string& label, const std::string& event, bool listen);
  void forget_listeners(const std::string& label) { listeners_.erase(label); }

  // Runs a script in one window's page (tests and the bridge's own needs).
  bool evaluate_script(std::string_view label, const std::string& script);

  // A window's own event for the program (main thread).
  void window_event(const std::string& label, WindowEventKind kind);
  // The page threw or its web process went away: said in the log, told to the program, and the
  // page loaded afresh (page_recovery.cpp).
  void page_failed(PageWindow& page, const std::string& why);

  // After a capture through the editor: the pages move to a fresh web process once every page
  // window has stayed hidden a while (page_renewal.cpp). Main thread only, as are the rest.
  void renew_pages_when_hidden();
  void page_visibility_changed();

  PageWindow* window_by_label(std::string_view label);
  PageWindow* window_by_view(WebKitWebView* view);
  GtkWindow* gtk_window(std::string_view label);

 private:
  std::expected<void, std::string> create_window_on_main(const WindowOptions& options);
  // The steps of a new window: its web view, then the page that holds both.
  WebKitWebView* new_view(const WindowOptions& options);
  void add_page(GtkWindow* window, WebKitWebView* view, const WindowOptions& options);
  void register_schemes();
  bool any_page_shown() const;
  void renew_pages();
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent load, gpointer self);

  Builder& builder_;
  Context& context_;
  App* app_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserScript* init_script_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* first_view_ = nullptr;  // later views share its web process
  std::map<std::string, std::unique_ptr<PageWindow>, std::less<>> windows_;
  std::map<std::string, std::map<std::string, int, std::less<>>, std::less<>> listeners_;
  bool renew_wanted_ = false;
  guint renew_timer_ = 0;
};

// Backdrop windows (backdrop.cpp). The page's own show hands the dim over to the page and
// answers true; a window without a backdrop answers false and is shown as usual.
GtkWidget* wrap_in_backdrop(PageWindow& page, GtkWidget* view);
bool backdrop_page_shown(PageWindow& page);
// Hides a backdrop window once its page has taken its last key events (answers true); a window
// without a backdrop answers false and is hidden as usual.
bool hide_backdrop(PageWindow& page);

// Overlay input (overlay_input.cpp): Escape and the selection's drag, handled natively.
void watch_overlay_input(PageWindow& page);
void forget_overlay_input(PageWindow& page);
void begin_overlay_input(PageWindow& page);
// Holds the keyboard and pointer now when the window is already on screen (else once it maps).
void grab_overlay_input(PageWindow& page);
void end_overlay_input(PageWindow& page);
// The page has shown itself: answers whether it takes the dim (and the input) over now.
bool overlay_page_ready(PageWindow& page);
// Paints the drag's box, the dim around it and its size label over the dimmed picture.
void paint_native_selection(PageWindow& page, cairo_t* cr, cairo_surface_t* clear_picture,
                            double sx, double sy);
bool native_selection_shown(const PageWindow& page);
// Whether the dim is painted natively now: through a capture, unless the page holds the pointer
// without a region chosen natively.
bool native_dim_shown(const PageWindow& page);
// Whether a page's own focus request may take the keyboard: not from a chosen region's overlay.
bool overlay_takes_focus(const PageWindow& page);

// A fresh overlay page rehearses a capture once, off the screen, so the first real one finds it
// painted; a capture that starts meanwhile ends the rehearsal first (overlay_rehearsal.cpp).
void rehearse_capture(PageWindow& page);
void end_rehearsal(PageWindow& page);

// Tells the host when a page window shows or hides (page_renewal.cpp).
void watch_for_renewal(GtkWindow* window);

// Page faults and dead web processes (page_recovery.cpp).
void watch_page_faults(WebKitWebView* view);
inline constexpr std::string_view kPageFaultPath = "__page_fault";

// The app:// and ipc:// handlers.
void serve_app_request(Host& host, WebKitURISchemeRequest* request);
void serve_ipc_request(Host& host, WebKitURISchemeRequest* request);

}  // namespace shell::linux_backend
