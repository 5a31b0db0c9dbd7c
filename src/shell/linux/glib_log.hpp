#pragma once
// Messages of GLib, GTK and WebKit in the program's own log, beside its own records.

namespace shell::linux_backend {

// Installs the process's one GLib log writer; later calls do nothing.
void route_glib_messages_to_log();

}  // namespace shell::linux_backend
