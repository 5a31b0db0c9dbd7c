# The inner session of the side-by-side benchmarks, sourced inside one X server and session bus:
# a private HOME, the peers' configurations, an unlocked keyring, a tray host, the local service
# with our settings pointing at it, memory readings over a process tree, and starting and
# stopping the three programs resident in the tray.
# Expects: layouts (this server's layout), zevrik, probe (press_probe), service_bin, ours_only,
# smaps_dir, here (the bench folder).
layout=$layouts
work=$(mktemp -d -t zevrik-side-by-side.XXXXXX)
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
# Each process's smaps as <reading>.<name>.<pid>.smaps (with --smaps), to see what a figure holds,
# and what its descriptors are (.fds).
keep_smaps() {
  [[ -n $smaps_dir ]] || return 0
  local pid
  mkdir -p "$smaps_dir"
  for pid in $(descendants "$2"); do
    cp /proc/"$pid"/smaps "$smaps_dir/$1.$(tr -d '\0' </proc/"$pid"/comm).$pid.smaps" 2>/dev/null || true
    ls -l /proc/"$pid"/fd 2>/dev/null | awk 'NR>1 {print $NF}' | sed 's/[0-9]\+/N/g' | sort | uniq -c \
      >"$smaps_dir/$1.$(tr -d '\0' </proc/"$pid"/comm).$pid.fds" || true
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

# Ends a capture left open (a press that failed half way) so the next one starts clean.
settle() {
  xdotool key Escape 2>/dev/null || true
  sleep 1
}
