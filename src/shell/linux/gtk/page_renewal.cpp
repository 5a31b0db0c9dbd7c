// A capture leaves the web process larger: some 50 MB through the editor (decoded pictures, the
// editor's canvases and layers, the sound's audio pipeline, heaps that keep what was freed), and
// 15 to 25 MB over 100 ended with Escape (the picture is decoded and the editor made at every
// capture); the engine gives little of it back. Once every page window has stayed hidden a while
// after a capture, the pages move to a fresh web process: the program waits in the tray
// at the size it started with, and the next capture finds its pages loaded again.
#include <cstdlib>
#include <string>

#include "base/log.hpp"
#include "shell/linux/gtk/gtk_host.hpp"

namespace shell::linux_backend {

namespace {
constexpr guint kRenewAfterSeconds = 20;

// ZEVRIK_RENEW_PAGES_SECONDS shortens the wait for tests and benchmarks.
guint renew_after_seconds() {
  const char* text = std::getenv("ZEVRIK_RENEW_PAGES_SECONDS");
  if (!text || !*text) return kRenewAfterSeconds;
  char* end = nullptr;
  const long seconds = std::strtol(text, &end, 10);
  return (*end == '\0' && seconds >= 0 && seconds < 86400) ? static_cast<guint>(seconds)
                                                           : kRenewAfterSeconds;
}

void on_visibility(GtkWidget*, gpointer) { Host::get().page_visibility_changed(); }
}  // namespace

void watch_for_renewal(GtkWindow* window) {
  g_signal_connect(window, "show", G_CALLBACK(on_visibility), nullptr);
  g_signal_connect(window, "hide", G_CALLBACK(on_visibility), nullptr);
}

bool Host::any_page_shown() const {
  for (const auto& [label, page] : windows_) {
    if (gtk_widget_get_visible(GTK_WIDGET(page->window))) return true;
  }
  return false;
}

void Host::renew_pages_when_hidden() {
  renew_wanted_ = true;
  page_visibility_changed();
}

void Host::page_visibility_changed() {
  if (renew_timer_) {
    g_source_remove(renew_timer_);
    renew_timer_ = 0;
  }
  if (!renew_wanted_ || any_page_shown()) return;
  renew_timer_ = g_timeout_add_seconds(
      renew_after_seconds(),
      [](gpointer self) -> gboolean {
        auto* host = static_cast<Host*>(self);
        host->renew_timer_ = 0;
        host->renew_pages();
        return G_SOURCE_REMOVE;
      },
      this);
}

void Host::renew_pages() {
  if (any_page_shown() || windows_.empty()) return;
  renew_wanted_ = false;
  base::log_info("web pages: moved to a fresh web process after a capture");
  // Every view shares this one process: each hears of its end and loads its page again
  // (page_recovery.cpp), and the first load starts the new process for all of them.
  webkit_web_view_terminate_web_process(windows_.begin()->second->view);
}

}  // namespace shell::linux_backend
