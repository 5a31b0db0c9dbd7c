#!/usr/bin/env bash
# A keyring whose default collection is locked, its unlock prompt unanswered: an upload
# still answers within the credential store's limit (10 s), queued, and its image is kept.
# The run has a bus and a keyring of its own, so the session's keyring stays unlocked.
if [[ -z ${ZEVRIK_OWN_BUS:-} ]]; then
  export ZEVRIK_OWN_BUS=1
  exec dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
# The keyring's prompt (gcr-prompter, started by the bus) waits for an answer for ever.
on_exit stop_bus_clients

export XDG_RUNTIME_DIR=$profile/run
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
secrets_owned() {
  dbus-send --session --dest=org.freedesktop.DBus --print-reply /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q "boolean true"
}
printf '%s' pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
wait_for 10 secrets_owned || fail "the run's keyring did not start"

start_service
printf '%s' stored-token | secret-tool store --label=zevrik service zevrik username device-token
collection=$(dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
  org.freedesktop.Secret.Service.ReadAlias string:default | sed -n 's/.*object path "\(.*\)"/\1/p')
[[ -n $collection && $collection != / ]] || fail "the keyring has no default collection"
dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
  org.freedesktop.Secret.Service.Lock "array:objpath:$collection" >/dev/null
# Asked without a lookup: a lookup would start a prompt, whose prompter may then quit in the
# middle of the program's own.
dbus-send --session --print-reply --dest=org.freedesktop.secrets "$collection" \
  org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Collection string:Locked |
  grep -q "boolean true" || fail "the collection is not locked"

start_app
wait_for 40 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
started=$SECONDS
upload_from_page main locked a.png '#2266aa'
# The store's limit is 10 s; the page's own start-up may hold the main thread for one more.
wait_for 30 log_has "probe locked: " || fail "upload_bytes did not answer within 30 s"
answer=$(grep -F "probe locked: " "$log_file" | tail -1 | sed 's/.*probe locked: //')
echo "upload_bytes answered after $((SECONDS - started)) s: $answer"
[[ $answer == "200 "* ]] || fail "the upload answered $answer"
reply=${answer#200 }
[[ $(jq -r .queued <<<"$reply") == true ]] || fail "the image was not queued: $reply"
id=$(jq -r .queueItem.id <<<"$reply")
[[ $(jq -r .queueItem.lastError <<<"$reply") == *"no answer from the secret store within 10000 ms"* ]] ||
  fail "lastError is $(jq -r .queueItem.lastError <<<"$reply")"
[[ -s $app_dir/queue/$id.bin && -s $app_dir/queue/$id.json ]] || fail "the queue does not hold the image"
[[ $(curl -sf "$service_control/_control/state" | jq '.images | length') == 0 ]] || fail "an upload went through"
echo "locked_keyring: ok"
