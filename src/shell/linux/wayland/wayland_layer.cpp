/*
 * Makes windows layer-shell surfaces through gtk-layer-shell. place_on_layer chooses the layer,
 * the anchors and the keyboard mode at creation, and move_on_layer then positions the small notice
 * window by margins from its output's corner. raise_dialog_over and dialog_closed keep a
 * per-parent count of open dialogs, together with the parent's saved layer and keyboard mode, as
 * GObject data. The parent is lowered while any dialog shows and restored after the last one
 * closes, and a timer cancels a dialog that never takes the keyboard.
 */
#include "shell/linux/wayland/wayland_layer.hpp"

#include <gtk-layer-shell/gtk-layer-shell.h>

#include <cmath>

#include "base/log.hpp"
#include "shell/linux/wayland/wayland_session.hpp"

namespace shell::linux_backend {

namespace {
// GDK returns the monitor that holds the point, or a nearby one when no monitor holds it.
GdkMonitor* monitor_at(GtkWindow* window, int x, int y) {
  return gdk_display_get_monitor_at_point(gtk_widget_get_display(GTK_WIDGET(window)), x, y);
}
}  // namespace

bool place_on_layer(GtkWindow* window, const WindowOptions& o) {
  // Only windows that float above everything: the overlays and the toast.
  if (!o.always_on_top || o.decorations || !on_wayland() || !gtk_layer_is_supported()) {
    return false;
  }
  gtk_layer_init_for_window(window);
  gtk_layer_set_namespace(window, "zevrik");
  if (o.fullscreen) {
    gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
    // Without both coordinates no output is set, and the compositor picks one.
    if (o.x && o.y) {
      gtk_layer_set_monitor(window, monitor_at(window, static_cast<int>(std::lround(*o.x)),
                                               static_cast<int>(std::lround(*o.y))));
    }
    // Anchored to all four edges, the surface is stretched over its whole output.
    for (auto edge : {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT,
                      GTK_LAYER_SHELL_EDGE_TOP, GTK_LAYER_SHELL_EDGE_BOTTOM}) {
      gtk_layer_set_anchor(window, edge, TRUE);
    }
    // Over panels too, which reserve their edge for other windows.
    gtk_layer_set_exclusive_zone(window, -1);
    // The window made to take the focus holds the keyboard while it shows; the others take
    // it when clicked.
    gtk_layer_set_keyboard_mode(window, o.focus ? GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE
                                                : GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
  } else {
    gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_TOP);
    // Anchored top-left so that the margins move_on_layer sets give the window's position.
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
    gtk_layer_set_keyboard_mode(window, o.focus ? GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND
                                                : GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  }
  return true;
}

bool move_on_layer(GtkWindow* window, std::int32_t x, std::int32_t y) {
  if (!gtk_layer_is_layer_window(window)) return false;
  const int scale = std::max(gtk_widget_get_scale_factor(GTK_WIDGET(window)), 1);
  // Physical pixels to GDK's units: x 3000 at scale 2 gives 1500, and on a monitor starting at
  // 1280 the left margin is then 220. Integer division drops any remainder.
  const int lx = x / scale, ly = y / scale;
  GdkMonitor* monitor = monitor_at(window, lx, ly);
  GdkRectangle area{0, 0, 0, 0};
  // With no monitor found the area stays zero, the margins count from 0 and the output is left to
  // the compositor.
  if (monitor) gdk_monitor_get_geometry(monitor, &area);
  // Margins count from the output's corner, which layer-shell places on.
  gtk_layer_set_monitor(window, monitor);
  gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT, lx - area.x);
  gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, ly - area.y);
  return true;
}

bool set_layer_keyboard(GtkWindow* window, bool exclusive) {
  if (!gtk_layer_is_layer_window(window)) return false;
  gtk_layer_set_keyboard_mode(window, exclusive ? GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE
                                                : GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
  return true;
}

namespace {
constexpr const char* kDialogsKey = "zevrik-open-dialogs";
constexpr const char* kLayerKey = "zevrik-layer-before";
constexpr const char* kKeyboardKey = "zevrik-keyboard-before";
constexpr const char* kFocusedKey = "zevrik-dialog-focused";
// Long enough for a loaded machine to map a small window; a compositor that shows it hands it
// the keyboard at once.
constexpr guint kDialogFocusSeconds = 10;

int open_dialogs(GtkWindow* window) {
  return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), kDialogsKey));
}

gboolean on_dialog_focus(GtkWidget* dialog, GdkEvent*, gpointer) {
  g_object_set_data(G_OBJECT(dialog), kFocusedKey, GINT_TO_POINTER(1));
  // Returning FALSE lets GTK's own focus handling run as well.
  return FALSE;
}

gboolean cancel_unseen_dialog(gpointer data) {
  auto* ref = static_cast<GWeakRef*>(data);
  // The weak reference yields null once the dialog is gone, and otherwise a strong reference,
  // which is dropped below.
  if (auto* dialog = static_cast<GtkWidget*>(g_weak_ref_get(ref))) {
    // Only a GtkDialog that never had focus is cancelled; a plain window is left alone.
    if (!g_object_get_data(G_OBJECT(dialog), kFocusedKey) && GTK_IS_DIALOG(dialog)) {
      base::log_warn("iletişim penceresi klavyeyi almadı: iptal edildi");
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    }
    g_object_unref(dialog);
  }
  g_weak_ref_clear(ref);
  delete ref;
  return G_SOURCE_REMOVE;
}
}  // namespace

bool on_layer_surface(GtkWindow* window) { return gtk_layer_is_layer_window(window); }

bool raise_dialog_over(GtkWindow* dialog, GtkWindow* parent) {
  if (!parent || !gtk_layer_is_layer_window(parent)) return false;
  const int open = open_dialogs(parent);
  g_object_set_data(G_OBJECT(parent), kDialogsKey, GINT_TO_POINTER(open + 1));
  // Only the first dialog saves the state: with the parent on the overlay layer and exclusive
  // keyboard, a second dialog would otherwise save the lowered top layer and no keyboard.
  if (open == 0) {
    g_object_set_data(G_OBJECT(parent), kLayerKey, GINT_TO_POINTER(gtk_layer_get_layer(parent)));
    g_object_set_data(G_OBJECT(parent), kKeyboardKey,
                      GINT_TO_POINTER(gtk_layer_get_keyboard_mode(parent)));
  }
  gtk_layer_set_layer(parent, GTK_LAYER_SHELL_LAYER_TOP);
  gtk_layer_set_keyboard_mode(parent, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);

  gtk_layer_init_for_window(dialog);
  gtk_layer_set_namespace(dialog, "zevrik-dialog");
  gtk_layer_set_layer(dialog, GTK_LAYER_SHELL_LAYER_OVERLAY);
  // On the parent's output, which the parent's overlay covers.
  gtk_layer_set_monitor(dialog, gtk_layer_get_monitor(parent));
  gtk_layer_set_keyboard_mode(dialog, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
  g_signal_connect(dialog, "focus-in-event", G_CALLBACK(on_dialog_focus), nullptr);
  auto* ref = new GWeakRef;
  g_weak_ref_init(ref, dialog);
  // The timer owns ref; cancel_unseen_dialog runs once and frees it.
  g_timeout_add_seconds(kDialogFocusSeconds, cancel_unseen_dialog, ref);
  return true;
}

void dialog_closed(GtkWindow* parent) {
  if (!parent || !gtk_layer_is_layer_window(parent)) return;
  const int open = open_dialogs(parent);
  // A close with no dialog counted is ignored, so the count never goes below zero.
  if (open <= 0) return;
  g_object_set_data(G_OBJECT(parent), kDialogsKey, GINT_TO_POINTER(open - 1));
  // Dialogs are still open, so the parent stays lowered.
  if (open > 1) return;
  gtk_layer_set_layer(parent, static_cast<GtkLayerShellLayer>(
                                  GPOINTER_TO_INT(g_object_get_data(G_OBJECT(parent), kLayerKey))));
  gtk_layer_set_keyboard_mode(parent, static_cast<GtkLayerShellKeyboardMode>(GPOINTER_TO_INT(
                                          g_object_get_data(G_OBJECT(parent), kKeyboardKey))));
}

}  // namespace shell::linux_backend
