#!/usr/bin/env bash
# Press latency under headless GNOME Shell or KWin (the end-to-end tests' desktops, two
# monitors): from the `capture` action (what a desktop key binding runs, `gapplication` start-up
# included) to both monitors showing their picture under our dim, read from the compositor's own
# screenshot interface. Each press is split, from the bus, into the program's portal call, the
# portal's answer and the rest; before each press the portal is also asked alone, as the program
# asks it. Prints each press, then the median and range of each part.
#   ZEVRIK_BIN=<program> LOCAL_SERVICE=<zevrik-local-service> [KWIN_INPUT=<kwin-input>] \
#     bench/desktop_press.sh gnome|kde [--presses N]
set -euo pipefail
desktop=$1
presses=10
[[ ${2:-} == --presses ]] && presses=$3
here=$(cd "$(dirname "$0")/.." && pwd)
E2E_NAME=desktop_press_$desktop
source "$here/tests/e2e/lib.sh"
source "$here/tests/e2e/wayland_lib.sh"
source "$here/tests/e2e/${desktop}_lib.sh"
[[ $desktop == gnome || -x ${KWIN_INPUT:-} ]] || fail "KDE needs KWIN_INPUT=<build>/tests/support/kwin-input"

# The program's own output, kept beside the figures.
on_exit 'mkdir -p "$E2E_ARTIFACTS" && cp "$profile/stderr.log" "$E2E_ARTIFACTS/$E2E_NAME-stderr.log"'
start_${desktop}
start_wayland_program
# KDE's portal saves its picture there, as on a user's desktop.
mkdir -p "$HOME/Pictures" && chown "${wl_uid:-$(id -u)}" "$HOME/Pictures"
wait_for 30 log_has "pencere yüklendi: #overlay/1" || fail "the overlays were not built"
probe=$here/bench/desktop_press_probe.py
# One row across both monitors, through coloured parts of both pictures (see paint_outputs).
if [[ $desktop == gnome ]]; then xs=500,1400,2270,2920; else xs=500,1400,2590,3240; fi
wl_park_pointer
grab_output 1 "$profile/before-1.png" || fail "the shell's screenshot failed"
overlay_ready() { (($(grep -cF '[js:overlay-1] overlay 1: görsel' "$log_file") >= $1)); }
closed() { grab_output 1 "$profile/after-1.png" && ! output_dimmed 1 "$profile/before-1.png" "500,400 1400,400"; }
# Our process (not its web processes): a press must leave nothing behind.
ours_memory() {
  echo "PSS $(awk '/^Pss:/ {print int($2 / 1024)}' "/proc/$app_pid/smaps_rollup") MB," \
    "$(find "/proc/$app_pid/fd" -mindepth 1 | wc -l) descriptors"
}
press_ms=() portal_ms=() after_ms=() alone_ms=()
for ((i = 1; i <= presses; i++)); do
  p=$(as_user python3 "$probe" "$desktop" portal)
  out=$(as_user python3 "$probe" "$desktop" press 400 "$xs" -- \
    gapplication action com.zevrik.desktop capture)
  [[ $out == *timeout* ]] && fail "press $i: the screen did not show both overlays"
  read -r _ total _ call _ portal _ after _ <<<"$out"
  echo "press $i: $total ms (portal called at $call ms, answered in $portal ms, screen $after ms" \
    "after the answer; the portal alone: ${p#portal_ms } ms; load $(cut -d' ' -f1 /proc/loadavg))"
  press_ms+=("$total") portal_ms+=("$portal") after_ms+=("$after") alone_ms+=("${p#portal_ms }")
  wait_for 20 overlay_ready "$i" || fail "the overlay page did not load its picture"
  wl_key Escape
  wait_for 10 closed || fail "Escape did not close the overlay"
  ((i == 1 || i == presses)) && echo "  ours after press $i: $(ours_memory)"
done
summary() {
  printf '%s\n' "${@:2}" | sort -n | awk -v what="$1" '{a[NR]=$1}
    END {printf "%s median %s ms, range %s to %s, over %d\n", what, a[int((NR+1)/2)], a[1], a[NR], NR}'
}
summary "press: action -> both monitors dimmed" "${press_ms[@]}"
summary "the press's portal call -> its answer" "${portal_ms[@]}"
summary "the portal's answer -> both monitors dimmed" "${after_ms[@]}"
summary "the portal alone" "${alone_ms[@]}"
