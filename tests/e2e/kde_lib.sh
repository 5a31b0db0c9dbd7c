# A headless KWin (Plasma 5) for an end-to-end run, sourced after lib.sh and wayland_lib.sh: two
# virtual outputs of 1920x1080 side by side, the session bus with the portal and its KDE back
# end, keys and pointer through KWin's fake input, the screen read through its ScreenShot2
# interface. KWin's package gives its binary a file capability that a container may refuse:
# the run uses a copy without it.
wl_desktop=KDE
wl_display=wayland-zevrik
wl_env=(QT_QPA_PLATFORM=wayland)
kde_here=$(dirname "${BASH_SOURCE[0]}")
layout_w=3840
layout_h=1080
out2_size=1920x1080
# On the second output's picture, which is centred on it.
out2_points="370,80 670,330 1500,1000"

# Output N (1 or 2) to a PNG.
grab_output() {
  as_user python3 "$kde_here/kwin_screenshot.py" $((($1 - 1) * 1920)) 0 1920 1080 "$2"
}

start_kde() {
  start_user_bus org.freedesktop.portal.Desktop org.freedesktop.impl.portal.desktop.kde \
    org.freedesktop.impl.portal.PermissionStore
  cp /usr/bin/kwin_wayland "$profile/kwin_wayland"
  as_user_bg "$profile/kwin.log" env -u WAYLAND_DISPLAY KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
    KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
    "$profile/kwin_wayland" --virtual --width 1920 --height 1080 --output-count 2 \
    --socket "$wl_display" --no-lockscreen
  wait_for 30 test -S "$wl_run/$wl_display" || fail "kwin_wayland did not start: $(tail -5 "$profile/kwin.log")"
  wait_for 20 user_bus_name_owned org.kde.KWin || fail "KWin took no bus name: $(tail -5 "$profile/kwin.log")"
  wait_for 10 user_bus_name_owned org.kde.kglobalaccel || fail "KWin serves no kglobalaccel"
  # Our pictures on the outputs (centred: the second's is smaller than its output).
  paint_outputs
  as_user_bg "$profile/background-1.log" swaybg -o Virtual-0 -i "$profile/output-1.png" -m center
  as_user_bg "$profile/background-2.log" swaybg -o Virtual-1 -i "$profile/output-2.png" -m center
  convert -size 1920x1080 xc:black "$profile/output-2.png" -gravity center -composite -depth 8 \
    "PNG24:$profile/screen-2.png"
  cp "$profile/output-1.png" "$profile/screen-1.png"
  wait_for 10 output_shows 1 "$profile/screen-1.png" || fail "output 1 does not show its picture"
  wait_for 10 output_shows 2 "$profile/screen-2.png" || fail "output 2 does not show its picture"
}

wl_key() { as_user "$KWIN_INPUT" key "$1"; }
wl_drag() { as_user "$KWIN_INPUT" drag "$@"; }
wl_park_pointer() { as_user "$KWIN_INPUT" move 1700 1000; }
