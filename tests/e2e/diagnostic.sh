#!/usr/bin/env bash
# The tray's diagnostic capture when the Desktop folder is missing: the notification gives the
# system's reason for the file the user asked for, and no Desktop folder is made.
source "$(dirname "$0")/lib.sh"

rmdir "$HOME/Desktop"
paint_screen
start_tray_host
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 10 tray_icon_xy || fail "the tray icon did not appear in the tray"
tray_menu_item 5   # Teşhis
wait_for 15 notification_shown "Teşhis başarısız|No such file or directory (os error 2)" ||
  fail "no failure notification with the system's text: $(notifications)"
[[ ! -e $HOME/Desktop ]] || fail "the diagnostic capture made the Desktop folder: $(ls -la "$HOME/Desktop")"
! log_has "diag: monitör" || fail "a diag line was logged for a file that was not written"
echo "diagnostic: ok"
