#!/usr/bin/env bash
# The hotkey under headless KWin: the program registers it with KDE's shortcut service
# (kglobalaccel, inside KWin), a key injected into KWin starts a capture, a new hotkey saved from
# the page is stored and takes over the key, and a key that another program's action holds is
# refused as on X11, the working hotkey kept.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
source "$(dirname "$0")/kde_lib.sh"

start_kde
start_wayland_program
wait_for 10 log_has 'global shortcuts: "PrintScreen" held through kglobalaccel' ||
  fail "PrintScreen was not registered with kglobalaccel"

accel() { as_user gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel --method "org.kde.KGlobalAccel.$@"; }
our_action="['zevrik', 'capture', 'zevrik', 'Ekran görüntüsü al']"
# The key codes kglobalaccel holds for our action.
our_keys() { accel shortcut "$our_action" 2>&1; }
captures_are() { (($(captures) == $1)); }
dimmed() { output_dimmed 1 "$profile/before-1.png" "500,450 1400,500"; }
closed() { ! dimmed; }
# A key into KWin starts capture number $2 (the log's capture line), its overlay shows, and
# Escape closes it.
key_captures() {
  wl_key "$1"
  wait_for 20 captures_are "$2" || fail "$1 started no capture ($(captures) captures)"
  wait_for 20 dimmed || fail "no overlay on the screen after $1"
  page_painted overlay-0
  wl_key Escape
  wait_for 10 closed || fail "Escape did not close the overlay after $1"
}

# Qt's code of Print.
[[ $(our_keys) == *16777225* ]] || fail "kglobalaccel holds for us: $(our_keys)"
wl_park_pointer
grab_output 1 "$profile/before-1.png" || fail "KWin's screenshot failed"
key_captures print 1

# A new hotkey from the page: stored, and kglobalaccel gives us its key instead.
save_hotkey ctrl Ctrl+Shift+S
probe_answer ctrl | grep -q '^200 .*"hotkeyRegistered":true,"hotkey":"Ctrl+Shift+S"' || fail "set_settings: $(probe_answer ctrl)"
stored_hotkey Ctrl+Shift+S || fail "the new hotkey was not stored: $(cat "$app_dir/settings.json")"
# Ctrl+Shift+S in Qt's code: 0x06000053.
[[ $(our_keys) == *100663379* && $(our_keys) != *16777225* ]] || fail "after the save kglobalaccel holds: $(our_keys)"
key_captures ctrl+shift+s 2

# Another program's action holds Alt+S: the save is refused, Ctrl+Shift+S stays stored and working.
other="['org.example.other', 'act', 'Other', 'Act']"
accel doRegister "$other" >/dev/null || fail "cannot register another program's action"
accel setShortcut "$other" '[134217811]' 6 | grep -q 134217811 || fail "the other program did not get Alt+S"
save_hotkey alt Alt+S
[[ $(probe_answer alt) == '400 "Kısayol kaydedilemedi: Alt+S"' ]] || fail "a held key was answered: $(probe_answer alt)"
stored_hotkey Ctrl+Shift+S || fail "the refused hotkey replaced the stored one: $(cat "$app_dir/settings.json")"
page_call main status auth_status
probe_answer status | grep -q '"hotkeyRegistered":true,"hotkey":"Ctrl+Shift+S"' || fail "auth_status after the refusal: $(probe_answer status)"
[[ $(our_keys) == *100663379* ]] || fail "after the refusal kglobalaccel holds: $(our_keys)"
key_captures ctrl+shift+s 3

# The main window names the working hotkey, and no desktop binding is asked for.
as_user "$ZEVRIK_BIN" || fail "the second start did not exit 0"
capture_button="document.querySelector('[data-testid=capture-button]').textContent"
wait_for 10 page_value_is main "$capture_button" 'Ekran görüntüsü al (Ctrl+Shift+S)' ||
  fail "the capture button reads '$(page_value main "$capture_button")'"
page_call main binding hotkey_binding
[[ $(probe_answer binding) == '200 null' ]] || fail "hotkey_binding on KDE: $(probe_answer binding)"
echo "kde_hotkey: ok"
