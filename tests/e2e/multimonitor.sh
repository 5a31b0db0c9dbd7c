#!/usr/bin/env bash
# Two monitors of different sizes side by side (Xorg dummy: 1920x1080 primary, 1280x1024 at
# 1920,0): one capture opens one overlay per monitor, each exactly over its monitor and
# showing that monitor's pixels; only the primary one takes the keys until a region is chosen
# on the other, which then takes them; a second capture while they are open does nothing;
# cancel closes both and the next capture works again.
source "$(dirname "$0")/lib.sh"

expected_monitors="0,0,1920,1080 1920,0,1280,1024"
[[ $(monitor_rects) == "$expected_monitors" ]] ||
  fail "this run needs two monitors '$expected_monitors', the display has '$(monitor_rects)'"

# A picture of its own on each monitor: the usual screen on the first, a blue field with a
# yellow block on the second.
paint_wide_screen 3200x1080 -fill '#2060c0' -draw 'rectangle 1920,0 3199,1079' \
  -fill '#ffd700' -draw 'rectangle 2120,150 2420,450'
start_service
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"

open_both_overlays() {
  page_call main "$1" capture_now
  [[ $(probe_answer "$1") == "200 null" ]] || fail "capture_now answered $(probe_answer "$1")"
  wait_for 15 overlay_count_is 2 || fail "expected two visible overlays, saw $(overlay_count)"
  wait_for 10 log_has "[js:overlay-0] overlay 0: görsel 1920x1080" || fail "overlay 0 did not load its image"
  wait_for 10 log_has "[js:overlay-1] overlay 1: görsel 1280x1024" || fail "overlay 1 did not load its image"
}

# --- one overlay per monitor, each exactly over its monitor ---
open_both_overlays cap1
[[ $(captures) == 1 ]] || fail "expected one capture, the log has $(captures)"
grep -qF "capture: monitör 0 " "$log_file" && grep -qF "capture: monitör 1 " "$log_file" ||
  fail "the capture did not log both monitors"
grep -F "capture: monitör 0 " "$log_file" | grep -qF "1920x1080 @(0,0) ölçek 1 birincil true" ||
  fail "monitor 0 logged as: $(grep -F 'capture: monitör 0 ' "$log_file")"
grep -F "capture: monitör 1 " "$log_file" | grep -qF "1280x1024 @(1920,0) ölçek 1 birincil false" ||
  fail "monitor 1 logged as: $(grep -F 'capture: monitör 1 ' "$log_file")"
[[ $(overlay_rects) == "$expected_monitors" ]] || fail "the overlays cover $(overlay_rects), not $expected_monitors"

# Each overlay shows its own monitor's picture under the dim (black at 45 %).
page_painted overlay-0
page_painted overlay-1
screenshot multimonitor-overlays
pixel() { convert "$1" -format "%[fx:int(255*p{$2}.r+0.5)] %[fx:int(255*p{$2}.g+0.5)] %[fx:int(255*p{$2}.b+0.5)]\n" info:; }
for point in 500,450 1400,500 2000,60 2270,300 3150,1000; do
  read -r r g b < <(pixel "$profile/screen.png" "$point")
  read -r sr sg sb < <(pixel "$E2E_ARTIFACTS/multimonitor-overlays.png" "$point")
  for c in "$r $sr" "$g $sg" "$b $sb"; do
    read -r want got <<<"$c"
    want=$((want * 55 / 100))
    ((got >= want - 3 && got <= want + 3)) || fail "at $point the screen shows $sr,$sg,$sb, not the dimmed $r,$g,$b"
  done
done

# Only the primary monitor's overlay has the keyboard.
wait_for 10 overlay_has_focus_at 0 0 ||
  fail "the focus is on window '$(xdotool getwindowfocus 2>/dev/null || true)', not on the primary overlay"

# --- a second capture while they are open does nothing ---
page_call overlay-1 cap2 capture_now
[[ $(probe_answer cap2) == "200 null" ]] || fail "the second capture_now answered $(probe_answer cap2)"
# Answered once this capture's picture is encoded and logged, a second capture's too.
page_image overlay-1 img2 1 "0,0"
probe_answer img2 >/dev/null
[[ $(grep -c 'capture: monitör ' "$log_file") == 2 ]] || fail "the second capture_now captured again"
[[ $(overlay_count) == 2 ]] || fail "the second capture_now changed the overlays: $(overlay_count)"

# --- each monitor's record, and nothing beyond them ---
page_call overlay-0 info0 overlay_info '{index:0}'
answer=$(probe_answer info0)
[[ $answer == '200 {"index":0,"name":'*',"x":0,"y":0,"width":1920,"height":1080,"scaleFactor":1.0,"isPrimary":true}' ]] ||
  fail "overlay_info 0 answered $answer"
page_call overlay-1 info1 overlay_info '{index:1}'
answer=$(probe_answer info1)
[[ $answer == '200 {"index":1,"name":'*',"x":1920,"y":0,"width":1280,"height":1024,"scaleFactor":1.0,"isPrimary":false}' ]] ||
  fail "overlay_info 1 answered $answer"
page_call overlay-1 info2 overlay_info '{index:2}'
[[ $(probe_answer info2) == '400 {"code":"CAPTURE","message":"Yakalama yok"}' ]] ||
  fail "overlay_info 2 answered $(probe_answer info2)"

# --- each monitor's PNG decodes to that monitor's size and pixels ---
# Sizes in KB as the capture logged them, to hold the fetched byte counts against.
logged_kb() { grep -F "png: monitör $1 " "$log_file" | tail -1 | sed 's/.* \([0-9]*\) KB$/\1/'; }
check_image() {
  local index=$1 size=$2 points=$3 expected=$4 answer bytes
  page_image overlay-$index "img$index" "$index" "$points"
  answer=$(probe_answer "img$index")
  bytes=${answer%% *}
  [[ ${answer#* } == "$size $expected" ]] || fail "overlay_image $index decodes as '${answer#* }', not '$size $expected'"
  ((bytes / 1024 == $(logged_kb "$index"))) || fail "overlay_image $index has $bytes bytes, the log says $(logged_kb "$index") KB"
}
# Monitor 0: inside the red rectangle and the green circle. Monitor 1: the blue field, the
# yellow block (2120-2420 on the screen is 200-500 here) and the last pixel.
check_image 0 1920x1080 "500,450 1400,500" "cc2222 22aa44"
check_image 1 1280x1024 "50,50 350,300 1279,1023" "2060c0 ffd700 2060c0"
page_image overlay-0 img2 2 "0,0"
[[ $(probe_answer img2) == 'error 400 {"code":"CAPTURE","message":"Yakalama yok"}' ]] ||
  fail "overlay_image 2 answered $(probe_answer img2)"

# --- cancel from the second monitor closes both; the next capture works again ---
# The page that asks is closed with the others, so its answer is never seen.
page_call overlay-1 cancel overlay_cancel
wait_for 10 no_overlay || fail "overlay_cancel left overlays open: $(overlay_count)"
page_call main info0after overlay_info '{index:0}'
[[ $(probe_answer info0after) == '400 {"code":"CAPTURE","message":"Yakalama yok"}' ]] ||
  fail "overlay_info after cancel answered $(probe_answer info0after)"

open_both_overlays cap3
[[ $(grep -c 'capture: monitör ' "$log_file") == 4 ]] || fail "the capture after cancel did not capture both monitors"
[[ $(overlay_rects) == "$expected_monitors" ]] || fail "the second set of overlays covers $(overlay_rects)"
# The keys reach the primary overlay: Escape there ends the capture for both.
wait_for 5 overlay_has_focus_at 0 0 || fail "the primary overlay did not take the focus again"
xdotool key Escape
wait_for 10 no_overlay || fail "Escape did not close both overlays"

# --- a region on the second monitor takes the keys: Enter right after the release uploads it ---
open_both_overlays cap4
xdotool mousemove 2100 100; sleep 0.1
xdotool mousedown 1; sleep 0.1
for i in 1 2 3 4 5 6; do xdotool mousemove $((2100 + 400 * i / 6)) $((100 + 300 * i / 6)); sleep 0.05; done
xdotool mouseup 1 key Return
wait_for 20 no_overlay || fail "Enter after a region on the second monitor did not end the capture"
link_on_clipboard() { [[ $(clipboard_text) == http://127.0.0.1:*/i/*.png ]]; }
wait_for 20 link_on_clipboard || fail "Enter after a region on the second monitor uploaded nothing"
curl -sf "$(clipboard_text)" -o "$profile/uploaded.png" || fail "the upload cannot be fetched"
convert "$profile/screen.png" -crop 400x300+2100+100 +repage "$profile/region.png"
[[ $(identify -format '%wx%h' "$profile/uploaded.png") == 400x300 ]] ||
  fail "uploaded $(identify -format '%wx%h' "$profile/uploaded.png"), not the 400x300 region"
differ=$(compare -metric AE "$profile/region.png" "$profile/uploaded.png" null: 2>&1 || true)
[[ $differ == 0 ]] || fail "the upload differs from the second monitor's region in $differ pixels"

# --- a new layout rebuilds the overlays when it happens, not at the next capture ---
overlay_loads() { grep -cF "[js:overlay-$1] pencere yüklendi: #overlay/$1" "$log_file"; }
loads0=$(overlay_loads 0)
xrandr --output DUMMY1 --off || fail "xrandr could not turn the second monitor off"
wait_for 10 bash -c "(( \$(grep -cF '[js:overlay-0] pencere yüklendi: #overlay/0' '$log_file') > $loads0 ))" ||
  fail "turning a monitor off did not rebuild the overlays"
xdotool key Print
wait_for 15 overlay_count_is 1 || fail "expected one visible overlay on one monitor, saw $(overlay_count)"
[[ $(overlay_rects) == "0,0,1920,1080" ]] || fail "the overlay covers $(overlay_rects) on one monitor"
xdotool key Escape
wait_for 10 no_overlay || fail "Escape did not close the overlay"
echo "multimonitor: ok"
