#!/usr/bin/env bash
# How long the event loop and an upload wait on a peer that stalls: the notification daemon
# stopped with SIGSTOP (a page call after the tray's diagnostic capture, an offline upload), and
# a service that answers login polls after 30 s (an upload while the account tab has polled
# for 20 s). Prints figures, never judges them.
#
#   scripts/with-session.sh bench/stalled_peers.sh <zevrik-e2e-host> <zevrik-local-service>
#
# The test host's probe door drives the pages, as in the end-to-end runs; an older program
# can be measured against this service.
set -euo pipefail
export ZEVRIK_BIN=$(realpath "$1") LOCAL_SERVICE=$(realpath "$2")
export E2E_NAME=stalled_peers
source "$(dirname "$0")/../tests/e2e/lib.sh"

notify_bus() { dbus-send --session --print-reply --dest="$1" "${@:2}"; }
daemon_pid=""
resume_daemon() { [[ -n $daemon_pid ]] && kill -CONT "$daemon_pid" 2>/dev/null; daemon_pid=""; }
trap 'rc=$?; resume_daemon; (exit $rc); cleanup; forget_device_token' EXIT
# Milliseconds from $2 until the page call of the tag answered (at most 180 s).
answer_ms() {
  local deadline=$((SECONDS + 180))
  until log_has "probe $1: " || ((SECONDS > deadline)); do sleep 0.02; done
  log_has "probe $1: " && echo $(($(date +%s%3N) - $2)) || echo "none in 180 s"
}
token_stored() { [[ -n $(stored_device_token) ]]; }

paint_screen
start_tray_host
start_service
register_url_recorder
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 10 tray_icon_xy || fail "no tray icon"
wait_for 15 token_stored || fail "no device token"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"

# --- the notification daemon stopped ---
notify_bus org.freedesktop.Notifications /org/freedesktop/Notifications \
  org.freedesktop.Notifications.GetServerInformation >/dev/null
daemon_pid=$(notify_bus org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.Notifications |
  awk '/uint32/ {print $2}')
kill -STOP "$daemon_pid"
tray_menu_item 5
wait_for 15 test -e "$HOME/Desktop/zevrik-teshis-0.png"
since=$(date +%s%3N)
page_call main loop get_settings
echo "hung daemon: page call after the diagnostic capture answered in $(answer_ms loop "$since") ms"
service offline
since=$(date +%s%3N)
upload_from_page main offline offline.png '#cc3366'
echo "hung daemon: offline upload answered in $(answer_ms offline "$since") ms"
service online
resume_daemon

# --- login polls answered after 30 s ---
"$ZEVRIK_BIN"
wait_for 10 main_window_visible
click_in_main "$(button_by_text Hesabım)"
sleep 2
service poll-delay '{"delayMs":30000}'
click_in_main "$(button_by_text 'Tarayıcıda giriş yap')"
sleep 20
since=$(date +%s%3N)
upload_from_page main during during.png '#3366cc'
echo "slow polls: upload after 20 s of polling answered in $(answer_ms during "$since") ms" \
  "($(curl -sf "$service_control/_control/requests" | jq '[.[] | select(.path=="/api/v1/devices/auth/poll")] | length') polls sent)"
service poll-delay '{"delayMs":0}'
