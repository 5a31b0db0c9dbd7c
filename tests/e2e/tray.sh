#!/usr/bin/env bash
# The tray as a user meets it: left click captures, right click opens the menu, the menu's
# items open the main window on their tab, save a diagnostic capture, and quit.
source "$(dirname "$0")/lib.sh"

paint_screen
start_tray_host
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 10 tray_icon_xy || fail "the tray icon did not appear in the tray"
# The web engine loads at its first use, once the icon is in the tray (or the program has
# stopped waiting for the tray host), not with the program.
! log_has "web engine: already loaded" || fail "the web engine was loaded with the program"
! log_has "HTTP client: already loaded" || fail "the HTTP client was loaded with the program"
tray_at=$(grep -n -m1 -e 'tray: the XEmbed icon is in the tray' -e 'tray: no host has shown the icon' \
  "$log_file" | cut -d: -f1)
engine_at=$(grep -n -m1 -F 'web engine: loaded in' "$log_file" | cut -d: -f1)
[[ -n $tray_at && -n $engine_at ]] || fail "no record of the tray's start or of the engine loading"
((tray_at < engine_at)) || fail "the web engine was loaded before the tray had started"
probe main "window.__ZEVRIK_IPC__.listen('navigate',(r)=>($JS_LOG)('probe nav: '+r))"

# Left click: one capture and its overlay.
click_tray 1
wait_overlay "a left click did not open the overlay"
[[ $(grep -c 'capture: monitör 0 ' "$log_file") == 1 ]] || fail "expected one capture"
screenshot tray-overlay
xdotool key Escape
wait_for 10 no_overlay || fail "Escape did not close the overlay"

# Right click opens the menu and captures nothing; its items route the main window.
tray_menu_item 2   # Son yüklemelerim
wait_for 10 log_has "probe nav: recent" || fail "the recent item did not route"
wait_for 10 main_window_visible || fail "the recent item did not show the main window"
[[ $(grep -c 'capture: monitör 0 ' "$log_file") == 1 ]] || fail "the right click started a capture"
tray_menu_item 3   # Giriş yap / Hesabım
wait_for 10 log_has "probe nav: account" || fail "the account item did not route"
tray_menu_item 4   # Ayarlar
wait_for 10 log_has "probe nav: settings" || fail "the settings item did not route"

tray_menu_item 1   # Ekran görüntüsü al
wait_overlay "the capture item did not open the overlay"
xdotool key Escape
wait_for 10 no_overlay || fail "Escape did not close the overlay"

tray_menu_item 5   # Teşhis
wait_for 15 test -s "$HOME/Desktop/zevrik-teshis-0.png" || fail "diag wrote no file"
wait_for 5 log_has "diag: monitör 0 'screen' 1920x1080 @(0,0) ölçek 1 birincil true → zevrik-teshis-0.png" || fail "diag logged no line"
identify "$HOME/Desktop/zevrik-teshis-0.png" | grep -q 'PNG 1920x1080' || fail "diag file is not the screen"

tray_menu_item 6   # Çıkış
set +e
wait "$app_pid"
status=$?
set -e
[[ $status == 0 ]] || fail "quit ended with status $status"
echo "tray: ok"
