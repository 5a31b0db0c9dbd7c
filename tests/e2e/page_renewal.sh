#!/usr/bin/env bash
# What a capture leaves in the web process goes with it, one ended with Escape as one through the
# editor: once every window has stayed hidden after a capture, the pages move to a fresh web
# process, quietly (no page fault told or logged), one process for all of them, and the next
# capture works as before.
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

# Waits for move number $1, then for the pages loaded again in one fresh web process.
moved() {
  local move=$1 before=$2
  wait_for 20 eval '(( $(renewals) == move ))' || fail "the pages did not move to a fresh web process (moves: $(renewals), wanted $move)"
  wait_for 20 eval '(( $(loads main) > main_loads && $(loads overlay-0) > overlay_loads ))' ||
    fail "the pages did not load again after move $move"
  main_loads=$(loads main) overlay_loads=$(loads overlay-0)
  now=$(web_processes)
  [[ $(wc -w <<<"$now") == 1 && $now != "$before" ]] || fail "web processes after move $move: '$now' (before: $before)"
}

# --- a capture ended with Escape: the pages move once the overlay has gone ---
xdotool key Print
wait_overlay
xdotool key Escape
wait_for 10 no_overlay || fail "Escape did not end the capture"
moved 1 "$first"
after_escape=$now

# --- a capture through the editor: the move waits for the toast to go ---
capture_and_upload
wait_for 20 eval '(( $(images) == 1 ))' || fail "the upload did not reach the service"
wait_for 20 toast_gone || fail "the toast did not go away"
moved 2 "$after_escape"
! grep -E 'page [a-z0-9-]+: ' "$log_file" | grep -q 'web process' || fail "a move was told as a page fault"

# --- the pages in the fresh process take the next capture through the editor ---
capture_and_upload
wait_for 20 eval '(( $(images) == 2 ))' || fail "the upload after the move did not reach the service"
echo "pages moved to web process $after_escape (from $first) after Escape, then to $now after the editor; a capture through the editor worked after it"
