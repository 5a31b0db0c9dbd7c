# A headless GNOME Shell for an end-to-end run, sourced after lib.sh and wayland_lib.sh: two
# virtual monitors (1920x1080 and 1280x1024), the shell's own session bus with the portal and
# its GNOME back end, a private system bus, keys and pointer through mutter's remote desktop and
# the screen read through the shell's Screenshot interface. The overview and hot corners are off.
wl_desktop=GNOME
wl_display=wayland-zevrik
gnome_here=$(dirname "${BASH_SOURCE[0]}")
gnome_inputs=0
out2_size=1280x1024
out2_points="50,50 350,300 1279,1023"

# The shell's monitor N (1 or 2) to a PNG: the layout puts the second right of the first.
grab_output() {
  local geometry=("0 0 1920 1080" "1920 0 1280 1024")
  # shellcheck disable=SC2086
  as_user python3 "$gnome_here/gnome_screenshot.py" ${geometry[$1 - 1]} "$2"
}

shell_property() {
  as_user gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Get org.gnome.Shell "$1" 2>/dev/null
}

# The shell opens the overview once its start-up is over: closed again until it stays closed.
overview_closed() {
  as_user gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive '<false>' >/dev/null
  shell_property OverviewActive | grep -q false
}

# Grants the screenshot portal to programs outside a sandbox, as a user's "Allow" does.
grant_screenshots() {
  as_user gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
    --object-path /org/freedesktop/impl/portal/PermissionStore \
    --method org.freedesktop.impl.portal.PermissionStore.SetPermission \
    screenshot true screenshot '' "['yes']" >/dev/null
}

start_gnome() {
  start_user_bus org.freedesktop.portal.Desktop org.freedesktop.impl.portal.desktop.gnome \
    org.freedesktop.impl.portal.desktop.gtk org.freedesktop.impl.portal.PermissionStore
  wl_system_bus=unix:path=$wl_run/system-bus
  as_user_bg "$profile/system-bus.log" dbus-daemon --config-file="$profile/bus/session.conf" \
    --nofork --address="$wl_system_bus"
  wait_for 10 test -S "$wl_run/system-bus" || fail "the system bus did not start"
  # Our picture as the background (centred: pixel for pixel on the first monitor), no banners
  # over it, no hot corner and no animations.
  paint_outputs
  local key
  for key in "interface enable-hot-corners false" "interface enable-animations false" \
    "notifications show-banners false" "background picture-options centered" \
    "background picture-uri file://$profile/output-1.png" \
    "background picture-uri-dark file://$profile/output-1.png"; do
    # shellcheck disable=SC2086
    as_user gsettings set org.gnome.desktop.$key || fail "gsettings: $key"
  done
  as_user_bg "$profile/shell.log" env -u WAYLAND_DISPLAY gnome-shell --wayland --headless \
    --no-x11 --wayland-display="$wl_display" --virtual-monitor 1920x1080 --virtual-monitor 1280x1024
  wait_for 30 user_bus_name_owned org.gnome.Shell.Screenshot ||
    fail "gnome-shell did not start: $(tail -5 "$profile/shell.log")"
  wait_for 10 test -S "$wl_run/$wl_display" || fail "gnome-shell made no Wayland socket"
  wait_for 20 bash -c "grep -q 'GNOME Shell started' '$profile/shell.log'" ||
    fail "gnome-shell did not finish starting"
  wait_for 10 overview_closed || fail "the overview did not close"
  mkfifo -m 666 "$profile/input.fifo"
  user_command python3 "$gnome_here/gnome_input.py"
  "${user_cmd[@]}" <"$profile/input.fifo" >"$profile/input.log" 2>&1 &
  wl_pids+=($!)
  exec {gnome_input_fd}>"$profile/input.fifo"
  wait_for 10 grep -qx ready "$profile/input.log" || fail "no remote desktop input: $(cat "$profile/input.log")"
  # As after the user's "Allow", unless the run is about the first question.
  [[ ${gnome_grant:-1} == 0 ]] || grant_screenshots
}

gnome_input() {
  echo "$*" >&"$gnome_input_fd"
  gnome_inputs=$((gnome_inputs + 1))
  wait_for 10 grep -qx "done $gnome_inputs" "$profile/input.log" ||
    fail "input '$*' was not taken: $(tail -3 "$profile/input.log")"
}
wl_key() { gnome_input key "$1"; }
wl_drag() { gnome_input drag "$@"; }
wl_park_pointer() { gnome_input move 1700 1000; }
