/*
 * Drives a GtkStatusIcon. build stores the options, builds the menu and the icon and connects four
 * signals, each handler getting this GtkTray as user data. Presses and releases become
 * TrayIconEvents for options_.on_event, popup-menu shows the menu beside the icon, and a change of
 * the embedded property calls the embedded callback when the icon is now in a tray.
 */
#include "shell/linux/tray/gtk_tray.hpp"

#include "shell/linux/tray/gtk_tray_menu.hpp"

// GtkStatusIcon is deprecated in GTK 3 but is the one tray that reports left clicks on X11.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace shell::linux_backend {

namespace {
// Buttons 1 and 2 are left and middle; every other number, extra buttons included, maps to Right.
MouseButton button_of(guint button) {
  switch (button) {
    case 1:
      return MouseButton::Left;
    case 2:
      return MouseButton::Middle;
    default:
      return MouseButton::Right;
  }
}
}  // namespace

std::expected<void, std::string> GtkTray::build(TrayOptions options, bool visible) {
  options_ = std::move(options);
  auto menu = build_gtk_tray_menu(options_.menu, [this](const std::string& id) {
    if (options_.on_menu) options_.on_menu(id);
  });
  if (!menu) return std::unexpected(menu.error());
  menu_ = *menu;

  // The RGBA icon has 8 bits per channel with alpha, and its rows are width * 4 bytes apart.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
      options_.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(options_.icon_width),
      static_cast<int>(options_.icon_height), static_cast<int>(options_.icon_width * 4), nullptr,
      nullptr);
  if (!pixbuf) return std::unexpected(std::string("cannot build the tray image"));
  icon_ = gtk_status_icon_new_from_pixbuf(pixbuf);
  g_object_unref(pixbuf);
  gtk_status_icon_set_visible(icon_, visible);
  gtk_status_icon_set_name(icon_, options_.id.c_str());
  gtk_status_icon_set_tooltip_text(icon_, options_.tooltip.c_str());
  gtk_status_icon_set_title(icon_, options_.tooltip.c_str());
  // Each handler gets this as user data, so the GtkTray must stay at this address while the icon
  // lives.
  g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_press), this);
  g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_release), this);
  g_signal_connect(icon_, "popup-menu", G_CALLBACK(on_popup), this);
  g_signal_connect(icon_, "notify::embedded", G_CALLBACK(on_embedded_changed), this);
  return {};
}

void GtkTray::on_embedded_changed(GObject*, GParamSpec*, gpointer self) {
  auto* tray = static_cast<GtkTray*>(self);
  // The property also changes when the icon leaves the tray; only a change that leaves it embedded
  // counts.
  if (tray->embedded_ && gtk_status_icon_is_embedded(tray->icon_)) tray->embedded_();
}

void GtkTray::set_visible(bool visible) {
  // Before build there is no icon, so this does nothing, and visible() is false.
  if (icon_) gtk_status_icon_set_visible(icon_, visible);
}

bool GtkTray::visible() const { return icon_ && gtk_status_icon_get_visible(icon_); }

gboolean GtkTray::on_press(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  auto* tray = static_cast<GtkTray*>(self);
  TrayIconEvent e;
  // GDK sends a double click as an extra GDK_2BUTTON_PRESS after the two single presses, so it
  // arrives as Click, Click, then DoubleClick, all Down.
  e.kind = event->type == GDK_2BUTTON_PRESS ? TrayIconEvent::Kind::DoubleClick
                                            : TrayIconEvent::Kind::Click;
  e.button = button_of(event->button);
  e.state = ButtonState::Down;
  if (tray->options_.on_event) tray->options_.on_event(e);
  // Left clicks never open the menu; right clicks go on to popup-menu.
  return event->button == 1 && !tray->options_.menu_on_left_click;
}

gboolean GtkTray::on_release(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  auto* tray = static_cast<GtkTray*>(self);
  TrayIconEvent e;
  e.kind = TrayIconEvent::Kind::Click;
  e.button = button_of(event->button);
  e.state = ButtonState::Up;
  if (tray->options_.on_event) tray->options_.on_event(e);
  // FALSE lets GTK's own handling of the release go on.
  return FALSE;
}

void GtkTray::on_popup(GtkStatusIcon* icon, guint button, guint time, gpointer self) {
  auto* tray = static_cast<GtkTray*>(self);
  // gtk_status_icon_position_menu takes the icon as its data and places the menu next to it.
  gtk_menu_popup(GTK_MENU(tray->menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon,
                 button, time);
}

}  // namespace shell::linux_backend
