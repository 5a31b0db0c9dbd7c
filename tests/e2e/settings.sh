#!/usr/bin/env bash
# The settings tab as a user meets it: a new hotkey saved in the form replaces the old one at
# once, and the launch-at-login box writes and removes the autostart entry.
source "$(dirname "$0")/lib.sh"

# The main page's value of an expression equals the text.
page_is() { [[ $(page_value main "$1") == "$2" ]]; }

paint_screen
mkdir -p "$app_dir"
# Nothing listens there: the device registration fails quietly, the settings do not care.
printf '{"settings": {"apiUrl": "http://127.0.0.1:9/api/v1"}}' >"$app_dir/settings.json"
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
! log_has "kısayol kaydedilemedi" || fail "the default hotkey was not registered"

xdotool key Print
wait_overlay "Print did not open the overlay"
xdotool key Escape
wait_for 10 no_overlay || fail "Escape did not close the overlay"

page_call main show show_main '{route:"settings"}'
wait_for 10 main_window_visible || fail "show_main did not show the main window"
hotkey_input=$(control_by_label 'Kısayol')
wait_for 10 page_is "$hotkey_input.value" PrintScreen || fail "the form does not show the stored hotkey"

# A new hotkey typed into the form and saved.
click_in_main "$hotkey_input"
wait_page_value main "document.activeElement===$hotkey_input" true
xdotool key ctrl+a
xdotool type --delay 20 'Ctrl+Shift+S'
wait_for 5 page_is "$hotkey_input.value" 'Ctrl+Shift+S' || fail "typing did not reach the hotkey field: $(page_value main "$hotkey_input.value")"
click_in_main "$(button_by_text Kaydet)"
wait_for 10 page_is "document.querySelector('[data-testid=save-message]')?.textContent" Kaydedildi \
  || fail "saving did not say Kaydedildi: $(page_value main "document.querySelector('[data-testid=save-message]')?.textContent")"
grep -q '"hotkey": *"Ctrl+Shift+S"' "$app_dir/settings.json" || fail "the new hotkey was not stored: $(cat "$app_dir/settings.json")"
grep -q '"apiUrl": *"http://127.0.0.1:9/api/v1"' "$app_dir/settings.json" || fail "saving the form lost the server address"
page_call main status auth_status
probe_answer status | grep -q '"hotkeyRegistered":true,"hotkey":"Ctrl+Shift+S"' || fail "auth_status after saving: $(probe_answer status)"
wait_for 5 page_is "document.querySelector('[data-testid=capture-button]').textContent" 'Ekran görüntüsü al (Ctrl+Shift+S)' \
  || fail "the capture button does not name the new hotkey"
page_painted main
screenshot settings-tab

# The old key is let go, the new one captures.
wait_until 10 "Print is still held by the program" key_is_free Print
xdotool key ctrl+shift+s
wait_overlay "Ctrl+Shift+S did not open the overlay"
xdotool key Escape
wait_for 10 no_overlay || fail "Escape did not close the overlay"

# Launch at login: ticking writes the autostart entry, unticking removes it.
autostart=$(control_by_label 'Başlangıçta çalıştır')
page_is "$autostart.checked" false || fail "launch at login is ticked in a fresh profile"
entries() { compgen -G "$XDG_CONFIG_HOME/autostart/*.desktop"; }
click_in_main "$autostart"
wait_for 10 entries || fail "ticking launch at login wrote no autostart entry"
entry=$(entries)
grep -qxF "Exec=\"$(realpath "$ZEVRIK_BIN")\" --minimized" "$entry" || fail "the autostart entry does not start the program minimized: $(cat "$entry")"
grep -qx 'Type=Application' "$entry" || fail "the autostart entry is not an application entry"
page_is "$autostart.checked" true || fail "the box does not show launch at login on"

# The tab reads the platform's state afresh when it comes back.
click_in_main "$(button_by_text Hesabım)"
wait_for 5 page_is "[...document.querySelectorAll('label')].some(l=>l.textContent.trim()==='Kısayol')" false || fail "the account tab did not replace the settings tab"
click_in_main "$(button_by_text Ayarlar)"
wait_for 5 page_is "$autostart.checked" true || fail "the settings tab forgot that launch at login is on"

click_in_main "$autostart"
wait_for 10 bash -c "! compgen -G '$XDG_CONFIG_HOME/autostart/*.desktop'" || fail "unticking launch at login left the autostart entry"
page_is "$autostart.checked" false || fail "the box still shows launch at login on"
echo "settings: ok"
