# Shared helpers of the end-to-end runs. Each run gets a profile of its own (data folder, home
# with a Desktop) and uses the session's X display and bus (scripts/with-session.sh).
set -euo pipefail

: "${ZEVRIK_BIN:?ZEVRIK_BIN must name the program}"
E2E_NAME=${E2E_NAME:-$(basename "$0" .sh)}
E2E_ARTIFACTS=${E2E_ARTIFACTS:-$(pwd)/artifacts}
profile=$(mktemp -d "/tmp/zevrik-e2e-$E2E_NAME.XXXXXX")
export XDG_DATA_HOME=$profile/data
export XDG_CONFIG_HOME=$profile/config
export HOME=$profile/home
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$HOME/Desktop"
printf 'XDG_DESKTOP_DIR="$HOME/Desktop"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
app_dir=$XDG_DATA_HOME/com.zevrik.desktop
log_file=$app_dir/logs/zevrik.log
app_pids=()
export ZEVRIK_PROBE_FIFO=$profile/probe.fifo
mkfifo "$ZEVRIK_PROBE_FIFO"

cleanup() {
  for pid in "${app_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${app_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$profile"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [[ -f $log_file ]]; then echo "--- log ---" >&2; cat "$log_file" >&2; fi
  exit 1
}

# Waits until the command succeeds, up to the given seconds.
wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

start_app() {
  "$ZEVRIK_BIN" "$@" >"$profile/stdout.$#.log" 2>"$profile/stderr.log" &
  app_pids+=($!)
  app_pid=$!
}

log_has() { [[ -f $log_file ]] && grep -qF -- "$1" "$log_file"; }

visible_window() { xdotool search --onlyvisible --name "$1"; }

# The main window, told from the tray icon (same title) by its size.
main_window_visible() {
  local w
  for w in $(xdotool search --onlyvisible --name '^zevrik$' 2>/dev/null); do
    [[ $(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p') -gt 200 ]] && { echo "$w"; return 0; }
  done
  return 1
}
main_window_hidden() { ! main_window_visible; }

overlay_visible() { xdotool search --onlyvisible --name '^Ekran görüntüsü$'; }
overlay_focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$(overlay_visible | head -1)" ]]; }
# The overlay is up and takes the keys.
wait_overlay() {
  wait_for 15 overlay_visible || fail "${1:-the overlay did not open}"
  wait_for 5 overlay_focused || fail "the overlay did not take the focus"
}
no_overlay() { ! xdotool search --name '^Ekran görüntüsü$' >/dev/null 2>&1; }

# A known picture on the screen, so captures have something to show.
paint_screen() {
  convert -size 1920x1080 gradient:navy-gold -fill '#cc2222' -draw 'rectangle 300,300 700,600' \
    -fill '#22aa44' -draw 'circle 1400,500 1400,700' "$profile/screen.png"
  display -window root "$profile/screen.png" &
  app_pids+=($!)
  sleep 1
}

start_tray_host() {
  trayer --edge top --align right --widthtype pixel --width 64 --height 32 >/dev/null 2>&1 &
  app_pids+=($!)
}

# Centre of the embedded tray icon.
tray_icon_xy() {
  local w geometry
  w=$(xdotool search --onlyvisible --classname '^main$' 2>/dev/null | head -1) || return 1
  [[ -n $w ]] || return 1
  eval "$(xdotool getwindowgeometry --shell "$w")"
  echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
}

click_tray() {
  local xy
  xy=$(tray_icon_xy) || fail "no tray icon"
  xdotool mousemove ${xy% *} ${xy#* }
  sleep 0.2
  xdotool mousemove ${xy% *} $(( ${xy#* } + 1 ))
  sleep 0.2
  xdotool click "$1"
}

# Chooses the n-th item of the tray menu (separators not counted) with the keyboard.
tray_menu_item() {
  click_tray 3
  sleep 0.7
  local i
  for ((i = 0; i < $1; i++)); do xdotool key Down; sleep 0.1; done
  xdotool key Return
}

screenshot() {
  mkdir -p "$E2E_ARTIFACTS"
  import -window root "$E2E_ARTIFACTS/$1.png"
}

# Runs a script in one window's page (the test host's door, see e2e_host.cpp).
probe() { timeout 5 bash -c 'printf "%s\t%s\n" "$1" "$2" >"$ZEVRIK_PROBE_FIFO"' probe "$1" "$2"; }

# Page-side logging for probes: the text lands in the log as "[js:<label>] <text>".
JS_LOG="(m)=>fetch('ipc://localhost/js_log',{method:'POST',headers:{'Content-Type':'application/json'},body:JSON.stringify({level:'info',message:m})})"

# Calls a command from a window's page; the log gets "probe <tag>: <status> <answer>".
page_call() {
  local label=$1 tag=$2 command=$3 arg=${4:-'{}'}
  probe "$label" "fetch('ipc://localhost/$command',{method:'POST',headers:{'Content-Type':'application/json'},body:JSON.stringify($arg)}).then(r=>r.text().then(t=>($JS_LOG)('probe $tag: '+r.status+' '+t)))"
}

# The answer a page_call got, once it is in the log.
probe_answer() {
  wait_for 15 log_has "probe $1: " || fail "no answer for probe $1"
  grep -F "probe $1: " "$log_file" | tail -1 | sed "s/.*probe $1: //"
}
