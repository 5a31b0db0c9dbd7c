#pragma once
// File dialogs on GtkFileChooserNative. Each answers its call when the user closes the dialog;
// the event loop keeps serving other commands meanwhile.
#include <gtk/gtk.h>

#include <memory>

#include "shell/builder.hpp"

namespace shell::linux_backend {

// `save` {defaultPath?, filters}: the picked path, which joins the allowed paths, or null.
void save_dialog_operation(GtkWindow* parent, std::shared_ptr<PagePermissions> permissions,
                           CommandCall& call);

// `open` {directory?, multiple?, defaultPath?, filters?}: a path (a list with multiple), or null.
void open_dialog_operation(GtkWindow* parent, CommandCall& call);

}  // namespace shell::linux_backend
