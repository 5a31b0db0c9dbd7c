#!/usr/bin/env bash
# The program on a Wayland desktop (headless sway, two outputs of different sizes): the
# `capture` action on its bus name captures both outputs pixel for pixel through screencopy;
# each output's overlay shows its dimmed picture; a drag with a virtual pointer and Enter
# upload the region's pixels and put the link on the clipboard; a region on the second output
# takes the keys; the text prompt shows above the overlay with the keyboard, its text is drawn
# and Enter uploads after it; the save dialog shows with the keyboard and Escape in it ends the
# capture cleanly; Escape closes the overlays;
# the tray item registers; the hotkey is kept and the log names the command to bind.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland_lib.sh"

start_desktop
# A notification daemon of the desktop, drawing on Wayland.
as_user_bg "$profile/dunst.log" dunst
wait_for 10 user_bus_name_owned org.freedesktop.Notifications || fail "dunst did not start"
start_service
[[ $(id -u) == 0 ]] && chown -R "$wl_user:" "$app_dir"
start_wayland_app
wait_for 30 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load on Wayland"

# --- the tray item and the hotkey's text ---
wait_for 10 user_sni_registered || fail "the tray item did not register with the watcher"
wait_for 10 log_has "gapplication action com.zevrik.desktop capture" ||
  fail "the log does not name the command to bind the hotkey to"
wait_for 10 output_shows HEADLESS-1 "$profile/output-1.png" || fail "HEADLESS-1 does not show its picture"
wait_for 10 output_shows HEADLESS-2 "$profile/output-2.png" || fail "HEADLESS-2 does not show its picture"

# --- the action captures both outputs, pixel for pixel ---
grab_output HEADLESS-1 "$profile/before-1.png"
grab_output HEADLESS-2 "$profile/before-2.png"
capture_action || fail "the capture action could not be called"
wait_for 20 log_has "[js:overlay-0] overlay 0: görsel 1920x1080" || fail "overlay 0 did not load its image"
wait_for 20 log_has "[js:overlay-1] overlay 1: görsel 1280x1024" || fail "overlay 1 did not load its image"
grep -F "capture: monitör 0 " "$log_file" | grep -qF "1920x1080 @(0,0) ölçek 1 birincil true" ||
  fail "monitor 0 logged as: $(grep -F 'capture: monitör 0 ' "$log_file")"
grep -F "capture: monitör 1 " "$log_file" | grep -qF "1280x1024 @(1920,0) ölçek 1 birincil false" ||
  fail "monitor 1 logged as: $(grep -F 'capture: monitör 1 ' "$log_file")"
mkdir -p "$profile/pngs" && { [[ $(id -u) != 0 ]] || chown "$wl_user:" "$profile/pngs"; }
probe '!pngs' "$profile/pngs"
wait_for 10 log_has "probe pngs: 2" || fail "the capture's PNGs could not be saved"
for n in 1 2; do
  [[ $(differing_pixels "$profile/pngs/monitor-$((n - 1)).png" "$profile/before-$n.png") == 0 ]] ||
    fail "the capture of HEADLESS-$n differs from the screen"
  [[ $(differing_pixels "$profile/pngs/monitor-$((n - 1)).png" "$profile/output-$n.png") == 0 ]] ||
    fail "the capture of HEADLESS-$n differs from its picture"
done

# --- each output's overlay shows the dimmed picture ---
wait_for 10 output_dimmed HEADLESS-1 "$profile/output-1.png" "500,450 1400,500 50,50 1900,1070" ||
  fail "HEADLESS-1 does not show its dimmed picture"
wait_for 10 output_dimmed HEADLESS-2 "$profile/output-2.png" "50,50 350,300 1279,1023" ||
  fail "HEADLESS-2 does not show its dimmed picture"
mkdir -p "$E2E_ARTIFACTS"
cp "$profile/dim-HEADLESS-1.png" "$E2E_ARTIFACTS/wayland-overlay-1.png"
cp "$profile/dim-HEADLESS-2.png" "$E2E_ARTIFACTS/wayland-overlay-2.png"

# --- a drag and Enter upload the region; the link goes on the clipboard ---
page_painted overlay-0
wl_pointer drag 400 250 1000 650 || fail "the virtual pointer could not drag"
editor_open() { [[ $(page_rect overlay-0 "$(fresh_tag upl)" "$(button_by_text 'Yükle (Enter)')") != none ]]; }
wait_for 20 editor_open || fail "the editor did not open"
wl_key Return
wait_for 20 bash -c "curl -sf '$service_control/_control/requests' | grep -q '\"path\":\"/api/v1/upload'" ||
  fail "the service got no upload"
wait_for 10 output_shows HEADLESS-1 "$profile/output-1.png" || fail "the overlay did not close after the upload"
grab_output HEADLESS-1 "$profile/after-upload.png" && cp "$profile/after-upload.png" "$E2E_ARTIFACTS/wayland-after-upload.png"
link_on_clipboard() { [[ $(as_user wl-paste -n 2>/dev/null) == http://127.0.0.1:*/i/*.png ]]; }
wait_for 10 link_on_clipboard || fail "the clipboard holds '$(as_user wl-paste -n 2>&1)', not the link"
link=$(as_user wl-paste -n)
curl -sf "$link" -o "$profile/uploaded.png" || fail "the uploaded image cannot be fetched"
[[ $(identify -format '%m %wx%h' "$profile/uploaded.png") == "PNG 600x400" ]] ||
  fail "uploaded: $(identify "$profile/uploaded.png")"
convert "$profile/output-1.png" -crop 600x400+400+250 +repage "$profile/region.png"
[[ $(differing_pixels "$profile/region.png" "$profile/uploaded.png") == 0 ]] ||
  fail "the upload differs from the screen's region"

uploads() { curl -sf "$service_control/_control/requests" | grep -o '"path":"/api/v1/upload"' | wc -l; }
uploads_are() { (($(uploads) == $1)); }
editor_on() { [[ $(page_rect "$1" "$(fresh_tag upl)" "$(button_by_text 'Yükle (Enter)')") != none ]]; }
# --- a region on the second output takes the keys: Enter uploads it ---
capture_action || fail "the capture action could not be called"
wait_for 20 output_dimmed HEADLESS-2 "$profile/output-2.png" "50,50 350,300" || fail "HEADLESS-2 shows no overlay"
page_painted overlay-1
wl_pointer drag 2100 100 2500 400 || fail "the virtual pointer could not drag on HEADLESS-2"
wait_for 20 editor_on overlay-1 || fail "the editor did not open on HEADLESS-2"
wl_key Return
wait_for 20 uploads_are 2 || fail "Enter after a region on the second output uploaded nothing"
wait_for 10 output_shows HEADLESS-2 "$profile/output-2.png" || fail "the overlay on HEADLESS-2 did not close"
wait_for 10 eval '[[ $(as_user wl-paste -n 2>/dev/null) != "$link" ]]' || fail "the second upload's link is not on the clipboard"
link2=$(as_user wl-paste -n)
curl -sf "$link2" -o "$profile/uploaded-2.png" || fail "the second upload cannot be fetched"
convert "$profile/output-2.png" -crop 400x300+180+100 +repage "$profile/region-2.png"
[[ $(differing_pixels "$profile/region-2.png" "$profile/uploaded-2.png") == 0 ]] ||
  fail "the upload differs from the second output's region"

# --- the text prompt shows above the overlay, takes the typed text, and Enter uploads after it ---
# Clicks a button of an overlay page on HEADLESS-1 (its page and the layout share the origin).
click_button() {
  local xy
  xy=$(page_rect overlay-0 "$(fresh_tag btn)" "$(button_by_text "$1")") || fail "no button '$1'"
  wl_pointer move ${xy% *} ${xy#* } sleep 50 down up || fail "the virtual pointer could not click '$1'"
}
open_editor() {
  capture_action || fail "the capture action could not be called"
  wait_for 20 output_dimmed HEADLESS-1 "$profile/output-1.png" "500,450 1400,500" || fail "the capture shows no overlay"
  page_painted overlay-0
  wl_pointer drag 400 250 1000 650 || fail "the virtual pointer could not drag"
  wait_for 20 editor_on overlay-0 || fail "the editor did not open"
}
# HEADLESS-1's picture in the file, once two grabs in a row agree: what the page shows is on
# the screen.
grab_settled() {
  [[ -f $1 ]] && mv "$1" "$1.before"
  grab_output HEADLESS-1 "$1" && [[ -f $1.before && $(differing_pixels "$1" "$1.before") == 0 ]]
}
# A light window at the middle of HEADLESS-1 while, at the points away from it ($2), the screen
# still shows what it showed before (the file $1): the dialog is above the frozen picture, which
# stays whole.
dialog_over() {
  local r g b point
  grab_output HEADLESS-1 "$profile/dialog.png" || return 1
  read -r r g b < <(pixel_of "$profile/dialog.png" 960,540)
  ((r > 200 && g > 200 && b > 200)) || return 1
  for point in $2; do
    [[ $(pixel_of "$profile/dialog.png" $point) == "$(pixel_of "$1" $point)" ]] || return 1
  done
}
# One dialog of ours lives and has the keyboard.
dialog_has_keys() {
  local tag
  tag=$(fresh_tag dialogs)
  probe @dialogs "$tag"
  wait_for 5 log_has "probe $tag: end" || return 1
  grep -F "probe $tag: title=" "$log_file" | grep -q " focus=yes$"
}
no_dialog() {
  local tag
  tag=$(fresh_tag dialogs)
  probe @dialogs "$tag"
  wait_for 5 log_has "probe $tag: end" && ! grep -qF "probe $tag: title=" "$log_file"
}
# Pixels of the text colour in a part ("WxH+X+Y") of a picture.
text_pixels() {
  convert "$1" -crop "$2" +repage -fuzz 12% -fill white -opaque '#e5484d' -fill black +opaque white \
    -format '%[fx:round(mean*w*h)]' info:
}
text_drawn() { grab_output HEADLESS-1 "$profile/text.png" && (($(text_pixels "$profile/text.png" 160x40+710+270) > 20)); }

open_editor
click_button Metin
rm -f "$profile/editor.png"
wait_for 10 grab_settled "$profile/editor.png" || fail "the editor's picture does not settle"
wl_pointer move 720 300 sleep 50 down up || fail "the virtual pointer could not click the region"
wait_for 20 dialog_over "$profile/editor.png" "20,20 1900,20 20,1060 1900,1060 700,450" || { cp "$profile/dialog.png" "$E2E_ARTIFACTS/wayland-no-text-prompt.png"; fail "the text prompt is not on the screen above the overlay"; }
cp "$profile/dialog.png" "$E2E_ARTIFACTS/wayland-text-prompt.png"
wait_for 10 dialog_has_keys || fail "the text prompt has not the keyboard"
wl_input type Merhaba || fail "the virtual keyboard could not type"
wl_key Return
wait_for 20 text_drawn || { cp "$profile/text.png" "$E2E_ARTIFACTS/wayland-text-late.png"; fail "the typed text was not drawn"; }
wait_for 10 no_dialog || fail "the text prompt stayed after Enter"
cp "$profile/text.png" "$E2E_ARTIFACTS/wayland-text-drawn.png"
wl_key Return
wait_for 20 uploads_are 3 || fail "Enter after the text prompt uploaded nothing"
wait_for 10 output_shows HEADLESS-1 "$profile/output-1.png" || fail "the overlay did not close after the upload"
wait_for 10 eval '[[ $(as_user wl-paste -n 2>/dev/null) == http://127.0.0.1:*/i/*.png && $(as_user wl-paste -n) != "$link2" ]]' ||
  fail "the third upload's link is not on the clipboard"
curl -sf "$(as_user wl-paste -n)" -o "$profile/uploaded-3.png" || fail "the third upload cannot be fetched"
(($(text_pixels "$profile/uploaded-3.png" 160x40+310+20) > 20)) || fail "the upload does not hold the typed text"

# --- the save dialog shows above the overlay; Escape in it ends the capture cleanly ---
open_editor
rm -f "$profile/editor.png"
wait_for 10 grab_settled "$profile/editor.png" || fail "the editor's picture does not settle"
click_button 'Dosyaya kaydet'
wait_for 20 dialog_over "$profile/editor.png" "20,20 1900,20 20,1060 1900,1060" ||
  { cp "$profile/dialog.png" "$E2E_ARTIFACTS/wayland-no-save-dialog.png"; fail "the save dialog is not on the screen above the overlay"; }
cp "$profile/dialog.png" "$E2E_ARTIFACTS/wayland-save-dialog.png"
wait_for 10 dialog_has_keys || fail "the save dialog has not the keyboard"
wl_key Escape
wait_for 20 output_shows HEADLESS-1 "$profile/output-1.png" || { cp "$profile/check-HEADLESS-1.png" "$E2E_ARTIFACTS/wayland-save-dialog-late.png"; fail "Escape in the save dialog left the desktop covered"; }
wait_for 10 output_shows HEADLESS-2 "$profile/output-2.png" || fail "a cancelled save left the overlay on HEADLESS-2"
wait_for 10 no_dialog || fail "the save dialog stayed after Escape"

# --- Escape closes the overlays ---
capture_action || fail "the capture action could not be called again"
wait_for 20 output_dimmed HEADLESS-1 "$profile/output-1.png" "500,450 1400,500" ||
  fail "the second capture shows no overlay"
page_painted overlay-0
wl_key Escape
wait_for 10 output_shows HEADLESS-1 "$profile/output-1.png" || fail "Escape did not close the overlay on HEADLESS-1"
wait_for 10 output_shows HEADLESS-2 "$profile/output-2.png" || fail "Escape did not close the overlay on HEADLESS-2"
# No GTK criticals on Wayland (an X11-only widget such as the XEmbed icon gives one).
! grep -F "[ERROR][Gtk]" "$log_file" || fail "GTK reported a fault on Wayland"
echo "wayland: ok"
