#!/usr/bin/env bash
# The main window is shown only through show_main: the page learns its route first, then the
# window appears; a second start brings it up on "recent".
source "$(dirname "$0")/lib.sh"

start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
# Listened to natively too, as the page's own subscription does: the page's may still be on
# its way right after the load, and events go only to pages that listen.
probe main "window.__ZEVRIK_IPC__.listen('navigate',(r)=>($JS_LOG)('probe nav: '+r+' '+document.visibilityState));fetch('ipc://localhost/plugin%3Aevent%7Clisten',{method:'POST',headers:{'Content-Type':'application/json'},body:JSON.stringify({event:'navigate'})}).then(r=>($JS_LOG)('probe listening: '+r.status))"
[[ $(probe_answer listening) == 200 ]] || fail "the page could not listen to navigate"
page_call main show show_main '{route:"account"}'
[[ $(probe_answer show) == "200 null" ]] || fail "show_main answered $(probe_answer show)"
wait_for 10 log_has "probe nav: account hidden" || fail "navigate did not reach the page before the window showed"
wait_for 10 visible_window '^zevrik$' || fail "show_main did not show the window"

"$X_CLOSE_WINDOW" "$(visible_window '^zevrik$' | head -1)"
wait_for 10 bash -c "! xdotool search --onlyvisible --name '^zevrik$'" || fail "the window did not hide"
"$ZEVRIK_BIN" anything --minimized || fail "the second start did not exit 0"
wait_for 10 log_has "probe nav: recent hidden" || fail "a second start did not route to recent"
wait_for 10 visible_window '^zevrik$' || fail "a second start did not show the window"
echo "main_window: ok"
