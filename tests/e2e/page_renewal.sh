#!/usr/bin/env bash
# What a capture through the editor leaves in the web process goes with it: once every window
# has stayed hidden after such a capture, the pages move to a fresh web process, quietly (no
# page fault told or logged), one process for all of them, and the next capture works as before.
# A fresh overlay page rehearses a capture off the screen, unseen and without the focus, and the
# capture after it takes keys typed the moment the drag ends.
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
rehearsals() {
  [[ -f $log_file ]] || { echo 0; return; }
  grep -cF 'page overlay-0: capture rehearsed off the screen, done' "$log_file" || true
}
# An overlay window mapped where the screen shows it, or holding the focus. Where a window is and
# whether it is mapped are asked apart: one seen inside the screen must still be mapped after.
on_screen() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  ((X + WIDTH > 0 && Y + HEIGHT > 0 && X < 1920 && Y < 1080))
}
overlay_seen() {
  local w
  for w in $(overlay_visible 2>/dev/null); do
    if on_screen "$w" && xwininfo -id "$w" 2>/dev/null | grep -q 'IsViewable'; then
      echo "on the screen: $(xwininfo -id "$w" | grep -E 'Absolute|Map State' | tr -s ' \n' ' ')"
      return 0
    fi
    [[ $(xdotool getwindowfocus 2>/dev/null) == "$w" ]] && { echo "with the focus"; return 0; }
  done
  return 1
}
# Waits for the overlay page's rehearsal number $1; no overlay may show before it.
rehearsed_unseen() {
  local deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do
    if seen=$(overlay_seen); then fail "an overlay showed with no capture: $seen"; fi
    (($(rehearsals) >= $1)) && return 0
    sleep 0.05
  done
  fail "the overlay page did not rehearse a capture (rehearsals: $(rehearsals))"
}

paint_screen
start_service
ZEVRIK_RENEW_PAGES_SECONDS=1 start_app
rehearsed_unseen 1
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

# --- the fresh overlay page rehearses unseen; the capture after it takes Enter typed at once ---
rehearsed_unseen 2
link_before=$(clipboard_text || true)
xdotool key Print
wait_overlay
drag_then_keys 1 400 250 1000 650 Return
wait_for 20 no_overlay || fail "Enter right after the release did not end the first capture after the move"
wait_for 20 eval '[[ $(clipboard_text) != "$link_before" ]]' || fail "no new link after the move's first capture"
check_upload_is 600x400+400+250

# --- the pages in the fresh process take the next capture through the editor ---
capture_and_upload
wait_for 20 eval '(( $(images) == 3 ))' || fail "the upload after the move did not reach the service"
echo "pages moved to web process $now (from $first); a capture through the editor worked after it"
