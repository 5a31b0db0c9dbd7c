#!/usr/bin/env bash
# After an upload with "İkisini de" the clipboard offers the link as text and the picture as an
# image from one owner; with a clipboard manager running, the link outlives "Çıkış".
source "$(dirname "$0")/lib.sh"

start_tray_host
start_service
# Only afterUpload differs from what start_service wrote.
jq '.settings.afterUpload = "both"' "$app_dir/settings.json" >"$profile/settings.json"
mv "$profile/settings.json" "$app_dir/settings.json"
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 10 tray_icon_xy || fail "the tray icon did not appear in the tray"

upload_from_page main up ekran.png '#2266aa'
answer=$(probe_answer up)
[[ $answer == "200 "* ]] || fail "the upload answered $answer"
link=$(jq -r .image.direct <<<"${answer#200 }")
[[ -n $link && $link != null ]] || fail "the upload answered no link: $answer"

wait_for 10 eval '[[ $(clipboard_text) == "$link" ]]' || fail "pasting text gives '$(clipboard_text)', not the link"
targets=$(clipboard_targets)
grep -qx UTF8_STRING <<<"$targets" || fail "the clipboard offers no text: $targets"
grep -qx image/png <<<"$targets" || fail "the clipboard offers no PNG image: $targets"
timeout 5 xclip -selection clipboard -t image/png -o >"$profile/pasted.png" || fail "the image could not be pasted"
identify "$profile/pasted.png" | grep -q 'PNG 64x48' || fail "the pasted image is not the upload: $(identify "$profile/pasted.png" 2>&1)"

# A clipboard manager takes the clipboard over when the program quits.
"$X_CLIPBOARD_MANAGER" >"$profile/manager.out" &
app_pids+=($!)
wait_for 10 grep -qx ready "$profile/manager.out" || fail "the clipboard manager did not start"
tray_menu_item 6   # Çıkış
wait_for 15 eval '! kill -0 "$app_pid" 2>/dev/null' || fail "Çıkış did not end the program"
wait "$app_pid" 2>/dev/null && status=0 || status=$?
[[ $status == 0 ]] || fail "Çıkış ended the program with status $status"
grep -q '^saved ' "$profile/manager.out" || fail "the program did not hand the clipboard to the manager"
[[ $(clipboard_text) == "$link" ]] || fail "after Çıkış the clipboard holds '$(clipboard_text)', not the link"
echo "clipboard: ok"
