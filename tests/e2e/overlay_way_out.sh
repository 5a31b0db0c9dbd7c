#!/usr/bin/env bash
# The overlay freezes the whole desktop, so its way out never waits for its page: a press and
# a drag right after start-up are taken, Escape closes it with a page that threw, with its web
# process killed and with a dialog of ours open, and stalled uploads do not slow a capture.
# The native drag's box is the page's box, pixel for pixel at sampled points.
source "$(dirname "$0")/lib.sh"

ms() { date +%s%3N; }
# A figure and what it should be: printed either way; a run that misses the expectation by far
# (the wait scale, 3 times by default: a loaded machine is slow, not wrong) fails.
within() {
  local what=$1 got=$2 expected=$3
  echo "$what: $got ms (expected within $expected ms, fails above $((expected * E2E_WAIT_SCALE)) ms)"
  ((got <= expected * E2E_WAIT_SCALE)) || fail "$what took $got ms, more than $E2E_WAIT_SCALE x $expected ms"
}
# The editor is open on a region of the given physical size.
editor_on() { [[ $(page_value overlay-0 "(()=>{const c=document.querySelector('[data-testid=preview]');return c?c.width+'x'+c.height:'none'})()") == "$1" ]]; }
no_page_errors() { ! grep -E '\[ERROR\].*(js:overlay|page overlay)' "$log_file" >/dev/null; }
toolbar_inside() {
  local box
  box=$(page_value overlay-0 "(()=>{const t=document.querySelector('[data-testid=toolbar]');if(!t)return 'none';const r=t.getBoundingClientRect();return [r.left,r.top,r.right,r.bottom].map(Math.round).join(',')})()")
  [[ $box != none ]] || return 1
  IFS=, read -r l t r b <<<"$box"
  ((l >= 4 && t >= 4 && r <= 1916 && b <= 1080))
}

paint_screen
start_tray_host
# The device registers with the stand-in service, so later uploads go straight to the upload.
start_service

# --- a press as soon as the tray is up, before the overlay page has loaded ---
start_app
wait_until 30 "the tray icon did not appear" tray_icon_xy
overlay_loaded_before=$(grep -c '\[js:overlay-0\] pencere yüklendi' "$log_file" || true)
xdotool key Print
wait_until 15 "Print right after start-up did not open the overlay" overlay_visible
t0=$(ms)
xdotool key Escape
wait_until 10 "the first Escape did not close the overlay" no_overlay
echo "early press: overlay page loaded before the press: $overlay_loaded_before"
within "early press: Escape closed the overlay in" $(($(ms) - t0)) 1000

# A drag at once: followed from its first motion, the editor opens on exactly that region.
xdotool key Print
wait_until 15 "the second early Print did not open the overlay" overlay_visible
drag 300 200 700 500
wait_until 30 "the early drag did not open the editor on its 400 x 300 region" editor_on 400x300
xdotool key Escape
wait_until 10 "Escape did not close the editor" no_overlay

# --- a selection ending near the right edge gets its toolbar ---
xdotool key Print
wait_overlay
xdotool mousemove 1500 700; xdotool mousedown 1
xdotool mousemove 1700 800; xdotool mousemove 1790 850; xdotool mousemove 1880 900
xdotool mouseup 1
wait_until 20 "the right-edge selection got no toolbar inside the window" toolbar_inside
wait_until 10 "the right-edge selection's editor is not 380 x 200" editor_on 380x200
no_page_errors || fail "the right-edge selection made the page fail"
screenshot way-out-right-edge
xdotool key Escape
wait_until 10 "Escape did not close the right-edge editor" no_overlay

# --- the native box during a drag is the page's box, and the editor's look at the release ---
# The screen at sampled points inside, outside and on the white edge (just outside) of the box
# 600,300 - 1000,600.
box_points() {
  local f=$1 p
  for p in 700,400 300,200 1200,800 599,450 799,299 1000,450 800,600; do
    convert "$f" -format "%[fx:int(255*p{$p}.r+0.5)],%[fx:int(255*p{$p}.g+0.5)],%[fx:int(255*p{$p}.b+0.5)] " info:
  done
}
held_drag_shot() {
  xdotool mousemove 600 300; xdotool mousedown 1
  xdotool mousemove 800 450; xdotool mousemove 1000 600
  wait_until 10 "the box did not follow the pointer" bash -c \
    "[[ \$(import -window root -crop 1x1+1000+450 +repage -format '%[fx:int(255*r+0.5)]' info:) == 255 ]]"
  screenshot "$1"
  xdotool mouseup 1
}
# Each channel of each point within 2 of the other picture's.
same_points() {
  local first second pair pr pg pb nr ng nb c a b
  first=$(box_points "$E2E_ARTIFACTS/$1.png")
  second=$(box_points "$E2E_ARTIFACTS/$2.png")
  for pair in $(paste -d: <(tr ' ' '\n' <<<"$first") <(tr ' ' '\n' <<<"$second") | grep -v '^:$'); do
    IFS=, read -r pr pg pb <<<"${pair%%:*}"; IFS=, read -r nr ng nb <<<"${pair#*:}"
    for c in "$pr $nr" "$pg $ng" "$pb $nb"; do
      read -r a b <<<"$c"
      ((a - b <= 2 && b - a <= 2)) || fail "$1 shows $first, $2 $second"
    done
  done
}
xdotool key Print
wait_overlay
wait_until 15 "the overlay page did not take over" page_value_is overlay-0 \
  "document.querySelector('[data-testid=selection-layer]')!==null" true
page_painted overlay-0
probe '!page-input' overlay-0
wait_until 10 "the page-input door did not answer" log_has "probe page-input overlay-0: done"
held_drag_shot way-out-page-box
xdotool key Escape
wait_until 10 "Escape did not close the page's drag" no_overlay
xdotool key Print
wait_overlay
held_drag_shot way-out-native-box
# The release opens the editor over the same picture: the dim, the region and its edge stay.
wait_until 30 "the native drag opened no editor" editor_on 400x300
upload_xy=$(page_rect overlay-0 upl "$(button_by_text 'Yükle (Enter)')") || fail "the editor has no upload button"
rgb_at() { convert "$1" -crop "1x1+${upload_xy% *}+${upload_xy#* }" +repage -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]\n' info:; }
read -r dr dg db < <(rgb_at "$E2E_ARTIFACTS/way-out-native-box.png")
toolbar_on_screen() {
  local r g b
  import -window root "$profile/now.png"
  read -r r g b < <(rgb_at "$profile/now.png")
  ((r - dr > 30 || dr - r > 30 || g - dg > 30 || dg - g > 30 || b - db > 30 || db - b > 30))
}
wait_until 30 "the editor's toolbar never showed" toolbar_on_screen
screenshot way-out-editor
xdotool key Escape
wait_until 10 "Escape did not close the native drag" no_overlay
same_points way-out-page-box way-out-native-box
same_points way-out-native-box way-out-editor

# --- a page that throws ends the capture, and the next one works ---
xdotool key Print
wait_overlay
wait_until 15 "the overlay page did not take over" page_value_is overlay-0 \
  "document.querySelector('[data-testid=selection-layer]')!==null" true
probe overlay-0 "setTimeout(()=>{throw new Error('probe-fault')},0)"
wait_until 10 "the page's fault did not end the capture" no_overlay
log_has "page overlay-0: uncaught error: " || fail "the page's fault was not logged"
xdotool key Print
wait_overlay "the capture after the fault did not open"
drag 400 300 800 600
wait_until 30 "the capture after the fault has no working editor" editor_on 400x300
xdotool key Escape
wait_until 10 "Escape did not close the capture after the fault" no_overlay

# --- the web process killed while an overlay shows ---
xdotool key Print
wait_overlay
web=$(pgrep -P "$app_pid" -f WebKitWebProcess | head -1)
[[ -n $web ]] || fail "no web process of the program"
loads() { grep -c "\[js:$1\] pencere yüklendi" "$log_file" || true; }
overlay_loads=$(loads overlay-0) main_loads=$(loads main)
t0=$(ms)
kill -9 "$web"
wait_until 10 "the overlay stayed up after its web process died" no_overlay
within "web process killed: the overlay closed in" $(($(ms) - t0)) 1000
wait_until 10 "the dead web process was not logged" log_has "page overlay-0: the web process"
wait_until 30 "the overlay page was not loaded afresh" eval '(( $(loads overlay-0) > overlay_loads ))'
wait_until 30 "the main page was not loaded afresh" eval '(( $(loads main) > main_loads ))'
xdotool key Print
wait_overlay "Print after the web process died did not open the overlay"
drag 400 300 800 600
wait_until 30 "the capture after the dead web process has no working editor" editor_on 400x300
xdotool key Escape
wait_until 10 "Escape did not close the capture after the dead web process" no_overlay

# --- Print while our save dialog is open: the first Escape closes the overlay ---
# The dialog has no title of its own, so GTK names it after the program.
dialog() { xdotool search --onlyvisible --name "^$(basename "$ZEVRIK_BIN")\$" 2>/dev/null | head -1; }
page_call main save plugin%3Adialog%7Csave "{defaultPath:'x.png'}"
wait_until 15 "no save dialog appeared" eval '[[ -n $(dialog) ]]'
xdotool key Print
wait_overlay "Print with the save dialog open did not open the overlay"
xdotool key Escape
wait_until 10 "the first Escape with the save dialog open did not close the overlay" no_overlay
xdotool windowfocus --sync "$(dialog)" 2>/dev/null || true
wait_until 10 "the save dialog did not take the focus back" bash -c "[[ \$(xdotool getwindowfocus) == $(dialog) ]]"
xdotool key Escape
wait_until 10 "the save dialog did not close" eval '[[ -z $(dialog) ]]'

# --- twenty uploads stalled on a service that never answers ---
press_ms() {
  local t
  t=$(ms)
  xdotool key Print
  wait_until 30 "Print did not open the overlay" overlay_visible
  echo $(($(ms) - t))
  xdotool key Escape
  wait_until 10 "Escape did not close the overlay" no_overlay
}
before=$(press_ms)
"$TCP_SINK" >"$profile/sink.out" &
app_pids+=($!)
wait_until 10 "the sink did not start" grep -q '^port ' "$profile/sink.out"
sink="http://127.0.0.1:$(sed -n 's/^port //p' "$profile/sink.out")/api/v1"
page_value main "fetch('ipc://localhost/get_settings',{method:'POST',headers:{'Content-Type':'application/json'},body:'{}'}).then(r=>r.json()).then(s=>fetch('ipc://localhost/set_settings',{method:'POST',headers:{'Content-Type':'application/json'},body:JSON.stringify({settings:{...s,apiUrl:'$sink'}})})),1" >/dev/null
wait_until 10 "the service address did not change" grep -q "$sink" "$app_dir/settings.json"
wait_until 30 "the device did not register" eval '[[ -n $(stored_device_token) ]]'
for i in $(seq 20); do upload_from_page main "stall$i" "stall$i.png" '#884422'; done
# As many as the service calls' threads can carry (8 on two cores) wait on the sink.
wait_until 30 "the stalled uploads did not reach the sink" grep -q '^connection 8$' "$profile/sink.out"
after=$(press_ms)
# Stalled uploads must not slow a capture: about the idle figure, with a second's leeway.
echo "press to overlay: $before ms idle"
within "press to overlay with 20 uploads stalled" "$after" $((before + 1000))
echo "overlay_way_out: ok"
