// A page that throws, or whose web process goes away, never leaves a window of ours dead: the
// program hears of it (an overlay ends its capture) and the page is loaded afresh.
#include <string>

#include "base/log.hpp"
#include "shell/linux/gtk/gtk_host.hpp"

namespace shell::linux_backend {

namespace {
std::string termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "terminated";
  }
  return "ended";
}

void load_afresh(PageWindow& page) {
  const std::string uri = "app://localhost/" + page.options.url;
  webkit_web_view_load_uri(page.view, uri.c_str());
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  auto& host = Host::get();
  PageWindow* page = host.window_by_view(view);
  if (!page) return;
  // Ended by the program itself, only while no page is shown (page_renewal.cpp): no fault.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    host.page_failed(*page, "the web process " + termination_reason(reason));
  }
  // A new web process starts with the load.
  load_afresh(*page);
}
}  // namespace

void watch_page_faults(WebKitWebView* view) {
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), nullptr);
}

void Host::page_failed(PageWindow& page, const std::string& why) {
  base::log_error("page " + page.label + ": " + why);
  const std::string label = page.label;
  window_event(label, WindowEventKind::PageFailed);
  // An overlay's page may be broken for good (React gives up after such an error): the next
  // capture gets a fresh one. Other pages keep what they show.
  // A page that throws as it loads is not loaded again and again.
  PageWindow* still = window_by_label(label);
  if (!still || !still->backdrop || !why.starts_with("uncaught")) return;
  const gint64 now = g_get_monotonic_time();
  if (now - still->reloaded_at < 2 * G_USEC_PER_SEC) return;
  still->reloaded_at = now;
  load_afresh(*still);
}

}  // namespace shell::linux_backend
