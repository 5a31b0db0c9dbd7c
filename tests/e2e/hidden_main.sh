#!/usr/bin/env bash
# A hidden main window asks the service for nothing when the queue pass says the queue changed;
# the list it did not reload is loaded when the window is shown.
source "$(dirname "$0")/lib.sh"
# The token belongs to this run's service; later runs in the session must not inherit it.
on_exit forget_device_token

list_requests() { service_requests | jq -c '[.[] | select(.method=="GET" and (.path | endswith("/device/images")))]'; }
list_count_is() { [[ $(list_requests | jq length) == "$1" ]]; }
card_count_is() { [[ $(page_value main "document.querySelectorAll('[data-testid=image-card]').length") == "$1" ]]; }

forget_device_token
start_service
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
# The mounted tab's first page at start-up is the one list call the hidden window makes.
wait_for 20 list_count_is 1 || fail "the start-up list call did not reach the service: $(list_requests)"
[[ $(page_value main document.visibilityState) == hidden ]] || fail "the main page is not hidden at start-up"

# An image uploaded meanwhile, which only a fresh list can show.
upload_from_page main up1 hidden.png '#3366cc'
[[ $(probe_answer up1) == "200 "* ]] || fail "the upload answered $(probe_answer up1)"

# Every command the page sends from here on, and every queue-changed it gets; a reaction of the
# tab to the event (it does not listen while hidden) would be recorded before the event logs.
probe main "window.__sent=[];const f=window.fetch;window.fetch=(u,o)=>{window.__sent.push(String(u).replace('ipc://localhost/',''));return f(u,o)};window.__events=0;window.__ZEVRIK_IPC__.listen('queue-changed',()=>($JS_LOG)('probe queue-changed: '+(++window.__events)+' sent='+window.__sent.join(',')))"
# Scripts run in the page in order: this answer comes after the recorder's.
[[ $(page_value main 'typeof window.__sent') == object ]] || fail "the recorder did not start"
# The native side delivers an event only to pages that listen to it, as a subscription says.
page_call main listen 'plugin%3Aevent%7Clisten' '{event:"queue-changed"}'
[[ $(probe_answer listen) == "200 null" ]] || fail "listen answered $(probe_answer listen)"

# queue-changed as the queue pass sends it (an empty pass sends it too), twice.
for n in 1 2; do
  page_call main "retry$n" queue_retry
  [[ $(probe_answer "retry$n") == "200 0" ]] || fail "queue_retry answered $(probe_answer "retry$n")"
  wait_for 10 log_has "probe queue-changed: $n " || fail "queue-changed $n did not reach the page"
done
# Only the recorder's own calls (js_log, its listen) and the two retries went out.
sent=$(page_value main "window.__sent.filter(n=>n!=='js_log').join(',')")
[[ $sent == "plugin%3Aevent%7Clisten,queue_retry,queue_retry" ]] || fail "the hidden page sent '$sent' on queue-changed"

# The later positive sign at the service: a list call of our own, sent after the events, is seen
# there, and it is the only one since start-up.
page_call main marker recent_uploads '{cursor:"m999"}'
probe_answer marker >/dev/null
wait_for 10 list_count_is 2 || fail "the marker list call did not reach the service: $(list_requests)"
[[ $(list_requests | jq -r '.[1].query') == *m999* ]] ||
  fail "the service saw a list call other than the marker: $(list_requests)"
card_count_is 0 || fail "the hidden page reloaded its list"

# Shown, the window loads the list it skipped.
page_call main show show_main '{route:"recent"}'
[[ $(probe_answer show) == "200 null" ]] || fail "show_main answered $(probe_answer show)"
wait_for 10 main_window_visible || fail "show_main did not show the window"
wait_for 10 list_count_is 3 || fail "showing the window did not load the list: $(list_requests)"
wait_for 10 card_count_is 1 || fail "the shown list holds $(page_value main "document.querySelectorAll('[data-testid=image-card]').length") cards, not 1"
page_painted main
screenshot hidden-main-shown
echo "hidden_main: ok"
