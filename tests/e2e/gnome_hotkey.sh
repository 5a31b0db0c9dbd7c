#!/usr/bin/env bash
# The hotkey under headless GNOME Shell, which lets no program take a key: a new hotkey is
# stored; until GNOME binds it, the capture button says the key does not work and the settings
# tab shows the command to bind; the tab's button adds GNOME's custom shortcut once the user
# says yes, and then the key, pressed into the shell, starts a capture.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
source "$(dirname "$0")/gnome_lib.sh"

start_gnome
# The settings daemon's part that runs GNOME's custom shortcuts.
as_user_bg "$profile/media-keys.log" /usr/libexec/gsd-media-keys
start_wayland_program

command="gapplication action com.zevrik.desktop capture"
capture_button="document.querySelector('[data-testid=capture-button]').textContent"
banner="document.querySelector('[data-testid=binding-banner]')?.textContent"
# GNOME Shell keeps Print for its own screenshot tool.
save_hotkey save Ctrl+Alt+S
probe_answer save | grep -q '^200 .*"hotkeyRegistered":true,"hotkey":"Ctrl+Alt+S"' || fail "set_settings: $(probe_answer save)"
stored_hotkey Ctrl+Alt+S || fail "the new hotkey was not stored: $(cat "$app_dir/settings.json")"
page_call main binding hotkey_binding
[[ $(probe_answer binding) == "200 {\"desktop\":\"gnome\",\"hotkey\":\"Ctrl+Alt+S\",\"command\":\"$command\",\"line\":\"$command\",\"bound\":false,\"canAdd\":true}" ]] ||
  fail "hotkey_binding: $(probe_answer binding)"

as_user "$ZEVRIK_BIN" || fail "the second start did not exit 0"
wait_for 10 page_value_is main "$capture_button" 'Ekran görüntüsü al (kısayol çalışmıyor)' ||
  fail "an unbound key is named on the capture button: $(page_value main "$capture_button")"
page_value main "$(button_by_text Ayarlar).click()" >/dev/null
wait_for 10 page_text_has main "Ctrl+Alt+S için Ayarlar → Klavye" || fail "the settings tab shows: $(page_value main "$banner")"
[[ $(page_value main "document.querySelector('[data-testid=binding-line]').textContent") == "$command" ]] ||
  fail "the banner does not give the command"
page_value main "$(button_by_text 'Benim için ekle').click()" >/dev/null
wait_for 10 page_text_has main "GNOME'a Ctrl+Alt+S ile bu komutu" || fail "adding the shortcut was not asked first"
page_painted main
grab_output 1 "$profile/ask.png" && mkdir -p "$E2E_ARTIFACTS" && cp "$profile/ask.png" "$E2E_ARTIFACTS/gnome-hotkey-ask.png"
page_value main "$(button_by_text Ekle).click()" >/dev/null
wait_for 10 page_text_has main "Kısayol GNOME'a eklendi: Ctrl+Alt+S" || fail "the tab shows: $(page_value main "document.body.innerText")"
wait_for 10 page_value_is main "$capture_button" 'Ekran görüntüsü al (Ctrl+Alt+S)' ||
  fail "a bound key is not named on the capture button: $(page_value main "$capture_button")"
entry=org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/zevrik/
[[ $(as_user gsettings get "$entry" binding) == "'<Control><Alt>s'" && $(as_user gsettings get "$entry" command) == "'$command'" ]] ||
  fail "GNOME's entry: $(as_user gsettings list-recursively "$entry")"
as_user gsettings get org.gnome.settings-daemon.plugins.media-keys custom-keybindings | grep -qF "custom-keybindings/zevrik/" ||
  fail "the entry is not in GNOME's list"

# The key, pressed into the shell, runs the command.
grab_output 2 "$profile/before-2.png" || fail "the shell's screenshot failed"
wl_key ctrl+alt+s
wait_for 20 eval '(($(captures) == 1))' || fail "Ctrl+Alt+S started no capture: $(tail -3 "$profile/media-keys.log")"
wait_for 20 log_has "[js:overlay-1] overlay 1: görsel $out2_size" || fail "no overlay after Ctrl+Alt+S"
page_painted overlay-0
wl_key Escape
wait_for 10 output_shows 2 "$profile/before-2.png" || fail "Escape did not close the overlay"
echo "gnome_hotkey: ok"
