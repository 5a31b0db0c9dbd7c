#!/usr/bin/env bash
# The capture road side by side: ours against ksnip and flameshot, as the screen shows it.
# Prints figures and ratios, never judges them.
#
#   bench/side_by_side.sh [options] <zevrik binary>      (a Release build)
#     --presses N        presses per program and layout, alternating programs (default 9)
#     --layouts "A,B"    monitor layouts, comma separated (default "1920x1080,3840x2160,1920x1080 3840x2160")
#     --captures N       captures before the second memory reading (default 101)
#     --probe PATH       press_probe (default: the newest build/*/bench/press_probe)
#     --service PATH     zevrik-local-service (default: next to the probe's build)
#     --smoke            1 press, 1920x1080, 3 captures: shows that the instrument works
#     --ours-only        leave the peers out (for iterating on our own figures)
#     --smaps DIR        keep our processes' /proc smaps at each memory reading in DIR
#     --startup-only     start-up to the tray only: no presses, no captures
#     --starts N         with --startup-only: starts per program, alternating (default 1); ours
#                        each time as the first GTK 3 program on its X server, then once as a later one
#     --portal           each layout twice: on a session bus that can start the desktop portal
#                        and its GTK, GNOME and KDE back ends (bench/portal_profile.sh), and on one
#                        that cannot
#
# Each layout gets a fresh Xorg with the dummy driver, a session bus, a keyring, a tray host
# (trayer) and a private HOME; the three programs stay resident in the tray for all presses.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")

if [[ ${1:-} == --inner ]]; then
  shift
  inner=1
else
  inner=0
fi

presses=9
layouts="1920x1080,3840x2160,1920x1080 3840x2160"
captures=101
probe=""
service_bin=""
memory_layout=""
ours_only=""
smaps_dir=""
startup_only=""
starts=1
portal=""
bus_label=""
while [[ $# -gt 1 ]]; do
  case "$1" in
    --presses) presses=$2; shift 2 ;;
    --layouts) layouts=$2; shift 2 ;;
    --captures) captures=$2; shift 2 ;;
    --probe) probe=$2; shift 2 ;;
    --service) service_bin=$2; shift 2 ;;
    --memory) memory_layout=1; shift ;;
    --ours-only) ours_only=1; shift ;;
    --smaps) smaps_dir=$2; shift 2 ;;
    --startup-only) startup_only=1; shift ;;
    --starts) starts=$2; shift 2 ;;
    --portal) portal=1; shift ;;
    --bus-label) bus_label=$2; shift 2 ;;
    --smoke) presses=1; layouts=1920x1080; captures=3; shift ;;
    *) break ;;
  esac
done
zevrik=${1:?usage: $0 [options] <zevrik binary>}

# ----------------------------------------------------------------------------------------------
if ((!inner)); then
  zevrik=$(realpath "$zevrik")
  [[ -x $zevrik ]] || { echo "no program at $zevrik" >&2; exit 1; }
  if [[ -z $probe ]]; then
    probe=$(ls -t "$repo"/build/*/bench/press_probe 2>/dev/null | head -1 || true)
  fi
  [[ -x $probe ]] || { echo "no press_probe (build the press_probe target or give --probe)" >&2; exit 1; }
  probe=$(realpath "$probe")
  if [[ -z $service_bin ]]; then
    service_bin=$(dirname "$(dirname "$probe")")/tests/service/zevrik-local-service
  fi
  [[ -x $service_bin ]] || { echo "no zevrik-local-service at $service_bin (or give --service)" >&2; exit 1; }

  # The peers come from Debian; a machine without them gets them here.
  peers_missing=()
  peers=(ksnip flameshot)
  [[ -n $ours_only ]] && peers=()
  for p in "${peers[@]}" trayer; do command -v "$p" >/dev/null || peers_missing+=("$p"); done
  if ((${#peers_missing[@]})); then
    sudo_cmd=(); [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    for attempt in 1 2 3 4 5 6; do
      DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
        "${peers_missing[@]}" >/dev/null 2>&1 && break
      sleep 10  # another apt holds the lock
    done
  fi

  echo "capture road side by side: $presses presses per program and layout, alternating"
  echo "  ours: $zevrik"
  [[ -n $ours_only ]] && echo "  peers: left out" ||
    echo "  peers: $(dpkg-query -W -f='ksnip ${Version}' ksnip 2>/dev/null || echo 'ksnip missing'), $(dpkg-query -W -f='flameshot ${Version}' flameshot 2>/dev/null || echo 'flameshot missing')"
  echo "  $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'); load average $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "  press: Print for ours, 'ksnip -r' and 'flameshot gui' run at the press moment (their resident"
  echo "  instances take the request); figures in ms from the press to every monitor showing the frozen"
  echo "  picture dimmed by one factor at every sample point (an upper bound by one sweep)"
  IFS=, read -r -a layout_list <<<"$layouts"
  buses=(default)
  if [[ -n $portal ]]; then
    portal_dir=$(mktemp -d -t zevrik-portal-profile.XXXXXX)
    "$here/portal_profile.sh" "$portal_dir"
    buses=(without-portal with-portal)
  fi
  first=1
  for layout in "${layout_list[@]}"; do
    for bus in "${buses[@]}"; do
      inner_flags=()
      ((first)) && [[ -z $startup_only ]] && inner_flags=(--memory)
      [[ -n $ours_only ]] && inner_flags+=(--ours-only)
      [[ -n $startup_only ]] && inner_flags+=(--startup-only --starts "$starts")
      [[ -n $smaps_dir ]] && inner_flags+=(--smaps "$(realpath -m "$smaps_dir")")
      bus_flags=()
      [[ $bus == default ]] || bus_flags=(--config-file="$portal_dir/$bus.conf")
      first=0
      # The session's own chatter (bus activations, web process warnings) goes to a file, shown
      # when the run fails.
      errors=$(mktemp)
      "$repo/tests/support/with-xorg-dummy.sh" --monitors "$layout" -- \
        dbus-run-session "${bus_flags[@]}" -- bash "$0" --inner --presses "$presses" --layouts "$layout" \
        --captures "$captures" --probe "$probe" --service "$service_bin" --bus-label "$bus" \
        "${inner_flags[@]}" "$zevrik" 2>"$errors" ||
        { echo "layout $layout: the run failed ($?)"; tail -20 "$errors"; }
      rm -f "$errors"
    done
  done
  [[ -n ${portal_dir:-} ]] && rm -rf "$portal_dir"
  exit 0
fi

# ----------------------------------------------------------------------------------------------
# Inside one X server and session bus.
source "$here/session.sh"

declare -A running
for name in "${programs[@]}"; do
  if start_program "$name"; then running[$name]=1; else echo "  $name did not start: $(tail -3 "$work/$name.out" | tr '\n' ' ')"; fi
done
sleep 6  # idle: start-up work done
if [[ -n $startup_only ]]; then
  # The first GTK 3 program on an X server probes the server's GL visuals, which loads the GL
  # driver, and leaves them in a root window property; every later GTK 3 program skips the
  # probe. Ours starts here as that first program each time (as on a fresh server), and once
  # more with the property left by its last start (as after any GTK 3 program of the session).
  declare -A starts_of
  start_afresh() {
    if [[ $1 == zevrik ]]; then
      xprop -root -remove GDK_VISUALS 2>/dev/null || true
      rm -f "$zevrik_log"
    fi
    start_program "$1" || true
    starts_of[$1]+="${startup_of[$1]:-none} "
  }
  for name in "${programs[@]}"; do starts_of[$name]="${startup_of[$name]:-none} "; done
  for ((i = 2; i <= starts; i++)); do
    for name in "${programs[@]}"; do
      stop_program "$name"
      sleep 1  # a peer's next start could still find the last one's instance and hand over
      start_afresh "$name"
    done
  done
  stop_program zevrik
  rm -f "$zevrik_log"
  start_program zevrik || true
  cached=${startup_of[zevrik]:-none}
  middle() { tr ' ' '\n' <<<"$1" | grep -E '^[0-9]+$' | sort -n | awk '{v[NR]=$1} END {if (!NR) print "none"; else print (NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2}'; }
  ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN {if (a+0 > 0 && b+0 > 0) printf "%.2f", a/b; else print "n/a"}'; }
  declare -A median_of
  echo
  echo "layout ${layout// / + }, session bus: $bus_label (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '  start-up to tray icon ms, median of %s:' "$starts"
  for name in "${programs[@]}"; do
    median_of[$name]=$(middle "${starts_of[$name]}")
    printf ' %s %s' "$name" "${median_of[$name]}"
  done
  echo
  for name in "${programs[@]}"; do echo "    $name each start: ${starts_of[$name]}"; done
  echo "  ours/flameshot $(ratio_of "${median_of[zevrik]}" "${median_of[flameshot]:-}") (target <= 2)"
  echo "  ours with GTK's GL visuals already on the server: $cached ms," \
    "ours/flameshot $(ratio_of "$cached" "${median_of[flameshot]:-}")"
  exit 0
fi
declare -A idle_of
for name in "${programs[@]}"; do
  [[ -n ${running[$name]:-} ]] && idle_of[$name]=$(memory_of "${pid_of[$name]}")
done
[[ -n ${running[zevrik]:-} ]] && keep_smaps idle "${pid_of[zevrik]}"

# --- presses, alternating programs ---
declare -A lat_of wrong_of wrongp_of wrongms_of fail_of dim_of
seed=0
for ((i = 1; i <= presses; i++)); do
  for name in "${programs[@]}"; do
    [[ -n ${running[$name]:-} ]] || continue
    seed=$((seed + 1))
    if [[ $name == zevrik ]]; then ask=(--key Print); else ask=(--run "${request_of[$name]}"); fi
    line=$("$probe" press --seed "$seed" "${ask[@]}" 2>&1 || true)
    echo "$name $line" >>"$work/presses.log"
    if [[ $line == result=ok* ]]; then
      lat_of[$name]+="$(sed -n 's/.*latency_ms=\([0-9.]*\).*/\1/p' <<<"$line") "
      dim_of[$name]=$(sed -n 's/.*factor=\([0-9.]*\).*/\1/p' <<<"$line")
    else
      fail_of[$name]=$((${fail_of[$name]:-0} + 1))
      echo "  $name press $i: ${line:0:400}"
    fi
    w=$(sed -n 's/.* wrong=\([0-9]*\).*/\1/p' <<<"$line")
    wms=$(sed -n 's/.* wrong_ms=\([0-9]*\).*/\1/p' <<<"$line")
    wrongms_of[$name]=$((${wrongms_of[$name]:-0} + ${wms:-0}))
    wrong_of[$name]=$((${wrong_of[$name]:-0} + ${w:-0}))
    if [[ ${w:-0} != 0 ]]; then
      wrongp_of[$name]=$((${wrongp_of[$name]:-0} + 1))
      echo "  $name press $i: wrong frame $(sed -n 's/.*first_wrong=\(.*\)/\1/p' <<<"$line")"
    fi
    [[ $line == *close_ms=-1* || $line != result=* ]] && settle
    sleep 0.5
  done
done

median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{v[NR]=$1} END {if (!NR) {print "none"; exit} m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.0f %.0f %.0f", m, v[1], v[NR]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "" || b == "" || b == 0) print "n/a"; else printf "%.2f", a/b}'; }

echo
echo "layout ${layout// / + } (load average $(cut -d' ' -f1-3 /proc/loadavg))"
printf '  %-10s %-22s %-14s %-6s %s\n' program "press->dimmed ms" "wrong" dim failed
declare -A med_of
for name in "${programs[@]}"; do
  if [[ -z ${running[$name]:-} ]]; then printf '  %-10s did not start\n' "$name"; continue; fi
  read -r med lo hi <<<"$(median "${lat_of[$name]:-}")"
  med_of[$name]=${med/none/}
  shown="none"
  [[ $med != none ]] && shown="$med ($lo-$hi)"
  printf '  %-10s %-22s %-14s %-6s %s\n' "$name" "$shown" \
    "${wrong_of[$name]:-0}/${wrongp_of[$name]:-0} ${wrongms_of[$name]:-0}ms" "${dim_of[$name]:-?}" "${fail_of[$name]:-0}"
done
echo "  (wrong: frames neither desktop nor dimmed picture / presses that showed one, total time shown)"
for name in "${programs[@]}"; do
  [[ -n ${lat_of[$name]:-} ]] && echo "  $name presses ms: $(awk '{for (i = 1; i <= NF; i++) printf "%s%.0f", (i>1?" ":""), $i}' <<<"${lat_of[$name]}")"
done
r_k=$(ratio "${med_of[zevrik]:-}" "${med_of[ksnip]:-}")
r_f=$(ratio "${med_of[zevrik]:-}" "${med_of[flameshot]:-}")
echo "  ours/ksnip $r_k (target <= 0.80)   ours/flameshot $r_f"
printf '  start-up to tray icon ms:'
for name in "${programs[@]}"; do printf ' %s %s' "$name" "${startup_of[$name]:-none}"; done
echo
printf '  idle PSS/private/private dirty MB:'
for name in "${programs[@]}"; do
  [[ -n ${idle_of[$name]:-} ]] || continue
  read -r p q d <<<"${idle_of[$name]}"
  printf ' %s %s/%s/%s' "$name" "$(mb "$p")" "$(mb "$q")" "$(mb "$d")"
done
echo "   (target: ours private <= 100)"

# --- memory and descriptors over many captures, on a fresh instance of ours ---
[[ -n $memory_layout && -n ${running[zevrik]:-} ]] || exit 0
stop_program zevrik
sleep 1
start_program zevrik || { echo "  memory: ours did not start again"; exit 0; }
sleep 5
failures=0
capture_once() {
  local line
  line=$("$probe" press --key Print --tail 0 "$@" 2>&1 || true)
  if [[ $line == result=ok*close_ms=[0-9]* ]]; then
    failures=0
  else
    echo "  capture: ${line:0:400}"
    failures=$((failures + 1))
    settle
  fi
  sleep 0.4
}
# WebKit keeps a hidden view's spare full-screen render target for 10 s: both readings are taken
# 15 s after their last capture, the later one also at 3 s to show what is still held then.
capture_once --seed 0
sleep 15
read -r pss1 _ dirty1 <<<"$(memory_of "${pid_of[zevrik]}")"
parts1=$(parts_of "${pid_of[zevrik]}")
keep_smaps after1 "${pid_of[zevrik]}"
for ((c = 2; c <= captures && failures < 3; c++)); do capture_once --seed 0 --no-paint; done
((failures < 3)) || { echo "  memory: captures keep failing, stopped after $((c - 1))"; captures=$((c - 1)); }
sleep 3
read -r pss2_early _ dirty2_early <<<"$(memory_of "${pid_of[zevrik]}")"
sleep 12
read -r pss2 _ dirty2 <<<"$(memory_of "${pid_of[zevrik]}")"
parts2=$(parts_of "${pid_of[zevrik]}")
keep_smaps "after$captures" "${pid_of[zevrik]}"
fds() { awk '{s+=$3} END {print s+0}' <<<"$1"; }
listing() { awk '{printf "%s%s %s MB %s fds", (NR>1?", ":""), $1, $2, $3}' <<<"$1"; }
echo
echo "memory of ours over captures (${layout// / + }; each opened with Print, ended with Escape)"
delta() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%+.1f", (b-a)/1024}'; }
echo "  after 1:   PSS $(mb "$pss1") MB (private dirty $(mb "$dirty1")), $(fds "$parts1") fds: $(listing "$parts1")"
echo "  after $captures: PSS $(mb "$pss2") MB (private dirty $(mb "$dirty2")), $(fds "$parts2") fds: $(listing "$parts2")"
echo "  (3 s after the last capture: PSS $(mb "$pss2_early") MB, private dirty $(mb "$dirty2_early"))"
echo "  growth over $((captures - 1)) captures: PSS $(delta "$pss1" "$pss2") MB (target within 10), private dirty $(delta "$dirty1" "$dirty2") MB, fds $(awk -v a="$(fds "$parts1")" -v b="$(fds "$parts2")" 'BEGIN {printf "%+d", b-a}') (target 0)"
