#include "shell/linux/gtk/script_dialog.hpp"

#include <gtk/gtk.h>

#include <string>

#include "base/log.hpp"
#include "shell/linux/wayland/wayland_layer.hpp"

namespace shell::linux_backend {

namespace {
constexpr const char* kTitleKey = "zevrik-dialog-title";

struct Pending {
  WebKitScriptDialog* dialog;
  GtkWidget* entry;  // prompts only
};

void on_response(GtkDialog* window, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  const bool ok = response == GTK_RESPONSE_OK;
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(on_response), data);
  switch (webkit_script_dialog_get_dialog_type(pending->dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(pending->dialog, ok);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Without a text set, the page's prompt() answers null: a cancel.
      if (ok) {
        webkit_script_dialog_prompt_set_text(pending->dialog,
                                             gtk_entry_get_text(GTK_ENTRY(pending->entry)));
      }
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
  GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(window));
  if (parent) g_object_ref(parent);
  gtk_widget_destroy(GTK_WIDGET(window));
  if (!parent) return;
  dialog_closed(parent);
  // The keyboard goes back to the window that asked, with the time of the key or click that
  // answered: a window manager refuses a focus request without one. Without a window manager
  // only the direct request works. The place the dialog covered is painted afresh at once.
  const guint32 when = gtk_get_current_event_time();
  gtk_window_present_with_time(parent, when);
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(parent))) gdk_window_focus(gdk, when);
  gtk_widget_queue_draw(GTK_WIDGET(parent));
  g_object_unref(parent);
}

// Also when the asking window goes first: the page gets its answer (a cancel) either way.
void on_destroy(GtkWidget*, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  webkit_script_dialog_close(pending->dialog);
  webkit_script_dialog_unref(pending->dialog);
  delete pending;
}

// Without a window manager nobody hands the new window the keyboard; X takes a focus request
// only for a mapped window.
gboolean focus_when_mapped(GtkWidget* widget, GdkEvent*, gpointer) {
  if (GdkWindow* gdk = gtk_widget_get_window(widget)) gdk_window_focus(gdk, GDK_CURRENT_TIME);
  return FALSE;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  const char* title = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kTitleKey));
  GtkWidget* parent = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // A page whose window is gone from the screen (an overlay closed by the upload it started)
  // would hold its web process, and with it every other page, on a question nobody sees: an
  // alert there is answered at once and its text logged.
  if (type == WEBKIT_SCRIPT_DIALOG_ALERT && !gtk_widget_get_visible(parent)) {
    base::log_warn(std::string("gizli pencerenin uyarısı: ") +
                   webkit_script_dialog_get_message(dialog));
    return TRUE;
  }

  GtkWidget* widget = gtk_dialog_new();
  auto* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, title ? title : "");
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  if (GTK_IS_WINDOW(parent)) {
    raise_dialog_over(window, GTK_WINDOW(parent));
    gtk_window_set_transient_for(window, GTK_WINDOW(parent));
    gtk_window_set_destroy_with_parent(window, TRUE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
    // The overlays stay above everything; their questions must not go under them.
    gtk_window_set_keep_above(window, TRUE);
  }

  GtkWidget* box = gtk_dialog_get_content_area(GTK_DIALOG(widget));
  gtk_box_set_spacing(GTK_BOX(box), 8);
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  GtkWidget* message = gtk_label_new(webkit_script_dialog_get_message(dialog));
  gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(message), 60);
  gtk_label_set_xalign(GTK_LABEL(message), 0);
  gtk_box_pack_start(GTK_BOX(box), message, FALSE, FALSE, 0);

  auto* pending = new Pending{webkit_script_dialog_ref(dialog), nullptr};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    pending->entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(pending->entry),
                       webkit_script_dialog_prompt_get_default_text(dialog));
    gtk_entry_set_activates_default(GTK_ENTRY(pending->entry), TRUE);
    gtk_entry_set_width_chars(GTK_ENTRY(pending->entry), 40);
    gtk_box_pack_start(GTK_BOX(box), pending->entry, FALSE, FALSE, 0);
  }
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT) {
    gtk_dialog_add_button(GTK_DIALOG(widget), "İptal", GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(widget), "Tamam", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
  g_signal_connect(widget, "response", G_CALLBACK(on_response), pending);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), pending);
  g_signal_connect(widget, "map-event", G_CALLBACK(focus_when_mapped), nullptr);

  gtk_widget_show_all(widget);
  if (pending->entry) gtk_widget_grab_focus(pending->entry);
  gtk_window_present_with_time(window, GDK_CURRENT_TIME);
  return TRUE;
}
}  // namespace

void answer_script_dialogs(WebKitWebView* view, const std::string& title) {
  g_object_set_data_full(G_OBJECT(view), kTitleKey, g_strdup(title.c_str()), g_free);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

}  // namespace shell::linux_backend
