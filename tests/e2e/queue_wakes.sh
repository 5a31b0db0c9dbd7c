#!/usr/bin/env bash
# The minute's queue pass over an empty queue that no shown page waits for has nothing to do, and
# the program then waits for the queue folder instead of its clock. A capture queued while it
# waits (the service out of reach) is still uploaded by the next minute's pass, without a retry.
source "$(dirname "$0")/lib.sh"

images() { service_state | jq '.images | length'; }
queued() { compgen -G "$app_dir/queue/*.json" >/dev/null; }

paint_screen
start_service
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 20 log_has "[js:overlay-0] pencere yüklendi: #overlay/0" || fail "the overlay page did not load"

service offline
capture_and_upload
wait_for 20 queued || fail "the capture was not queued"
page_shows toast "Bağlantı yok, kuyruğa alındı" || fail "the toast does not say the capture was queued"
service online
# The next pass comes within the minute (and the scale's margin on top).
wait_for 40 eval '(( $(images) == 1 ))' || fail "no pass uploaded the queued capture: $(ls "$app_dir/queue")"
wait_for 10 eval '! queued' || fail "the uploaded capture is still queued: $(ls "$app_dir/queue")"
echo "the queued capture was uploaded by the worker's next pass"
