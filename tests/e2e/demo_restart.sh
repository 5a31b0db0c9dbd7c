#!/usr/bin/env bash
# The demo keeps working from one run to the next: its stand-in service keeps devices, images and
# logins in the demo profile, so after a restart of both the stored device token still uploads,
# logs in and lists. A second start while the demo runs brings its main window forward and
# starts no second service; a second service on a taken port refuses to start. The update check
# asks only the stand-in and shows its answer.
source "$(dirname "$0")/lib.sh"

here=$(cd "$(dirname "$0")/../.." && pwd)
demo=$profile/demo
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
log_file=$demo/data/com.zevrik.desktop/logs/zevrik.log
service_control=""
page_loads() { grep -cF "[js:main] pencere yüklendi: #main" "$log_file" 2>/dev/null || true; }
listeners() { ss -Hltn "sport = :$port" | wc -l; }
state() { curl -sf "$service_control/_control/state"; }

# The user's own session: the test's folders and bus stand for them.
forget_device_token

# Each run in a process group of its own, as a terminal's run.sh would be.
start_demo() {
  local loads_before
  loads_before=$(page_loads)
  ZEVRIK_DEMO_PORT=$port setsid "$here/scripts/demo-session.sh" "$demo" "$ZEVRIK_BIN" "$LOCAL_SERVICE" \
    >"$profile/demo.$1.out" 2>&1 &
  demo_group=$!
  wait_for 30 eval '(( $(page_loads) > loads_before ))' ||
    { cat "$profile/demo.$1.out" >&2; fail "run $1: the demo's main page did not load"; }
  service_control=$(sed -n 's/^control //p' "$demo/service.out")
}
stop_demo() {
  kill -- "-$demo_group" 2>/dev/null || true
  wait "$demo_group" 2>/dev/null || true
  wait_for 10 eval '(( $(listeners) == 0 ))' || fail "the stand-in still listens after the demo ended"
}
# cleanup reads the run's status from $?: it is handed on past the commands before it.
trap 'status=$?; kill -- "-$demo_group" 2>/dev/null; forget_device_token; (exit $status); cleanup' EXIT

upload_ok() {
  local answer
  upload_from_page main "$1" "$1.png" "$2"
  answer=$(probe_answer "$1")
  [[ $answer == "200 "* ]] && [[ $(jq -r .queued <<<"${answer#200 }") == false ]] ||
    fail "$1: the upload answered $answer"
}

# --- first run: registers and uploads ---
start_demo 1
upload_ok first '#2266aa'
[[ $(state | jq '.images | length') == 1 ]] || fail "the stand-in holds $(state | jq -c .images)"
[[ $(listeners) == 1 ]] || fail "$(listeners) sockets listen on the demo's port"

# A second start while it runs: the running demo's window comes forward, nothing new starts.
service_out_before=$(cat "$demo/service.out")
ZEVRIK_DEMO_PORT=$port timeout 60 "$here/scripts/demo-session.sh" "$demo" "$ZEVRIK_BIN" "$LOCAL_SERVICE" \
  >"$profile/demo.second.out" 2>&1 || fail "the second start failed: $(cat "$profile/demo.second.out")"
wait_for 10 main_window_visible || fail "the second start did not bring the main window forward"
[[ $(listeners) == 1 ]] || fail "after a second start $(listeners) sockets listen on the demo's port"
[[ $(cat "$demo/service.out") == "$service_out_before" ]] || fail "the second start started a service"
[[ $(pgrep -c -f "^$ZEVRIK_BIN") == 1 ]] || fail "two programs run: $(pgrep -a -f "^$ZEVRIK_BIN")"

# Another service on the demo's port is refused, not started beside it.
if out=$("$LOCAL_SERVICE" --port "$port" --control-port 0 2>&1); then
  fail "a second stand-in started on the taken port: $out"
fi
[[ $out == *"port $port is taken"* ]] || fail "the second stand-in said: $out"
[[ $(listeners) == 1 ]] || fail "the refused service left a socket on the port"

# --- second run: the stand-in restarted, the same profile and keyring ---
stop_demo
start_demo 2
upload_ok second '#aa6622'
! log_has "UNAUTHORIZED" || fail "the stand-in forgot the demo's device: $(grep UNAUTHORIZED "$log_file")"
page_call main list recent_uploads '{cursor:null}'
answer=$(probe_answer list)
[[ $(jq '.items | length' <<<"${answer#200 }") == 2 ]] || fail "the list after the restart is $answer"

page_call main login auth_start
[[ $(probe_answer login) == "200 "* ]] || fail "the login did not start: $(probe_answer login)"
curl -sf -X POST -d '{"displayName":"Demo Kullanıcı","claimed":2}' "$service_control/_control/approve" >/dev/null ||
  fail "the stand-in has no pending login"
page_call main poll auth_poll
[[ $(probe_answer poll) == *'"approved"'* ]] || fail "the login poll answered $(probe_answer poll)"

# The login outlives a restart too.
stop_demo
start_demo 3
page_call main poll2 auth_poll
[[ $(probe_answer poll2) == *'"Demo Kullanıcı"'* ]] || fail "after a restart the poll answered $(probe_answer poll2)"

# --- the update check: the stand-in answers as a release server with nothing newer ---
curl -sf -X DELETE "$service_control/_control/requests" >/dev/null
page_call main show show_main "{route:'settings'}"
probe_answer show >/dev/null
wait_for 10 main_window_visible || fail "the main window did not show"
# The footer lies below the fold of the 760 x 540 window.
page_value main "$(button_by_text 'Güncelleme denetle').scrollIntoView({block:'center'})" >/dev/null
page_painted main
click_in_main "$(button_by_text 'Güncelleme denetle')"
wait_page_value main "document.querySelector('[data-testid=update-message]')?.textContent" "Güncel" 20
service_requests | jq -e 'any(.[]; .method=="GET" and .path=="/update/latest.json")' >/dev/null ||
  fail "the update check did not reach the stand-in: $(service_requests | jq -c '[.[] | .path]')"
page_painted main
screenshot demo-update-checked
# Off loopback every request is refused and logged; cleanup fails the run on such a line.
echo "demo_restart: ok"
