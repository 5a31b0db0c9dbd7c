#!/usr/bin/env bash
# The session's notification daemon hangs (stopped with SIGSTOP): the tray's diagnostic capture
# and an offline upload still answer at once, and their notifications are shown once the daemon
# runs again.
source "$(dirname "$0")/lib.sh"

notify_bus() { dbus-send --session --print-reply --dest="$1" "${@:2}"; }
daemon_pid=""
resume_daemon() { [[ -n $daemon_pid ]] && kill -CONT "$daemon_pid" 2>/dev/null; daemon_pid=""; }
trap 'rc=$?; resume_daemon; (exit $rc); cleanup' EXIT

# The bus gives up on a call after 25 s; a page call that answers later than that waited for a
# notification. On any machine a page call takes far less than this.
kLimit=20
# Milliseconds until the page call of the tag is in the log; fails past the limit.
answered_within() {
  local tag=$1 since=$2 deadline=$((SECONDS + kLimit))
  until log_has "probe $tag: "; do
    ((SECONDS < deadline)) || fail "$tag: no answer within $kLimit s: $3"
    sleep 0.05
  done
  echo $(($(date +%s%3N) - since))
}

paint_screen
start_tray_host
start_service
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 10 tray_icon_xy || fail "the tray icon did not appear in the tray"
# The queue worker's start-up pass stores a device token, so the offline upload below queues.
wait_for 15 token_stored || fail "no device token was stored at start-up"

# The session's daemon, started by the bus if it is not running yet, then stopped.
notify_bus org.freedesktop.Notifications /org/freedesktop/Notifications \
  org.freedesktop.Notifications.GetServerInformation >/dev/null || fail "no notification daemon"
notifications >/dev/null  # an empty history, so later entries are this run's
daemon_pid=$(notify_bus org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.Notifications |
  awk '/uint32/ {print $2}')
[[ -n $daemon_pid ]] || fail "the notification daemon's process is unknown"
kill -STOP "$daemon_pid"

# --- the diagnostic capture's notification, from the event loop ---
tray_menu_item 5   # Teşhis
wait_for 15 test -e "$HOME/Desktop/zevrik-teshis-0.png" || fail "the diagnostic capture wrote no file"
since=$(date +%s%3N)
page_call main loop get_settings
ms=$(answered_within loop "$since" "the event loop is held by the diagnostic capture's notification")
echo "event loop: a page call after the diagnostic capture answered in $ms ms"

# --- an offline upload's notification and toast ---
service offline
since=$(date +%s%3N)
upload_from_page main offline offline.png '#cc3366'
ms=$(answered_within offline "$since" "the offline upload waited for its notification")
[[ $(probe_answer offline) == '200 {"queued":true,'* ]] || fail "the upload was not queued: $(probe_answer offline)"
echo "offline upload: answered in $ms ms"
wait_for 10 page_text_has toast 'Bağlantı yok, kuyruğa alındı' || fail "the toast did not show the queued image"

# --- nothing is lost: once the daemon runs again, it shows both ---
resume_daemon
for shown in "Teşhis kaydedildi|Masaüstü: zevrik-teshis-0.png" \
  "Bağlantı yok|Ekran görüntüsü kuyruğa alındı; bağlantı gelince yüklenecek."; do
  wait_for 15 notification_shown "$shown" || fail "not shown once the daemon ran again: $shown; shown: $(notifications)"
done
echo "hung_notifier: ok"
