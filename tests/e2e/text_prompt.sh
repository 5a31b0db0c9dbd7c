#!/usr/bin/env bash
# The text tool asks with the program's own dialog: titled "zevrik", the question "Metin",
# "Tamam" and "İptal", modal to and centred over the overlay; the answer is drawn at once.
source "$(dirname "$0")/lib.sh"

# Pixels of the text colour in a part of the screen ("WxH+X+Y").
text_pixels() {
  import -window root -crop "$1" +repage "$profile/part.png"
  convert "$profile/part.png" -fuzz 12% -fill white -opaque '#e5484d' -fill black +opaque white \
    -format '%[fx:round(mean*w*h)]' info:
}
dialog_window() { xdotool search --onlyvisible --name '^zevrik$' | head -1; }
dialog_gone() { ! xdotool search --onlyvisible --name '^zevrik$' >/dev/null 2>&1; }
dialog_focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$(dialog_window)" ]]; }

paint_screen
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"

xdotool key Print
wait_overlay
drag 400 250 1000 650
wait_for 5 page_rect overlay-0 upl "$(button_by_text 'Yükle (Enter)')" || fail "the editor did not open"
click_in_page overlay-0 texttool "$(button_by_text 'Metin')"
area=160x40+710+270  # where a text set at (720, 300) goes
[[ $(text_pixels $area) == 0 ]] || fail "the text colour is there before any text"

xdotool mousemove 720 300 click 1
wait_for 5 dialog_window || fail "no dialog titled zevrik"
dialog=$(dialog_window)
probe @dialogs d1
wait_for 5 log_has "probe d1: end" || fail "the dialogs were not listed"
grep -F "probe d1: title=" "$log_file" | tail -1 | grep -qF "title=zevrik parent=Ekran görüntüsü modal=yes buttons=İptal,Tamam" ||
  fail "the dialog is $(grep -F 'probe d1: title=' "$log_file")"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
((X + WIDTH / 2 >= 955 && X + WIDTH / 2 <= 965 && Y + HEIGHT / 2 >= 535 && Y + HEIGHT / 2 <= 545)) ||
  fail "the dialog is not centred over the overlay: ${WIDTH}x$HEIGHT+$X+$Y"
wait_for 5 bash -c "[[ \$(xdotool getwindowfocus) == $dialog ]]" || fail "the dialog has not the keyboard"
screenshot text-prompt-dialog

xdotool type --delay 30 'Merhaba'
# The text shows once OK is pressed; how long it took is printed, not judged (a loaded machine).
"$X_WAIT_COLOUR" 710 270 160 40 e5484d 20 10000 >"$profile/wait" &
waiter=$!
xdotool key Return
wait "$waiter" || { screenshot text-prompt-late; fail "the text was not drawn after OK"; }
echo "text on the screen $(cat "$profile/wait") ms after OK"
wait_for 5 dialog_gone || fail "the dialog stayed after OK"
wait_for 5 overlay_focused || fail "the keyboard did not come back to the overlay"
screenshot text-prompt-drawn

# Escape in the dialog is a cancel: no second text.
xdotool mousemove 720 500 click 1
wait_for 5 dialog_window || fail "no dialog for the second text"
wait_until 10 "the second dialog did not take the keyboard" dialog_focused
xdotool type --delay 30 'Yok'
xdotool key Escape
wait_for 5 dialog_gone || fail "Escape did not close the dialog"
page_painted overlay-0
[[ $(text_pixels 160x40+710+470) == 0 ]] || fail "a cancelled prompt drew text"
xdotool key Escape
wait_for 10 no_overlay || fail "Escape did not close the overlays"
echo "text_prompt: ok"
