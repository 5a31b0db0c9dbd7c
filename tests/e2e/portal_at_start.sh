#!/usr/bin/env bash
# Start-up on X11 asks nothing of the desktop portal. On a bus where the portal can be started,
# a start that called it waited while the portal tried every back end, before the tray showed.
# This bus has a portal that records its activation and never answers, and a monitor that
# records every message sent to it.
source "$(dirname "$0")/lib.sh"

bus=$profile/bus
mkdir -p "$bus/services"
activations=$profile/portal-activations
cat >"$bus/portal.sh" <<EOF
#!/bin/sh
echo activated >>"$activations"
exec sleep 60
EOF
chmod +x "$bus/portal.sh"
printf '[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=%s\n' "$bus/portal.sh" \
  >"$bus/services/org.freedesktop.portal.Desktop.service"
# Ours first: a service dir listed earlier wins over the machine's own portal.
source "$(dirname "$0")/../support/bus_conf.sh"
session_bus_conf "unix:path=$bus/socket" "<servicedir>$bus/services</servicedir><standard_session_servicedirs/>" \
  >"$bus/session.conf"
dbus-daemon --config-file="$bus/session.conf" --nofork --nopidfile >/dev/null 2>&1 &
app_pids+=($!)
export DBUS_SESSION_BUS_ADDRESS=unix:path=$bus/socket
wait_for 10 bus_name_owned org.freedesktop.DBus || fail "the test bus did not start"
dbus-monitor --session >"$profile/monitor.txt" 2>&1 &
app_pids+=($!)
wait_for 10 grep -q 'member=BecomeMonitor\|NameAcquired' "$profile/monitor.txt" ||
  fail "the monitor did not start"

# The device token lives in the keyring, on this bus as on a desktop.
(
  export XDG_DATA_HOME=$profile/keyring
  mkdir -p "$XDG_DATA_HOME"
  printf '%s' e2e | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
)
wait_for 10 bus_name_owned org.freedesktop.secrets || fail "the keyring did not start"

start_service
start_tray_host
start_app
wait_for 20 tray_icon_xy >/dev/null || fail "the tray icon did not show"
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 20 log_has "[js:overlay-0] pencere yüklendi: #overlay/0" || fail "the overlay page did not load"

[[ ! -e $activations ]] || fail "start-up started the desktop portal"
# A look at who owns a portal name (GTK's file transfer does that) starts nothing and waits for
# nothing; a call to a portal or a request to start one does.
awk '/^method call/ { start = /member=StartServiceByName/; if (/destination=org\.freedesktop\.portal/) print; next }
     start && /org\.freedesktop\.portal/ { print; start = 0 }' "$profile/monitor.txt" >"$profile/portal-calls"
[[ ! -s $profile/portal-calls ]] || fail "start-up called the desktop portal: $(head -3 "$profile/portal-calls")"

# GApplication's single instance still holds on this bus: a second start hands over.
"$ZEVRIK_BIN" --minimized || fail "the second start did not exit 0"
wait_for 10 visible_window '^zevrik$' || fail "the second start did not show the main window"
kill -0 "$app_pid" || fail "the first instance ended"
echo "portal_at_start: ok"
