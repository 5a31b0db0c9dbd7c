#!/usr/bin/env bash
# Keys typed the moment a drag ends are the editor's, however long it takes to come: Enter
# uploads exactly the region, Ctrl+C copies it, Ctrl+S opens the save dialog, Escape ends the
# capture. A click selects nothing, and every mouse button drags.
source "$(dirname "$0")/lib.sh"

dialog() { xdotool search --onlyvisible --name "^$(basename "$ZEVRIK_BIN")\$" 2>/dev/null | head -1; }

paint_screen
start_service
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"

# A press and release that moves 3 pixels is a click: the next drag still makes the region,
# and Enter right after its release uploads it.
xdotool key Print
wait_overlay
xdotool mousemove 150 150 mousedown 1 mousemove 152 152 mousemove 153 153 mouseup 1
drag_then_keys 1 400 250 1000 650 Return
wait_for 20 no_overlay || fail "Enter right after the release did not end the capture"
check_upload_is 600x400+400+250
(($(uploads) == 1)) || fail "$(uploads) uploads for one Enter"

# The middle button drags too; Ctrl+C at once copies the region.
printf 'eski' | xclip -quiet -selection clipboard >/dev/null 2>&1 &
app_pids+=($!)
wait_for 5 eval '[[ $(clipboard_text) == eski ]]' || fail "xclip did not take the clipboard"
xdotool key Print
wait_overlay
drag_then_keys 2 300 200 700 500 ctrl+c
wait_for 20 eval 'clipboard_targets | grep -qx image/png' || fail "Ctrl+C right after a middle-button drag put no picture on the clipboard"
timeout 5 xclip -selection clipboard -t image/png -o >"$profile/pasted.png" || fail "the picture could not be pasted"
[[ $(identify -format '%wx%h' "$profile/pasted.png") == 400x300 ]] || fail "the copied picture is $(identify -format '%wx%h' "$profile/pasted.png")"
wait_for 10 no_overlay || fail "Ctrl+C did not end the capture"

# The right button drags too; Ctrl+S at once opens the save dialog, which Escape cancels, and
# that ends the capture.
xdotool key Print
wait_overlay
drag_then_keys 3 200 150 600 450 ctrl+s
wait_for 20 eval '[[ -n $(dialog) ]]' || fail "Ctrl+S right after a right-button drag opened no save dialog"
w=$(dialog)
xdotool windowfocus --sync "$w" 2>/dev/null || true
xdotool key --window "$w" Escape
wait_for 10 eval '[[ -z $(dialog) ]]' || fail "Escape did not close the save dialog"
wait_for 10 no_overlay || fail "a cancelled save did not end the capture"

# Escape right after the release ends the capture; the next one starts afresh.
xdotool key Print
wait_overlay
drag_then_keys 1 500 300 900 600 Escape
wait_for 10 no_overlay || fail "Escape right after the release left the overlay up"
xdotool key Print
wait_overlay
drag_then_keys 1 100 100 500 400 Return
wait_for 20 no_overlay || fail "the capture after an Escape took no Enter"
(($(uploads) == 2)) || fail "Escape uploaded, or the next Enter did not: $(uploads) uploads"
echo "release_keys: ok"
