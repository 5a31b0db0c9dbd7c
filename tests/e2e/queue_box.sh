#!/usr/bin/env bash
# With the main window open on the recent uploads, a capture that goes to the offline queue shows
# in "Bekleyen yüklemeler" within 2 s of the toast that says it was queued, not at the next
# queue pass a minute later.
source "$(dirname "$0")/lib.sh"
on_exit forget_device_token

token_stored() { [[ -n $(stored_device_token) ]]; }

forget_device_token
paint_screen
start_service
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 15 token_stored || fail "no device token was stored at start-up"
"$ZEVRIK_BIN" || fail "the second start did not exit 0"
wait_for 10 main_window_visible || fail "the second start did not show the main window"
[[ $(page_value main "document.querySelector('[data-testid=queue-box]')===null") == true ]] || fail "the queue box shows before anything was queued"

# The main page notes when the toast says "queued" and when the box shows the item.
probe main "{let toastAt=null;window.__ZEVRIK_IPC__.listen('toast',p=>{if(p&&p.kind==='queued'&&toastAt===null)toastAt=Date.now()});const t=setInterval(()=>{const h=document.querySelector('[data-testid=queue-box] h2');if(h&&h.textContent==='Bekleyen yüklemeler (1)'&&toastAt!==null){clearInterval(t);($JS_LOG)('probe qbox: '+(Date.now()-toastAt))}},20);($JS_LOG)('probe qarmed: yes')}"
probe_answer qarmed >/dev/null
# Events reach only the pages that listen to them, as a subscription tells the native side.
page_call main listen 'plugin%3Aevent%7Clisten' '{event:"toast"}'
[[ $(probe_answer listen) == "200 null" ]] || fail "listen answered $(probe_answer listen)"

service offline
capture_and_upload
wait_for 20 eval 'ls "$app_dir/queue/"*.json >/dev/null 2>&1' || fail "the capture was not queued"
after=$(probe_answer qbox)
echo "queue box shown ${after} ms after the queued toast"
((after <= 2000)) || fail "the queue box showed the item ${after} ms after the toast"
page_painted main
screenshot queue-box-at-once
echo "queue_box: ok"
