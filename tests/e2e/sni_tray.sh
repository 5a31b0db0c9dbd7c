#!/usr/bin/env bash
# The tray on a StatusNotifierItem desktop: the icon shows in a real host (and not in the XEmbed
# tray), a left click captures, the menu over dbusmenu holds the tray menu's items and routes.
source "$(dirname "$0")/lib.sh"

paint_screen
start_tray_host
start_sni_watcher
start_sni_host
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 10 sni_registered || fail "the item did not register with the watcher: $(sni_items)"
probe main "window.__ZEVRIK_IPC__.listen('navigate',(r)=>($JS_LOG)('probe nav: '+r))"

# The item's properties, as a host reads them.
while IFS='|' read -r property expected; do
  got=$(sni_property "$property")
  [[ $got == "$expected" ]] || fail "$property is $got, not $expected"
done <<'TABLE'
Category|(<'ApplicationStatus'>,)
Id|(<'com.zevrik.desktop'>,)
Status|(<'Active'>,)
Title|(<''>,)
ToolTip|(<('', @a(iiay) [], 'zevrik', '')>,)
ItemIsMenu|(<false>,)
Menu|(<objectpath '/MenuBar'>,)
TABLE
# The built-in 32x32 icon and the 128x128 one, ARGB in network byte order: the first pixel of
# the 32x32 picture is transparent #2563eb.
pixmaps=$(sni_property IconPixmap)
[[ $pixmaps == *"(32, 32, [byte 0x00, 0x25, 0x63, 0xeb,"* ]] || fail "no 32x32 ARGB icon: ${pixmaps:0:200}"
[[ $pixmaps == *"(128, 128, [0x"* ]] || fail "no 128x128 icon"
[[ $(grep -oE '0x[0-9a-f]{2}' <<<"$pixmaps" | wc -l) == $((32 * 32 * 4 + 128 * 128 * 4)) ]] ||
  fail "the icon pictures have the wrong size"

wait_for 10 sni_icon_xy || fail "the icon did not appear in the StatusNotifierItem host"
tray_icon_xy >/dev/null && fail "the XEmbed icon is shown beside the StatusNotifierItem"
screenshot sni-host-icon

# The exported menu, read as a host reads it: labels and separators in display order.
layout=$(gdbus call --session --dest "$(sni_name)" --object-path /MenuBar \
  --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []')
entries=$(grep -oE "'label': <'[^']*'>|'type': <'separator'>" <<<"$layout" |
  sed -e "s/'label': <'\(.*\)'>/\1/" -e "s/'type': <'separator'>/--/" | paste -sd'|')
expected="Ekran görüntüsü al|--|Son yüklemelerim|Giriş yap / Hesabım|Ayarlar|--|Teşhis: ekranı masaüstüne kaydet|Çıkış"
[[ $entries == "$expected" ]] || fail "the menu is $entries"

# Left click in the host: one capture and its overlay.
click_sni_icon 1
wait_overlay "a left click in the host did not open the overlay"
[[ $(captures) == 1 ]] || fail "expected one capture"
xdotool key Escape
wait_for 10 no_overlay || fail "Escape did not close the overlay"

# The middle click's SecondaryActivate does nothing.
sni_call SecondaryActivate 10 10
# The item handles a call before the next one; a capture it started would be on screen before
# a later call's round trip through the page ends and the picture it waits for is logged.
sni_call Scroll 1 vertical
[[ $(page_value main 1+1) == 2 ]] || fail "the page does not answer"
! overlay_visible >/dev/null 2>&1 && [[ $(captures) == 1 ]] || fail "SecondaryActivate started a capture"

# The host's own menu (right click): Ayarlar shows the main window on the settings tab.
click_sni_icon 3
wait_popup_menu "the host's menu did not open"
screenshot sni-host-menu
for _ in 1 2 3 4; do xdotool key Down; sleep 0.1; done
xdotool key Return
wait_for 10 log_has "probe nav: settings" || fail "the host's Ayarlar did not route to settings"
wait_for 10 main_window_visible || fail "the host's Ayarlar did not show the main window"
wait_page_value main "document.querySelector('nav button[aria-pressed=\"true\"]').textContent" Ayarlar
[[ $(captures) == 1 ]] || fail "the right click started a capture"

# ContextMenu: the program's own popup of the same menu.
sni_call ContextMenu 1700 1000
wait_popup_menu "ContextMenu did not open the menu"
screenshot sni-context-menu
for _ in 1 2; do xdotool key Down; sleep 0.1; done
xdotool key Return
wait_for 10 log_has "probe nav: recent" || fail "the ContextMenu's Son yüklemelerim did not route"

# Çıkış from the host's menu ends the program with status 0.
wait_for 10 eval '! popup_menu_shown' || true
click_sni_icon 3
wait_popup_menu "the host's menu did not open"
for _ in 1 2 3 4 5 6; do xdotool key Down; sleep 0.1; done
xdotool key Return
set +e
wait "$app_pid"
status=$?
set -e
[[ $status == 0 ]] || fail "Çıkış ended with status $status"
echo "sni_tray: ok"
