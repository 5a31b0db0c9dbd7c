#!/usr/bin/env bash
# Another program holds Print at start-up: the program starts all the same, says so in its log,
# in one desktop notification, on the main window's capture button and in the settings tab (in
# words for this desktop, not Windows), and the banner's fallback makes Ctrl+Shift+S the working
# hotkey; saving the held key again is refused in the tab, and Ctrl+Shift+S stays.
source "$(dirname "$0")/lib.sh"

page_is() { [[ $(page_value main "$1") == "$2" ]]; }
banner_text="[...document.querySelectorAll('p')].find(p=>p.textContent.includes('kaydedilemedi'))?.textContent"
capture_button="document.querySelector('[data-testid=capture-button]').textContent"
notice="zevrik|kısayol kaydedilemedi: PrintScreen"

paint_screen
hold_key Print

no_service_settings
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 10 log_has "[WARN][zevrik_desktop_lib] kısayol kaydedilemedi: PrintScreen" || fail "no warning for the held hotkey"
wait_for 20 notification_shown "$notice" || fail "no notification of the held hotkey: $(notifications)"
[[ $(notifications | grep -cxF -- "$notice") == 1 ]] || fail "the notice came more than once: $(notifications)"
page_call main status auth_status
probe_answer status | grep -q '"hotkeyRegistered":false,"hotkey":"PrintScreen"' || fail "auth_status: $(probe_answer status)"

# The user opens the main window with a second start and goes to the settings tab.
"$ZEVRIK_BIN" || fail "the second start did not exit 0"
wait_for 10 main_window_visible || fail "the second start did not show the main window"
wait_for 10 page_is "$capture_button" 'Ekran görüntüsü al (kısayol çalışmıyor)' ||
  fail "the capture button reads '$(page_value main "$capture_button")'"
click_in_main "$(button_by_text Ayarlar)"
wait_for 10 page_is "$banner_text" "PrintScreen kaydedilemedi. Bu tuş masaüstünün klavye kısayolu ayarlarında başka bir programa bağlı olabilir." \
  || fail "the settings tab shows no failed-hotkey banner: $(page_value main "$banner_text")"
# No keyboard-settings program on this machine: the banner offers only the fallback.
page_is "$(button_by_text 'Windows ayarını aç')===undefined" true || fail "the banner offers keyboard settings that are not installed"
page_painted main
screenshot hotkey-banner

click_in_main "$(button_by_text 'Ctrl+Shift+S kullan')"
wait_for 10 page_is "$banner_text" undefined || fail "the banner stayed after the fallback"
page_is "$(control_by_label 'Kısayol').value" 'Ctrl+Shift+S' || fail "the hotkey field does not show the fallback"
grep -q '"hotkey": *"Ctrl+Shift+S"' "$app_dir/settings.json" || fail "the fallback was not stored: $(cat "$app_dir/settings.json")"
page_call main status2 auth_status
probe_answer status2 | grep -q '"hotkeyRegistered":true,"hotkey":"Ctrl+Shift+S"' || fail "auth_status after the fallback: $(probe_answer status2)"
wait_for 10 page_is "$capture_button" 'Ekran görüntüsü al (Ctrl+Shift+S)' ||
  fail "after the fallback the capture button reads '$(page_value main "$capture_button")'"

xdotool key ctrl+shift+s
wait_overlay "Ctrl+Shift+S did not open the overlay"
xdotool key Escape
wait_for 10 no_overlay || fail "Escape did not close the overlay"

# Saving a hotkey that another program holds is refused beside the save button; the hotkey that
# worked before is registered and stored again, and the page names it.
hotkey_input=$(control_by_label 'Kısayol')
save_message="document.querySelector('[data-testid=save-message]')?.textContent"
click_in_main "$hotkey_input"
wait_page_value main "document.activeElement===$hotkey_input" true
xdotool key ctrl+a
xdotool type --delay 20 'PrintScreen'
wait_for 5 page_is "$hotkey_input.value" PrintScreen || fail "typing did not reach the hotkey field"
click_in_main "$(button_by_text Kaydet)"
wait_for 10 page_is "$save_message" 'Kısayol kaydedilemedi: PrintScreen' \
  || fail "a refused hotkey was not reported: $(page_value main "$save_message")"
wait_for 5 page_is "$hotkey_input.value" 'Ctrl+Shift+S' || fail "the hotkey field does not show the hotkey still registered"
grep -q '"hotkey": *"Ctrl+Shift+S"' "$app_dir/settings.json" || fail "the refused hotkey replaced the stored one: $(cat "$app_dir/settings.json")"
page_call main status3 auth_status
probe_answer status3 | grep -q '"hotkeyRegistered":true,"hotkey":"Ctrl+Shift+S"' || fail "auth_status after the refusal: $(probe_answer status3)"
page_painted main
screenshot hotkey-refused
xdotool key ctrl+shift+s
wait_overlay "Ctrl+Shift+S stopped working after a refused hotkey"
xdotool key Escape
wait_for 10 no_overlay || fail "Escape did not close the overlay"
echo "hotkey: ok"
