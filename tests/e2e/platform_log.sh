#!/usr/bin/env bash
# A warning of the platform libraries lands in the program's log file at its level, with the
# library's domain as the target: here GTK's on a faulty user style sheet.
source "$(dirname "$0")/lib.sh"

mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
printf 'window { colr: red; }\n' >"$XDG_CONFIG_HOME/gtk-3.0/gtk.css"
no_service_settings
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 5 grep -qE "^\[[0-9-]{10}\]\[[0-9:]{8}\]\[WARN\]\[Gtk\] Theme parsing error: gtk.css:1:.*colr" "$log_file" ||
  fail "GTK's warning did not reach the log file"
echo "platform_log: ok"
