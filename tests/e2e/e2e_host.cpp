// The program exactly as it runs, plus one door for the end-to-end scripts: lines written to the
// FIFO named by ZEVRIK_PROBE_FIFO ("<window label>\t<script>") are run in that window's page,
// as a tester would type them into the page's console. Only the test build has this door.
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/run.hpp"
#include "base/app_error.hpp"
#include "base/log.hpp"
#include "base/outgoing_check.hpp"
#include "base/whole_file.hpp"
#include "shell/linux/gtk/gtk_host.hpp"
#include "state/app_state.hpp"

namespace {

void collect_buttons(GtkWidget* widget, gpointer out) {
  if (GTK_IS_BUTTON(widget)) {
    if (const char* label = gtk_button_get_label(GTK_BUTTON(widget))) {
      auto& text = *static_cast<std::string*>(out);
      text += (text.empty() ? "" : ",") + std::string(label);
    }
  } else if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(GTK_CONTAINER(widget), collect_buttons, out);
  }
}

// "@dialogs" instead of a label: each shown native dialog goes to the log as its title, the
// title of the window it belongs to, whether it is modal, its buttons' labels and whether it
// has the keyboard.
void log_dialogs(const std::string& tag) {
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    auto* window = GTK_WINDOW(l->data);
    if (!GTK_IS_DIALOG(window) || !gtk_widget_get_visible(GTK_WIDGET(window))) continue;
    std::string buttons;
    collect_buttons(GTK_WIDGET(window), &buttons);
    GtkWindow* parent = gtk_window_get_transient_for(window);
    const char* title = gtk_window_get_title(window);
    const char* parent_title = parent ? gtk_window_get_title(parent) : nullptr;
    base::log_info("probe " + tag + ": title=" + (title ? title : "") +
                   " parent=" + (parent_title ? parent_title : "") + " modal=" +
                   (gtk_window_get_modal(window) ? "yes" : "no") + " buttons=" + buttons +
                   " focus=" + (gtk_window_has_toplevel_focus(window) ? "yes" : "no"));
  }
  g_list_free(all);
  base::log_info("probe " + tag + ": end");
}

// "!native\t<label> on": the overlay shows only what is painted natively (the picture and its
// dim), its page unseen, as in the first frame of a capture; "off" shows the page again.
void show_native_only(const std::string& request) {
  const auto space = request.find(' ');
  auto* page = shell::linux_backend::Host::get().window_by_label(request.substr(0, space));
  if (!page || !page->backdrop || space == std::string::npos) return;
  const bool on = request.substr(space + 1) == "on";
  gtk_widget_set_opacity(GTK_WIDGET(page->view), on ? 0.0 : 1.0);
  gtk_widget_queue_draw(page->backdrop);
}

// "!background\t<label> <path>": the X background the server paints when the overlay maps,
// before any frame of ours, written to path as a PNG ("none" in the log when it has none).
void save_background(const std::string& request) {
  const auto space = request.find(' ');
  if (space == std::string::npos) return;
  const std::string label = request.substr(0, space);
  auto* page = shell::linux_backend::Host::get().window_by_label(label);
  if (!page || !page->dimmed_on_server) {
    base::log_info("probe background " + label + ": none");
    return;
  }
  const auto written =
      cairo_surface_write_to_png(page->dimmed_on_server, request.substr(space + 1).c_str());
  base::log_info("probe background " + label + ": " + cairo_status_to_string(written));
}

// "!page-input\t<label>": this capture's pointer goes to the page at once, as without a native
// drag, so the page's own box can be compared with the one drawn natively.
void give_input_to_page(const std::string& label) {
  auto* page = shell::linux_backend::Host::get().window_by_label(label);
  if (page && page->input != shell::linux_backend::OverlayInput::Off) {
    page->input = shell::linux_backend::OverlayInput::Page;
    if (page->backdrop) gtk_widget_queue_draw(page->backdrop);  // the page's own dim from now
  }
  base::log_info("probe page-input " + label + ": done");
}

shell::App* g_app = nullptr;

// "!pngs\t<folder>": the running capture's PNGs, as the program encoded them, written to
// <folder>/monitor-<index>.png; the log gets "probe pngs: <count>".
void save_capture_pngs(const std::string& folder) {
  std::vector<state::CapturedMonitor> monitors;
  if (g_app) monitors = g_app->lookup_state<state::AppState>().capture_state.lock()->monitors;
  int written = 0;
  for (const auto& m : monitors) {
    const auto path = folder + "/monitor-" + std::to_string(m.index) + ".png";
    if (!m.png.empty() && base::write_whole_file(path, m.png)) ++written;
  }
  base::log_info("probe pngs: " + std::to_string(written));
}

gboolean on_probe(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* line = nullptr;
  gsize length = 0;
  while (g_io_channel_read_line(channel, &line, &length, nullptr, nullptr) == G_IO_STATUS_NORMAL) {
    std::string text(line, length);
    g_free(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const auto tab = text.find('\t');
    if (tab == std::string::npos) continue;
    if (text.substr(0, tab) == "@dialogs") {
      log_dialogs(text.substr(tab + 1));
    } else if (text.starts_with("!native\t")) {
      show_native_only(text.substr(tab + 1));
    } else if (text.starts_with("!pngs\t")) {
      save_capture_pngs(text.substr(tab + 1));
    } else if (text.starts_with("!background\t")) {
      save_background(text.substr(tab + 1));
    } else if (text.starts_with("!page-input\t")) {
      give_input_to_page(text.substr(tab + 1));
    } else {
      shell::linux_backend::Host::get().evaluate_script(text.substr(0, tab), text.substr(tab + 1));
    }
  }
  return G_SOURCE_CONTINUE;
}

void open_probe_channel() {
  const char* path = std::getenv("ZEVRIK_PROBE_FIFO");
  if (!path || !*path) return;
  // Read and write, so the channel never sees an end of file between two writers.
  const int fd = open(path, O_RDWR | O_NONBLOCK);
  if (fd < 0) return;
  GIOChannel* channel = g_io_channel_unix_new(fd);
  g_io_add_watch(channel, G_IO_IN, on_probe, nullptr);
}

// Tests talk to 127.0.0.1 only: any other address is refused and named in the log, which the
// scripts check.
void keep_requests_on_loopback() {
  const char* only = std::getenv("ZEVRIK_TEST_LOOPBACK_ONLY");
  if (!only || std::string(only) != "1") return;
  base::set_outgoing_check([](std::string_view url) -> std::optional<std::string> {
    if (base::is_loopback_url(url)) return std::nullopt;
    base::log_error("test: refused a request off loopback: " + std::string(url));
    return "not a loopback address";
  });
}

}  // namespace

int main(int argc, char** argv) {
  keep_requests_on_loopback();
  shell::Builder builder = app::make_builder();
  auto setup = builder.setup_hook();
  builder.setup([setup](shell::App& app) {
    g_app = &app;
    auto done = setup(app);
    open_probe_channel();
    return done;
  });
  app::run_builder(std::move(builder), argc, argv);
}
