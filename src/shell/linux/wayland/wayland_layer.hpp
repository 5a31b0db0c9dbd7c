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

// Whether the window is a layer surface.
bool on_layer_surface(GtkWindow* window);

// A normal window goes under the overlay layer, so a dialog of a layer surface's page is made a
// layer surface itself: on the overlay layer of the same output, centred, with the keyboard.
// The surface that asked steps down to the top layer, still above every normal window so its
// frozen picture stays whole, and lets the keyboard go; when its last dialog closes it comes
// back with the layer and keyboard it had. A dialog that never gets the keyboard is cancelled,
// so an unseen one cannot hold the desktop. Called before the dialog is realized; false when
// the parent is no layer surface (the dialog stays a normal window).
bool raise_dialog_over(GtkWindow* dialog, GtkWindow* parent);
void dialog_closed(GtkWindow* parent);

}  // namespace shell::linux_backend
