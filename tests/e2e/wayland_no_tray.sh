#!/usr/bin/env bash
# GNOME's own shell hosts no tray icon: the first start without one tells the user, in a
# notification, how to reach the main window (start the program again) and which command to bind
# the key to; that second start shows the main window and tells nothing again.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
source "$(dirname "$0")/gnome_lib.sh"

start_gnome
# A notification daemon that logs what it is sent (the headless shell serves none).
as_user_bg "$profile/notices.log" python3 "$(dirname "$0")/notification_daemon.py"
wait_for 10 user_bus_name_owned org.freedesktop.Notifications || fail "no notification daemon"
! user_bus_name_owned org.kde.StatusNotifierWatcher || fail "the desktop has a tray watcher"
[[ $(id -u) == 0 ]] && chown -R "$wl_user:" "$app_dir"
start_wayland_app
wait_for 30 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load on GNOME"

told() { grep -c "^notify zevrik|Bu masaüstünde sistem tepsisi yok" "$profile/notices.log"; }
was_told() { [[ $(told) -ge 1 ]]; }
wait_for 30 was_told ||
  fail "no notice of the missing tray: $(cat "$profile/notices.log")"
grep -F "programı yeniden başlatın" "$profile/notices.log" | grep -qF "gapplication action com.zevrik.desktop capture" ||
  fail "the notice does not say how to reach the program and bind the key: $(cat "$profile/notices.log")"

# The way in it names: a second start shows the main window.
as_user "$ZEVRIK_BIN" || fail "the second start failed"
wait_page_value main document.visibilityState visible 20 "the second start did not show the main window"

# A later run of the program on the same profile is not told again.
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for 10 ended || fail "the program did not end"
start_wayland_app
wait_for 30 log_has "tray: no host shows the icon (the user was told at an earlier start)" ||
  fail "the later start did not reach its tray check"
[[ $(told) == 1 ]] || fail "the later start told again: $(cat "$profile/notices.log")"
echo "wayland_no_tray: ok"
