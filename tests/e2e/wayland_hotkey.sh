#!/usr/bin/env bash
# The hotkey on a Wayland desktop that lets no program take a key (headless sway): the hotkey is
# stored as the user's choice and nothing says it failed; the fallback button's command works;
# a new hotkey typed and saved is stored, the settings tab shows the exact line to add to sway's
# configuration, and the capture button names the key. That line, given to sway, makes the key
# open the overlays.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland_lib.sh"

start_desktop
start_wayland_program
wait_for 10 log_has 'global shortcuts: "PrintScreen" works once the desktop binds it' ||
  fail "the hotkey was not kept as the preference"

page_is() { [[ $(page_value main "$1") == "$2" ]]; }
capture_button="document.querySelector('[data-testid=capture-button]').textContent"
binding_line="document.querySelector('[data-testid=binding-line]')?.textContent"
command="gapplication action com.zevrik.desktop capture"

# The banner's fallback button: the hotkey changes and is stored.
page_call main fallback use_fallback_hotkey
[[ $(probe_answer fallback) == '200 "Ctrl+Shift+S"' ]] || fail "use_fallback_hotkey: $(probe_answer fallback)"
stored_hotkey Ctrl+Shift+S || fail "the fallback was not stored: $(cat "$app_dir/settings.json")"

# The user opens the main window (a second start) and the settings tab.
as_user "$ZEVRIK_BIN" || fail "the second start did not exit 0"
wait_for 10 page_is "document.hasFocus()" true || fail "the main window did not take the keyboard"
wait_for 10 page_is "$capture_button" 'Ekran görüntüsü al (Ctrl+Shift+S)' ||
  fail "the capture button reads '$(page_value main "$capture_button")'"
page_value main "$(button_by_text Ayarlar).click()" >/dev/null
wait_for 10 page_is "$binding_line" "bindsym Ctrl+Shift+s exec $command" ||
  fail "the settings tab shows the line '$(page_value main "$binding_line")'"

# A new hotkey, typed and saved.
hotkey_input=$(control_by_label 'Kısayol')
page_value main "$hotkey_input.select()" >/dev/null
wait_for 5 page_is "document.activeElement===$hotkey_input" true || fail "the hotkey field took no focus"
wl_input type 'Alt+S'
wait_for 5 page_is "$hotkey_input.value" 'Alt+S' || fail "typing gave '$(page_value main "$hotkey_input.value")'"
page_value main "$(button_by_text Kaydet).click()" >/dev/null
save_message="document.querySelector('[data-testid=save-message]')?.textContent"
wait_for 10 page_is "$save_message" Kaydedildi || fail "saving answered '$(page_value main "$save_message")'"
stored_hotkey Alt+S || fail "the new hotkey was not stored: $(cat "$app_dir/settings.json")"
page_call main status auth_status
probe_answer status | grep -q '"hotkeyRegistered":true,"hotkey":"Alt+S"' || fail "auth_status: $(probe_answer status)"
wait_for 10 page_is "$binding_line" "bindsym Alt+s exec $command" ||
  fail "after the save the line reads '$(page_value main "$binding_line")'"
wait_for 10 page_is "$capture_button" 'Ekran görüntüsü al (Alt+S)' ||
  fail "after the save the capture button reads '$(page_value main "$capture_button")'"
! log_has "kaydedilemedi" || fail "a stored hotkey was reported as failed"
page_painted main
grab_output HEADLESS-1 "$profile/settings.png" && mkdir -p "$E2E_ARTIFACTS" &&
  cp "$profile/settings.png" "$E2E_ARTIFACTS/wayland-hotkey-settings.png"

# The line as shown, given to sway, makes Alt+S start a capture.
line=$(page_value main "$binding_line")
as_user swaymsg "$line" >/dev/null || fail "sway refused the line '$line'"
wl_key alt+s
wait_for 20 log_has "capture: monitör 0 " || fail "Alt+S bound as shown started no capture"
# The main window is on the first output; the second shows only its picture.
wait_for 20 output_dimmed HEADLESS-2 "$profile/output-2.png" "50,50 350,300" || fail "Alt+S shows no overlay"
page_painted overlay-1
wl_key Escape
wait_for 10 output_shows HEADLESS-2 "$profile/output-2.png" || fail "Escape did not close the overlay"
echo "wayland_hotkey: ok"
