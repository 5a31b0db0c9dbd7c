#!/usr/bin/env bash
# Hotkey-to-overlay latency and idle memory of the real program, printed, never asserted.
#
#   bench/overlay_latency.sh <build-dir> [runs]      (a Release build; runs defaults to 7)
#   ZEVRIK_BENCH_LAYOUTS="3840x2160,1920x1080 1280x1024" picks other layouts.
#
# For each monitor layout (1920x1080; 3840x2160; 1920x1080 + 3840x2160 side by side) a fresh
# Xorg with the dummy driver, a desktop-like picture on the screen, then per run: press Print,
# wait until every overlay is visible with its screenshot painted, Escape, wait until they are
# gone. Each stage is timed from the press:
#   capture   the last "capture: monitör" line (hotkey, capture and PNG encoding of every monitor)
#   window    the overlay page's navigation start (window and web view built, load begun)
#   script    "pencere yüklendi: #overlay/N" (the page's script runs)
#   image     "overlay N: görsel" (record and PNG fetched, image decoded)
#   painted   the page's first contentful paint, which a hidden window never makes
#   visible   the last overlay seen mapped by polling xdotool (an upper bound, ~5 ms steps)
#   frame     the second animation frame in every overlay after that, which is the figure that
#             counts: visible with the screenshot painted (an upper bound by the probe's trip)
# Log lines carry whole seconds only, so the program's standard output is time-stamped here as
# each line arrives; page times come from performance.timeOrigin on the same clock.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")

if [[ ${1:-} != --inner ]]; then
  build=${1:?usage: $0 <build-dir> [runs]}
  runs=${2:-7}
  export ZEVRIK_BIN=${ZEVRIK_BIN:-$(cd "$build" && pwd)/tests/e2e/zevrik-e2e-host}
  [[ -x $ZEVRIK_BIN ]] || { echo "no test host at $ZEVRIK_BIN (build the zevrik-e2e-host target)" >&2; exit 1; }
  if [[ -z ${ZEVRIK_SESSION_HOME:-} ]]; then
    # A session bus and keyring of its own, as the end-to-end runs have.
    exec "$repo/scripts/with-session.sh" "$0" "$@"
  fi
  echo "overlay latency, $runs runs per layout, median (min-max) in ms from the key press; $(nproc) cores"
  echo "$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'); load average $(cut -d' ' -f1-3 /proc/loadavg)"
  IFS=, read -r -a layouts <<<"${ZEVRIK_BENCH_LAYOUTS:-1920x1080,3840x2160,1920x1080 3840x2160}"
  for layout in "${layouts[@]}"; do
    "$repo/tests/support/with-xorg-dummy.sh" --monitors "$layout" -- bash "$0" --inner "$runs" "$layout" ||
      echo "layout $layout: the run failed" >&2
  done
  exit 0
fi

runs=$2
layout=$3
export E2E_NAME=overlay-latency
export E2E_ARTIFACTS=${E2E_ARTIFACTS:-/tmp/zevrik-bench-artifacts}
source "$repo/tests/e2e/lib.sh"

xrandr >/dev/null  # lets GTK see every dummy monitor (see tests/e2e/multimonitor.sh)
read -r -a sizes <<<"$layout"
monitors=${#sizes[@]}
root_size=$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*x[0-9]*\) pixels.*/\1/p')

# A desktop on every monitor: wallpaper gradient, a white window with a title bar and lines of
# dark runs, and a photo-like patch in the lower right, the hard part for PNG.
paint_desktop() {
  local args=() x=0 size w h
  for size in "${sizes[@]}"; do
    w=${size%x*} h=${size#*x}
    args+=(-fill white -draw "rectangle $((x + w / 10)),$((h / 10)) $((x + w * 7 / 10)),$((h * 8 / 10))"
           -fill '#2b579a' -draw "rectangle $((x + w / 10)),$((h / 10)) $((x + w * 7 / 10)),$((h / 10 + 32))")
    args+=(-fill '#202020')
    local y
    for ((y = h / 10 + 50; y < h * 8 / 10 - 20; y += 20)); do
      args+=(-draw "rectangle $((x + w / 10 + 20)),$y $((x + w / 10 + 20 + (y * 7919 % (w / 2)))),$((y + 9))")
    done
    convert -size "$((w * 2 / 5))x$((h * 2 / 5))" -seed 7 plasma:fractal -blur 0x1 "$profile/photo-$x.png"
    args+=(-draw "image over $((x + w * 3 / 5)),$((h * 3 / 5)) 0,0 '$profile/photo-$x.png'")
    x=$((x + w))
  done
  convert -size "$root_size" gradient:'#103050'-'#10506f' "${args[@]}" -depth 8 "PNG24:$profile/screen.png"
  display -window root "$profile/screen.png" &
  app_pids+=($!)
  sleep 1.5
}
paint_desktop

stamped=$profile/stamped.log
"$ZEVRIK_BIN" > >(while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >"$stamped") \
  2>"$profile/stderr.log" &
app_pids+=($!)
app_pid=$!
wait_for 30 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"

# --- idle memory: PSS over the program and its WebKit children ---
source "$repo/bench/proc_tree.sh"
sleep 5
pss_total=0
pss_parts=()
for pid in $(descendants "$app_pid"); do
  [[ $(cat /proc/"$pid"/comm 2>/dev/null) == zevrik* || $(cat /proc/"$pid"/comm 2>/dev/null) == WebKit* ]] || continue
  kb=$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
  pss_total=$((pss_total + kb))
  pss_parts+=("$(tr -d '\0' </proc/"$pid"/comm) $((kb / 1024))")
done

# --- latency runs ---
ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", (b - a) * 1000 }'; }
stamp_of() { grep -F -- "$1" "$stamped" | tail -1 | cut -d' ' -f1; }
later() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", (b > a) ? b : a }'; }
count_of() { grep -cF -- "$1" "$stamped" || true; }
# Navigation start, first contentful paint and the end of the second frame after the probe
# arrived, epoch seconds.
page_times() {
  local tag
  tag=$(fresh_tag perf)
  probe "overlay-$1" "requestAnimationFrame(()=>requestAnimationFrame(()=>{const o=performance.timeOrigin,p=performance.getEntriesByName('first-contentful-paint')[0];($JS_LOG)('probe $tag: '+[o,p?o+p.startTime:NaN,o+performance.now()].map(t=>(t/1000).toFixed(6)).join(' '))}))"
  probe_answer "$tag"
}

stages=(capture window script image painted visible frame)
declare -A samples
for ((run = 1; run <= runs; run++)); do
  images_before=$(count_of ": görsel ")
  t0=$EPOCHREALTIME
  xdotool key Print
  t_visible=""
  for _ in $(seq 3000); do
    if [[ $(overlay_count) == "$monitors" ]]; then t_visible=$EPOCHREALTIME; break; fi
    sleep 0.005
  done
  [[ -n $t_visible ]] || fail "run $run: the overlays did not show"
  wait_for 15 bash -c "(( \$(grep -cF ': görsel ' '$stamped') >= $images_before + $monitors ))" || fail "run $run: no image line"
  declare -A last=([capture]=$(stamp_of "capture: monitör $((monitors - 1)) ") [visible]=$t_visible)
  for ((i = 0; i < monitors; i++)); do
    read -r nav fcp frame <<<"$(page_times "$i")"
    [[ $fcp != NaN ]] || fail "run $run: the page has no first contentful paint"
    last[window]=$(later "${last[window]:-0}" "$nav")
    last[script]=$(later "${last[script]:-0}" "$(stamp_of "[js:overlay-$i] pencere yüklendi: #overlay/$i")")
    last[image]=$(later "${last[image]:-0}" "$(stamp_of "[js:overlay-$i] overlay $i: görsel ")")
    last[painted]=$(later "${last[painted]:-0}" "$fcp")
    last[frame]=$(later "${last[frame]:-0}" "$frame")
  done
  for stage in "${stages[@]}"; do samples[$stage]+="$(ms "$t0" "${last[$stage]}") "; done
  unset last
  xdotool key Escape
  wait_for 10 no_overlay || fail "run $run: Escape did not close the overlays"
  sleep 0.7
done

median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%d (%d-%d)", m, v[1], v[NR]}'; }
png_kb=$(grep -F 'capture: monitör ' "$stamped" | tail -"$monitors" | sed 's/.* png \([0-9]*\) KB$/\1/' | paste -sd+)
echo
echo "layout ${layout// / + } (png KB $png_kb)"
for stage in "${stages[@]}"; do printf '  %-8s %s\n' "$stage" "$(median "${samples[$stage]}")"; done
echo "  idle PSS $((pss_total / 1024)) MB: ${pss_parts[*]}"
