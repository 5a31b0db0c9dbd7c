# Shared helpers of the end-to-end runs. Each run gets a profile of its own (data folder, home
# with a Desktop) and uses the session's X display and bus (scripts/with-session.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

: "${ZEVRIK_BIN:?ZEVRIK_BIN must name the program}"
E2E_NAME=${E2E_NAME:-$(basename "$0" .sh)}
E2E_ARTIFACTS=${E2E_ARTIFACTS:-$(pwd)/artifacts}
profile=$(mktemp -d -t "zevrik-e2e-$E2E_NAME.XXXXXX")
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
# The test build refuses, and logs, every request to a host other than loopback.
export ZEVRIK_TEST_LOOPBACK_ONLY=1
kLeakLine="test: refused a request off loopback"

# Every profile starts with service and web addresses where nothing answers; start_service
# points them at the stand-in service.
mkdir -p "$app_dir"
printf '{"settings": {"apiUrl": "http://127.0.0.1:9/api/v1", "webUrl": "http://127.0.0.1:9"}}' \
  >"$app_dir/settings.json"
# And the update check asks loopback too; start_service points it at the stand-in.
export ZEVRIK_UPDATE_URL=http://127.0.0.1:9/update/latest.json
# The pages move to a fresh web process a while after a capture through the editor; a run that
# probes its pages later would see them load again. page_renewal.sh sets it short.
export ZEVRIK_RENEW_PAGES_SECONDS=${ZEVRIK_RENEW_PAGES_SECONDS:-3600}

# Commands a run adds for its end (on_exit 'command'), run before its processes are stopped.
# The run's status is taken first: a trap that ran other commands before this one would lose it,
# and a failed run would end green.
exit_hooks=()
on_exit() { exit_hooks+=("$1"); }

cleanup() {
  local status=$? hook
  for hook in "${exit_hooks[@]}"; do eval "$hook" || true; done
  for pid in "${app_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${app_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if ((status == 0)) && [[ -f $log_file ]] && grep -qF "$kLeakLine" "$log_file"; then
    echo "FAIL: the program tried to reach a host off loopback:" >&2
    grep -F "$kLeakLine" "$log_file" >&2
    status=1
  fi
  rm -rf "$profile"
  exit "$status"
}
trap cleanup EXIT

fail_details() {
  if [[ -f $log_file ]]; then echo "--- log ---" >&2; cat "$log_file" >&2; fi
}

fail() {
  echo "FAIL: $*" >&2
  fail_details
  exit 1
}

start_app() {
  "$ZEVRIK_BIN" "$@" >"$profile/stdout.$#.log" 2>"$profile/stderr.log" &
  app_pids+=($!)
  app_pid=$!
}

# A start that must end by itself with status 0 (a second start handing over, or refused):
# run_second_start <stderr file> <what> <command...>.
run_second_start() {
  local err=$1 what=$2 status
  shift 2
  set +e
  timeout 60 "$@" 2>"$err" >/dev/null
  status=$?
  set -e
  [[ $status == 0 ]] || fail "$what ended with status $status: $(cat "$err")"
}

# The program's processes that run with this run's profile (other runs on the machine start the
# same binary), one pid a line.
own_instances() {
  local pid
  for pid in $(pgrep -f "^$ZEVRIK_BIN" || true); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "XDG_DATA_HOME=$XDG_DATA_HOME" && echo "$pid"
  done
  return 0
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
# Overlay windows stay built between captures, hidden; only a visible one counts.
no_overlay() { ! xdotool search --onlyvisible --name '^Ekran görüntüsü$' >/dev/null 2>&1; }

# A known picture on the screen, so captures have something to show.
paint_screen() {
  convert -size 1920x1080 gradient:navy-gold -fill '#cc2222' -draw 'rectangle 300,300 700,600' \
    -fill '#22aa44' -draw 'circle 1400,500 1400,700' -depth 8 "PNG24:$profile/screen.png"
  show_on_root "$profile/screen.png"
}

# Puts a picture on the root window and waits until the screen shows it (a sampled pixel).
show_on_root() {
  display -window root "$1" &
  app_pids+=($!)
  local want
  want=$(convert "$1" -format "$kRgbAt" info: | cut -d' ' -f1)
  wait_until 20 "the root window does not show $1" root_pixel_is 10 10 "$want"
}
kRgbAt='%[fx:int(255*p{10,10}.r+0.5)],%[fx:int(255*p{10,10}.g+0.5)],%[fx:int(255*p{10,10}.b+0.5)] '
root_pixel_is() {
  local at=${kRgbAt//10,10/0,0}
  [[ $(import -window root -crop "1x1+$1+$2" +repage -format "$at" info: 2>/dev/null | cut -d' ' -f1) == "$3" ]]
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

# Clicks the button at "x y", the pointer moved there in two steps.
click_at() {
  local xy=$1
  xdotool mousemove ${xy% *} ${xy#* }
  sleep 0.2
  xdotool mousemove ${xy% *} $(( ${xy#* } + 1 ))
  sleep 0.2
  xdotool click "$2"
}

click_tray() {
  local xy
  xy=$(tray_icon_xy) || fail "no tray icon"
  click_at "$xy" "$1"
}

# A popup menu (GTK's or a tray host's) is mapped.
popup_menu_shown() {
  local w
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_POPUP_MENU && return 0
  done
  return 1
}
wait_popup_menu() { wait_until 10 "${1:-the menu did not open}" popup_menu_shown; }

# Another client can take the key on the root window, so we hold it no longer.
key_is_free() { "$X_GRAB_KEY" "$1" 0 2>/dev/null | grep -q grabbed; }

# Chooses the n-th item of the tray menu (separators not counted) with the keyboard.
tray_menu_item() {
  click_tray 3
  wait_popup_menu "the tray menu did not open"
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

# --- the local service and page geometry ---

# Starts the local service on free ports and points the program's settings at it.
# Sets service_api (…/api/v1) and service_control (http://127.0.0.1:<port>).
start_service() {
  local out=$profile/service.out
  # The session's keyring outlives this run; a token of an earlier run's service means nothing here.
  forget_device_token
  "$LOCAL_SERVICE" --port 0 --control-port 0 >"$out" 2>&1 &
  app_pids+=($!)
  wait_for 10 grep -q '^control ' "$out" || fail "the local service did not start"
  service_api=$(sed -n 's/^api //p' "$out")
  service_control=$(sed -n 's/^control //p' "$out")
  export ZEVRIK_UPDATE_URL=${service_api%/api/v1}/update/latest.json
  printf '{\n  "settings": {\n    "apiUrl": "%s",\n    "webUrl": "%s"\n  }\n}' "$service_api" "$service_control" \
    >"$app_dir/settings.json"
}

service() { curl -sf -X POST -H 'Content-Type: application/json' -d "${2:-{\}}" "$service_control/_control/$1" >/dev/null; }
service_requests() { curl -sf "$service_control/_control/requests"; }

# Centre "x y" of the first element of a window's page that the JS expression finds (the
# element is `el`), e.g. page_rect overlay-0 btn "$(button_by_text İptal)". Answers 1 (printing
# none) while there is no such element; each call asks the page anew.
page_rect() {
  local label=$1 tag expr=$3 answer
  tag=$(fresh_tag "$2")
  probe "$label" "{const el=$expr;const r=el?el.getBoundingClientRect():null;($JS_LOG)('probe $tag: '+(r?[Math.round(r.x+r.width/2),Math.round(r.y+r.height/2)].join(' '):'none'))}"
  answer=$(probe_answer "$tag")
  echo "$answer"
  [[ $answer != none ]]
}

button_by_text() { echo "[...document.querySelectorAll('button')].find(b=>b.textContent.trim()==='$1')"; }

# Clicks the centre of an element of a full-screen page at the origin (overlays, scale 1),
# once the page has it.
click_in_page() {
  local xy
  wait_for 10 page_rect "$1" "$2" "$3" || fail "no element for $2"
  xy=$(page_rect "$1" "$2" "$3") || fail "the element for $2 went away"
  xdotool mousemove ${xy% *} ${xy#* }; sleep 0.1
  xdotool mousemove ${xy% *} $(( ${xy#* } + 1 )); sleep 0.1
  xdotool click 1
}

# Drags with the left button in small steps, as a hand would.
drag() {
  local x1=$1 y1=$2 x2=$3 y2=$4 i
  xdotool mousemove "$x1" "$y1"; sleep 0.1
  xdotool mousedown 1; sleep 0.1
  for i in 1 2 3 4 5 6; do
    xdotool mousemove $((x1 + (x2 - x1) * i / 6)) $((y1 + (y2 - y1) * i / 6)); sleep 0.05
  done
  xdotool mouseup 1; sleep 0.2
}

# --- the main window's page: values and clicks ---

# A tag of its own for each probe; counters would not survive the subshells of $(...).
fresh_tag() { echo "$1$(date +%s%N)"; }

# A value computed in a window's page, as text ("error: ..." when the expression throws).
page_value() {
  local tag
  tag=$(fresh_tag value)
  probe "$1" "{let v;try{v=String($2)}catch(e){v='error: '+e}($JS_LOG)('probe $tag: '+v)}"
  probe_answer "$tag"
}

# Clicks the centre of an element of the main window's page; the expression finds it.
click_in_main() {
  local w xy X Y WIDTH HEIGHT SCREEN WINDOW
  w=$(main_window_visible) || fail "the main window is not visible"
  wait_for 10 page_rect main mainxy "$1" || fail "no element in the main page for $1"
  xy=$(page_rect main mainxy "$1") || fail "the element of the main page went away: $1"
  eval "$(xdotool getwindowgeometry --shell "$w")"
  xdotool mousemove $((X + ${xy% *})) $((Y + ${xy#* })); sleep 0.1
  xdotool mousemove $((X + ${xy% *})) $((Y + ${xy#* } + 1)); sleep 0.1
  xdotool click 1
}

# The form control that a label of the main page names.
control_by_label() {
  echo "document.getElementById([...document.querySelectorAll('label')].find(l=>l.textContent.trim()==='$1').htmlFor)"
}

# Waits until a window's page has painted its latest changes (two animation frames), for
# screenshots taken right after a change.
page_painted() {
  local tag
  tag=$(fresh_tag painted)
  probe "$1" "requestAnimationFrame(()=>requestAnimationFrame(()=>($JS_LOG)('probe $tag: yes')))"
  probe_answer "$tag" >/dev/null
}

# The overlay's editor is up, its upload button shown.
editor_open() { [[ $(page_value overlay-0 "$(button_by_text 'Yükle (Enter)')!==undefined") == true ]]; }

# A capture as a user makes one: the hotkey, a drag over the first monitor, Enter to upload.
capture_and_upload() {
  xdotool key Print
  wait_overlay
  drag 300 300 700 600
  wait_for 5 editor_open || fail "the editor did not open"
  xdotool key Return
  wait_for 20 no_overlay || fail "the overlays did not close on upload"
}

# Drags with a button in small steps and types the keys with no pause after the release.
drag_then_keys() {
  local button=$1 x1=$2 y1=$3 x2=$4 y2=$5 i
  shift 5
  xdotool mousemove "$x1" "$y1"; sleep 0.1
  xdotool mousedown "$button"; sleep 0.1
  for i in 1 2 3 4 5 6; do
    xdotool mousemove $((x1 + (x2 - x1) * i / 6)) $((y1 + (y2 - y1) * i / 6)); sleep 0.05
  done
  xdotool mouseup "$button" key --delay 30 "$@"
}
uploads() { service_requests | grep -o '"path":"/api/v1/upload"' | wc -l; }
link_on_clipboard() { [[ $(clipboard_text) == http://127.0.0.1:*/i/*.png ]]; }

# The uploaded picture is the screen's region, pixel for pixel.
check_upload_is() {
  local geometry=$1 size=${1%%+*}
  wait_for 20 link_on_clipboard || fail "no link on the clipboard after Enter (uploads: $(uploads))"
  curl -sf "$(clipboard_text)" -o "$profile/uploaded.png" || fail "the upload cannot be fetched"
  [[ $(identify -format '%wx%h' "$profile/uploaded.png") == "$size" ]] ||
    fail "uploaded $(identify -format '%wx%h' "$profile/uploaded.png"), not the $size region"
  convert "$profile/screen.png" -crop "$geometry" +repage "$profile/region.png"
  local differ
  differ=$(compare -metric AE "$profile/region.png" "$profile/uploaded.png" null: 2>&1 || true)
  [[ $differ == 0 ]] || fail "the upload differs from the screen's region in $differ pixels"
}

# How many captures the log has seen so far.
captures() { grep -c 'capture: monitör 0 ' "$log_file" || true; }

# --- device token, page uploads and the URL opener ---

# The session's keyring outlives each run; a token from an earlier run's service is unknown here.
forget_device_token() { secret-tool clear service zevrik username device-token 2>/dev/null || true; }
stored_device_token() { secret-tool lookup service zevrik username device-token 2>/dev/null; }

# Uploads a small PNG drawn in a window's page, sent as the editor sends it; the log gets
# "probe <tag>: <status> <answer>".
upload_from_page() {
  local label=$1 tag=$2 filename=$3 colour=$4
  probe "$label" "{const c=document.createElement('canvas');c.width=64;c.height=48;const g=c.getContext('2d');g.fillStyle='$colour';g.fillRect(0,0,64,48);c.toBlob(b=>b.arrayBuffer().then(body=>fetch('ipc://localhost/upload_bytes',{method:'POST',headers:{'Content-Type':'application/octet-stream','x-filename':'$filename','x-mime':'image/png'},body})).then(r=>r.text().then(t=>($JS_LOG)('probe $tag: '+r.status+' '+t))),'image/png')}"
}

# Makes a recorder the session's browser: every address it is asked to open is appended to
# $opened_urls. Call before start_app.
opened_urls=$profile/opened-urls.txt
register_url_recorder() {
  mkdir -p "$XDG_DATA_HOME/applications" "$profile/bin"
  printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$opened_urls" >"$profile/bin/record-url"
  chmod +x "$profile/bin/record-url"
  cat >"$XDG_DATA_HOME/applications/zevrik-test-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Test browser
Exec=$profile/bin/record-url %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
DESKTOP
  cat >"$XDG_CONFIG_HOME/mimeapps.list" <<MIME
[Default Applications]
x-scheme-handler/http=zevrik-test-browser.desktop
x-scheme-handler/https=zevrik-test-browser.desktop
MIME
}

# Waits until a window's page shows the text (innerText), probing it again and again.
page_shows() { wait_for "${3:-10}" page_text_has "$1" "$2"; }
page_text() { page_value "$1" "document.body.innerText.replace(/\n/g,' | ')"; }
page_text_has() { [[ $(page_text "$1") == *"$2"* ]]; }
# The value of a page's expression is the text, waited for.
page_value_is() { [[ $(page_value "$1" "$2") == "$3" ]]; }
wait_page_value() {
  local label=$1 expr=$2 want=$3
  wait_for "${4:-10}" page_value_is "$label" "$expr" "$want" ||
    fail "${5:-$label: $expr is $(page_value "$label" "$expr"), not $want}"
}

# --- several monitors (Xorg dummy) ---

# The display's monitors as "x,y,w,h ..." ordered left to right.
monitor_rects() {
  xrandr --listmonitors | sed -n 's/.* \([0-9]*\)\/[0-9]*x\([0-9]*\)\/[0-9]*+\(-\{0,1\}[0-9]*\)+\(-\{0,1\}[0-9]*\) .*/\3,\4,\1,\2/p' |
    sort -t, -k1,1n -k2,2n | paste -sd' '
}

# The usual known picture on a root window larger than one monitor, plus further ImageMagick
# drawing arguments, e.g. paint_wide_screen 3200x1080 -fill blue -draw 'rectangle 1920,0 3199,1079'
paint_wide_screen() {
  local size=$1; shift
  convert -size 1920x1080 gradient:navy-gold -fill '#cc2222' -draw 'rectangle 300,300 700,600' \
    -fill '#22aa44' -draw 'circle 1400,500 1400,700' -background black -extent "$size" "$@" \
    -depth 8 "PNG24:$profile/screen.png"
  show_on_root "$profile/screen.png"
}

overlay_count() { xdotool search --onlyvisible --name '^Ekran görüntüsü$' 2>/dev/null | wc -l; }
overlay_count_is() { [[ $(overlay_count) == "$1" ]]; }

# Every visible overlay window as "x,y,w,h ..." ordered left to right.
overlay_rects() {
  local w X Y WIDTH HEIGHT SCREEN WINDOW
  for w in $(overlay_visible); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    echo "$X,$Y,$WIDTH,$HEIGHT"
  done | sort -t, -k1,1n -k2,2n | paste -sd' '
}

# The visible overlay window whose top-left corner is at x y.
overlay_at() {
  local w X Y WIDTH HEIGHT SCREEN WINDOW
  for w in $(overlay_visible); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [[ $X == "$1" && $Y == "$2" ]] && { echo "$w"; return 0; }
  done
  return 1
}
overlay_has_focus_at() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$(overlay_at "$1" "$2")" ]]; }

# Fetches overlay_image in a window's page and decodes it there; the log gets "probe <tag>:
# <bytes> <w>x<h> <rrggbb at each x,y of the points>" or "probe <tag>: error <status> <answer>".
page_image() {
  local label=$1 tag=$2 index=$3 points=$4
  probe "$label" "fetch('ipc://localhost/overlay_image',{method:'POST',headers:{'Content-Type':'application/json'},body:JSON.stringify({index:$index})}).then(async r=>{const log=$JS_LOG;if(r.status!==200)return log('probe $tag: error '+r.status+' '+await r.text());const b=await r.arrayBuffer();const bm=await createImageBitmap(new Blob([b],{type:'image/png'}),{colorSpaceConversion:'none',premultiplyAlpha:'none'});const c=document.createElement('canvas');c.width=bm.width;c.height=bm.height;const g=c.getContext('2d');g.drawImage(bm,0,0);const px='$points'.split(' ').map(p=>{const [x,y]=p.split(',').map(Number);return Array.from(g.getImageData(x,y,1,1).data.slice(0,3)).map(v=>v.toString(16).padStart(2,'0')).join('')});log('probe $tag: '+b.byteLength+' '+bm.width+'x'+bm.height+' '+px.join(' '))}).catch(e=>($JS_LOG)('probe $tag: error '+e))"
}

# --- StatusNotifierItem: a watcher and a host on the session's bus ---

bus_name_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# Stops every process on the session bus but this shell: for a run with a bus of its own, whose
# services (a keyring prompter, a portal) the bus started on demand, outside app_pids; left
# running they would hold the run's output open and keep their windows on the display.
stop_bus_clients() {
  local name pid pids=()
  for name in $(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.ListNames 2>/dev/null | sed -n 's/.*string "\(:[^"]*\)".*/\1/p'); do
    pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null |
      sed -n 's/.*uint32 \([0-9]*\).*/\1/p')
    [[ -n $pid && $pid != "$$" ]] && pids+=("$pid")
  done
  ((${#pids[@]})) || return 0
  kill "${pids[@]}" 2>/dev/null || true
  wait_for 5 eval '! kill -0 "${pids[@]}" 2>/dev/null' || kill -9 "${pids[@]}" 2>/dev/null || true
}

# Starts the watcher (org.kde.StatusNotifierWatcher); its pid is in sni_watcher_pid.
start_sni_watcher() {
  status-notifier-watcher >/dev/null 2>&1 &
  sni_watcher_pid=$!
  app_pids+=($!)
  wait_for 10 bus_name_owned org.kde.StatusNotifierWatcher || fail "the watcher did not start"
}

stop_sni_watcher() {
  kill "$sni_watcher_pid"
  wait "$sni_watcher_pid" 2>/dev/null || true
  wait_for 10 eval '! bus_name_owned org.kde.StatusNotifierWatcher' || fail "the watcher did not stop"
}

# A bar along the bottom edge that shows the registered items, from the right.
sni_host_bar="1920x32+0+1048"
start_sni_host() {
  gtk-sni-tray-standalone --bottom --end --size 32 >/dev/null 2>&1 &
  app_pids+=($!)
  wait_for 10 visible_window '^gtk-sni-tray-standalone$' || fail "the StatusNotifierItem host did not start"
}

# The items the watcher knows, as it prints them.
sni_items() {
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
    RegisteredStatusNotifierItems 2>/dev/null
}
# The program's item, by the bus name the protocol gives it (its pid in the name).
sni_name() { echo "org.kde.StatusNotifierItem-$app_pid-1"; }
sni_registered() { [[ $(sni_items) == *"$(sni_name)"* ]]; }

sni_property() {
  gdbus call --session --dest "$(sni_name)" --object-path /StatusNotifierItem \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"
}
sni_call() {
  local method=$1; shift
  gdbus call --session --dest "$(sni_name)" --object-path /StatusNotifierItem \
    --method "org.kde.StatusNotifierItem.$method" "$@" >/dev/null
}

# Centre of the program's icon in the host's bar, found by its blue in a screenshot.
sni_icon_xy() {
  local box w h x y
  import -window root -crop "$sni_host_bar" +repage "$profile/bar.png" 2>/dev/null || return 1
  box=$(convert "$profile/bar.png" -fuzz 15% -fill black +opaque '#2563eb' -format '%@' info:)
  [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]}
  ((w >= 8 && w <= 40 && h >= 8)) || return 1
  echo "$((x + w / 2)) $((1048 + y + h / 2))"
}

click_sni_icon() {
  local xy
  xy=$(sni_icon_xy) || fail "no icon in the StatusNotifierItem host"
  click_at "$xy" "$1"
}

# --- the account tab ---

account_tab="document.querySelector('main') ?? document.body"
# The tab's text on one line, so the log holds it whole.
tab_text() { page_value main "($account_tab).innerText.replace(/\\s*\\n\\s*/g,' | ')"; }
tab_text_has() { [[ $(tab_text) == *"$1"* ]]; }
has_button() { [[ $(page_value main "$(button_by_text "$1")!==undefined") == true ]]; }
service_state() { curl -sf "$service_control/_control/state"; }
token_stored() { [[ -n $(stored_device_token) ]]; }

# --- notifications and the clipboard ---

# What the session's notification daemon showed, "summary|body" a line; closing them first
# moves them into its history.
notifications() {
  dunstctl close-all 2>/dev/null || true
  wait_for 5 bash -c '[[ $(dunstctl count displayed 2>/dev/null) == 0 ]]' || true
  dunstctl history 2>/dev/null | jq -r '.data[][] | .summary.data + "|" + .body.data'
}
notification_shown() { notifications | grep -qxF -- "$1"; }

clipboard_targets() { timeout 5 xclip -selection clipboard -t TARGETS -o 2>/dev/null; }
clipboard_text() { timeout 5 xclip -selection clipboard -o 2>/dev/null; }

# Another program holds the key (an X key symbol such as Print) for the rest of the run.
hold_key() {
  "$X_GRAB_KEY" "$1" >"$profile/grab-$1.out" &
  app_pids+=($!)
  wait_for 10 grep -q grabbed "$profile/grab-$1.out" || fail "x-grab-key did not take $1"
}

# A session bus of this run's own for the rest of the run, without any service it could start
# on demand; the program and the tools started after it use it.
start_own_bus() {
  cat >"$profile/bus.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$profile/bus.conf" --fork --print-address=1 --print-pid=1 >"$profile/bus.out" ||
    fail "the bus did not start"
  app_pids+=($(sed -n 2p "$profile/bus.out"))
  export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$profile/bus.out")
}

# Settings whose service address answers nothing, for runs that need no service (every profile
# starts so; this puts them back).
no_service_settings() {
  mkdir -p "$app_dir"
  printf '{"settings": {"apiUrl": "http://127.0.0.1:9/api/v1", "webUrl": "http://127.0.0.1:9"}}' \
    >"$app_dir/settings.json"
}
