#!/usr/bin/env bash
# At login the notification daemon may come up after the program. On a bus that cannot start one
# on demand, the notice of a held hotkey waits for the daemon instead of being lost: once dunst
# takes the name, the notice is shown, once.
source "$(dirname "$0")/lib.sh"

# A session bus of this run's own, without any service it could start on demand.
start_own_bus
notice="zevrik|kısayol kaydedilemedi: PrintScreen"

hold_key Print
no_service_settings
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 10 log_has "kısayol kaydedilemedi: PrintScreen" || fail "no warning for the held hotkey"
! bus_name_owned org.freedesktop.Notifications || fail "a notification daemon runs before the test starts one"

dunst >"$profile/dunst.log" 2>&1 &
app_pids+=($!)
wait_for 10 bus_name_owned org.freedesktop.Notifications || fail "dunst did not take its name"
wait_for 20 notification_shown "$notice" || fail "the notice was not shown once the daemon came: $(notifications)"
[[ $(notifications | grep -cxF -- "$notice") == 1 ]] || fail "the notice came more than once: $(notifications)"
! log_has "bildirim gösterilemedi" || fail "the notice was given up"
echo "late_notifier: ok"
