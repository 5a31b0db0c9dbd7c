#!/usr/bin/env bash
# Press latency on Wayland, as a user sees it: from the `capture` action (what a desktop key
# binding runs) to the dimmed picture on the first output, sampled by screencopy, under the
# end-to-end tests' headless sway with two outputs. Prints each press and the median.
#   ZEVRIK_BIN=<program> WL_PRESS_PROBE=<wl-press-probe> WL_INPUT=<wl-input> \
#     bench/wayland_press.sh [--presses N]
set -euo pipefail
presses=10
[[ ${1:-} == --presses ]] && presses=$2
here=$(cd "$(dirname "$0")/.." && pwd)
: "${WL_INPUT:?the desktop needs its input helper: WL_INPUT=<build>/tests/support/wl-input}"
E2E_NAME=wayland_press
source "$here/tests/e2e/lib.sh"
source "$here/tests/e2e/wayland_lib.sh"

start_desktop
start_wayland_app
wait_for 30 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 30 log_has "pencere yüklendi: #overlay/1" || fail "the overlays were not built"
overlay_ready() { (($(grep -cF '[js:overlay-0] overlay 0: görsel' "$log_file") >= $1)); }
figures=()
for ((i = 1; i <= presses; i++)); do
  out=$(as_user "$WL_PRESS_PROBE" 500 450 -- gapplication action com.zevrik.desktop capture)
  echo "press $i: ${out#press_ms }"
  figures+=("${out#press_ms }")
  # The page has the picture and takes Escape once it has logged it.
  wait_for 20 overlay_ready "$i" || fail "the overlay page did not load its picture"
  wl_key Escape
  wait_for 10 output_shows HEADLESS-1 "$profile/output-1.png" || fail "Escape did not close the overlay"
done
printf '%s\n' "${figures[@]}" | sort -n | awk '{a[NR]=$1} END {printf "median_ms %s over %d presses\n", a[int((NR+1)/2)], NR}'
