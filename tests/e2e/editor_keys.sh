#!/usr/bin/env bash
# Ctrl+C in the editor does what "Panoya kopyala" does (a PNG of the region on the clipboard) and
# Ctrl+S what "Dosyaya kaydet" does (the save dialog). The web engine's own copy never runs in
# our pages: Ctrl+C with nothing selected leaves the user's clipboard alone, and a selected text
# is copied as plain text.
source "$(dirname "$0")/lib.sh"

webkit_data() { clipboard_targets | grep -q 'org.webkitgtk'; }
dialog() { xdotool search --onlyvisible --name "^$(basename "$ZEVRIK_BIN")\$" 2>/dev/null | head -1; }
# Presses a key in the main page and waits until the page has seen it through.
press_in_main() {
  local tag
  tag=$(fresh_tag key)
  probe main "{let seen=false;window.addEventListener('keydown',e=>{if(!seen&&e.key.toLowerCase()==='$2'){seen=true;setTimeout(()=>($JS_LOG)('probe $tag: '+e.defaultPrevented))}});($JS_LOG)('probe armed$tag: yes')}"
  probe_answer "armed$tag" >/dev/null
  xdotool key "$1"
  probe_answer "$tag"
}

paint_screen
no_service_settings
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"

# The user's clipboard holds a text of theirs.
printf 'benim metnim' | xclip -quiet -selection clipboard >/dev/null 2>&1 &
app_pids+=($!)
wait_for 5 eval '[[ $(clipboard_text) == "benim metnim" ]]' || fail "xclip did not take the clipboard"

"$ZEVRIK_BIN" || fail "the second start did not exit 0"
wait_for 10 main_window_visible || fail "the second start did not show the main window"
click_in_main "$(button_by_text 'Son yüklemelerim')"
[[ $(press_in_main ctrl+c c) == true ]] || fail "Ctrl+C reached the web engine in the main page"
[[ $(clipboard_text) == 'benim metnim' ]] || fail "Ctrl+C with nothing selected changed the clipboard to '$(clipboard_text)'"
! webkit_data || fail "the web engine's data is on the clipboard: $(clipboard_targets)"

# The pages forbid selecting their text, but a field's text can be selected: Ctrl+C copies it
# as plain text.
click_in_main "$(button_by_text Ayarlar)"
api_input=$(control_by_label 'Sunucu adresi')
wait_for 10 eval '[[ $(page_value main "$api_input.value") == http://127.0.0.1:9/api/v1 ]]' || fail "the settings tab did not load"
click_in_main "$api_input"
xdotool key ctrl+a
press_in_main ctrl+c c >/dev/null
wait_for 10 eval '[[ $(clipboard_text) == http://127.0.0.1:9/api/v1 ]]' || fail "the field's text was not copied: '$(clipboard_text)'"
! webkit_data || fail "copying a field's text put the web engine's data on the clipboard: $(clipboard_targets)"

# The editor: Ctrl+C copies the region as a PNG and ends the capture.
xdotool key Print
wait_overlay
drag 400 250 1000 650
wait_for 5 page_rect overlay-0 upl "$(button_by_text 'Yükle (Enter)')" || fail "the editor did not open"
xdotool key ctrl+c
wait_for 10 eval 'clipboard_targets | grep -qx image/png' || fail "Ctrl+C put no PNG on the clipboard: $(clipboard_targets)"
! webkit_data || fail "Ctrl+C in the editor put the web engine's data on the clipboard: $(clipboard_targets)"
timeout 5 xclip -selection clipboard -t image/png -o >"$profile/pasted.png" || fail "the image could not be pasted"
identify "$profile/pasted.png" | grep -q 'PNG 600x400' || fail "the pasted image is not the region: $(identify "$profile/pasted.png" 2>&1)"
wait_for 10 no_overlay || fail "Ctrl+C did not end the capture"

# Ctrl+S opens the save dialog; cancelling it ends the capture without a file.
xdotool key Print
wait_overlay
drag 400 250 1000 650
wait_for 5 page_rect overlay-0 upl2 "$(button_by_text 'Yükle (Enter)')" || fail "the editor did not open again"
xdotool key ctrl+s
wait_for 10 eval '[[ -n $(dialog) ]]' || fail "Ctrl+S opened no save dialog"
dialog_painted() { [[ $(import -window "$(dialog)" -format '%[fx:mean>0.5]' info: 2>/dev/null) == 1 ]]; }
wait_for 10 dialog_painted || fail "the save dialog did not paint"
screenshot editor-ctrl-s
w=$(dialog)
xdotool windowfocus --sync "$w" 2>/dev/null || true
xdotool key --window "$w" Escape
wait_for 10 eval '[[ -z $(dialog) ]]' || fail "the save dialog did not close"
wait_for 10 no_overlay || fail "a cancelled save did not end the capture"
echo "editor_keys: ok"
