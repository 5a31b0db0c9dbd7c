#pragma once
// Messages of GLib, GTK and WebKit in the program's own log, beside its own records.

namespace shell::linux_backend {

// Installs the process's one GLib log writer; later calls do nothing. Call before GTK starts:
// the libraries speak while the display opens and the web context is made, before the log
// file is open, so the writer holds those messages until log_file_ready.
void route_glib_messages_to_log();

// The log file is open: writes what was held and, from now on, each message as it comes.
void log_file_ready();

}  // namespace shell::linux_backend
