#!/usr/bin/env bash
# The first capture on GNOME, before the user has allowed screenshots: the portal asks in a
# dialog of its own, and nobody answers it. The user hears within 10 s what the capture waits
# for, in a notification, instead of a silent wait.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
source "$(dirname "$0")/gnome_lib.sh"

gnome_grant=0
start_gnome
# A notification daemon that logs what it is sent (the headless shell serves none).
as_user_bg "$profile/notices.log" python3 "$(dirname "$0")/notification_daemon.py"
wait_for 10 user_bus_name_owned org.freedesktop.Notifications || fail "no notification daemon"
start_service
[[ $(id -u) == 0 ]] && chown -R "$wl_user:" "$app_dir"
start_wayland_app
wait_for 30 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load on GNOME"

asked=$SECONDS
capture_action || fail "the capture action could not be called"
notice_sent() { grep -qF "notify Ekran görüntüsü izni bekleniyor|" "$profile/notices.log"; }
wait_for 10 notice_sent || fail "no notice while the portal's question waited: $(cat "$profile/notices.log")"
echo "wayland_first_use: notice after $((SECONDS - asked)) s"
! log_has "capture: monitör 0 " || fail "a capture was taken without the user's answer"
echo "wayland_first_use: ok"
