# A headless Wayland desktop for an end-to-end run, sourced after lib.sh: sway with two outputs
# (HEADLESS-1 1920x1080 at 0,0 and HEADLESS-2 1280x1024 at 1920,0), run as an unprivileged user
# (sway refuses root) with a session bus of its own, a keyring and a tray watcher on it. Every
# program of the desktop, ours included, runs as that user through as_user.
wl_user=${ZEVRIK_WAYLAND_USER:-zevrik-wayland}
wl_run=$profile/run
wl_bus=unix:path=$wl_run/bus
wl_pids=()
wl_env=()  # more of the desktop's environment
layout_w=3200
layout_h=1080

wl_stop() {
  for pid in "${wl_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${wl_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
on_exit wl_stop

if [[ $(id -u) == 0 ]]; then
  id "$wl_user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$wl_user" ||
    fail "cannot create the user $wl_user"
  wl_uid=$(id -u "$wl_user")
  wl_gid=$(id -g "$wl_user")
  as_user_prefix=(setpriv --reuid="$wl_uid" --regid="$wl_gid" --clear-groups --)
else
  as_user_prefix=()
fi
mkdir -p -m 700 "$wl_run"
# The desktop's cache (KDE keeps its service database there, and KWin fails without one).
mkdir -p "$HOME/.cache"
[[ $(id -u) == 0 ]] && chown -R "$wl_user:" "$profile"

# The command line that runs a command as the desktop's user in the desktop's environment,
# in user_cmd. The compositor's sockets only once it has made them: an empty SWAYSOCK makes
# sway fail.
user_command() {
  local sockets=()
  [[ -n ${wl_display:-} ]] && sockets+=(WAYLAND_DISPLAY="$wl_display")
  [[ -n ${wl_sway_sock:-} ]] && sockets+=(SWAYSOCK="$wl_sway_sock")
  [[ -n ${wl_system_bus:-} ]] && sockets+=(DBUS_SYSTEM_BUS_ADDRESS="$wl_system_bus")
  user_cmd=("${as_user_prefix[@]}" env -i PATH="$PATH" HOME="$HOME" LANG=C.UTF-8
    XDG_RUNTIME_DIR="$wl_run" XDG_DATA_HOME="$XDG_DATA_HOME" XDG_CONFIG_HOME="$XDG_CONFIG_HOME"
    DBUS_SESSION_BUS_ADDRESS="$wl_bus" NO_AT_BRIDGE=1 ZEVRIK_PROBE_FIFO="$ZEVRIK_PROBE_FIFO"
    XDG_CURRENT_DESKTOP="${wl_desktop:-sway}" "${sockets[@]}" "${wl_env[@]}" "$@")
}
as_user() {
  user_command "$@"
  "${user_cmd[@]}"
}
# In the background, its output to a file; the command's own pid goes to wl_pids (and $!).
as_user_bg() {
  local out=$1
  shift
  user_command "$@"
  "${user_cmd[@]}" >"$out" 2>&1 </dev/null &
  wl_pids+=($!)
}

# Two pictures of our own, one per output, put there by swaybg (centred: pixel for pixel).
paint_outputs() {
  convert -size 1920x1080 gradient:navy-gold -fill '#cc2222' -draw 'rectangle 300,300 700,600' \
    -fill '#22aa44' -draw 'circle 1400,500 1400,700' -depth 8 "PNG24:$profile/output-1.png"
  convert -size 1280x1024 xc:'#2060c0' -fill '#ffd700' -draw 'rectangle 200,150 500,450' \
    -depth 8 "PNG24:$profile/output-2.png"
  chown "${wl_uid:-$(id -u)}" "$profile"/output-*.png
}

# The desktop's session bus, which can start only the services named (see scripts/test-bus.sh),
# and an unlocked keyring on it, as a logged-in desktop has.
start_user_bus() {
  "$(dirname "${BASH_SOURCE[0]}")/../../scripts/test-bus.sh" "$profile/bus" "$@"
  as_user_bg "$profile/bus.log" dbus-daemon --config-file="$profile/bus/session.conf" --nofork \
    --address="$wl_bus"
  wait_for 10 test -S "$wl_run/bus" || fail "the desktop's bus did not start"
  user_command gnome-keyring-daemon --foreground --unlock --components=secrets
  "${user_cmd[@]}" >"$profile/keyring.log" 2>&1 < <(printf 'session') &
  wl_pids+=($!)
}

start_desktop() {
  paint_outputs
  start_user_bus
  # The headless outputs draw the cursor into their pictures, so it hides when idle; but a hidden
  # cursor has no surface under it, and a press sent while hidden is lost. It hides only once a
  # drag's pauses are long past; the picture checks wait until it has.
  cat >"$profile/sway.config" <<CONFIG
output HEADLESS-1 resolution 1920x1080 position 0 0 bg $profile/output-1.png center
seat * hide_cursor 2500
default_border none
CONFIG
  as_user_bg "$profile/sway.log" env WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 sway -c "$profile/sway.config"
  wait_for 15 compgen -G "$wl_run/sway-ipc.*.sock" || fail "sway did not start: $(tail -5 "$profile/sway.log")"
  wl_sway_sock=$(compgen -G "$wl_run/sway-ipc.*.sock" | head -1)
  wl_display=$(cd "$wl_run" && compgen -G 'wayland-*' | grep -v lock | head -1)
  as_user swaymsg create_output >/dev/null || fail "sway made no second output"
  as_user swaymsg output HEADLESS-2 resolution 1280x1024 position 1920 0 \
    bg "$profile/output-2.png" center >/dev/null || fail "sway did not place the second output"
  wait_for 10 output_shows HEADLESS-1 "$profile/output-1.png" || fail "HEADLESS-1 does not show its picture"
  wait_for 10 output_shows HEADLESS-2 "$profile/output-2.png" || fail "HEADLESS-2 does not show its picture"
  # A keyboard and a pointer for the seat from the start, as a desktop has: the first events of
  # a device made along with them are lost, and sway hands a window keys only from a keyboard
  # that existed before the window took the focus. All input of the run comes from these two.
  wl_input_pipe=$profile/input.fifo
  mkfifo -m 600 "$wl_input_pipe"
  [[ $(id -u) == 0 ]] && chown "$wl_user:" "$wl_input_pipe"
  as_user_bg "$profile/input.log" "$WL_INPUT" "$layout_w" "$layout_h" "$wl_input_pipe"
  wait_for 10 grep -qx ready "$profile/input.log" || fail "no virtual keyboard: $(cat "$profile/input.log")"
  as_user_bg "$profile/watcher.log" status-notifier-watcher
  wait_for 10 user_bus_name_owned org.kde.StatusNotifierWatcher || fail "no tray watcher"
  wait_for 10 user_bus_name_owned org.freedesktop.secrets || fail "no keyring"
}

user_bus_name_owned() {
  as_user dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# A screencopy of one output (grim) to a PNG.
grab_output() { as_user grim -t png -o "$1" "$2"; }
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
output_shows() {
  grab_output "$1" "$profile/check-$1.png" && [[ $(differing_pixels "$profile/check-$1.png" "$2") == 0 ]]
}

pixel_of() { convert "$1" -format "%[fx:int(255*p{$2}.r+0.5)] %[fx:int(255*p{$2}.g+0.5)] %[fx:int(255*p{$2}.b+0.5)]\n" info:; }
# The output shows its picture under the 45 % black dim at each of the points.
output_dimmed() {
  local output=$1 picture=$2 points=$3 shot=$profile/dim-$1.png point r g b sr sg sb want got c
  grab_output "$output" "$shot" || return 1
  for point in $points; do
    read -r r g b < <(pixel_of "$picture" "$point")
    read -r sr sg sb < <(pixel_of "$shot" "$point")
    for c in "$r $sr" "$g $sg" "$b $sb"; do
      read -r want got <<<"$c"
      want=$((want * 55 / 100))
      ((got >= want - 3 && got <= want + 3)) || return 1
    done
  done
}

start_wayland_app() {
  as_user_bg "$profile/stderr.log" "$ZEVRIK_BIN" "$@"
  app_pid=${wl_pids[-1]}
}

# The tray item of our process on the desktop's watcher.
user_sni_registered() {
  as_user dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher \
    /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get \
    string:org.kde.StatusNotifierWatcher string:RegisteredStatusNotifierItems 2>/dev/null |
    grep -qF "org.kde.StatusNotifierItem-$app_pid-1"
}

capture_action() { as_user gapplication action com.zevrik.desktop capture; }
# Runs a command of the run's keyboard and pointer (see tests/support/wl_input.cpp) and waits
# until the compositor has taken it.
wl_input_sent=0
wl_input() {
  local id=$((++wl_input_sent))
  echo "$id $*" >"$wl_input_pipe"
  wait_for 20 grep -q "^$id " "$profile/input.log" || fail "the virtual keyboard did not answer '$*'"
  grep -qx "$id ok" "$profile/input.log" || { grep "^$id " "$profile/input.log" >&2; return 1; }
}
wl_key() { wl_input key "$1"; }
wl_pointer() { wl_input "$@"; }

# Saves the main page's settings with the hotkey $2, as the settings tab's save button does; the
# answer is the probe $1's.
save_hotkey() {
  local post="{method:'POST',headers:{'Content-Type':'application/json'}}"
  probe main "fetch('ipc://localhost/get_settings',{...$post,body:'{}'}).then(r=>r.json()).then(s=>fetch('ipc://localhost/set_settings',{...$post,body:JSON.stringify({settings:{...s,hotkey:'$2'}})})).then(r=>r.text().then(t=>($JS_LOG)('probe $1: '+r.status+' '+t)))"
}
stored_hotkey() { grep -q "\"hotkey\": *\"$1\"" "$app_dir/settings.json"; }

# The local service and the program on the desktop, once its main page has loaded.
start_wayland_program() {
  start_service
  [[ $(id -u) == 0 ]] && chown -R "$wl_user:" "$app_dir"
  start_wayland_app "$@"
  wait_for 30 log_has "[js:main] pencere yüklendi: #main" ||
    fail "the main page did not load on ${wl_desktop:-sway}"
}
