#!/usr/bin/env bash
# The whole road as a user walks it: hotkey, drag a region, annotate, Enter; the service gets
# the region, the clipboard the link, the toast shows it. Then offline: the capture waits in
# the queue and goes up once the service is back. Then copy, and Escape.
source "$(dirname "$0")/lib.sh"

paint_screen
start_service
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"

# --- upload ---
xdotool key Print
wait_overlay
drag 400 250 1000 650                      # a 600 x 400 region
wait_for 5 page_rect overlay-0 upl "$(button_by_text 'Yükle (Enter)')" || fail "the editor did not open"
click_in_page overlay-0 rect "$(button_by_text 'Dikdörtgen')"
drag 450 300 550 380
click_in_page overlay-0 marker "$(button_by_text 'Numaralı işaret')"
xdotool mousemove 600 330 click 1
page_painted overlay-0
screenshot road-editor
xdotool key Return
wait_for 20 no_overlay || fail "the overlays did not close on upload"
wait_for 20 bash -c "curl -sf '$service_control/_control/requests' | grep -q '\"POST\",\"path\":\"/api/v1/upload'" ||
  wait_for 5 bash -c "curl -sf '$service_control/_control/requests' | grep -q 'upload'" || fail "the service got no upload"

link=$(xclip -selection clipboard -o 2>/dev/null || true)
[[ $link == http://127.0.0.1:*/i/*.png ]] || fail "the clipboard holds '$link', not the link"
# The toast shows for 6 s: read it before the slower pixel checks.
wait_for 10 visible_window '^Bildirim$' || fail "the toast did not show"
eval "$(xdotool getwindowgeometry --shell "$(visible_window '^Bildirim$' | head -1)")"
[[ "$X,$Y,$WIDTH,$HEIGHT" == "1544,896,360,120" ]] || fail "the toast is at $X,$Y size ${WIDTH}x$HEIGHT"
# It says "Yüklendi" at once and adds where the link went once the copy is made.
page_shows toast "Yüklendi, link panoda" || fail "toast says: $(page_text toast)"
page_text_has toast "$link" || fail "the toast does not show the link"
screenshot road-toast
curl -sf "$link" -o "$profile/uploaded.png" || fail "the uploaded image cannot be fetched"
[[ $(identify -format '%m %wx%h' "$profile/uploaded.png") == "PNG 600x400" ]] || fail "uploaded: $(identify "$profile/uploaded.png")"
# Away from the annotations the pixels are the screen's.
convert "$profile/screen.png" -crop 300x200+700+450 +repage "$profile/screen-part.png"
convert "$profile/uploaded.png" -crop 300x200+300+200 +repage "$profile/uploaded-part.png"
diff_px=$(compare -metric AE "$profile/screen-part.png" "$profile/uploaded-part.png" null: 2>&1 || true)
[[ $diff_px == 0 ]] || fail "the region differs from the screen in $diff_px pixels"
# The rectangle's stroke is there.
convert "$profile/screen.png" -crop 100x80+450+300 +repage "$profile/screen-rect.png"
convert "$profile/uploaded.png" -crop 100x80+50+50 +repage "$profile/uploaded-rect.png"
diff_px=$(compare -metric AE "$profile/screen-rect.png" "$profile/uploaded-rect.png" null: 2>&1 || true)
((diff_px > 100)) || fail "the rectangle is missing from the upload"

# --- offline: queued, then uploaded by a pass ---
service offline
xdotool key Print
wait_overlay
drag 100 100 400 300
wait_for 5 page_rect overlay-0 upl2 "$(button_by_text 'Yükle (Enter)')" || fail "the editor did not open"
xdotool key Return
wait_for 20 bash -c "ls '$app_dir/queue/'*.bin" || fail "nothing was queued"
ls "$app_dir/queue/"*.json >/dev/null || fail "the queued item has no record"
grep -q '"attempts":1' "$app_dir/queue/"*.json || fail "attempts is not 1: $(cat "$app_dir/queue/"*.json)"
page_shows toast "Bağlantı yok, kuyruğa alındı" || fail "the toast does not say the capture was queued"
screenshot road-queued
service online
page_call main retry queue_retry
[[ $(probe_answer retry) == "200 1" ]] || fail "queue_retry answered $(probe_answer retry)"
! ls "$app_dir/queue/"*.bin >/dev/null 2>&1 || fail "the queue still holds the item"

# --- copy ---
xdotool key Print
wait_overlay
drag 200 200 520 440
# The editor opens once its pixels have come, the frozen region marked meanwhile.
wait_for 5 page_rect overlay-0 copy0 "$(button_by_text 'Panoya kopyala')" || fail "the editor did not open"
click_in_page overlay-0 copy "$(button_by_text 'Panoya kopyala')"
wait_for 10 no_overlay || fail "copy did not close the overlays"
xclip -selection clipboard -t image/png -o >"$profile/copied.png" 2>/dev/null || fail "no image on the clipboard"
[[ $(identify -format '%wx%h' "$profile/copied.png") == "320x240" ]] || fail "copied: $(identify "$profile/copied.png")"

# --- the kept overlay shows each capture's own picture; native and page dims agree ---
at_points() {
  local f=$1 p
  for p in 500,450 1400,500 100,100 1000,900; do
    convert "$f" -format "%[fx:int(255*p{$p}.r+0.5)],%[fx:int(255*p{$p}.g+0.5)],%[fx:int(255*p{$p}.b+0.5)] " info:
  done
}
convert -size 1920x1080 xc:'#30a050' -fill '#f0f0f0' -draw 'rectangle 400,350 600,550' -depth 8 "PNG24:$profile/screen2.png"
show_on_root "$profile/screen2.png"
want=""
for p in 500,450 1400,500 100,100 1000,900; do
  read -r r g b < <(convert "$profile/screen2.png" -format "%[fx:int(255*p{$p}.r+0.5)] %[fx:int(255*p{$p}.g+0.5)] %[fx:int(255*p{$p}.b+0.5)]\n" info:)
  want+="$((r * 140 / 255)),$((g * 140 / 255)),$((b * 140 / 255)) "
done
# The screen, saved as the artifact, shows the new picture dimmed at every point (within 1).
shows_dimmed() {
  screenshot "$1"
  local got pair w g c wr wg wb gr gg gb
  got=$(at_points "$E2E_ARTIFACTS/$1.png")
  for pair in $(paste -d: <(tr ' ' '\n' <<<"$want") <(tr ' ' '\n' <<<"$got") | grep -v '^:$'); do
    IFS=, read -r wr wg wb <<<"${pair%%:*}"; IFS=, read -r gr gg gb <<<"${pair#*:}"
    for c in "$wr $gr" "$wg $gg" "$wb $gb"; do
      read -r w g <<<"$c"
      ((g >= w - 1 && g <= w + 1)) || return 1
    done
  done
}
xdotool key Print
wait_overlay
wait_for 10 bash -c "(( \$(grep -cF '[js:overlay-0] overlay 0: görsel' '$log_file') >= 4 ))" || fail "the overlay page did not take over"
page_painted overlay-0
wait_for 10 shows_dimmed road-second-page ||
  fail "the second capture shows $(at_points "$E2E_ARTIFACTS/road-second-page.png"), not the new screen dimmed ($want)"
probe '!native' 'overlay-0 on'
page_painted overlay-0   # after the switch: the probes run in order
wait_for 10 shows_dimmed road-second-native ||
  fail "the native dim shows $(at_points "$E2E_ARTIFACTS/road-second-native.png"), not the new screen dimmed ($want)"
probe '!native' 'overlay-0 off'
probe '!background' "overlay-0 $E2E_ARTIFACTS/road-second-background.png"
wait_for 10 grep -qF 'probe background overlay-0: ' "$log_file" || fail "the background probe did not answer"
grep -qF 'probe background overlay-0: no error' "$log_file" ||
  fail "the kept overlay has no background of the new picture: $(grep -F 'probe background' "$log_file")"
page_px=$(at_points "$E2E_ARTIFACTS/road-second-page.png")
native_px=$(at_points "$E2E_ARTIFACTS/road-second-native.png")
[[ $page_px == "$native_px" ]] || fail "the page's dim shows $page_px, the native one $native_px"
# What the server paints on map, before any frame of ours: the same pixels, of this capture.
background_px=$(at_points "$E2E_ARTIFACTS/road-second-background.png")
[[ $page_px == "$background_px" ]] ||
  fail "the page's dim shows $page_px, the window's background $background_px"
xdotool key Escape
wait_for 10 no_overlay || fail "Escape did not close the overlays"

# --- Escape closes, and the next Print captures again ---
xdotool key Print
wait_overlay
xdotool key Escape
wait_for 10 no_overlay || fail "Escape did not close the overlays"
xdotool key Print
wait_overlay "the next Print did not capture again"
echo "capture_road: ok"
