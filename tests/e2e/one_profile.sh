#!/usr/bin/env bash
# One instance per profile, not per bus: a second start from another session (a bus of its
# own, the same home) goes on on the running instance's bus and hands over there, so the
# running one shows its main window and no second tray, hotkey or queue worker starts; when the
# running instance has no bus to reach it by, the second start ends with a message naming it.
# Either way the queue is worked off by one process only: each item is uploaded once.
source "$(dirname "$0")/lib.sh"

start_service
queue=$app_dir/queue
mkdir -p "$queue"
for i in 1 2 3; do
  printf 'PNG-%s' "$i" >"$queue/item$i.bin"
  printf '{"id":"item%s","filename":"item%s.png","mime":"image/png","createdAt":%s,"attempts":1,"lastError":null,"failed":false}' \
    "$i" "$i" "$i" >"$queue/item$i.json"
done
instances() { pgrep -fc "^$ZEVRIK_BIN" || true; }
main_loaded() { log_has "[js:main] pencere yüklendi: #main"; }
uploads() { curl -sf "$service_control/_control/requests" | jq '[.[] | select(.path | endswith("/upload"))] | length'; }

# --- another session's start hands over to the running instance ---
start_app
first=$app_pid
wait_for 30 main_loaded || fail "the first instance did not load its main page"
queue_empty() { [[ -z $(ls -A "$queue") ]]; }
wait_for 30 queue_empty || fail "the queue was not worked off: $(ls -A "$queue")"
main_window_hidden || fail "the main window showed before any second start"
set +e
timeout 60 dbus-run-session -- "$ZEVRIK_BIN" 2>"$profile/second.err" >/dev/null
status=$?
set -e
[[ $status == 0 ]] || fail "the second start ended with $status: $(cat "$profile/second.err")"
wait_for 15 main_window_visible || fail "the running instance did not show its main window"
kill -0 "$first" || fail "the first instance ended"
[[ $(instances) == 1 ]] || fail "more than one instance runs: $(pgrep -fa "^$ZEVRIK_BIN")"
[[ $(grep -c "pencere yüklendi: #main" "$log_file") == 1 ]] || fail "a second instance loaded its pages"
[[ $(uploads) == 3 ]] || fail "the three items were uploaded $(uploads) times"

kill "$first"
wait "$first" 2>/dev/null || true

# --- the running instance has no bus: the second start says so and ends ---
(
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$profile/no-such-bus
  exec "$ZEVRIK_BIN" >"$profile/nobus.out" 2>&1
) &
nobus=$!
app_pids+=($nobus)
wait_for 30 bash -c "[[ \$(grep -c 'pencere yüklendi: #main' '$log_file') == 2 ]]" ||
  fail "the instance without a bus did not start"
set +e
timeout 60 "$ZEVRIK_BIN" 2>"$profile/third.err" >/dev/null
status=$?
set -e
[[ $status == 0 ]] || fail "the start beside one without a bus ended with $status: $(cat "$profile/third.err")"
grep -qF "program bu profille zaten çalışıyor (süreç $nobus) ve ona ulaşılamıyor" "$profile/third.err" ||
  fail "the start did not say why it ended: $(cat "$profile/third.err")"
kill -0 "$nobus" || fail "the instance without a bus ended"
[[ $(instances) == 1 ]] || fail "more than one instance runs: $(pgrep -fa "^$ZEVRIK_BIN")"
echo "one_profile: ok"
