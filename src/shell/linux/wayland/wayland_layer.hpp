#pragma once
// Windows on the compositor's layers (wlr-layer-shell, through gtk-layer-shell) where the
// session is Wayland and the compositor has them: overlays cover their output on the overlay
// layer with the keyboard, and a small always-on-top notice window is placed by margins, since
// a Wayland client cannot move its own windows.
#include <gtk/gtk.h>

#include <cstdint>

#include "shell/page_windows.hpp"

namespace shell::linux_backend {

// Called once at creation, before the window is realized. True when the window became a layer
// surface; GTK's own full screen and moves then no longer apply to it.
bool place_on_layer(GtkWindow* window, const WindowOptions& options);

// Moves a layer surface so its top-left corner is at (x, y) in physical pixels of the desktop.
// False when the window is no layer surface.
bool move_on_layer(GtkWindow* window, std::int32_t x, std::int32_t y);

// Gives a full-screen layer surface the keyboard for itself (exclusive) or only when clicked.
// False when the window is no layer surface.
bool set_layer_keyboard(GtkWindow* window, bool exclusive);

// A dialog that a layer surface's page opens is a normal window, which the overlay layer would
// cover: while it lives the surface goes down to the bottom layer and lets the keyboard go;
// when the last one closes it comes back with the layer and keyboard it had. No effect on
// other windows.
void make_room_for_dialog(GtkWindow* parent);
void dialog_closed(GtkWindow* parent);

}  // namespace shell::linux_backend
