#!/usr/bin/env bash
# The program under a headless GNOME Shell or KWin (the argument: gnome or kde) with two
# monitors: the `capture` action captures both through the screenshot portal, pixel for pixel; each monitor's overlay shows its dimmed
# picture; a drag and Enter upload the region's pixels, and after each of five uploads the link
# is on the clipboard; Escape closes the overlays.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
desktop=$1
source "$(dirname "$0")/${desktop}_lib.sh"

start_${desktop}
start_service
[[ $(id -u) == 0 ]] && chown -R "$wl_user:" "$app_dir"
start_wayland_app
wait_for 30 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load on $desktop"

# --- the action captures both monitors, pixel for pixel ---
mkdir -p "$profile/pngs" "$E2E_ARTIFACTS" && { [[ $(id -u) != 0 ]] || chown "$wl_user:" "$profile/pngs"; }
# The pointer out of the parts compared: KDE's portal draws it into the picture.
wl_park_pointer
grab_output 1 "$profile/before-1.png" || fail "the shell's screenshot failed"
grab_output 2 "$profile/before-2.png" || fail "the shell's screenshot failed"
capture_action || fail "the capture action could not be called"
wait_for 20 log_has "[js:overlay-0] overlay 0: görsel 1920x1080" || fail "overlay 0 did not load its image"
wait_for 20 log_has "[js:overlay-1] overlay 1: görsel $out2_size" || fail "overlay 1 did not load its image"
probe '!pngs' "$profile/pngs"
wait_for 10 log_has "probe pngs: 2" || fail "the capture's PNGs could not be saved"
# Below the top bar, whose clock may turn between the two pictures.
for n in 1 2; do
  for f in "$profile/pngs/monitor-$((n - 1)).png" "$profile/before-$n.png"; do
    convert "$f" -crop 1280x900+0+100 +repage "${f%.png}-body.png"
  done
  [[ $(differing_pixels "$profile/pngs/monitor-$((n - 1))-body.png" "$profile/before-$n-body.png") == 0 ]] ||
    fail "the capture of monitor $n differs from the screen"
done

# --- each monitor's overlay shows the dimmed picture ---
wait_for 10 output_dimmed 1 "$profile/before-1.png" "500,450 1400,500 50,1070 1900,1070" ||
  fail "monitor 1 does not show its dimmed picture"
wait_for 10 output_dimmed 2 "$profile/before-2.png" "$out2_points" ||
  fail "monitor 2 does not show its dimmed picture"
cp "$profile/dim-1.png" "$E2E_ARTIFACTS/gnome-overlay-1.png"
cp "$profile/dim-2.png" "$E2E_ARTIFACTS/gnome-overlay-2.png"

# --- drag and Enter upload the region; the link is on the clipboard after each upload ---
uploads() { service_requests | grep -o '"path":"/api/v1/upload' | wc -l; }
clipboard() { as_user wl-paste -n 2>/dev/null; }
for round in 1 2 3 4 5; do
  if ((round > 1)); then
    capture_action || fail "the capture action could not be called (upload $round)"
    wait_for 20 output_dimmed 1 "$profile/before-1.png" "500,450 1400,500" ||
      fail "capture $round shows no overlay"
  fi
  page_painted overlay-0
  wl_drag 400 250 1000 650
  editor_open() { [[ $(page_rect overlay-0 "$(fresh_tag upl)" "$(button_by_text 'Yükle (Enter)')") != none ]]; }
  wait_for 20 editor_open || fail "the editor did not open (upload $round)"
  wl_key Return
  wait_for 20 bash -c "(( \$(curl -sf '$service_control/_control/requests' | grep -o '\"path\":\"/api/v1/upload' | wc -l) >= $round ))" ||
    fail "the service got no upload $round"
  link_is_new() { [[ $(clipboard) == http://127.0.0.1:*/i/*.png && $(clipboard) != "${last_link:-}" ]]; }
  # GNOME takes the copy once the toast holds the keyboard: its first showing loads its page.
  wait_for 30 link_is_new || fail "after upload $round the clipboard holds '$(clipboard)', not the new link"
  last_link=$(clipboard)
  if ((round == 1)); then
    curl -sf "$last_link" -o "$profile/uploaded.png" || fail "the uploaded image cannot be fetched"
    convert "$profile/before-1.png" -crop 600x400+400+250 +repage "$profile/region.png"
    [[ $(differing_pixels "$profile/region.png" "$profile/uploaded.png") == 0 ]] ||
      fail "the upload differs from the screen's region"
  fi
done

# --- Escape closes the overlays ---
capture_action || fail "the capture action could not be called again"
wait_for 20 output_dimmed 1 "$profile/before-1.png" "500,450 1400,500" || fail "the last capture shows no overlay"
page_painted overlay-0
wl_key Escape
closed() {
  grab_output "$1" "$profile/after-$1.png" && ! output_dimmed "$1" "$profile/before-$1.png" "500,450 1000,900"
}
wait_for 10 closed 1 || fail "Escape did not close the overlay on monitor 1"
wait_for 10 closed 2 || fail "Escape did not close the overlay on monitor 2"
echo "wayland_$desktop: ok"
