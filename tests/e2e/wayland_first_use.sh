#!/usr/bin/env bash
# The first capture on GNOME, before the user has allowed screenshots: the portal asks in a
# dialog of its own, and nobody answers it. The user hears within 10 s what the capture waits
# for, in a notification, instead of a silent wait.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
source "$(dirname "$0")/gnome_lib.sh"

gnome_grant=0
start_gnome
# Every notification sent on the desktop's bus (the shell is its notification daemon).
as_user_bg "$profile/notices.log" dbus-monitor --session \
  "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"
wait_for 10 test -s "$profile/notices.log" || fail "dbus-monitor did not start"
start_service
[[ $(id -u) == 0 ]] && chown -R "$wl_user:" "$app_dir"
start_wayland_app
wait_for 30 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load on GNOME"

asked=$SECONDS
capture_action || fail "the capture action could not be called"
notice_sent() { grep -qF "Ekran görüntüsü izni bekleniyor" "$profile/notices.log"; }
wait_for 10 notice_sent || fail "no notice while the portal's question waited: $(cat "$profile/notices.log")"
echo "wayland_first_use: notice after $((SECONDS - asked)) s"
! log_has "capture: monitör 0 " || fail "a capture was taken without the user's answer"
echo "wayland_first_use: ok"
