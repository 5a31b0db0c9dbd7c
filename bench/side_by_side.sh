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
  first=1
  for layout in "${layout_list[@]}"; do
    inner_flags=()
    ((first)) && inner_flags=(--memory)
    [[ -n $ours_only ]] && inner_flags+=(--ours-only)
    [[ -n $smaps_dir ]] && inner_flags+=(--smaps "$(realpath -m "$smaps_dir")")
    first=0
    # The session's own chatter (bus activations, web process warnings) goes to a file, shown
    # when the run fails.
    errors=$(mktemp)
    "$repo/tests/unit/capture/with-xorg-dummy.sh" --monitors "$layout" -- \
      dbus-run-session -- bash "$0" --inner --presses "$presses" --layouts "$layout" --captures "$captures" \
      --probe "$probe" --service "$service_bin" "${inner_flags[@]}" "$zevrik" 2>"$errors" ||
      { echo "layout $layout: the run failed ($?)"; tail -20 "$errors"; }
    rm -f "$errors"
  done
  exit 0
fi

# ----------------------------------------------------------------------------------------------
# Inside one X server and session bus.
layout=$layouts
work=$(mktemp -d /tmp/zevrik-side-by-side.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 0.5
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/run NO_AT_BRIDGE=1
# The peers find their running instance through sockets and shared memory under the temporary
# folder: a private one keeps them from handing over to an instance of another run.
export TMPDIR=$work/tmp
mkdir -p "$XDG_CONFIG_HOME/ksnip" "$XDG_CONFIG_HOME/flameshot" "$XDG_DATA_HOME" "$HOME/Desktop" "$TMPDIR"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# Resident in the tray, no global hotkeys of their own, nothing drawn over the frozen picture
# but the dim (no rulers, magnifier, info texts or help), no notifications.
cat >"$XDG_CONFIG_HOME/ksnip/ksnip.conf" <<'CONF'
[Application]
UseTrayIcon=true
StartMinimizedToTray=true
MinimizeToTray=true
CloseToTray=true

[HotKeys]
GlobalHotKeysEnabled=false

[SnippingArea]
FreezeImageWhileSnippingEnabled=true
SnippingAreaRulersEnabled=false
SnippingAreaPositionAndSizeInfoEnabled=false
SnippingAreaMagnifyingGlassEnabled=false
ShowSnippingAreaInfoText=false

[TrayIcon]
TrayIconNotificationsEnabled=false
CONF
cat >"$XDG_CONFIG_HOME/flameshot/flameshot.ini" <<'CONF'
[General]
showHelp=false
showSidePanelButton=false
showDesktopNotification=false
showStartupLaunchMessage=false
checkForUpdates=false
disabledTrayIcon=false
CONF

# Our program keeps its device token in the Secret Service.
(
  export XDG_DATA_HOME=$work/keyring
  mkdir -p "$XDG_DATA_HOME"
  printf '%s' bench | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
)
for _ in $(seq 100); do
  dbus-send --session --dest=org.freedesktop.DBus --print-reply /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.05
done

trayer --edge top --align right --widthtype pixel --width 160 --height 32 >/dev/null 2>&1 &
pids+=($!)
tray=""
for _ in $(seq 100); do
  tray=$(xdotool search --classname '^panel$' 2>/dev/null | head -1 || true)
  [[ -n $tray ]] && break
  sleep 0.1
done
[[ -n $tray ]] || { echo "layout $layout: the tray host did not start"; exit 1; }

"$service_bin" --port 0 --control-port 0 >"$work/service.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^api ' "$work/service.out" && break; sleep 0.1; done
app_dir=$XDG_DATA_HOME/com.zevrik.desktop
mkdir -p "$app_dir"
printf '{\n  "settings": {\n    "apiUrl": "%s"\n  }\n}' "$(sed -n 's/^api //p' "$work/service.out")" >"$app_dir/settings.json"
zevrik_log=$app_dir/logs/zevrik.log

# --- processes and memory ---
source "$here/proc_tree.sh"
# "pss_kb private_kb private_dirty_kb" summed over the process and its children. PSS and
# private memory depend on what else runs: a library page that another process (another web
# engine anywhere on the machine) maps too is shared, not private. Private dirty memory does not.
memory_of() {
  local pid total_pss=0 total_priv=0 total_dirty=0 pss priv dirty
  for pid in $(descendants "$1"); do
    read -r pss priv dirty < <(awk '/^Pss:/ {p=$2} /^Private_(Clean|Dirty|Hugetlb):/ {q+=$2}
        /^Private_Dirty:/ {d=$2} END {print p+0, q+0, d+0}' /proc/"$pid"/smaps_rollup 2>/dev/null || echo "0 0 0")
    total_pss=$((total_pss + pss)) total_priv=$((total_priv + priv)) total_dirty=$((total_dirty + dirty))
  done
  echo "$total_pss $total_priv $total_dirty"
}
# "name pss_MB fds" for each process of the tree.
parts_of() {
  local pid
  for pid in $(descendants "$1"); do
    printf '%s %s %s\n' "$(tr -d '\0' </proc/"$pid"/comm 2>/dev/null)" \
      "$(awk '/^Pss:/ {printf "%.0f", $2/1024}' /proc/"$pid"/smaps_rollup 2>/dev/null)" \
      "$(ls /proc/"$pid"/fd 2>/dev/null | wc -l)"
  done
}
# Each process's smaps as <reading>.<name>.<pid>.smaps (with --smaps), to see what a figure holds.
keep_smaps() {
  [[ -n $smaps_dir ]] || return 0
  local pid
  mkdir -p "$smaps_dir"
  for pid in $(descendants "$2"); do
    cp /proc/"$pid"/smaps "$smaps_dir/$1.$(tr -d '\0' </proc/"$pid"/comm).$pid.smaps" 2>/dev/null || true
  done
}
mb() { awk -v k="$1" 'BEGIN {printf "%.0f", k/1024}'; }

declare -A pid_of startup_of
programs=(zevrik ksnip flameshot)
[[ -n $ours_only ]] && programs=(zevrik)
declare -A command_of=([zevrik]="$zevrik" [ksnip]=ksnip [flameshot]=flameshot)
# How the peers' resident instances are asked for a capture at the press moment.
declare -A request_of=([zevrik]="" [ksnip]="ksnip -r" [flameshot]="flameshot gui")

zevrik_loaded() { [[ -f $zevrik_log ]] && grep -qF '[js:main] pencere yüklendi: #main' "$zevrik_log"; }

# Starts a program resident and measures the time to its tray icon.
start_program() {
  local name=$1 out
  out=$("$probe" start --tray "$tray" --log "$work/$name.out" -- ${command_of[$name]})
  pid_of[$name]=$(sed -n 's/^pid=\([0-9]*\).*/\1/p' <<<"$out")
  startup_of[$name]=$(sed -n 's/.*startup_ms=\([0-9a-z]*\).*/\1/p' <<<"$out")
  pids+=("${pid_of[$name]}")
  if [[ $name == zevrik ]]; then
    for _ in $(seq 300); do zevrik_loaded && break; sleep 0.1; done
  fi
  kill -0 "${pid_of[$name]}" 2>/dev/null
}

stop_program() {
  local pid=${pid_of[$1]}
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}

declare -A running
for name in "${programs[@]}"; do
  if start_program "$name"; then running[$name]=1; else echo "  $name did not start: $(tail -3 "$work/$name.out" | tr '\n' ' ')"; fi
done
sleep 6  # idle: start-up work done
declare -A idle_of
for name in "${programs[@]}"; do
  [[ -n ${running[$name]:-} ]] && idle_of[$name]=$(memory_of "${pid_of[$name]}")
done
[[ -n ${running[zevrik]:-} ]] && keep_smaps idle "${pid_of[zevrik]}"

# Ends a capture left open (a press that failed half way) so the next one starts clean.
settle() {
  xdotool key Escape 2>/dev/null || true
  sleep 1
}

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
