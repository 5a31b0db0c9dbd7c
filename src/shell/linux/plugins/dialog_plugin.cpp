/*
 * Runs the pages' save and open file dialogs. The request is read into a Request, and a chooser is
 * built: GTK's native one, or a plain GtkFileChooserDialog when the parent is a layer surface. The
 * command call is moved into a heap Pending that rides on the "response" signal, and the signal's
 * destroy notifier frees it. on_response replies to the page, adds a saved path to the page's
 * allowed paths, tears the dialog down and returns the parent reference that run_dialog took.
 */
#include "shell/linux/plugins/dialog_plugin.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/linux/gtk/gtk_host.hpp"
#include "shell/linux/wayland/wayland_layer.hpp"
#include "shell/paths.hpp"
#include "shell/plugins.hpp"

namespace shell::linux_backend {

namespace {

namespace fs = std::filesystem;

// Extensions are stored without the dot, because add_filters prefixes "*." to each one.
struct Filter {
  std::string name;
  std::vector<std::string> extensions;
};

// default_path is set only when the page sent defaultPath.
struct Request {
  std::optional<std::string> default_path;
  std::vector<Filter> filters;
  bool directory = false;
  bool multiple = false;
};

// Lives as long as the dialog; dropping it unanswered answers the call with the shell's text.
struct Pending {
  std::shared_ptr<CommandCall> call;
  std::shared_ptr<PagePermissions> permissions;
  bool save = false;
  bool multiple = false;
  GtkWindow* parent = nullptr;  // held while the dialog lives
};

// A missing or null key reads as false. Any other non-boolean value is an error that names both
// the key and the command.
std::expected<bool, std::string> read_flag(const CommandCall& call, const char* key) {
  auto value = call.read_value(key);
  if (!value || value->is_null()) return false;
  if (!value->is_boolean())
    return std::unexpected("invalid args `" + std::string(key) + "` for command " + call.name() +
                           ": expected a boolean");
  return value->get<bool>();
}

// Errors are reported in a fixed order: defaultPath first, then directory, then multiple, then
// filters.
std::expected<Request, std::string> read_request(const CommandCall& call) {
  Request r;
  auto path = call.read_optional_string("defaultPath");
  if (!path) return std::unexpected(path.error());
  r.default_path = *path;
  auto directory = read_flag(call, "directory");
  auto multiple = read_flag(call, "multiple");
  if (!directory) return std::unexpected(directory.error());
  if (!multiple) return std::unexpected(multiple.error());
  r.directory = *directory;
  r.multiple = *multiple;
  auto filters = call.read_value("filters");
  // With no filters the chooser gets no filter at all and lists every file.
  if (!filters || filters->is_null()) return r;
  const std::string bad = "invalid args `filters` for command " + call.name() +
                          ": expected a list of {name, extensions}";
  if (!filters->is_array()) return std::unexpected(bad);
  // Each entry must be an object with a string name and an array of strings as extensions. One bad
  // entry rejects the whole request, not just that entry.
  for (const auto& f : *filters) {
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() ||
        !f.contains("extensions") || !f["extensions"].is_array()) {
      return std::unexpected(bad);
    }
    Filter filter{f["name"].get<std::string>(), {}};
    for (const auto& e : f["extensions"]) {
      if (!e.is_string()) return std::unexpected(bad);
      filter.extensions.push_back(e.get<std::string>());
    }
    r.filters.push_back(std::move(filter));
  }
  return r;
}

std::string upper(std::string s) {
  // g_ascii_toupper changes only ASCII letters, so "jpg" becomes "JPG" and any other bytes pass
  // through as they are.
  for (auto& c : s) c = g_ascii_toupper(c);
  return s;
}

void add_filters(GtkFileChooser* chooser, const std::vector<Filter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      // GTK 3 matches patterns case-sensitively.
      gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
      // The uppercase pattern is added only when it differs from the original. "png" gives "*.png"
      // and "*.PNG"; "Png" gives "*.Png" and "*.PNG" but not "*.png"; "123" gives just "*.123".
      if (upper(ext) != ext) gtk_file_filter_add_pattern(filter, ("*." + upper(ext)).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// Where a dialog opens when the page names no folder: without one GTK shows the process's
// working folder (save) or the recent files (open), which nobody chose.
std::optional<fs::path> default_dialog_folder() {
  // Passing ec makes is_directory on an unreadable path return false instead of throwing.
  std::error_code ec;
  // Pictures is tried before Home, and the first one that is an absolute, existing directory wins.
  for (auto folder : {KnownFolder::Pictures, KnownFolder::Home}) {
    auto path = known_folder(folder);
    if (path && path->is_absolute() && fs::is_directory(*path, ec)) return path;
  }
  return std::nullopt;
}

// An absolute existing directory sets only the folder. Any other absolute path sets the folder to
// its parent, even if that parent does not exist. For save, the name is also set:
// "/home/u/shot.png" gives folder "/home/u" and name "shot.png", while "shot.png" alone gives just
// the name.
void apply_default_path(GtkFileChooser* chooser, const std::string& text, bool save) {
  const fs::path path(text);
  std::error_code ec;
  if (path.is_absolute() && fs::is_directory(path, ec)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (path.is_absolute() && path.has_parent_path())
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  // A bare name keeps the dialog's own folder.
  if (save && path.has_filename())
    gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
}

// The parent is taken out of pending first, so the destroy notifier, which runs as the dialog
// goes, finds null and does not unref it a second time.
void on_response(GObject* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  auto& call = *pending->call;
  GtkWindow* parent = std::exchange(pending->parent, nullptr);
  // Any response other than accept, such as cancel or closing the window, answers null.
  if (response != GTK_RESPONSE_ACCEPT) {
    call.reply(Reply::null());
  } else if (pending->multiple) {
    nlohmann::json paths = nlohmann::json::array();
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* n = names; n; n = n->next) paths.push_back(static_cast<const char*>(n->data));
    g_slist_free_full(names, g_free);
    call.reply(Reply::ok(paths));
  } else if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
    const std::string path = name;
    g_free(name);
    // Only save passes permissions, so an opened path never widens what the page may write.
    if (pending->save && pending->permissions) pending->permissions->allow_path(path);
    call.reply(Reply::ok(nlohmann::json(path)));
  } else {
    call.reply(Reply::fail_text("the chosen location is not a local file"));
  }
  // The handler's data goes with the dialog; the window that asked gets its layer and keyboard
  // back once the dialog is gone.
  if (GTK_IS_WIDGET(dialog)) {
    // A GtkFileChooserDialog is a widget; the native chooser is not, and holds only the reference
    // it was created with.
    gtk_widget_destroy(GTK_WIDGET(dialog));
  } else {
    g_object_unref(dialog);  // its last reference
  }
  if (parent) {
    dialog_closed(parent);
    // This unref matches the reference taken in run_dialog.
    g_object_unref(parent);
  }
}

// SAVE and SELECT_FOLDER have their own labels; OPEN and every other action get "_Open".
const char* accept_label(GtkFileChooserAction action) {
  // GTK's own words, in the user's language as its native dialog has them.
  switch (action) {
    case GTK_FILE_CHOOSER_ACTION_SAVE:
      return g_dgettext("gtk30", "_Save");
    case GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER:
      return g_dgettext("gtk30", "_Select");
    default:
      return g_dgettext("gtk30", "_Open");
  }
}

// GTK's native chooser, or over a layer surface a dialog of our own: that one must become a
// layer surface itself to show above it, which a native or portal dialog cannot.
GObject* new_chooser(GtkWindow* parent, GtkFileChooserAction action) {
  // A null parent (no window for the label) or an ordinary window gets the native chooser.
  if (!parent || !on_layer_surface(parent)) {
    GtkFileChooserNative* native =
        gtk_file_chooser_native_new(nullptr, parent, action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    return G_OBJECT(native);
  }
  // A layer surface has no title bar, so the buttons and the name go in the dialog's body.
  GtkWidget* dialog = GTK_WIDGET(g_object_new(GTK_TYPE_FILE_CHOOSER_DIALOG, "action", action,
                                              "use-header-bar", FALSE, nullptr));
  gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL,
                         accept_label(action), GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // The dialog goes away with its parent window, which also disconnects the handler and frees
  // Pending through the destroy notifier.
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  raise_dialog_over(GTK_WINDOW(dialog), parent);
  return G_OBJECT(dialog);
}

// The default folder is set before the page's defaultPath, so a path from the page overrides it.
// From here, Pending is owned by the signal closure.
void run_dialog(GtkWindow* parent, GtkFileChooserAction action, const Request& request,
                Pending* pending) {
  GObject* dialog = new_chooser(parent, action);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE)
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, pending->multiple);
  add_filters(chooser, request.filters);
  // Without a folder of its own an open dialog shows "Recent", where a typed path is not taken.
  if (auto folder = default_dialog_folder())
    gtk_file_chooser_set_current_folder(chooser, folder->c_str());
  if (request.default_path) apply_default_path(chooser, *request.default_path, pending->save);
  // The destroy notifier runs whenever the handler is dropped, with or without a response. It
  // releases a parent reference that on_response did not already take.
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(on_response), pending,
      [](gpointer data, GClosure*) {
        auto* done = static_cast<Pending*>(data);
        if (done->parent) g_object_unref(done->parent);
        delete done;
      },
      GConnectFlags(0));
  // The parent is held until on_response or the destroy notifier releases it.
  if (parent) pending->parent = GTK_WINDOW(g_object_ref(parent));
  // Only the fallback dialog is a GtkWindow; the native chooser is shown through the
  // GtkNativeDialog API.
  if (GTK_IS_WINDOW(dialog)) {
    gtk_window_present(GTK_WINDOW(dialog));
  } else {
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }
}

}  // namespace

// The call is moved into a shared_ptr, so the reply comes later from on_response; a save never
// allows multiple selection.
void save_dialog_operation(GtkWindow* parent, std::shared_ptr<PagePermissions> permissions,
                           CommandCall& call) {
  auto request = read_request(call);
  if (!request) return call.reply(Reply::fail_text(request.error()));
  auto* pending = new Pending{std::make_shared<CommandCall>(std::move(call)),
                              std::move(permissions), true, false};
  run_dialog(parent, GTK_FILE_CHOOSER_ACTION_SAVE, *request, pending);
}

// directory picks the folder action, and multiple travels in Pending so that on_response answers
// with a list.
void open_dialog_operation(GtkWindow* parent, CommandCall& call) {
  auto request = read_request(call);
  if (!request) return call.reply(Reply::fail_text(request.error()));
  auto* pending = new Pending{std::make_shared<CommandCall>(std::move(call)), nullptr, false,
                              request->multiple};
  run_dialog(
      parent,
      request->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      *request, pending);
}

}  // namespace shell::linux_backend

// When gtk_window yields null, the chooser opens without a parent.
shell::Plugin shell::dialog_plugin() {
  Plugin p{"dialog", {}, {}};
  p.operations.emplace("save", [](App&, CommandCall& call) {
    auto& host = linux_backend::Host::get();
    linux_backend::save_dialog_operation(host.gtk_window(call.window_label()),
                                         host.context().permissions, call);
  });
  p.operations.emplace("open", [](App&, CommandCall& call) {
    linux_backend::open_dialog_operation(linux_backend::Host::get().gtk_window(call.window_label()),
                                         call);
  });
  return p;
}
