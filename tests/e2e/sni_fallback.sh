#!/usr/bin/env bash
# The tray follows the StatusNotifierWatcher: without one the XEmbed icon, with one the
# StatusNotifierItem alone, and back again whenever the watcher goes or comes.
source "$(dirname "$0")/lib.sh"

xembed_gone() { ! tray_icon_xy; }

paint_screen
start_tray_host
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 10 tray_icon_xy || fail "no XEmbed icon without a watcher"

# A panel started after the program: it registers, and the XEmbed icon goes away.
start_sni_watcher
wait_for 10 sni_registered || fail "no registration with a watcher that came later"
wait_for 10 xembed_gone || fail "the XEmbed icon stayed beside the StatusNotifierItem"

# The watcher ends: the XEmbed icon is back and works.
stop_sni_watcher
wait_for 10 tray_icon_xy || fail "no XEmbed icon after the watcher ended"
screenshot sni-fallback-xembed
click_tray 1
wait_overlay "a left click on the fallback icon did not open the overlay"
xdotool key Escape
wait_for 10 no_overlay || fail "Escape did not close the overlay"

# The watcher returns: the program registers again and the XEmbed icon goes.
start_sni_watcher
wait_for 10 sni_registered || fail "no registration with the returning watcher"
wait_for 10 xembed_gone || fail "the XEmbed icon stayed after the watcher returned"
screenshot sni-fallback-registered
echo "sni_fallback: ok"
