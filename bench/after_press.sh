#!/usr/bin/env bash
# What follows the press, side by side: the drag, the idle cost, memory over captures through
# the editor and an upload, and presses after idle gaps. Ours against ksnip and flameshot, in one
# X server per layout, as bench/side_by_side.sh sets it up. Prints figures, never judges them.
#
#   bench/after_press.sh [options] <zevrik binary>      (a Release build)
#     --runs "idle,drag,release,renewal,memory,gaps"  which runs, in this order (default all
#                         but renewal)
#     --layouts "A,B"     the drag at each layout; idle, memory and gaps at the first
#                         (default "1920x1080,3840x2160")
#     --rounds N          drags per program and layout, alternating programs (default 5)
#     --renew-seconds S   the program's wait before it moves its pages to a fresh web process
#                         (default 2, so the renewal run waits seconds rather than 20)
#     --seconds S         the idle window (default 120)
#     --captures N        captures of each kind in the memory run (default 100)
#     --gaps "1,5,12,30"  seconds between a program's presses; --gap-presses N per gap (default 5)
#     --probe PATH        press_probe (default: the newest build/*/bench/press_probe; drag_probe
#                         and the service are taken from the same build)
#     --ours-only         leave the peers out
#     --smaps DIR         keep each process's smaps and descriptor targets at each memory reading
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")

inner=0
[[ ${1:-} == --inner ]] && { inner=1; shift; }

runs="idle,drag,release,memory,gaps"
layouts="1920x1080,3840x2160"
rounds=5
renew_seconds=2
seconds=120
captures=100
gaps="1,5,12,30"
gap_presses=5
probe=""
ours_only=""
smaps_dir=""
first_layout=""
while [[ $# -gt 1 ]]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --layouts) layouts=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --renew-seconds) renew_seconds=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --captures) captures=$2; shift 2 ;;
    --gaps) gaps=$2; shift 2 ;;
    --gap-presses) gap_presses=$2; shift 2 ;;
    --probe) probe=$2; shift 2 ;;
    --ours-only) ours_only=1; shift ;;
    --smaps) smaps_dir=$2; shift 2 ;;
    --first) first_layout=1; shift ;;
    *) break ;;
  esac
done
zevrik=${1:?usage: $0 [options] <zevrik binary>}

# ----------------------------------------------------------------------------------------------
if ((!inner)); then
  zevrik=$(realpath "$zevrik")
  [[ -x $zevrik ]] || { echo "no program at $zevrik" >&2; exit 1; }
  [[ -n $probe ]] || probe=$(ls -t "$repo"/build/*/bench/press_probe 2>/dev/null | head -1 || true)
  [[ -x $probe ]] || { echo "no press_probe (build press_probe and drag_probe, or give --probe)" >&2; exit 1; }
  probe=$(realpath "$probe")
  [[ -x $(dirname "$probe")/drag_probe ]] || { echo "no drag_probe beside $probe" >&2; exit 1; }
  # The peers and xrestop (the X server's pixmaps per client) come from Debian.
  wanted=(trayer xrestop)
  [[ -z $ours_only ]] && wanted+=(ksnip flameshot)
  missing=()
  for p in "${wanted[@]}"; do command -v "$p" >/dev/null || missing+=("$p"); done
  if ((${#missing[@]})); then
    sudo_cmd=(); [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    for _ in 1 2 3 4 5 6; do
      DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null 2>&1 && break
      sleep 10  # another apt holds the lock
    done
  fi
  echo "after the press, side by side: runs $runs"
  echo "  ours: $zevrik"
  [[ -n $ours_only ]] && echo "  peers: left out" ||
    echo "  peers: $(dpkg-query -W -f='ksnip ${Version}' ksnip 2>/dev/null || echo 'ksnip missing'), $(dpkg-query -W -f='flameshot ${Version}' flameshot 2>/dev/null || echo 'flameshot missing')"
  echo "  $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'); load average $(cut -d' ' -f1-3 /proc/loadavg)"
  IFS=, read -r -a layout_list <<<"$layouts"
  first=1
  for layout in "${layout_list[@]}"; do
    flags=()
    ((first)) && flags+=(--first)
    [[ -n $ours_only ]] && flags+=(--ours-only)
    [[ -n $smaps_dir ]] && flags+=(--smaps "$(realpath -m "$smaps_dir")")
    first=0
    errors=$(mktemp)
    "$repo/tests/support/with-xorg-dummy.sh" --monitors "$layout" -- \
      dbus-run-session -- bash "$0" --inner --runs "$runs" --layouts "$layout" --rounds "$rounds" \
      --renew-seconds "$renew_seconds" --seconds "$seconds" --captures "$captures" --gaps "$gaps" --gap-presses "$gap_presses" \
      --probe "$probe" "${flags[@]}" "$zevrik" 2>"$errors" ||
      { echo "layout $layout: the run failed ($?)"; tail -20 "$errors"; }
    rm -f "$errors"
  done
  exit 0
fi

# ----------------------------------------------------------------------------------------------
# Inside one X server and session bus.
service_bin=$(dirname "$(dirname "$probe")")/tests/service/zevrik-local-service
# A capture through the editor moves the pages to a fresh web process once every window has
# stayed hidden this long: the renewal run waits for that move between its captures.
[[ ,$runs, == *,renewal,* ]] && export ZEVRIK_RENEW_PAGES_SECONDS=$renew_seconds
drag_probe=$(dirname "$probe")/drag_probe
source "$here/session.sh"

has_run() { [[ ,$runs, == *,$1,* ]]; }
# "median p90 min max" of the numbers given (one a line or separated by blanks).
stats() {
  tr ' ,' '\n\n' <<<"$1" | grep -E '^[0-9.]+$' | sort -n | awk '{v[NR]=$1}
    END {if (!NR) {print "none"; exit}
      m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; p=v[int(0.9*(NR-1)+0.5)+1]
      printf "%.1f %.1f %.1f %.1f", m, p, v[1], v[NR]}'
}
field() { sed -n "s/.*[ ^]$1=\([^ ]*\).*/\1/p" <<<" $2"; }
service_control() { sed -n 's/^control //p' "$work/service.out"; }
service_requests() { curl -sf "$(service_control)/_control/requests" | jq length; }
service_images() { curl -sf "$(service_control)/_control/state" | jq '.images | length'; }

declare -A running
for name in "${programs[@]}"; do
  if start_program "$name"; then running[$name]=1; else echo "  $name did not start: $(tail -3 "$work/$name.out" | tr '\n' ' ')"; fi
done
sleep 6  # start-up work done
echo
echo "layout ${layout// / + } (load average $(cut -d' ' -f1-3 /proc/loadavg))"
printf '  start-up to tray icon ms:'
for name in "${programs[@]}"; do printf ' %s %s' "$name" "${startup_of[$name]:-none}"; done
echo

# --- idle: all three resident, nothing asked of them ---
# "pid/tid on_cpu_ns voluntary involuntary process thread" for every thread of the tree.
thread_stats() {
  local pid tid
  for pid in $(descendants "$1"); do
    for tid in $(ls /proc/"$pid"/task 2>/dev/null); do
      awk -v t="$pid/$tid" -v c="$(tr -d ' \0' </proc/"$pid"/comm 2>/dev/null)" \
        -v tc="$(tr -d ' \0' </proc/"$pid"/task/"$tid"/comm 2>/dev/null)" 'FNR==1 && FILENAME ~ /schedstat/ {ns=$1}
        /^voluntary_ctxt_switches/ {v=$2} /^nonvoluntary_ctxt_switches/ {n=$2}
        END {print t, ns+0, v+0, n+0, c, tc}' /proc/"$pid"/task/"$tid"/schedstat /proc/"$pid"/task/"$tid"/status 2>/dev/null || true
    done
  done
}
# "cpu_ms context_switches wakeups threads" between two thread_stats (a thread that appeared
# counts from zero; one that ended in between is lost, which only undercounts).
idle_delta() {
  awk 'NR==FNR {ns[$1]=$2; v[$1]=$3; n[$1]=$4; next}
    {c+=$2-ns[$1]; s+=($3-v[$1])+($4-n[$1]); w+=$3-v[$1]; t++}
    END {printf "%.1f %d %d %d", c/1e6, s, w, t}' "$1" "$2"
}
# The same per process: "name cpu_ms wakeups" for each.
idle_by_process() {
  awk 'NR==FNR {ns[$1]=$2; v[$1]=$3; next}
    {split($1, p, "/"); k=p[1] " " $5; c[k]+=$2-ns[$1]; w[k]+=$3-v[$1]}
    END {for (k in c) {split(k, q, " "); printf "%s%s %.1f ms %d wakeups", (n++?", ":""), q[2], c[k]/1e6, w[k]}}' "$1" "$2"
}
# Per thread name within each process: "process/thread xN cpu_ms wakeups" for those that ran,
# the busiest first; then every thread name with its count, to see what each process keeps.
idle_by_thread() {
  awk 'NR==FNR {ns[$1]=$2; v[$1]=$3; next}
    {split($1, p, "/"); k=$5 "/" $6; n[k]++; c[k]+=$2-ns[$1]; w[k]+=$3-v[$1]}
    END {for (k in c) if (c[k] > 0 || w[k] > 0) printf "%s x%d %.1f %d\n", k, n[k], c[k]/1e6, w[k]}' "$1" "$2" |
    sort -k3 -rn | awk '{printf "        %-34s %-5s %8s ms %5d wakeups\n", $1, $2, $3, $4}'
  awk '{print $5 "/" $6}' "$2" | sort | uniq -c | sort -rn |
    awk '{printf "%s%s x%d", (NR>1?", ":"        threads: "), $2, $1} END {print ""}'
}
# X server pixmaps of a program's clients ("count bytes_MB"), told by the resource base of the
# program's windows (the server often knows no pid for a client); and the tree's shared-memory
# mappings (MB).
pixmaps_of() {
  local pid wid bases=" "
  for pid in $(descendants "${pid_of[$1]}"); do
    for wid in $(xdotool search --pid "$pid" 2>/dev/null); do bases+="$(printf '0x%x' $((wid & ~0x1fffff))) "; done
  done
  xrestop -b -m 1 2>/dev/null | awk -v bases="$bases" '
    /^[0-9]+ - / {mine=0}
    /^[ \t]*res_base *:/ {mine = index(bases, " " $NF " ") > 0}
    /^[ \t]*pixmaps *:/ {pm=$NF}
    /^[ \t]*pixmap bytes *:/ {if (mine) {c+=pm; b+=$NF}}
    END {printf "%d %.0f", c, b/1048576}'
}
# Pixmaps the server holds for no client ("count bytes_MB"): window backgrounds whose pixmaps
# their client freed (our backdrops' dimmed copies, the probes' desktops).
server_pixmaps() {
  xrestop -b -m 1 2>/dev/null | awk '/^[0-9]+ - / {mine = ($1 == 0)} /^[ \t]*pixmaps *:/ {pm=$NF}
    /^[ \t]*pixmap bytes *:/ {if (mine) {c+=pm; b+=$NF}} END {printf "%d %.0f", c, b/1048576}'
}
shm_of() {
  local pid total=0 range lo hi
  for pid in $(descendants "$1"); do
    while read -r range _; do
      lo=${range%-*} hi=${range#*-}
      total=$((total + 16#$hi - 16#$lo))
    done < <(grep SYSV /proc/"$pid"/maps 2>/dev/null || true)
  done
  echo $((total / 1048576))
}
if [[ -n $first_layout ]] && has_run idle; then
  declare -A before_of
  requests0=$(service_requests)
  for name in "${programs[@]}"; do
    [[ -n ${running[$name]:-} ]] && { thread_stats "${pid_of[$name]}" >"$work/idle0.$name"; }
  done
  sleep "$seconds"
  requests1=$(service_requests)
  echo "  idle ${seconds} s (main window hidden, queue empty): CPU ms, context switches, wakeups (voluntary switches), threads; requests to the service"
  for name in "${programs[@]}"; do
    [[ -n ${running[$name]:-} ]] || continue
    thread_stats "${pid_of[$name]}" >"$work/idle1.$name"
    read -r cpu sw wk th <<<"$(idle_delta "$work/idle0.$name" "$work/idle1.$name")"
    req="-"; [[ $name == zevrik ]] && req=$((requests1 - requests0))
    read -r pm pmb <<<"$(pixmaps_of "$name")"
    read -r pss _ dirty <<<"$(memory_of "${pid_of[$name]}")"
    printf '    %-10s cpu %7.1f ms  switches %5d  wakeups %5d  threads %3d  requests %s  | X pixmaps %d (%s MB), shm %s MB, PSS %s MB (private dirty %s)\n' \
      "$name" "$cpu" "$sw" "$wk" "$th" "$req" "$pm" "$pmb" "$(shm_of "${pid_of[$name]}")" "$(mb "$pss")" "$(mb "$dirty")"
    [[ $name == zevrik ]] && echo "      by process: $(idle_by_process "$work/idle0.$name" "$work/idle1.$name")"
    echo "      by thread:"
    idle_by_thread "$work/idle0.$name" "$work/idle1.$name"
  done
  read -r spm spmb <<<"$(server_pixmaps)"
  echo "    pixmaps the server holds for no client (window backgrounds; before any probe painted): $spm ($spmb MB)"
fi

# --- drag: motion to the box's new edge on screen, first motion, frames per second ---
if has_run drag; then
  declare -A steps_of first_of fps_of shown_of dfail_of
  seed=100
  for ((i = 1; i <= rounds; i++)); do
    for name in "${programs[@]}"; do
      [[ -n ${running[$name]:-} ]] || continue
      seed=$((seed + 1))
      if [[ $name == zevrik ]]; then ask=(--key Print); else ask=(--run "${request_of[$name]}"); fi
      line=$("$drag_probe" --seed "$seed" "${ask[@]}" 2>&1 || true)
      echo "$name $line" >>"$work/drags.log"
      if [[ $line == result=ok* ]]; then
        steps_of[$name]+="$(field steps_ms "$line") "
        first_of[$name]+="$(field first_ms "$line") "
        fps_of[$name]+="$(field fps "$line") "
        shown_of[$name]+="$(field shown_ms "$line") "
        m=$(field misses "$line"); [[ $m != 0 ]] && dfail_of[$name]=$((${dfail_of[$name]:-0} + m))
      else
        dfail_of[$name]=$((${dfail_of[$name]:-0} + 1))
        echo "  $name drag $i: ${line:0:300}"
        settle
      fi
      [[ $(field close_ms "$line") == -1 ]] && settle
      sleep 0.5
    done
  done
  echo "  drag ($rounds drags per program; ms from the XTest motion to the pixel inside the box's new edge showing the picture undimmed)"
  printf '    %-10s %-24s %-26s %-14s %s\n' program "step median / p90" "first motion (min-max)" "fps median" "missed"
  declare -A med_step p90_step
  for name in "${programs[@]}"; do
    [[ -n ${running[$name]:-} ]] || continue
    read -r m p _ _ <<<"$(stats "${steps_of[$name]:-}")"
    read -r fm _ flo fhi <<<"$(stats "${first_of[$name]:-}")"
    read -r fps _ _ _ <<<"$(stats "${fps_of[$name]:-}")"
    med_step[$name]=$m p90_step[$name]=${p:-}
    printf '    %-10s %-24s %-26s %-14s %s\n' "$name" "$m / ${p:-}" "$fm ($flo-$fhi)" "$fps" "${dfail_of[$name]:-0}"
  done
  for name in "${programs[@]}"; do
    [[ -n ${first_of[$name]:-} ]] && echo "    $name first motions ms: ${first_of[$name]}; picture shown ms: ${shown_of[$name]}"
  done
  if [[ -n ${med_step[flameshot]:-} && ${med_step[flameshot]} != none ]]; then
    awk -v o="${med_step[zevrik]:-}" -v f="${med_step[flameshot]}" -v op="${p90_step[zevrik]:-}" -v fp="${p90_step[flameshot]:-}" \
      'BEGIN {if (o == "" || o == "none") exit; printf "    ours/flameshot step median %.2f (target <= 0.80), p90 %.2f (target <= 1.00)\n", o/f, op/fp}'
  fi
fi

# --- release: the button let go to the toolbar on screen (ours and flameshot; ksnip opens
# a window of its own) ---
# One capture by a drag and its release (drag_probe, seed $seed): sets rel and shown, or says why
# not and answers 1.
release_once() {
  local name=$1 tag=$2 line ask ok=0
  if [[ $name == zevrik ]]; then ask=(--key Print); else ask=(--run "${request_of[$name]}"); fi
  line=$("$drag_probe" --seed "$seed" "${ask[@]}" --steps 6 --fps-seconds 0 --release 2>&1 || true)
  echo "$name $tag $line" >>"$work/releases.log"
  rel=$(field release_ms "$line") shown=$(field shown_ms "$line")
  if [[ $line != result=ok* || -z $rel || $rel == -1* ]]; then
    ok=1
    echo "  $name $tag: ${line:0:300}"
    settle
  fi
  [[ $(field close_ms "$line") == -1 ]] && settle
  sleep 0.5
  return $ok
}
if has_run release; then
  declare -A rel_of rfail_of shown_of
  seed=300
  for ((i = 1; i <= rounds; i++)); do
    for name in zevrik flameshot; do
      [[ -n ${running[$name]:-} ]] || continue
      seed=$((seed + 1))
      if release_once "$name" "release $i"; then
        rel_of[$name]+="$rel " shown_of[$name]+="$shown "
      else
        rfail_of[$name]=$((${rfail_of[$name]:-0} + 1))
      fi
    done
  done
  echo "  release ($rounds per program; ms from the button let go to the toolbar changing a row below the box)"
  for name in zevrik flameshot; do
    [[ -n ${running[$name]:-} ]] || continue
    read -r m p lo hi <<<"$(stats "${rel_of[$name]:-}")"
    printf '    %-10s median %s  p90 %s  (%s-%s)  missed %s\n' "$name" "$m" "${p:-}" "${lo:-}" "${hi:-}" "${rfail_of[$name]:-0}"
    echo "      ms in order (the first is the first capture of a fresh start): ${rel_of[$name]:-}"
    echo "      press to picture ms, same captures: ${shown_of[$name]:-}"
  done
fi

# --- memory: a fresh instance of ours; 1 capture, then Escape-only captures, then captures
# through the editor and an upload ---
press_once() {
  local line
  line=$("$probe" press --key Print --tail 0 "$@" 2>&1 || true)
  [[ $line == result=ok* ]] || { echo "  capture: ${line:0:300}"; settle; return 1; }
}
# Select a region, draw one arrow (the editor's first tool), Enter: the upload, then its toast.
# Arguments go to the press (default: no desktop painted, the last one still shows).
editor_once() {
  local images
  images=$(service_images)
  (($#)) || set -- --seed 0 --no-paint
  press_once "$@" --keep || return 1
  xdotool mousemove 400 300 mousedown 1 mousemove 500 380 mousemove 700 500 mousemove 800 560 mouseup 1
  sleep 0.8  # the editor opens on release
  xdotool mousemove 450 350 mousedown 1 mousemove 550 420 mousemove 650 480 mouseup 1
  sleep 0.3
  xdotool key Return
  for _ in $(seq 200); do [[ $(service_images) -gt $images ]] && return 0; sleep 0.1; done
  echo "  editor capture: no upload reached the service"
  settle
  return 1
}
reading() {
  read -r pss _ dirty <<<"$(memory_of "${pid_of[zevrik]}")"
  local parts fds
  parts=$(parts_of "${pid_of[zevrik]}")
  fds=$(awk '{s+=$3} END {print s+0}' <<<"$parts")
  read -r pm pmb <<<"$(pixmaps_of zevrik)"
  echo "$pss $dirty $fds $pm"
  awk '{printf "%s%s %s MB %s fds", (NR>1?", ":""), $1, $2, $3}' <<<"$parts" >"$work/parts.$1"
  keep_smaps "$1" "${pid_of[zevrik]}"
}
# --- the first capture after the pages moved to a fresh web process: a capture through the
# editor, the move (and the pages loaded again), a pause, then a drag and its release. A user's
# captures come minutes apart, so each of theirs meets pages that moved. ---
page_loads() { grep -cF '[js:main] pencere yüklendi: #main' "$zevrik_log" || true; }
if [[ -n ${running[zevrik]:-} ]] && has_run renewal; then
  declare -A rnw_rel rnw_shown
  rnw_fail=0
  seed=700
  for ((i = 1; i <= rounds; i++)); do
    moves=$(grep -cF 'fresh web process' "$zevrik_log" || true)
    loads=$(page_loads)
    seed=$((seed + 1))
    editor_once --seed "$seed" || { rnw_fail=$((rnw_fail + 1)); continue; }
    for _ in $(seq 600); do (($(grep -cF 'fresh web process' "$zevrik_log") > moves)) && break; sleep 0.1; done
    for _ in $(seq 300); do (($(page_loads) > loads)) && break; sleep 0.1; done
    if (($(page_loads) <= loads)); then
      echo "  renewal $i: the pages did not move and load again"
      rnw_fail=$((rnw_fail + 1))
      continue
    fi
    sleep 5  # the user comes back later
    for name in zevrik flameshot; do
      [[ -n ${running[$name]:-} ]] || continue
      seed=$((seed + 1))
      if release_once "$name" "renewal $i"; then
        rnw_rel[$name]+="$rel " rnw_shown[$name]+="$shown "
      elif [[ $name == zevrik ]]; then
        rnw_fail=$((rnw_fail + 1))
      fi
    done
  done
  echo "  release after a move to a fresh web process ($rounds rounds: an editor capture with upload, the move ${ZEVRIK_RENEW_PAGES_SECONDS:-20} s after, the pages loaded, 5 s, then the capture; flameshot beside at the same moments)"
  for name in zevrik flameshot; do
    [[ -n ${running[$name]:-} ]] || continue
    read -r m p lo hi <<<"$(stats "${rnw_rel[$name]:-}")"
    read -r sm sp _ _ <<<"$(stats "${rnw_shown[$name]:-}")"
    miss=0; [[ $name == zevrik ]] && miss=$rnw_fail
    printf '    %-10s release median %s  p90 %s  (%s-%s)  press to picture median %s  p90 %s  missed %s\n' \
      "$name" "$m" "${p:-}" "${lo:-}" "${hi:-}" "$sm" "${sp:-}" "$miss"
    echo "      release ms in order: ${rnw_rel[$name]:-}; press to picture ms: ${rnw_shown[$name]:-}"
  done
fi

if [[ -n $first_layout && -n ${running[zevrik]:-} ]] && has_run memory; then
  stop_program zevrik
  sleep 1
  start_program zevrik || { echo "  memory: ours did not start again"; exit 0; }
  sleep 5
  press_once --seed 0
  sleep 15  # WebKit keeps a hidden view's spare full-screen render target for 10 s
  read -r pss1 dirty1 fds1 pm1 <<<"$(reading 1)"
  fails=0
  for ((c = 1; c <= captures && fails < 3; c++)); do press_once --seed 0 --no-paint && fails=0 || fails=$((fails + 1)); sleep 0.4; done
  sleep 15
  read -r pss2 dirty2 fds2 pm2 <<<"$(reading 2)"
  fails=0
  uploads=0
  for ((c = 1; c <= captures && fails < 3; c++)); do
    if editor_once; then fails=0 uploads=$((uploads + 1)); else fails=$((fails + 1)); fi
    sleep 0.4
  done
  sleep 15
  # Once the windows have stayed hidden a while, the pages move to a fresh web process: the
  # reading waits for it (and for the pages loaded again), when the build does that.
  loads=$(grep -cF '[js:main] pencere yüklendi: #main' "$zevrik_log" || true)
  for _ in $(seq 60); do grep -q 'fresh web process' "$zevrik_log" && break; sleep 1; done
  if grep -q 'fresh web process' "$zevrik_log"; then
    for _ in $(seq 300); do
      (($(grep -cF '[js:main] pencere yüklendi: #main' "$zevrik_log") > loads)) && break
      sleep 0.1
    done
    sleep 5
  fi
  read -r pss3 dirty3 fds3 pm3 <<<"$(reading 3)"
  d() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%+.1f", (b-a)/1024}'; }
  echo "  memory of ours (fresh instance; readings 15 s after the last capture, the editor's once the pages have moved to a fresh web process): PSS / private dirty MB, descriptors, X pixmaps"
  echo "    after 1 capture:            $(mb "$pss1") / $(mb "$dirty1"), $fds1 fds, $pm1 pixmaps: $(cat "$work/parts.1")"
  echo "    after $captures more, Escape:    $(mb "$pss2") / $(mb "$dirty2"), $fds2 fds, $pm2 pixmaps: $(cat "$work/parts.2")"
  echo "    after $captures more, editor ($uploads uploads): $(mb "$pss3") / $(mb "$dirty3"), $fds3 fds, $pm3 pixmaps: $(cat "$work/parts.3")"
  echo "    Escape run: PSS $(d "$pss1" "$pss2") MB, private dirty $(d "$dirty1" "$dirty2") MB, fds $((fds2 - fds1)); editor run: PSS $(d "$pss2" "$pss3") MB, private dirty $(d "$dirty2" "$dirty3") MB, fds $((fds3 - fds2)) (target: PSS within 10, fds 0)"
fi

# --- presses after idle gaps ---
if [[ -n $first_layout ]] && has_run gaps; then
  echo "  press latency after idle gaps (ms from the press to every monitor dimmed; $gap_presses presses per gap and program)"
  IFS=, read -r -a gap_list <<<"$gaps"
  seed=500
  for gap in "${gap_list[@]}"; do
    declare -A glat_of=() last_of=()
    for ((i = 1; i <= gap_presses; i++)); do
      for name in "${programs[@]}"; do
        [[ -n ${running[$name]:-} ]] || continue
        # Each program's own gap: from the end of its last capture to its next press.
        if [[ -n ${last_of[$name]:-} ]]; then
          wait_s=$(awk -v l="${last_of[$name]}" -v g="$gap" -v n="$(date +%s.%N)" 'BEGIN {w=l+g-n; print (w>0)?w:0}')
          sleep "$wait_s"
        fi
        seed=$((seed + 1))
        if [[ $name == zevrik ]]; then ask=(--key Print); else ask=(--run "${request_of[$name]}"); fi
        line=$("$probe" press --seed "$seed" --tail 0 "${ask[@]}" 2>&1 || true)
        last_of[$name]=$(date +%s.%N)
        if [[ $line == result=ok* ]]; then glat_of[$name]+="$(field latency_ms "$line") "; else echo "    $name gap $gap: ${line:0:200}"; settle; fi
      done
    done
    printf '    gap %2s s:' "$gap"
    for name in "${programs[@]}"; do
      read -r m p lo hi <<<"$(stats "${glat_of[$name]:-}")"
      printf '  %s %s / p90 %s (%s-%s)' "$name" "$m" "${p:-}" "${lo:-}" "${hi:-}"
      [[ $name == zevrik ]] && ours_p90=${p:-}
      [[ $name == ksnip ]] && ksnip_med=$m
    done
    [[ -n ${ksnip_med:-} && $ksnip_med != none ]] &&
      awk -v o="${ours_p90:-0}" -v k="$ksnip_med" 'BEGIN {printf "  ours p90/ksnip median %.2f (target <= 0.30)", o/k}'
    echo
    echo "      ours ms: ${glat_of[zevrik]:-}"
  done
fi
