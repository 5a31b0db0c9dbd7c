#!/usr/bin/env bash
# With the hotkey held by another program and a keyboard-settings program installed (a stand-in
# for xfce4-keyboard-settings on PATH), the banner's "Windows ayarını aç" starts that program.
source "$(dirname "$0")/lib.sh"

page_is_true() { [[ $(page_value main "$1") == true ]]; }
banner_shown() { [[ $(page_value main "document.querySelector('[data-testid=hotkey-banner]')!==null") == true ]]; }

mkdir -p "$profile/bin"
started=$profile/keyboard-settings-started
printf '#!/bin/sh\nprintf "%%s\\n" "$0 $*" >>"%s"\n' "$started" >"$profile/bin/xfce4-keyboard-settings"
chmod +x "$profile/bin/xfce4-keyboard-settings"
export PATH=$profile/bin:$PATH

hold_key Print
no_service_settings
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
"$ZEVRIK_BIN" || fail "the second start did not exit 0"
wait_for 10 main_window_visible || fail "the second start did not show the main window"
click_in_main "$(button_by_text Ayarlar)"
wait_for 10 banner_shown || fail "the settings tab shows no failed-hotkey banner"
wait_for 10 page_is_true "$(button_by_text 'Windows ayarını aç')!==undefined" || fail "the banner offers no keyboard settings"
click_in_main "$(button_by_text 'Windows ayarını aç')"
wait_for 10 test -s "$started" || fail "the keyboard settings program was not started"
[[ $(cat "$started") == "$profile/bin/xfce4-keyboard-settings " ]] || fail "started as '$(cat "$started")'"
echo "keyboard_settings: ok"
