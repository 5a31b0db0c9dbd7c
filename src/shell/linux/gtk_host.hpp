#pragma once
// The GTK + WebKitGTK host: page windows with their web views, the app:// scheme that serves
// the embedded pages, the ipc:// command channel, and events to every page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/builder.hpp"

namespace shell::linux_backend {

struct PageWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool show_when_painted = false;  // transparent windows that are not full screen
  bool focus = false;
  // Backdrop windows: the native picture under the page, and whether it still draws the dim.
  GtkWidget* backdrop = nullptr;
  std::shared_ptr<const FrozenPicture> picture;
  cairo_surface_t* surface = nullptr;
  bool native_dim = false;
  // The capture's copy on the server, dimmed: the window's X background, which the server
  // paints the moment the window maps, and the source of our frames while they draw the dim,
  // which then send no pixels (null: frames upload `surface`).
  cairo_surface_t* dimmed_on_server = nullptr;
  unsigned hide_ticket = 0;  // counts hides and shows, so a late hide finds itself outdated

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

  // Runs a script in one window's page (tests and the bridge's own needs).
  bool evaluate_script(std::string_view label, const std::string& script);

  // Main thread only.
  PageWindow* window_by_label(std::string_view label);
  PageWindow* window_by_view(WebKitWebView* view);
  GtkWindow* gtk_window(std::string_view label);

 private:
  std::expected<void, std::string> create_window_on_main(const WindowOptions& options);
  void register_schemes();
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);

  Builder& builder_;
  Context& context_;
  App* app_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserScript* init_script_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* first_view_ = nullptr;  // later views share its web process
  std::map<std::string, std::unique_ptr<PageWindow>, std::less<>> windows_;
};

// Backdrop windows (backdrop.cpp). The page's own show hands the dim over to the page and
// answers true; a window without a backdrop answers false and is shown as usual.
GtkWidget* wrap_in_backdrop(PageWindow& page, GtkWidget* view);
bool backdrop_page_shown(PageWindow& page);
// Hides a backdrop window once its page has taken its last key events (answers true); a window
// without a backdrop answers false and is hidden as usual.
bool hide_backdrop(PageWindow& page);

// The app:// and ipc:// handlers.
void serve_app_request(Host& host, WebKitURISchemeRequest* request);
void serve_ipc_request(Host& host, WebKitURISchemeRequest* request);

}  // namespace shell::linux_backend
