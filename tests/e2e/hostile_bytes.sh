#!/usr/bin/env bash
# Bytes that are not UTF-8 never end the program: a 7-byte page body, a path header of overlong
# dots, and a home folder whose name holds such bytes, with the save dialog accepted and the
# file written there. A service that redirects the upload to another address never hands it the
# device token: the upload fails with a clear error and the screenshot stays in the queue.
source "$(dirname "$0")/lib.sh"

alive() { kill -0 "$app_pid" || fail "the program died: $(tail -5 "$profile/stderr.log")"; }
main_loaded() { log_has "[js:main] pencere yüklendi: #main"; }
raw_call() {  # label tag command body-bytes-as-js-array
  probe main "fetch('ipc://localhost/$2',{method:'POST',headers:{'Content-Type':'application/json'},body:new Uint8Array($3)}).then(r=>r.text().then(t=>($JS_LOG)('probe $1: '+r.status+' '+t)))"
}

# A home whose name is not UTF-8, as a user's may be.
export HOME="$profile/ev"$'\xff\xfe'
mkdir -p "$HOME/Desktop"
start_service
service_b_out=$profile/service-b.out
"$LOCAL_SERVICE" --port 0 --control-port 0 >"$service_b_out" 2>&1 &
app_pids+=($!)
wait_for 10 grep -q '^control ' "$service_b_out" || fail "the second service did not start"
other_api=$(sed -n 's/^api //p' "$service_b_out")
other_control=$(sed -n 's/^control //p' "$service_b_out")
start_app
wait_for 30 main_loaded || fail "the main page did not load"

# --- the 7 bytes {"\xff":1} as a command body, and overlong dots in a path header ---
seven='[123,34,255,34,58,49,125]'
for command in js_log queue_remove; do
  raw_call "raw-$command" "$command" "$seven"
  answer=$(probe_answer "raw-$command")
  [[ $answer == "400 \"invalid args for command $command: "* ]] || fail "$command answered $answer"
  alive
done
probe main "fetch('ipc://localhost/'+encodeURIComponent('plugin:fs|write_file'),{method:'POST',headers:{'Content-Type':'application/octet-stream','x-path':'%c0%ae%c0%ae'},body:new Uint8Array([1])}).then(r=>r.text().then(t=>($JS_LOG)('probe dots: '+r.status+' '+t)))"
[[ $(probe_answer dots) == '400 "forbidden path: '$'\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd''"' ]] ||
  fail "the overlong dots answered $(probe_answer dots)"
alive

# --- the save dialog accepted in that home, and the image written where the user chose ---
dialog() { xdotool search --onlyvisible --name "^$(basename "$ZEVRIK_BIN")\$" 2>/dev/null | head -1; }
page_call main save plugin%3Adialog%7Csave "{defaultPath:'zevrik-kayit.png',filters:[{name:'PNG',extensions:['png']}]}"
wait_for 15 eval '[[ -n $(dialog) ]]' || fail "no save dialog appeared"
w=$(dialog)
wait_for 10 xdotool windowfocus --sync "$w" || true
screenshot save-dialog-odd-home
xdotool key --window "$w" Return
answer=$(probe_answer save)
shown="$profile/ev"$'\xef\xbf\xbd\xef\xbf\xbd'"/zevrik-kayit.png"
[[ $answer == "200 \"$shown\"" ]] || fail "the dialog answered $answer"
alive
probe main "fetch('ipc://localhost/'+encodeURIComponent('plugin:fs|write_file'),{method:'POST',headers:{'Content-Type':'application/octet-stream','x-path':encodeURIComponent(JSON.parse($(printf '%s' "${answer#200 }" | jq -Rs .)))},body:new Uint8Array([80,78,71])}).then(r=>r.text().then(t=>($JS_LOG)('probe saved: '+r.status+' '+t)))"
[[ $(probe_answer saved) == "200 null" ]] || fail "writing the chosen file answered $(probe_answer saved)"
[[ $(cat "$HOME/zevrik-kayit.png") == PNG ]] || fail "the chosen file was not written: $(ls -A "$HOME")"
alive

# --- the service redirects the upload to another address ---
curl -sf -X POST -H 'Content-Type: application/json' \
  -d "{\"method\":\"POST\",\"path\":\"/upload\",\"status\":307,\"headers\":{\"Location\":\"$other_api/upload\"}}" \
  "$service_control/_control/answer" >/dev/null || fail "the service took no redirect"
upload_from_page main redirected shot.png '#c03'
answer=$(probe_answer redirected)
[[ $answer == '400 {"code":"API","message":"redirect to another address refused for url ('"$service_api"'/upload)"}' ]] ||
  fail "the redirected upload answered $answer"
[[ $(curl -sf "$other_control/_control/requests") == "[]" ]] ||
  fail "the other address was reached: $(curl -sf "$other_control/_control/requests")"
queued() { ls "$app_dir/queue/"*.json >/dev/null 2>&1; }
wait_for 10 queued || fail "the screenshot is not in the queue"
record=$(cat "$app_dir"/queue/*.json)
[[ $(jq -r .failed <<<"$record") == true && $(jq -r .lastError <<<"$record") == "redirect to another address refused for url ($service_api/upload)" ]] ||
  fail "the queued record is $record"
[[ $(stat -c %s "$app_dir"/queue/*.bin) -gt 0 ]] || fail "the queued image is empty"
alive
echo "hostile_bytes: ok"
