#!/usr/bin/env bash
# A hotkey that another program holds at start: the notice says so and carries the fix, the
# button "Ctrl+Shift+S kullan", where the notification daemon shows buttons (dunst does, in its
# context menu). Taking it registers and keeps Ctrl+Shift+S, which then starts a capture.
source "$(dirname "$0")/lib.sh"

# A bus and a dunst of this run's own: dunst's menu goes through a chooser that picks the button.
start_own_bus
cat >"$profile/choose" <<CHOOSE
#!/bin/sh
tee "$profile/menu.txt" | grep -m1 -F 'Ctrl+Shift+S kullan'
CHOOSE
chmod +x "$profile/choose"
# Shown until acted on, however slow the run.
printf '[global]\n    dmenu = %s\n[urgency_normal]\n    timeout = 0\n' "$profile/choose" >"$profile/dunstrc"
dunst -config "$profile/dunstrc" >"$profile/dunst.log" 2>&1 &
app_pids+=($!)
wait_for 10 bus_name_owned org.freedesktop.Notifications || fail "dunst did not take its name"

hold_key Print
no_service_settings
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 10 log_has "kısayol kaydedilemedi: PrintScreen" || fail "no warning for the held hotkey"
wait_for 20 eval '[[ $(dunstctl count displayed) -ge 1 ]]' || fail "the notice was not shown"
screenshot hotkey-notice

page_call main show show_main "{route:'settings'}"
probe_answer show >/dev/null
wait_page_value main "$(control_by_label 'Kısayol').value" 'PrintScreen'
dunstctl context
wait_for 10 log_has "kısayol: Ctrl+Shift+S" || fail "taking the button did not register the fallback; dunst's menu: $(cat "$profile/menu.txt" 2>/dev/null)"
grep -q '"hotkey": *"Ctrl+Shift+S"' "$app_dir/settings.json" || fail "the fallback was not stored: $(cat "$app_dir/settings.json")"
# An open settings tab learns it at once: its field shows the fallback.
wait_page_value main "$(control_by_label 'Kısayol').value" 'Ctrl+Shift+S'
xdotool key ctrl+shift+s
wait_overlay "Ctrl+Shift+S did not start a capture"
echo "hotkey_notice: ok"
