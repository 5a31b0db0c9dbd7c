#!/usr/bin/env bash
# The toast goes to the bottom right of the primary monitor also when that monitor is not at
# the desktop's origin (Xorg dummy: 1920x1080 at 0,0 and the primary 1280x1024 at 1920,0).
source "$(dirname "$0")/lib.sh"

expected_monitors="0,0,1920,1080 1920,0,1280,1024"
[[ $(monitor_rects) == "$expected_monitors" ]] ||
  fail "this run needs two monitors '$expected_monitors', the display has '$(monitor_rects)'"
xrandr --output DUMMY1 --primary
xrandr --listmonitors | grep -q '\*DUMMY1' || fail "DUMMY1 did not become primary: $(xrandr --listmonitors)"

paint_wide_screen 3200x1080 -fill '#2060c0' -draw 'rectangle 1920,0 3199,1079'
start_service
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"

upload_from_page main up1 first.png '#3366cc'
[[ $(probe_answer up1) == 200* ]] || fail "the upload failed: $(probe_answer up1)"
wait_for 10 visible_window '^Bildirim$' || fail "the toast did not show"
eval "$(xdotool getwindowgeometry --shell "$(visible_window '^Bildirim$' | head -1)")"
# 16 pixels from the primary's right edge, 64 from its bottom.
[[ "$X,$Y,$WIDTH,$HEIGHT" == "2824,840,360,120" ]] || fail "the toast is at $X,$Y size ${WIDTH}x$HEIGHT"
screenshot toast-on-primary
echo "toast_primary: ok"
