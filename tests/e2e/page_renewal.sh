#!/usr/bin/env bash
# What a capture through the editor leaves in the web process goes with it: once every window
# has stayed hidden after such a capture, the pages move to a fresh web process, quietly (no
# page fault told or logged), one process for all of them, and the next capture works as before.
source "$(dirname "$0")/lib.sh"

web_processes() {
  local pid
  for pid in $(pgrep -P "$app_pid"); do
    if [[ $(cat /proc/"$pid"/comm 2>/dev/null) == WebKitWebProces ]]; then echo "$pid"; fi
  done
}
loads() { grep -cF "[js:$1] pencere yüklendi" "$log_file" || true; }
renewals() { grep -cF 'web pages: moved to a fresh web process' "$log_file" || true; }
images() { service_state | jq '.images | length'; }
toast_gone() { ! visible_window '^Bildirim$' >/dev/null 2>&1; }

paint_screen
start_service
ZEVRIK_RENEW_PAGES_SECONDS=1 start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 20 log_has "[js:overlay-0] pencere yüklendi: #overlay/0" || fail "the overlay page did not load"
first=$(web_processes)
[[ $(wc -w <<<"$first") == 1 ]] || fail "web processes at start: $first"
main_loads=$(loads main) overlay_loads=$(loads overlay-0)

# --- a capture ended with Escape keeps the process: the one through the editor ends it ---
xdotool key Print
wait_overlay
xdotool key Escape
wait_for 10 no_overlay || fail "Escape did not end the capture"
capture_and_upload
wait_for 20 eval '(( $(images) == 1 ))' || fail "the upload did not reach the service"
wait_for 20 toast_gone || fail "the toast did not go away"
wait_for 20 eval '(( $(renewals) == 1 ))' || fail "the pages did not move to a fresh web process"
wait_for 20 eval '(( $(loads main) > main_loads && $(loads overlay-0) > overlay_loads ))' ||
  fail "the pages did not load again"
now=$(web_processes)
[[ $(wc -w <<<"$now") == 1 && $now != "$first" ]] || fail "web processes after the move: '$now' (before: $first)"
! grep -E 'page [a-z0-9-]+: ' "$log_file" | grep -q 'web process' || fail "the move was told as a page fault"
# The Escape capture before did not ask for a move: the one move came after the editor.
(( $(renewals) == 1 )) || fail "moves: $(renewals)"

# --- the pages in the fresh process take the next capture through the editor ---
capture_and_upload
wait_for 20 eval '(( $(images) == 2 ))' || fail "the upload after the move did not reach the service"
echo "pages moved to web process $now (from $first); a capture through the editor worked after it"
